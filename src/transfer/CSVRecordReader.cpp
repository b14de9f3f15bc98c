/*
 * Turns CSV text from a file or from memory into records of equal width, one for each next() call.
 * The first record that is not an empty line fixes the width in width_; later records are cut or
 * padded to it. openFile or openData supplies the input first.
 */
#include "transfer/CSVRecordReader.h"

#include "database/SQLiteError.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

void CSVRecordReader::openFile(const std::filesystem::path& path) {
    if (!reader_.openFile(path.c_str(), separator_)) {
        throw SQLiteError{-1, localizedFormat("The file \"%@\" could not be opened.", {path.filename().string()})};
    }
}

void CSVRecordReader::openData(std::string_view text) { reader_.openData(text.data(), text.size(), separator_); }

bool CSVRecordReader::next(CSVRecord& record) {
    for (;;) {
        std::size_t count = 0;
        const int line = reader_.lineCount();
        bool quotedAny = false;
        do {
            const char* field = reader_.readField();
            if (reader_.hasError()) throw SQLiteError{-1, reader_.errorText()};
            if (!field) break;
            quotedAny = quotedAny || reader_.fieldWasQuoted();
            // The limit applies only while the width is still unknown. Later records can't widen
            // the import, so their extra fields are counted, not refused.
            if (width_ == 0 && count >= maximumFieldCount_) {
                throw SQLiteError{-1, localizedFormat("line %d: more than %d fields.",
                                                      {std::to_string(line), std::to_string(maximumFieldCount_)})};
            }
            if (width_ == 0 || count < width_) {
                if (record.size() <= count) record.emplace_back();
                assignField(record[count], field, reader_.fieldLength());
            }
            ++count;
        } while (reader_.terminator() == separator_);
        if (count == 0) return false;
        // An empty line is no record.
        if (count == 1 && !quotedAny && record[0]->empty()) continue;
        if (width_ == 0) width_ = count;
        if (count > width_) dropped_.add(line);
        record.resize(width_);
        // With a width of 4, a record of 2 fields gets NULL in fields 2 and 3. The reset matters
        // because `record` may still hold an earlier record's text.
        for (std::size_t i = count; i < width_; ++i) record[i].reset();
        return true;
    }
}

}  // namespace cobblemere
