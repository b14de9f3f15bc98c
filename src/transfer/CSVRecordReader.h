#pragma once

#include "transfer/CSVFieldReader.h"
#include "transfer/CSVRecordSource.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace cobblemere {

// The import's own streaming CSV reader: records of text fields, double-quote quoting without
// an escape character, records ended by LF, CR LF or a lone CR, empty lines skipped, NUL bytes
// kept. Every record is as long as the first one (missing fields are NULL, extra fields
// dropped and counted). Malformed input is an error naming its line.
class CSVRecordReader : public CSVRecordSource {
public:
    explicit CSVRecordReader(char separator) : separator_(static_cast<unsigned char>(separator)) {
        reader_.setLoneCarriageReturnEndsRecord(true);
    }

    // Throws SQLiteError (code -1) when the file cannot be opened.
    void openFile(const std::filesystem::path& path);
    // The text must outlive the reader.
    void openData(std::string_view text);

    bool next(CSVRecord& record) override;
    CSVDroppedFields droppedFields() const override { return dropped_; }

    // The fields of the widest record allowed; a first record beyond it is an error.
    void setMaximumFieldCount(std::size_t count) { maximumFieldCount_ = count; }

private:
    CSVFieldReader reader_;
    int separator_;
    std::size_t width_ = 0;  // the first record's field count; 0 before it
    std::size_t maximumFieldCount_ = 32767;
    CSVDroppedFields dropped_;
};

}  // namespace cobblemere
