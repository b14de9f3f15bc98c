// Feeds arbitrary bytes to the journal model and reads every field of every page.
#include "hexeditor/inspector/SQLite3JournalFile.h"

#include <cstddef>
#include <cstdint>

#include "support/HexFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    return cobblemere::fuzz::readEveryPage<cobblemere::SQLite3JournalFile>(bytes, size);
}
