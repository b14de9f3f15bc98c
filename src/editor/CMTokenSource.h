#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "sql/SQLiteToken.h"

namespace cobblemere {

// A token of a coloured text with where it lies, in the source's own offset units (UTF-8 bytes
// for CMTextStorage, UTF-16 units for a UI text document). A line break is a SPACE token of its
// own unless a comment, string or quoted name runs across it. Token texts are UTF-8.
struct CMPositionedToken {
    std::size_t location = 0;
    std::size_t length = 0;
    std::shared_ptr<SQLiteToken> token;

    std::size_t end() const { return location + length; }
};

// Read access to a coloured text and the token of every position, as the colouring left it.
class CMTokenSource {
public:
    virtual ~CMTokenSource() = default;

    // Length of the whole text in the source's units.
    virtual std::size_t textLength() const = 0;
    // The token that covers the byte at `position`; nothing at or past the end.
    virtual std::optional<CMPositionedToken> tokenAt(std::size_t position) const = 0;
    // The text of (location, length) as UTF-8, clipped to the text.
    virtual std::string textInRange(std::size_t location, std::size_t length) const = 0;
    // Where the last line break (LF, VT, FF, CR, NEL, LS or PS) before `position` starts.
    virtual std::optional<std::size_t> lastLineBreakBefore(std::size_t position) const = 0;
};

}  // namespace cobblemere
