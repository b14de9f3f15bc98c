#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

// One CSV record: its fields in order, each text or missing (NULL).
using CSVRecord = std::vector<std::optional<std::string>>;

// The records that had more fields than the first one (their extra fields are dropped): how
// many, and the line the first of them starts on.
struct CSVDroppedFields {
    std::int64_t recordCount = 0;
    int firstLine = 0;

    void add(int line) {
        if (recordCount++ == 0) firstLine = line;
    }
};

// Hands out the records of one import in order.
class CSVRecordSource {
public:
    virtual ~CSVRecordSource() = default;
    // Fills `record` with the next record (reusing its storage); false at the end. Throws
    // SQLiteError when the input cannot be read.
    virtual bool next(CSVRecord& record) = 0;
    // The records read so far that lost fields.
    virtual CSVDroppedFields droppedFields() const { return {}; }
};

// Stores `text` into the field, reusing the field's storage.
inline void assignField(std::optional<std::string>& field, const char* text, std::size_t length) {
    if (field)
        field->assign(text, length);
    else
        field.emplace(text, length);
}

}  // namespace cobblemere
