// Imports arbitrary bytes as a CSV file through both of the import's paths (its own reader, and
// the import flavour of the CSV virtual table) into one scratch database, with options taken
// from the first byte. Both must fail together or give the same rows and the same count of
// records whose extra fields were dropped; a failed import leaves no table behind.
#include "database/SQLiteError.h"
#include "transfer/CSVImportWriter.h"
#include "transfer/CSVRecordReader.h"
#include "transfer/CSVVirtualTable.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace cobblemere;

namespace {

// Writes each input to one scratch file, whose path is made once per process, and imports it twice
// into the same in-memory database. Table a is fed by CSVRecordReader, table b by SelectedRecords
// stepping a SELECT over the virtual table. Both go through writeCSVRecords with settings that
// differ only in the table name, so a difference points to the reading side. Outcomes are compared
// first, then counts, then rows, and a mismatch aborts.
const std::string& csvFile() {
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "cm-fuzz-import-XXXXXX").string();
        // mkstemp fills in the X's in place and creates the file; only the name is kept, since
        // later code opens it by path.
        const int fd = mkstemp(pattern.data());
        if (fd < 0) std::abort();
        ::close(fd);
        return pattern;
    }();
    return path;
}

// The rows of the virtual table's SELECT, as the engine reads them.
class SelectedRecords : public CSVRecordSource {
public:
    // Borrows all three: the caller finalizes the statement and keeps the tally alive while this
    // object is in use.
    SelectedRecords(sqlite3* db, sqlite3_stmt* statement, const CSVDroppedFields& dropped)
        : db_(db), statement_(statement), dropped_(dropped) {}
    bool next(CSVRecord& record) override {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_DONE) return false;
        // Braces evaluate left to right: sqlite3_reset returns the failed step's error code, then
        // the message is read.
        if (rc != SQLITE_ROW) throw SQLiteError{sqlite3_reset(statement_), sqlite3_errmsg(db_)};
        record.resize(static_cast<std::size_t>(sqlite3_column_count(statement_)));
        for (std::size_t i = 0; i < record.size(); ++i) {
            // Text is fetched before its byte count, because the fetch may convert the value and
            // change its length. A null pointer stands for SQL NULL and clears the field, which
            // keeps it apart from an empty string.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, static_cast<int>(i)));
            if (text) assignField(record[i], text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, static_cast<int>(i))));
            else record[i].reset();
        }
        return true;
    }
    CSVDroppedFields droppedFields() const override { return dropped_; }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_;
    const CSVDroppedFields& dropped_;
};

using Rows = std::vector<std::vector<std::string>>;

// A table that cannot be selected from gives one marker row, which the caller uses to check that a
// failed import left nothing.
Rows rowsOf(sqlite3* db, const char* table) {
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    const std::string sql = std::string("SELECT * FROM ") + table;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return {{"<no table>"}};
    while (sqlite3_step(statement) == SQLITE_ROW) {
        auto& row = rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
            const auto n = static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
            // The explicit length keeps embedded zero bytes in the comparison, and the pointer may
            // be null for a zero-length value.
            row.push_back(sqlite3_column_type(statement, i) == SQLITE_NULL ? std::string("<null>")
                                                                              : std::string(bytes ? bytes : "", n));
        }
    }
    sqlite3_finalize(statement);
    return rows;
}

// The counts mean something only when ok is true, which is set last, after the import has returned
// without throwing.
struct Outcome {
    bool ok = false;
    std::int64_t count = 0;
    std::int64_t dropped = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Bits 0-1 pick the separator, bit 2 the header, bits 3-4 a column count of 1 to 3, with 0
    // leaving it unset. 0x0E gives a tab, a header and one column.
    const std::uint8_t options = data[0];
    {
        // The inner scope closes the stream, so the bytes are flushed before either import opens
        // the file.
        std::ofstream out(csvFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const char separators[] = {',', ';', '\t', '|'};
    const char separator = separators[options & 3];
    const bool header = (options & 4) != 0;
    std::optional<std::int64_t> columnCount;
    if ((options >> 3) & 3) columnCount = (options >> 3) & 3;

    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    // The same 64 is given to the reader below, so that both routes meet one width limit.
    sqlite3_limit(db, SQLITE_LIMIT_COLUMN, 64);
    auto settingsFor = [&](const char* table) {
        // The delimiter stays comma for every input; the chosen separator reaches the reader
        // through its constructor and the virtual table through its argument.
        DataImportCSVSettings settings(DataImportSource::fromFile(csvFile()), false, header, columnCount,
                                       CSVDelimiter::comma, table, nullptr, false);
        return settings;
    };

    Outcome reader;
    try {
        CSVRecordReader records(separator);
        records.setMaximumFieldCount(64);
        records.openFile(csvFile());
        reader.count = writeCSVRecords(db, settingsFor("a"), records, "");
        reader.dropped = records.droppedFields().recordCount;
        reader.ok = true;
    } catch (const SQLiteError&) {
    }

    Outcome table;
    CSVDroppedFields dropped;
    // The module is handed a pointer to dropped, so it is unregistered below while that local
    // still exists.
    registerCSVImportModule(db, &dropped);
    std::string create = "CREATE VIRTUAL TABLE temp.v USING cobblemere_csv_import(filename = '" + csvFile() +
                         "', separator = '" + std::string(1, separator) + "')";
    // A refused declaration or SELECT leaves table.ok false and so counts as a failed import.
    if (sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT * FROM temp.v", -1, &statement, nullptr) == SQLITE_OK) {
            try {
                SelectedRecords records(db, statement, dropped);
                table.count = writeCSVRecords(db, settingsFor("b"), records, "");
                table.dropped = dropped.recordCount;
                table.ok = true;
            } catch (const SQLiteError&) {
            }
        }
        // Finalized before the DROP, which SQLite refuses while a statement is still reading the
        // table. A null statement is a no-op.
        sqlite3_finalize(statement);
        sqlite3_exec(db, "DROP TABLE temp.v", nullptr, nullptr, nullptr);
    }
    unregisterCSVImportModule(db);

    if (reader.ok != table.ok) std::abort();
    if (reader.ok) {
        if (reader.count != table.count || reader.dropped != table.dropped) std::abort();
        if (rowsOf(db, "a") != rowsOf(db, "b")) std::abort();
    } else if (rowsOf(db, "a") != Rows{{"<no table>"}} || rowsOf(db, "b") != Rows{{"<no table>"}}) {
        std::abort();
    }
    // sqlite3_close would refuse with SQLITE_BUSY if a statement were still open; each one has
    // been finalized by now.
    sqlite3_close(db);
    return 0;
}
