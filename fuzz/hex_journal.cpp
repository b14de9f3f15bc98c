// Feeds arbitrary bytes to the journal model and reads every field of every page.
#include "hexeditor/inspector/SQLite3JournalFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::string error;
    auto file = cobblemere::SQLite3JournalFile::load(cobblemere::makeSharedBuffer({bytes, bytes + size}), error);
    if (!file) return 0;
    std::size_t total = 0;
    for (const auto& page : file->pages()) {
        for (const auto& field : page->sqlite3BytesArray()) total += field.hexBytesString().size();
        total += page->description().size() + page->pageBriefInfo().size();
    }
    return total == static_cast<std::size_t>(-1);
}
