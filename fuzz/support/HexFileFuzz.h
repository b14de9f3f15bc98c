#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hexeditor/inspector/SQLite3Bytes.h"

namespace cobblemere::fuzz {

// Loads arbitrary bytes as an inspector file model and reads every field of every page, so a
// fault while parsing or describing any of them shows.
template <typename File>
int readEveryPage(const std::uint8_t* bytes, std::size_t size) {
    std::string error;
    auto file = File::load(makeSharedBuffer({bytes, bytes + size}), error);
    if (!file) return 0;
    std::size_t total = 0;
    for (const auto& page : file->pages()) {
        for (const auto& field : page->sqlite3BytesArray()) total += field.hexBytesString().size();
        total += page->description().size() + page->pageBriefInfo().size();
    }
    return total == static_cast<std::size_t>(-1);
}

}  // namespace cobblemere::fuzz
