/*
 * Forces both width options into the allowed range on a copy: a width of 0 becomes 1 and 100
 * becomes 32.
 */
#include "sql/SQLFormatOptions.h"

#include <algorithm>
#include <cstdint>

namespace cobblemere {

namespace {

int boundedWidth(std::int64_t width) {
    return static_cast<int>(std::clamp<std::int64_t>(width, 1, SQLFormatOptions::maxWidth));
}

}  // namespace

SQLFormatOptions SQLFormatOptions::bounded() const {
    SQLFormatOptions copy = *this;
    copy.indentWidth = boundedWidth(indentWidth);
    copy.tabWidth = boundedWidth(tabWidth);
    return copy;
}

}  // namespace cobblemere
