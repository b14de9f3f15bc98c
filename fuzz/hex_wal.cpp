// Feeds arbitrary bytes to the wal model and reads every field of every page.
#include "hexeditor/inspector/SQLite3WALFile.h"

#include <cstddef>
#include <cstdint>

#include "support/HexFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    return cobblemere::fuzz::readEveryPage<cobblemere::SQLite3WALFile>(bytes, size);
}
