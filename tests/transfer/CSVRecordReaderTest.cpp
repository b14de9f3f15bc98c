/*
 * Runs the record reader on in-memory text to pin down how it splits bytes into records, what it
 * skips and which line its errors name. One helper turns records, missing fields and a thrown
 * error into plain strings, so a single table covers good and malformed input. The field limit is
 * tested apart, as there the throw itself is the result.
 */
#include "transfer/CSVRecordReader.h"

#include "database/SQLiteError.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

// Records as texts ("<null>" for a missing field), or "error: …".
std::vector<std::vector<std::string>> readAll(const std::string& text, char separator = ',') {
    CSVRecordReader reader(separator);
    reader.openData(text);
    std::vector<std::vector<std::string>> out;
    CSVRecord record;
    try {
        while (reader.next(record)) {
            std::vector<std::string> row;
            for (const auto& field : record) row.push_back(field ? *field : "<null>");
            out.push_back(row);
        }
    } catch (const SQLiteError& error) {
        // Records read before the failure stay in front of this one-cell row.
        out.push_back({"error: " + error.errorDescription});
    }
    return out;
}

TEST(CSVRecordReader, SplitsRecordsAndReportsMalformedLines) {
    using Rows = std::vector<std::vector<std::string>>;
    // The first record fixes the width: after "a,b", the line "c" gains a missing field and
    // "d,e,f" loses its third.
    const std::vector<std::tuple<const char*, std::string, Rows>> cases = {
        {"empty lines skipped", "a,b\n\n\r\nc,d\n\n", {{"a", "b"}, {"c", "d"}}},
        {"a quoted empty field is a record", "a\n\"\"\n", {{"a"}, {""}}},
        {"width of the first record", "a,b\nc\nd,e,f", {{"a", "b"}, {"c", "<null>"}, {"d", "e"}}},
        {"quoted content", "\"x,\"\"y\"\"\r\nz\",w\r\n", {{"x,\"y\"\r\nz", "w"}}},
        {"no line end at the end", "a,b", {{"a", "b"}}},
        {"unterminated quote names its first line",
         "a\nb\n\"c\nd",
         {{"a"}, {"b"}, {"error: line 3: unterminated \"-quoted field"}}},
        {"unescaped quote names its line", "a,b\n\"c\"d,e", {{"a", "b"}, {"error: line 2: unescaped \" character"}}},
        {"empty input", "", {}},
    };
    for (const auto& [name, text, rows] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readAll(text), rows);
    }
    EXPECT_EQ(readAll("a|b\n1|2", '|'), (Rows{{"a", "b"}, {"1", "2"}}));
}

TEST(CSVRecordReader, BoundsTheFieldCountOfTheFirstRecord) {
    CSVRecordReader reader(',');
    // Four fields against a limit of three: the first call must throw.
    reader.setMaximumFieldCount(3);
    const std::string text = "a,b,c,d\n";
    reader.openData(text);
    CSVRecord record;
    EXPECT_THROW(reader.next(record), SQLiteError);
}

}  // namespace
}  // namespace cobblemere
