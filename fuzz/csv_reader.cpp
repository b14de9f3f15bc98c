// Reads arbitrary bytes as CSV with each separator: the reader either yields records of the
// first record's width or reports an error naming a line; it never reads past its input.
#include "database/SQLiteError.h"
#include "transfer/CSVRecordReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace cobblemere;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto exact = std::make_unique<char[]>(size ? size : 1);
    if (size) std::memcpy(exact.get(), data, size);
    for (char separator : {',', ';', '\t', '|'}) {
        CSVRecordReader reader(separator);
        reader.setMaximumFieldCount(64);
        reader.openData(std::string_view(exact.get(), size));
        CSVRecord record;
        std::size_t width = 0;
        try {
            while (reader.next(record)) {
                if (width == 0) width = record.size();
                if (record.size() != width || width == 0 || width > 64) std::abort();
            }
        } catch (const SQLiteError& error) {
            if (error.errorDescription.rfind("line ", 0) != 0) std::abort();
        }
    }
    return 0;
}
