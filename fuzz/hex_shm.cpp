// Feeds arbitrary bytes to the shm model and reads every field of every page.
#include "hexeditor/inspector/SQLite3SHMFile.h"

#include <cstddef>
#include <cstdint>

#include "support/HexFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    return cobblemere::fuzz::readEveryPage<cobblemere::SQLite3SHMFile>(bytes, size);
}
