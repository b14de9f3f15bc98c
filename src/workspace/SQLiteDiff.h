#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "database/SQLCipherConfig.h"
#include "workspace/SQLite3LibCustom.h"

namespace cobblemere {

// Why a comparison failed: the SQLite result code of the failing call (or -1) and a
// description. Its domain is kDomain.
struct SQLiteDiffError {
    static constexpr const char* kDomain = "SQLiteDiff Error";
    int code = -1;
    std::string description;
};

// Where a comparison writes its text: appended to `text`, handed on to the sink in blocks of
// about a megabyte, so that memory stays flat however long the script grows.
class DiffOutput {
public:
    using Sink = std::function<void(std::string_view)>;
    explicit DiffOutput(Sink sink) : sink_(std::move(sink)) {}

    std::string& text() { return text_; }
    // Hands the pending text on once a block is full.
    void flushIfFull() {
        if (text_.size() >= blockSize) flush();
    }
    void flush();
    // Whether any text was written, handed on or not.
    bool empty() const { return !wrote_ && text_.empty(); }
    // How many blocks were handed on so far.
    std::size_t blocksWritten() const { return blocks_; }
    // How many bytes were written so far, handed on or not.
    std::size_t bytesWritten() const { return handedOn_ + text_.size(); }

private:
    static constexpr std::size_t blockSize = 1 << 20;
    Sink sink_;
    std::string text_;
    std::size_t blocks_ = 0;
    std::size_t handedOn_ = 0;
    bool wrote_ = false;
};

// Compares two database files: an SQL change script that turns the content of the first into
// the content of the second, or one summary line per table. Ordinary tables and rtree virtual
// tables are compared row by row through their true primary key or row id; the script compares
// and carries an fts3, fts4 or fts5 table through its shadow tables (its index, settings and
// text), the summary through its columns. Added columns and changed indexes are reported too. Views and triggers are not compared. Both files are opened read-only: nothing
// is written to them and a missing file is an error, never created.
//
// Stateless; every call opens a private connection on the caller's thread and closes it
// before returning.
class SQLiteDiff {
public:
    // The script (header, foreign keys off so that no cascade fires, BEGIN, statements, COMMIT)
    // or the summary; "No differences in
    // content." when nothing differs. `tableName` empty: all tables. On failure the text is
    // empty and `error` is set.
    static std::string diff(const std::string& path1, const std::string& path2, const SQLCipherConfig* config1,
                            const SQLCipherConfig* config2, const std::string& tableName, bool onlyShowSummary,
                            std::optional<SQLiteDiffError>& error,
                            const SQLite3LibCustom& lib = SQLite3LibCustomSystem);
    // The same text written as it is made, in blocks, to `write`. On failure `error` is set and
    // what was written so far is incomplete: the caller throws it away.
    static void diff(const std::string& path1, const std::string& path2, const SQLCipherConfig* config1,
                     const SQLCipherConfig* config2, const std::string& tableName, bool onlyShowSummary,
                     const DiffOutput::Sink& write, std::optional<SQLiteDiffError>& error,
                     const SQLite3LibCustom& lib = SQLite3LibCustomSystem);

    // The per-table work, on a connection where the first database is "main" and the second is
    // attached as "aux". Each appends to `out` and throws SQLiteDiffError when one of its
    // queries fails.

    // The statements that turn main's tables into aux's (nothing where they are equal), in an
    // order that always applies:
    // - first every drop: tables that aux lacks or whose columns do not match, and indexes aux
    //   lacks, so that no name made again later is still taken;
    // - then per table, in the order given: added columns, UPDATEs of rows whose key and unique
    //   values stay, the DELETEs, then the INSERTs (a row whose key or a value under a UNIQUE
    //   index changes is deleted with the others and inserted again with the new rows), or the
    //   dump of a table aux has anew;
    // - then a statistics table both have, compared with the rows the drops left of it (SQLite
    //   deletes a dropped table's and index's rows);
    // - then the indexes made, sqlite_sequence (never made or dropped by name: SQLite owns it)
    //   replaced by aux's rows when it differs or an AUTOINCREMENT table changed, and the
    //   triggers made again.
    // A full-text table with one definition in both is compared through its shadow tables as
    // ordinary tables; one made anew is created and its shadow tables filled with aux's rows.
    // Values are compared byte for byte (a key or text that changes only in case under NOCASE
    // is a change) and by storage class. A compared table's triggers are dropped before its
    // statements and made again at the end, so that none fires; a table made anew gets aux's,
    // and a trigger name that aux gives another table is freed first. A table whose row id no
    // name reaches is compared by its whole rows. Names are compared as SQLite does, ASCII case
    // ignored: each table comes once in `tables`.
    static void diffTables(const SQLite3LibCustom& lib, sqlite3* db, const std::vector<std::string>& tables,
                           DiffOutput& out);
    // diffTables for one table.
    static void diffOneTable(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table, DiffOutput& out);
    // "<name>: N changes, N inserts, N deletes, N unchanged\n" or a line saying why the table
    // cannot be compared; nothing when the table is in neither database.
    static void summarizeOneTable(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table, DiffOutput& out);
    // CREATE statement (for a statistics table, the ANALYZE that makes it) and one INSERT per
    // row in key order of aux's table; its CREATE INDEX statements go to `indexes`.
    static void dumpTable(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table, DiffOutput& out,
                          std::string& indexes);
};

}  // namespace cobblemere
