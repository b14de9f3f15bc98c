// The per-table half of the comparison engine: change statements, dump and summary line.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "database/ToSQL.h"
#include "platform/LocalizedString.h"
#include "workspace/SQLiteDiff.h"
#include "workspace/SQLiteDiffModuleName.h"
#include "workspace/SQLiteDiffSupport.h"

namespace cobblemere {

namespace {

bool sameName(const SQLite3LibCustom& lib, const std::string& a, const std::string& b) {
    return lib.stricmp(a.c_str(), b.c_str()) == 0;
}

// How many leading columns of the two lists carry the same names.
std::size_t matchingPrefix(const SQLite3LibCustom& lib, const DiffColumnList& a, const DiffColumnList& b) {
    std::size_t n = 0;
    while (n < a.names.size() && n < b.names.size() && sameName(lib, a.names[n], b.names[n])) ++n;
    return n;
}

// " WHERE A.k1=B.k1 AND A.k2=B.k2" with `first` in place of " WHERE".
void appendKeyJoin(std::string& sql, const DiffColumnList& a, std::size_t keyCount, const char* first) {
    const char* separator = first;
    for (std::size_t i = 0; i < keyCount; ++i) {
        sql += separator;
        sql += " A.";
        sql += a.quoted[i];
        sql += "=B.";
        sql += a.quoted[i];
        separator = " AND";
    }
}

// DROP INDEX lines for the names, or the CREATE INDEX texts, that the query yields.
void appendIndexStatements(const SQLite3LibCustom& lib, sqlite3* db, const std::string& sql, bool drop,
                           std::string& out) {
    auto stmt = diffPrepare(lib, db, sql);
    while (stmt.step()) {
        if (drop) {
            out += "DROP INDEX ";
            out += diffQuoteIdentifier(stmt.text(0));
        } else {
            out += stmt.text(0);
        }
        out += ";\n";
    }
}

// "= 'name' COLLATE NOCASE": a name in sqlite_master as SQLite resolves it, ASCII case ignored.
std::string sameNameAs(std::string_view name) { return "=" + sqlLiteral(name) + " COLLATE NOCASE"; }

std::string indexDifferenceQuery(const char* select, const char* from, const char* other, std::string_view table) {
    const std::string same = sameNameAs(table);
    return std::string("SELECT ") + select + " FROM " + from + ".sqlite_master WHERE type='index' AND tbl_name" + same +
           "   AND sql IS NOT NULL   AND sql NOT IN (SELECT sql FROM " + other +
           ".sqlite_master                    WHERE type='index' AND tbl_name" + same +
           "                      AND sql IS NOT NULL)";
}

// Which of main's non-key columns stand under a UNIQUE index: a changed value there
// can collide with another row's old value while the script runs. An index over expressions or
// with a WHERE clause counts as covering every column.
std::vector<bool> uniqueColumns(const SQLite3LibCustom& lib, sqlite3* db, const DiffColumnList& a,
                                std::string_view table) {
    std::vector<bool> unique(a.names.size(), false);
    auto list = diffPrepare(lib, db, "PRAGMA main.index_list=" + sqlLiteral(table));
    std::vector<std::pair<std::string, bool>> indexes;  // name, partial
    while (list.step()) {
        // The key's own index too: a rowid table keyed by its row id may have a PRIMARY KEY
        // over other columns (the true key's columns are never marked).
        if (lib.column_int(list.get(), 2) == 0) continue;
        indexes.emplace_back(std::string(list.text(1)), lib.column_int(list.get(), 4) != 0);
    }
    for (const auto& [name, partial] : indexes) {
        bool all = partial;
        auto info = diffPrepare(lib, db, "PRAGMA main.index_info=" + sqlLiteral(name));
        while (info.step()) {
            if (lib.column_int(info.get(), 1) < 0) {
                all = true;  // an expression (or the row id, which never changes here)
                continue;
            }
            const std::string column(info.text(2));
            for (std::size_t i = a.keyCount; i < a.names.size(); ++i) {
                if (sameName(lib, a.names[i], column)) unique[i] = true;
            }
        }
        if (all) std::fill(unique.begin() + static_cast<std::ptrdiff_t>(a.keyCount), unique.end(), true);
    }
    return unique;
}

// Whether two values differ byte for byte (a NOCASE column's case is content too) or in storage
// class (an INTEGER 1 and a REAL 1.0 are two values).
std::string valuesDiffer(const std::string& a, const std::string& b) {
    return "(" + a + " IS NOT " + b + " COLLATE BINARY OR typeof(" + a + ") <> typeof(" + b + "))";
}

// "A.c differs from B.c", or for a column that main lacks "B.c IS NOT NULL".
std::string columnDiffers(const DiffColumnList& a, const DiffColumnList& b, std::size_t i, std::size_t n) {
    if (i < n) return valuesDiffer("A." + a.quoted[i], "B." + b.quoted[i]);
    return "B." + b.quoted[i] + " IS NOT NULL";
}

// The rows in both tables that differ, in key order: B's key values; 1 when the key itself
// differs byte for byte (it matched under its collation); then for each non-key column of B a
// pair of "differs" flag and B's value.
std::string changedRowsQuery(const DiffColumnList& a, const DiffColumnList& b, std::size_t n, const std::string& t) {
    const std::size_t keyCount = a.keyCount;
    const std::size_t m = b.names.size();
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < keyCount; ++i) sql += "B." + b.quoted[i] + ", ";
    std::string keyMoved;
    for (std::size_t i = 0; i < keyCount; ++i) {
        if (i) keyMoved += " OR ";
        keyMoved += valuesDiffer("A." + a.quoted[i], "B." + b.quoted[i]);
    }
    sql += "(" + keyMoved + ")";
    for (std::size_t i = keyCount; i < m; ++i) sql += ",\n       " + columnDiffers(a, b, i, n) + ", B." + b.quoted[i];
    sql += "\n  FROM main." + t + " A, aux." + t + " B\n";
    appendKeyJoin(sql, a, keyCount, " WHERE");
    sql += "\n   AND (" + keyMoved;
    for (std::size_t i = keyCount; i < m; ++i) sql += "\n        OR " + columnDiffers(a, b, i, n);
    sql += ")\n ORDER BY";
    for (std::size_t i = 1; i <= keyCount; ++i) sql += (i == 1 ? " " : ", ") + std::to_string(i);
    return sql;
}

// main's rows that aux lacks (their keys), or aux's rows that main lacks (every column), in key
// order.
std::string unmatchedRowsQuery(const DiffColumnList& a, const DiffColumnList& b, const std::string& t, bool deleted) {
    const DiffColumnList& own = deleted ? a : b;
    const std::size_t count = deleted ? own.keyCount : own.names.size();
    const char* alias = deleted ? "A" : "B";
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < count; ++i) sql += (i ? ", " : "") + std::string(alias) + "." + own.quoted[i];
    sql += "\n  FROM " + std::string(deleted ? "main." : "aux.") + t + " " + alias + "\n";
    sql += " WHERE NOT EXISTS(SELECT 1 FROM " + std::string(deleted ? "aux." : "main.") + t + " " +
           (deleted ? "B" : "A") + "\n";
    appendKeyJoin(sql, a, a.keyCount, "                   WHERE");
    sql += ")\n ORDER BY";
    for (std::size_t i = 1; i <= a.keyCount; ++i) sql += (i == 1 ? " " : ", ") + std::to_string(i);
    return sql;
}

void appendKeyCondition(std::string& out, const SQLite3LibCustom& lib, sqlite3_stmt* stmt, const DiffColumnList& b) {
    const char* separator = " WHERE";
    for (std::size_t i = 0; i < b.keyCount; ++i) {
        out += separator;
        out += ' ';
        out += b.quoted[i];
        out += '=';
        diffAppendSQLLiteral(out, lib, lib.column_value(stmt, static_cast<int>(i)));
        separator = " AND";
    }
}

// Text kept in memory up to a block and in a private temporary file beyond it, then handed to
// the output in one go: the INSERTs of a table, which must follow all of its DELETEs.
class SpilledText {
public:
    SpilledText() = default;
    SpilledText(const SpilledText&) = delete;
    SpilledText& operator=(const SpilledText&) = delete;
    ~SpilledText() {
        if (file_) std::fclose(file_);
    }

    std::string& text() { return text_; }
    void flushIfFull() {
        if (text_.size() < blockSize) return;
        if (!file_ && !(file_ = std::tmpfile())) throw SQLiteDiffError{SQLITE_IOERR, "cannot create a temporary file"};
        if (std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size()) {
            throw SQLiteDiffError{SQLITE_IOERR, "cannot write a temporary file"};
        }
        text_.clear();
    }
    void appendTo(DiffOutput& out) {
        if (file_) {
            std::rewind(file_);
            std::string block(blockSize, '\0');
            std::size_t got;
            while ((got = std::fread(block.data(), 1, block.size(), file_)) > 0) {
                out.text().append(block.data(), got);
                out.flushIfFull();
            }
            if (std::ferror(file_)) throw SQLiteDiffError{SQLITE_IOERR, "cannot read a temporary file"};
        }
        out.text() += text_;
        text_.clear();
        out.flushIfFull();
    }

private:
    static constexpr std::size_t blockSize = 1 << 20;
    std::string text_;
    std::FILE* file_ = nullptr;
};

// Whether two values are the same as valuesDiffer sees them: both NULL, equal numbers of one
// storage class, or the same bytes of the same kind.
bool sameValue(const SQLite3LibCustom& lib, sqlite3_value* a, sqlite3_value* b) {
    const int ta = lib.value_type(a), tb = lib.value_type(b);
    if (ta != tb) return false;
    if (ta == SQLITE_INTEGER) return lib.value_int64(a) == lib.value_int64(b);
    if (ta == SQLITE_FLOAT) return lib.value_double(a) == lib.value_double(b);
    if (ta == SQLITE_NULL) return true;
    const void* bytesA = ta == SQLITE_TEXT ? static_cast<const void*>(lib.value_text(a)) : lib.value_blob(a);
    const int sizeA = lib.value_bytes(a);
    const void* bytesB = tb == SQLITE_TEXT ? static_cast<const void*>(lib.value_text(b)) : lib.value_blob(b);
    const int sizeB = lib.value_bytes(b);
    return sizeA == sizeB && (sizeA == 0 || std::memcmp(bytesA, bytesB, static_cast<std::size_t>(sizeA)) == 0);
}

// Whether the table is keyed by its row id in both databases: then both are read in row-id
// order and merged, two plain scans instead of a lookup per row.
bool keyedByRowid(const SQLite3LibCustom& lib, sqlite3* db, const DiffColumnList& a, std::string_view table) {
    if (a.keyCount != 1) return false;
    for (const char* schema : {"main", "aux"}) {
        // A WITHOUT ROWID table, or a rowid table keyed otherwise, has an index made for its key.
        auto list = diffPrepare(lib, db, std::string("PRAGMA ") + schema + ".index_list=" + sqlLiteral(table));
        while (list.step()) {
            if (list.text(3) == "pk") return a.quoted[0] == "rowid" || a.quoted[0] == "_rowid_" || a.quoted[0] == "oid";
        }
        auto kind = diffPrepare(lib, db,
                                std::string("SELECT 1 FROM ") + schema + ".sqlite_master WHERE type='table' AND name" +
                                    sameNameAs(table) + " AND sql LIKE 'CREATE VIRTUAL%'");
        if (kind.step()) return false;  // a virtual table's rows come in its own order
    }
    return true;
}

// Writes the statements of one table's rows in the order that always applies (see
// SQLiteDiff::diffOneTable): UPDATEs and DELETEs as the rows come, INSERTs held back until
// every DELETE is written.
class RowStatementWriter {
public:
    // `mainRows`, when not empty, is the condition main's rows must meet to be compared: the rows
    // the script's drops leave (only with `merge`).
    RowStatementWriter(const SQLite3LibCustom& lib, sqlite3* db, const DiffColumnList& a, const DiffColumnList& b,
                       std::size_t n, const std::string& t, std::vector<bool> unique, DiffOutput& out,
                       std::string mainRows = {})
        : lib_(lib),
          db_(db),
          a_(a),
          b_(b),
          n_(n),
          t_(t),
          unique_(std::move(unique)),
          out_(out),
          mainRows_(std::move(mainRows)) {
        insertPrefix_ = "INSERT INTO " + t + "(" + b.quoted[0];
        for (std::size_t i = 1; i < b.names.size(); ++i) insertPrefix_ += "," + b.quoted[i];
        insertPrefix_ += ") VALUES(";
    }

    void write(bool merge) {
        if (merge) {
            writeMerged();
        } else {
            writeByQueries();
        }
        inserts_.appendTo(out_);
    }

private:
    // Both tables in row-id order, side by side.
    void writeMerged() {
        const std::size_t m = b_.names.size();
        std::string first = "SELECT " + a_.quoted[0], second = "SELECT " + b_.quoted[0];
        for (std::size_t i = 1; i < n_; ++i) first += ", " + a_.quoted[i];
        for (std::size_t i = 1; i < m; ++i) second += ", " + b_.quoted[i];
        const std::string where = mainRows_.empty() ? std::string() : " WHERE " + mainRows_;
        auto rowsA = diffPrepare(lib_, db_, first + " FROM main." + t_ + where + " ORDER BY 1");
        auto rowsB = diffPrepare(lib_, db_, second + " FROM aux." + t_ + " ORDER BY 1");
        sqlite3_stmt* rowA = rowsA.get();
        sqlite3_stmt* rowB = rowsB.get();
        bool hasA = rowsA.step(), hasB = rowsB.step();
        std::vector<bool> differs(m, false);
        while (hasA || hasB) {
            const sqlite3_int64 keyA = hasA ? lib_.column_int64(rowA, 0) : 0;
            const sqlite3_int64 keyB = hasB ? lib_.column_int64(rowB, 0) : 0;
            if (hasA && (!hasB || keyA < keyB)) {
                writeDelete(rowA);
                hasA = rowsA.step();
            } else if (!hasA || keyB < keyA) {
                writeInsert(rowB, [](std::size_t i) { return static_cast<int>(i); });
                hasB = rowsB.step();
            } else {
                bool any = false, moves = false;
                for (std::size_t i = 1; i < m; ++i) {
                    const int column = static_cast<int>(i);
                    differs[i] =
                        i < n_ ? !sameValue(lib_, lib_.column_value(rowA, column), lib_.column_value(rowB, column))
                               : lib_.value_type(lib_.column_value(rowB, column)) != SQLITE_NULL;
                    any = any || differs[i];
                    moves = moves || (differs[i] && isUnique(i));
                }
                if (moves) {
                    writeDelete(rowB);
                    writeInsert(rowB, [](std::size_t i) { return static_cast<int>(i); });
                } else if (any) {
                    writeUpdate(
                        rowB, [&](std::size_t i) { return differs[i]; },
                        [](std::size_t i) { return static_cast<int>(i); });
                }
                hasA = rowsA.step();
                hasB = rowsB.step();
            }
            out_.flushIfFull();
        }
    }

    // Any key: the changed rows by a join, then the rows of one side only.
    void writeByQueries() {
        {
            // Rows that keep their key and unique values are updated in place; the others are
            // deleted now and inserted again with the new rows.
            auto stmt = diffPrepare(lib_, db_, changedRowsQuery(a_, b_, n_, t_));
            sqlite3_stmt* row = stmt.get();
            while (stmt.step()) {
                if (moves(row)) {
                    writeDelete(row);
                    writeInsert(row,
                                [&](std::size_t i) { return i < b_.keyCount ? static_cast<int>(i) : valueColumn(i); });
                } else {
                    writeUpdate(
                        row, [&](std::size_t i) { return lib_.column_int(row, flagColumn(i)) != 0; },
                        [&](std::size_t i) { return valueColumn(i); });
                }
                out_.flushIfFull();
            }
        }
        {
            auto stmt = diffPrepare(lib_, db_, unmatchedRowsQuery(a_, b_, t_, true));
            while (stmt.step()) {
                writeDelete(stmt.get());
                out_.flushIfFull();
            }
        }
        auto stmt = diffPrepare(lib_, db_, unmatchedRowsQuery(a_, b_, t_, false));
        while (stmt.step()) writeInsert(stmt.get(), [](std::size_t i) { return static_cast<int>(i); });
    }

    // Columns that main lacks stand under none of its indexes.
    bool isUnique(std::size_t i) const { return i < unique_.size() && unique_[i]; }
    int movedColumn() const { return static_cast<int>(b_.keyCount); }
    int flagColumn(std::size_t i) const { return movedColumn() + 1 + 2 * static_cast<int>(i - b_.keyCount); }
    int valueColumn(std::size_t i) const { return flagColumn(i) + 1; }

    // Whether the changed row's key, or a value under a UNIQUE index, changes.
    bool moves(sqlite3_stmt* row) const {
        if (lib_.column_int(row, movedColumn())) return true;
        for (std::size_t i = b_.keyCount; i < b_.names.size(); ++i) {
            if (isUnique(i) && lib_.column_int(row, flagColumn(i))) return true;
        }
        return false;
    }

    // INSERT of B's row: column i of the table is the statement's column `at(i)`.
    template <typename At>
    void writeInsert(sqlite3_stmt* row, At at) {
        std::string& text = inserts_.text();
        text += insertPrefix_;
        for (std::size_t i = 0; i < b_.names.size(); ++i) {
            if (i) text += ',';
            diffAppendSQLLiteral(text, lib_, lib_.column_value(row, at(i)));
        }
        text += ");\n";
        inserts_.flushIfFull();
    }

    // UPDATE of the non-key columns for which `changed(i)` holds, to the statement's column `at(i)`.
    template <typename Changed, typename At>
    void writeUpdate(sqlite3_stmt* row, Changed changed, At at) {
        std::string& text = out_.text();
        text += "UPDATE ";
        text += t_;
        const char* separator = " SET";
        for (std::size_t i = b_.keyCount; i < b_.names.size(); ++i) {
            if (!changed(i)) continue;
            text += separator;
            text += ' ';
            text += b_.quoted[i];
            text += '=';
            diffAppendSQLLiteral(text, lib_, lib_.column_value(row, at(i)));
            separator = ",";
        }
        appendKeyCondition(text, lib_, row, b_);
        text += ";\n";
    }

    void writeDelete(sqlite3_stmt* row) {
        std::string& text = out_.text();
        text += "DELETE FROM ";
        text += t_;
        appendKeyCondition(text, lib_, row, b_);
        text += ";\n";
    }

    const SQLite3LibCustom& lib_;
    sqlite3* db_;
    const DiffColumnList& a_;
    const DiffColumnList& b_;
    std::size_t n_;
    const std::string& t_;
    std::vector<bool> unique_;
    DiffOutput& out_;
    std::string mainRows_;
    std::string insertPrefix_;
    SpilledText inserts_;
};

}  // namespace

namespace {

std::string lowerASCII(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool isStatisticsTable(std::string_view table) {
    return table.size() > 11 && lowerASCII(table.substr(0, 11)) == "sqlite_stat";
}

// A trigger that the script makes at its end.
struct HeldTrigger {
    std::string name;
    std::string sql;
    bool fromSecond = false;  // aux's, of a table made anew; else main's own, made again
};

// What goes after every table's rows: the indexes made and the triggers.
struct HeldStatements {
    std::string indexes;
    std::vector<HeldTrigger> triggers;
};

// The triggers of a table in one schema, in the order they were made.
std::vector<HeldTrigger> tableTriggers(const SQLite3LibCustom& lib, sqlite3* db, const char* schema,
                                       std::string_view table) {
    std::vector<HeldTrigger> triggers;
    auto list = diffPrepare(lib, db,
                            std::string("SELECT name, sql FROM ") + schema +
                                ".sqlite_master WHERE type='trigger' AND sql IS NOT NULL AND tbl_name" +
                                sameNameAs(table) + " ORDER BY rowid");
    while (list.step()) {
        triggers.push_back({std::string(list.text(0)), std::string(list.text(1)), std::strcmp(schema, "aux") == 0});
    }
    return triggers;
}

bool sameTableSchema(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table) {
    const std::string same = sameNameAs(table);
    auto stmt = diffPrepare(lib, db,
                            "SELECT (SELECT sql FROM main.sqlite_master WHERE type='table' AND name" + same +
                                ") IS (SELECT sql FROM aux.sqlite_master WHERE type='table' AND name" + same + ")");
    return stmt.step() && lib.column_int(stmt.get(), 0) != 0;
}

// A table whose row id no name reaches, with the same schema on both sides: its rows are
// compared whole, in one order of every column, and when they differ the table's rows are
// replaced by aux's (the row ids are not part of what SQL can see of it).
void diffWholeRows(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table, const std::string& t,
                   DiffOutput& out) {
    std::vector<std::string> columns;
    {
        auto info = diffPrepare(lib, db, "PRAGMA main.table_info=" + sqlLiteral(table));
        while (info.step()) columns.push_back(diffQuoteIdentifier(info.text(1)));
    }
    std::string list, order;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        list += (i ? ", " : "") + columns[i];
        order += (i ? ", " : "") + std::to_string(i + 1) + " COLLATE BINARY";
    }
    auto rowsA = diffPrepare(lib, db, "SELECT " + list + " FROM main." + t + " ORDER BY " + order);
    auto rowsB = diffPrepare(lib, db, "SELECT " + list + " FROM aux." + t + " ORDER BY " + order);
    bool hasA = rowsA.step(), hasB = rowsB.step();
    bool differ = false;
    while (!differ && hasA && hasB) {
        for (std::size_t i = 0; i < columns.size() && !differ; ++i) {
            const int column = static_cast<int>(i);
            differ = !sameValue(lib, lib.column_value(rowsA.get(), column), lib.column_value(rowsB.get(), column));
        }
        hasA = rowsA.step();
        hasB = rowsB.step();
    }
    if (!differ && hasA == hasB) return;
    out.text() += "DELETE FROM " + t + ";\n";
    auto all = diffPrepare(lib, db, "SELECT " + list + " FROM aux." + t);
    const std::string prefix = "INSERT INTO " + t + "(" + list + ") VALUES(";
    while (all.step()) {
        out.text() += prefix;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) out.text() += ',';
            diffAppendSQLLiteral(out.text(), lib, lib.column_value(all.get(), static_cast<int>(i)));
        }
        out.text() += ");\n";
        out.flushIfFull();
    }
}

// What the script does with one table, and what it found on the way.
enum class TablePlan {
    none,       // in neither database
    drop,       // only in main
    create,     // only in aux: dumped
    recreate,   // columns or key differ: dropped and dumped
    compare,    // compared row by row through its key
    wholeRows,  // no name reaches its row id: compared by whole rows
};

struct PlannedTable {
    std::string name;
    TablePlan plan = TablePlan::none;
    std::optional<DiffColumnList> a, b;  // the column lists of a compared table
    std::size_t n = 0;                   // how many leading columns match
    bool wrote = false;                  // whether the script has statements for it
    bool fullText = false;               // made (create, recreate) as aux's full-text table
};

PlannedTable planTable(const SQLite3LibCustom& lib, sqlite3* db, const std::string& table) {
    PlannedTable planned;
    planned.name = table;
    const bool inSecond = diffTableExists(lib, db, "aux", table);
    const bool inFirst = diffTableExists(lib, db, "main", table);
    if (!inSecond || !inFirst) {
        planned.plan = inSecond ? TablePlan::create : inFirst ? TablePlan::drop : TablePlan::none;
        return planned;
    }
    auto a = diffColumnNames(lib, db, "main", table);
    auto b = diffColumnNames(lib, db, "aux", table);
    if (!a && !b && sameTableSchema(lib, db, table)) {
        planned.plan = TablePlan::wholeRows;
        return planned;
    }
    planned.n = a && b ? matchingPrefix(lib, *a, *b) : 0;
    if (!a || !b || a->keyCount != b->keyCount || planned.n < a->names.size()) {
        planned.plan = TablePlan::recreate;
        return planned;
    }
    planned.plan = TablePlan::compare;
    planned.a = std::move(a);
    planned.b = std::move(b);
    return planned;
}

// What the script's drops take from main besides their own objects: SQLite deletes the
// statistics rows of every table and index it drops.
struct FreedNames {
    std::vector<std::string> tables, indexes;  // as main stores them
};

// The name of a table as the schema stores it, or empty.
std::string storedTableName(const SQLite3LibCustom& lib, sqlite3* db, const char* schema, std::string_view table) {
    auto stmt = diffPrepare(
        lib, db,
        std::string("SELECT name FROM ") + schema + ".sqlite_master WHERE type='table' AND name" + sameNameAs(table));
    return stmt.step() ? std::string(stmt.text(0)) : std::string();
}

// The shadow tables SQLite keeps for a virtual table of the schema, as stored (none for an
// ordinary table or another module): every table named as one of its module's. With `ownOnly`,
// only those its module makes and drops with it: a full-text table given its text elsewhere
// (content=, contentless included) has no "_content" table of its own, an fts5 table without
// sizes (columnsize=0) no "_docsize"; a table of that name beside it is a user's.
std::vector<std::string> shadowTableNames(const SQLite3LibCustom& lib, sqlite3* db, const char* schema,
                                          std::string_view table, bool ownOnly = false) {
    std::vector<std::string> names;
    auto owner = diffPrepare(lib, db,
                             std::string("SELECT name, sql FROM ") + schema +
                                 ".sqlite_master WHERE type='table' AND name" + sameNameAs(table));
    if (!owner.step()) return names;
    const std::string stored(owner.text(0));
    const std::string sql(owner.text(1));
    const auto module = virtualTableModuleName(sql);
    if (!module) return names;
    for (const std::string_view suffix : shadowTableSuffixes(*module)) {
        if (ownOnly && !virtualTableOwnsShadowTable(sql, suffix)) continue;
        std::string name = storedTableName(lib, db, schema, stored + std::string(suffix));
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

void writeDrops(const SQLite3LibCustom& lib, sqlite3* db, const PlannedTable& table, DiffOutput& out,
                FreedNames& freed) {
    const std::string t = diffQuoteIdentifier(table.name);
    switch (table.plan) {
    case TablePlan::drop:
    case TablePlan::recreate: {
        out.text() += "DROP TABLE " + t + (table.plan == TablePlan::drop ? ";\n" : "; -- due to schema mismatch\n");
        for (auto& name : shadowTableNames(lib, db, "main", table.name, true)) freed.tables.push_back(std::move(name));
        freed.tables.push_back(storedTableName(lib, db, "main", table.name));
        break;
    }
    case TablePlan::compare:
    case TablePlan::wholeRows: {
        auto names = diffPrepare(lib, db, indexDifferenceQuery("name", "main", "aux", table.name));
        while (names.step()) {
            out.text() += "DROP INDEX " + diffQuoteIdentifier(names.text(0)) + ";\n";
            freed.indexes.emplace_back(names.text(0));
        }
        break;
    }
    case TablePlan::none:
    case TablePlan::create:
        break;
    }
}

void dumpFullTextTable(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table, DiffOutput& output);

// The module of a virtual table in the schema, in lower case; empty for any other table.
std::string tableModuleKind(const SQLite3LibCustom& lib, sqlite3* db, const char* schema, std::string_view table) {
    auto owner = diffPrepare(
        lib, db,
        std::string("SELECT sql FROM ") + schema + ".sqlite_master WHERE type='table' AND name" + sameNameAs(table));
    if (!owner.step()) return {};
    const auto module = virtualTableModuleName(owner.text(0));
    return module ? lowerASCII(*module) : std::string();
}

// Whether the table is a full-text table (fts3, fts4, fts5) in the schema.
bool isFullTextTable(const SQLite3LibCustom& lib, sqlite3* db, const char* schema, std::string_view table) {
    const std::string kind = tableModuleKind(lib, db, schema, table);
    return kind == "fts3" || kind == "fts4" || kind == "fts5";
}

// The shadow tables of a full-text table in either schema, once each (aux's spelling first).
std::vector<std::string> fullTextShadowTables(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const char* schema : {"aux", "main"}) {
        if (!isFullTextTable(lib, db, schema, table)) continue;
        for (auto& name : shadowTableNames(lib, db, schema, table)) {
            if (seen.insert(lowerASCII(name)).second) names.push_back(std::move(name));
        }
    }
    return names;
}

// A full-text table's index, settings and (unless contentless or external) text live in its
// shadow tables; its columns show only part of that. So a full-text table that both files
// have with one definition is compared through its shadow tables, as ordinary tables, and one
// made anew is filled through them: afterwards its index, its rank and other settings are the
// second file's. Any other table gets its usual plan.
std::vector<PlannedTable> planFullTextTable(const SQLite3LibCustom& lib, sqlite3* db, const std::string& table) {
    PlannedTable owner = planTable(lib, db, table);
    const bool inFirst = isFullTextTable(lib, db, "main", table), inSecond = isFullTextTable(lib, db, "aux", table);
    if ((!inFirst && !inSecond) || owner.plan == TablePlan::none || owner.plan == TablePlan::drop) return {owner};
    if (owner.plan != TablePlan::create) {
        // One definition on both sides: the shadow tables carry every difference.
        if (inFirst && inSecond && sameTableSchema(lib, db, table)) {
            std::vector<PlannedTable> planned;
            for (const auto& shadow : fullTextShadowTables(lib, db, table))
                planned.push_back(planTable(lib, db, shadow));
            return planned;
        }
        owner.plan = TablePlan::recreate;
    }
    owner.fullText = inSecond;
    owner.a.reset();
    owner.b.reset();
    return {owner};
}

// `mainRows`: see RowStatementWriter.
void writeStatements(const SQLite3LibCustom& lib, sqlite3* db, const PlannedTable& table, DiffOutput& out,
                     HeldStatements& held, const std::string& mainRows = {}) {
    switch (table.plan) {
    case TablePlan::none:
    case TablePlan::drop:
        return;
    case TablePlan::create:
    case TablePlan::recreate: {
        if (table.fullText) {
            dumpFullTextTable(lib, db, table.name, out);
            return;
        }
        SQLiteDiff::dumpTable(lib, db, table.name, out, held.indexes);
        auto triggers = tableTriggers(lib, db, "aux", table.name);
        held.triggers.insert(held.triggers.end(), triggers.begin(), triggers.end());
        return;
    }
    case TablePlan::compare:
    case TablePlan::wholeRows:
        break;
    }
    // The table's triggers go first, so that none fires while its rows change; they are taken
    // out again when the table brings no statement.
    const std::string t = diffQuoteIdentifier(table.name);
    auto own = tableTriggers(lib, db, "main", table.name);
    const std::size_t blocks = out.blocksWritten();
    const std::size_t start = out.text().size();
    for (const auto& trigger : own) out.text() += "DROP TRIGGER " + diffQuoteIdentifier(trigger.name) + ";\n";
    const std::size_t afterDrops = out.text().size();
    if (table.plan == TablePlan::wholeRows) {
        diffWholeRows(lib, db, table.name, t, out);
    } else {
        const DiffColumnList& a = *table.a;
        const DiffColumnList& b = *table.b;
        for (std::size_t i = table.n; i < b.names.size(); ++i) {
            out.text() += "ALTER TABLE " + t + " ADD COLUMN " + b.quoted[i] + ";\n";
        }
        RowStatementWriter(lib, db, a, b, table.n, t, uniqueColumns(lib, db, a, table.name), out, mainRows)
            .write(!mainRows.empty() || keyedByRowid(lib, db, a, table.name));
    }
    if (out.blocksWritten() == blocks && out.text().size() == afterDrops) {
        out.text().resize(start);
    } else {
        held.triggers.insert(held.triggers.end(), own.begin(), own.end());
    }
    appendIndexStatements(lib, db, indexDifferenceQuery("sql", "aux", "main", table.name), false, held.indexes);
}

bool isSequenceTable(const SQLite3LibCustom& lib, const std::string& table) {
    return lib.stricmp(table.c_str(), "sqlite_sequence") == 0;
}

// Whether the table may count its row ids in sqlite_sequence, in either database.
bool mayBeAutoincrement(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table) {
    const std::string where =
        "sqlite_master WHERE type='table' AND name" + sameNameAs(table) + " AND sql LIKE '%AUTOINCREMENT%'";
    auto stmt = diffPrepare(lib, db, "SELECT 1 FROM main." + where + " UNION ALL SELECT 1 FROM aux." + where);
    return stmt.step();
}

// A table name that neither database uses.
std::string unusedTableName(const SQLite3LibCustom& lib, sqlite3* db, const std::string& base) {
    for (int i = 1;; ++i) {
        const std::string name = i == 1 ? base : base + "_" + std::to_string(i);
        const std::string where = "sqlite_master WHERE name" + sameNameAs(name);
        auto taken = diffPrepare(lib, db, "SELECT 1 FROM main." + where + " UNION ALL SELECT 1 FROM aux." + where);
        if (!taken.step()) return name;
    }
}

// sqlite_sequence belongs to SQLite: it comes with the first AUTOINCREMENT table, and no
// statement may make or drop it by name. When it differs, or the script changed an
// AUTOINCREMENT table (whose inserts and drops change it too), its rows become aux's; the
// AUTOINCREMENT tables exist by then.
void writeSequence(const SQLite3LibCustom& lib, sqlite3* db, bool touched, DiffOutput& out) {
    const bool inFirst = diffTableExists(lib, db, "main", "sqlite_sequence");
    const bool inSecond = diffTableExists(lib, db, "aux", "sqlite_sequence");
    if (!inFirst && !inSecond) return;
    // A sqlite_sequence that aux lacks cannot go; it is only emptied.
    bool differ = touched || !inFirst;
    if (!differ) {
        const std::string rows = "SELECT rowid, name, seq, typeof(name), typeof(seq) FROM ";
        auto stmt = diffPrepare(lib, db,
                                !inSecond ? std::string("SELECT 1 FROM main.sqlite_sequence")
                                          : "SELECT 1 FROM (" + rows + "main.sqlite_sequence EXCEPT " + rows +
                                                "aux.sqlite_sequence) UNION ALL SELECT 1 FROM (" + rows +
                                                "aux.sqlite_sequence EXCEPT " + rows + "main.sqlite_sequence)");
        differ = stmt.step();
    }
    if (!differ) return;
    if (!inFirst) {
        // An AUTOINCREMENT table made and dropped again leaves an empty sqlite_sequence behind.
        const std::string maker = diffQuoteIdentifier(unusedTableName(lib, db, "autoincrement_sequence"));
        out.text() += "CREATE TABLE " + maker + "(id INTEGER PRIMARY KEY AUTOINCREMENT);\nDROP TABLE " + maker + ";\n";
    }
    out.text() += "DELETE FROM sqlite_sequence;\n";
    if (!inSecond) return;
    auto rows = diffPrepare(lib, db, "SELECT rowid, name, seq FROM aux.sqlite_sequence ORDER BY rowid");
    while (rows.step()) {
        out.text() += "INSERT INTO sqlite_sequence(rowid,name,seq) VALUES(";
        for (int i = 0; i < 3; ++i) {
            if (i) out.text() += ',';
            diffAppendSQLLiteral(out.text(), lib, lib.column_value(rows.get(), i));
        }
        out.text() += ");\n";
        out.flushIfFull();
    }
}

// The held triggers. A trigger name is one per database whatever its table: a name that aux
// gives a table made anew is freed first, and main's trigger of that name is not made again.
void writeTriggers(const SQLite3LibCustom& lib, sqlite3* db, const std::vector<HeldTrigger>& triggers,
                   DiffOutput& out) {
    std::set<std::string> fromSecond, inFirst;
    for (const auto& trigger : triggers) {
        if (trigger.fromSecond) fromSecond.insert(lowerASCII(trigger.name));
    }
    if (!fromSecond.empty()) {
        auto names = diffPrepare(lib, db, "SELECT name FROM main.sqlite_master WHERE type='trigger'");
        while (names.step()) inFirst.insert(lowerASCII(names.text(0)));
    }
    for (const auto& trigger : triggers) {
        const std::string key = lowerASCII(trigger.name);
        if (!trigger.fromSecond && fromSecond.count(key)) continue;
        if (trigger.fromSecond && inFirst.count(key)) {
            out.text() += "DROP TRIGGER IF EXISTS " + diffQuoteIdentifier(trigger.name) + ";\n";
        }
        out.text() += trigger.sql + ";\n";
        out.flushIfFull();
    }
}

// The rows of a statistics table that the script's drops leave in main: SQLite deletes those of
// every table and index it drops (by the stored name, compared byte for byte).
std::string remainingStatisticsRows(const FreedNames& freed) {
    std::string where;
    const auto notIn = [&](const char* column, const std::vector<std::string>& names) {
        if (names.empty()) return;
        where += where.empty() ? "" : " AND ";
        where += std::string("coalesce(") + column + " IN (";
        for (std::size_t i = 0; i < names.size(); ++i) where += (i ? "," : "") + sqlLiteral(names[i]);
        where += "), 0) = 0";
    };
    notIn("tbl", freed.tables);
    notIn("idx", freed.indexes);
    return where;
}

// The names (ASCII lower case) that a virtual table's module claims for its shadow tables, each
// file's by its own tables' modules, and what the script's plans for those tables do with them.
struct ShadowNames {
    std::set<std::string> carried;  // by a table the script keeps: compared through it, or left
    std::set<std::string> dropped;  // gone from main with a table the script drops there
    std::set<std::string> made;     // made (and filled) with a table the script makes from aux
};

void insertLower(std::set<std::string>& set, const std::vector<std::string>& names) {
    for (const auto& name : names) set.insert(lowerASCII(name));
}

// Whether the table is a virtual table with shadow tables in the schema.
bool ownsShadowTables(const SQLite3LibCustom& lib, sqlite3* db, const char* schema, std::string_view table) {
    const std::string kind = tableModuleKind(lib, db, schema, table);
    return kind == "fts3" || kind == "fts4" || kind == "fts5" || kind == "rtree" || kind == "rtree_i32";
}

// Notes the shadow names of a table whose plans are given.
void noteShadowNames(const SQLite3LibCustom& lib, sqlite3* db, const std::string& table,
                     const std::vector<PlannedTable>& plans, ShadowNames& shadows) {
    const bool inFirst = ownsShadowTables(lib, db, "main", table), inSecond = ownsShadowTables(lib, db, "aux", table);
    if (!inFirst && !inSecond) return;
    // A full-text table compared through its shadow tables has no plan of its own.
    const bool throughShadows = plans.size() != 1 || lowerASCII(plans.front().name) != lowerASCII(table);
    const TablePlan plan = throughShadows ? TablePlan::compare : plans.front().plan;
    if (plan == TablePlan::compare || plan == TablePlan::wholeRows) {
        if (inFirst) insertLower(shadows.carried, shadowTableNames(lib, db, "main", table));
        if (inSecond) insertLower(shadows.carried, shadowTableNames(lib, db, "aux", table));
        return;
    }
    if (inFirst && (plan == TablePlan::drop || plan == TablePlan::recreate))
        insertLower(shadows.dropped, shadowTableNames(lib, db, "main", table, true));
    if (inSecond && (plan == TablePlan::create || plan == TablePlan::recreate))
        insertLower(shadows.made, shadowTableNames(lib, db, "aux", table));
}

}  // namespace

void SQLiteDiff::diffTables(const SQLite3LibCustom& lib, sqlite3* db, const std::vector<std::string>& tables,
                            DiffOutput& out) {
    // Each table's plans, and the shadow names they decide, each file's judged by its own
    // tables' modules.
    std::vector<std::vector<PlannedTable>> plans(tables.size());
    ShadowNames shadows;
    bool sequence = false;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (isSequenceTable(lib, tables[i])) {
            sequence = true;
            continue;
        }
        plans[i] = planFullTextTable(lib, db, tables[i]);
        noteShadowNames(lib, db, tables[i], plans[i], shadows);
    }
    std::vector<PlannedTable> planned;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const std::string& table = tables[i];
        const std::string key = lowerASCII(table);
        if (isSequenceTable(lib, table) || shadows.carried.count(key)) continue;
        const bool made = shadows.made.count(key), dropped = shadows.dropped.count(key);
        if (made || dropped) {
            // One file's shadow table, the other's own: main's goes with its table or before
            // aux's table makes its own; aux's arrives after the drops.
            PlannedTable own;
            own.name = table;
            if (made && !dropped && diffTableExists(lib, db, "main", table)) {
                own.plan = TablePlan::drop;
            } else if (!made && diffTableExists(lib, db, "aux", table)) {
                own.plan = TablePlan::create;
                own.fullText = isFullTextTable(lib, db, "aux", table);
            }
            planned.push_back(std::move(own));
            continue;
        }
        for (auto& plan : plans[i]) planned.push_back(std::move(plan));
    }
    // Every drop first: a table or index name that the script makes again is free by then.
    FreedNames freed;
    for (auto& table : planned) {
        const std::size_t before = out.bytesWritten();
        writeDrops(lib, db, table, out, freed);
        table.wrote = out.bytesWritten() != before;
        out.flushIfFull();
    }
    HeldStatements held;
    // A statistics table both files have is compared after the drops, against the rows they
    // leave; it has no triggers and no indexes of its own.
    const auto deferred = [&](const PlannedTable& table) {
        return isStatisticsTable(table.name) && table.plan == TablePlan::compare;
    };
    for (auto& table : planned) {
        if (deferred(table)) continue;
        const std::size_t before = out.bytesWritten();
        writeStatements(lib, db, table, out, held);
        table.wrote = table.wrote || out.bytesWritten() != before;
    }
    const std::string remaining = remainingStatisticsRows(freed);
    for (auto& table : planned) {
        if (!deferred(table)) continue;
        const std::size_t before = out.bytesWritten();
        writeStatements(lib, db, table, out, held, remaining.empty() ? "1" : remaining);
        table.wrote = table.wrote || out.bytesWritten() != before;
    }
    out.text() += held.indexes;
    if (sequence) {
        bool touched = false;
        for (const auto& table : planned) touched = touched || (table.wrote && mayBeAutoincrement(lib, db, table.name));
        writeSequence(lib, db, touched, out);
    }
    writeTriggers(lib, db, held.triggers, out);
    out.flushIfFull();
}

void SQLiteDiff::diffOneTable(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table, DiffOutput& out) {
    diffTables(lib, db, {std::string(table)}, out);
}

namespace {

// One INSERT per row of aux's table, in key order.
void dumpRows(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table, DiffOutput& output) {
    std::string& out = output.text();
    const std::string t = diffQuoteIdentifier(table);
    std::string query, prefix;
    if (const auto columns = diffColumnNames(lib, db, "aux", table)) {
        query = "SELECT";
        prefix = "INSERT INTO " + t;
        for (std::size_t i = 0; i < columns->quoted.size(); ++i) {
            query += i ? ", " : " ";
            query += columns->quoted[i];
            prefix += i ? "," : "(";
            prefix += columns->quoted[i];
        }
        query += " FROM aux." + t;
        for (std::size_t i = 1; i <= columns->keyCount; ++i) {
            query += i == 1 ? " ORDER BY " : ", ";
            query += std::to_string(i);
        }
        prefix += ") VALUES(";
    } else {
        query = "SELECT * FROM aux." + t;
        prefix = "INSERT INTO " + t + " VALUES(";
    }
    auto rows = diffPrepare(lib, db, query);
    const int count = lib.column_count(rows.get());
    while (rows.step()) {
        out += prefix;
        for (int i = 0; i < count; ++i) {
            if (i) out += ',';
            diffAppendSQLLiteral(out, lib, lib.column_value(rows.get(), i));
        }
        out += ");\n";
        output.flushIfFull();
    }
}

// Aux's full-text table made anew from its shadow tables' rows: its CREATE VIRTUAL TABLE makes
// the shadow tables with the rows a new table starts with (an fts3 table makes its "_stat"
// table only when needed), which give way to aux's.
void dumpFullTextTable(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table, DiffOutput& output) {
    {
        auto create =
            diffPrepare(lib, db, "SELECT sql FROM aux.sqlite_master WHERE type='table' AND name" + sameNameAs(table));
        if (create.step()) output.text() += std::string(create.text(0)) + ";\n";
    }
    for (const auto& shadow : shadowTableNames(lib, db, "aux", table)) {
        auto create =
            diffPrepare(lib, db, "SELECT sql FROM aux.sqlite_master WHERE type='table' AND name" + sameNameAs(shadow));
        if (!create.step()) continue;
        const std::string sql(create.text(0));
        static constexpr std::string_view kCreate = "create table ";
        if (sql.size() > kCreate.size() && lowerASCII(sql.substr(0, kCreate.size())) == kCreate) {
            output.text() += "CREATE TABLE IF NOT EXISTS " + sql.substr(kCreate.size()) + ";\n";
        }
        output.text() += "DELETE FROM " + diffQuoteIdentifier(shadow) + ";\n";
        dumpRows(lib, db, shadow, output);
    }
}

}  // namespace

void SQLiteDiff::dumpTable(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table, DiffOutput& output,
                           std::string& indexes) {
    std::string& out = output.text();
    const std::string same = sameNameAs(table);
    if (isStatisticsTable(table)) {
        // SQLite makes its statistics tables itself; ANALYZE of the schema table makes them
        // empty.
        out += "ANALYZE sqlite_master;\n";
    } else {
        auto create = diffPrepare(lib, db, "SELECT sql FROM aux.sqlite_master WHERE type='table' AND name" + same);
        if (create.step()) {
            out += create.text(0);
            out += ";\n";
        }
    }

    dumpRows(lib, db, table, output);
    appendIndexStatements(
        lib, db, "SELECT sql FROM aux.sqlite_master WHERE type='index' AND tbl_name" + same + " AND sql IS NOT NULL",
        false, indexes);
}

void SQLiteDiff::summarizeOneTable(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table,
                                   DiffOutput& output) {
    std::string& out = output.text();
    const std::string name(table);
    const bool inSecond = diffTableExists(lib, db, "aux", table);
    const bool inFirst = diffTableExists(lib, db, "main", table);
    if (!inSecond || !inFirst) {
        if (inFirst) out += name + ": " + localizedString("missing from second database") + "\n";
        if (inSecond) out += name + ": " + localizedString("missing from first database") + "\n";
        return;
    }

    const auto a = diffColumnNames(lib, db, "main", table);
    const auto b = diffColumnNames(lib, db, "aux", table);
    const std::size_t n = a && b ? matchingPrefix(lib, *a, *b) : 0;
    if (!a || !b || a->keyCount != b->keyCount || n < a->names.size()) {
        out += name + ": " + localizedString("incompatible schema") + "\n";
        return;
    }

    const std::string t = diffQuoteIdentifier(table);
    const std::size_t keyCount = a->keyCount;
    std::string sql = "SELECT 1, count(*)";
    if (a->names.size() == keyCount) {
        sql += ", 0\n";
    } else {
        sql += ", sum(";
        for (std::size_t i = keyCount; i < a->names.size(); ++i) {
            if (i > keyCount) sql += " OR ";
            sql += valuesDiffer("A." + a->quoted[i], "B." + a->quoted[i]);
        }
        sql += ")\n";
    }
    sql += "  FROM main." + t + " A, aux." + t + " B\n";
    appendKeyJoin(sql, *a, keyCount, " WHERE");
    sql +=
        " UNION ALL\nSELECT 2, count(*), 0\n  FROM main." + t + " A\n WHERE NOT EXISTS(SELECT 1 FROM aux." + t + " B ";
    appendKeyJoin(sql, *a, keyCount, "WHERE");
    sql += ")\n UNION ALL\nSELECT 3, count(*), 0\n  FROM aux." + t + " B\n WHERE NOT EXISTS(SELECT 1 FROM main." + t +
           " A ";
    appendKeyJoin(sql, *a, keyCount, "WHERE");
    sql += ")\n ORDER BY 1;\n";

    long long changes = 0, unchanged = 0, deletes = 0, inserts = 0;
    auto stmt = diffPrepare(lib, db, sql);
    while (stmt.step()) {
        switch (lib.column_int(stmt.get(), 0)) {
        case 1:
            changes = lib.column_int64(stmt.get(), 2);
            unchanged = lib.column_int64(stmt.get(), 1) - changes;
            break;
        case 2:
            deletes = lib.column_int64(stmt.get(), 1);
            break;
        case 3:
            inserts = lib.column_int64(stmt.get(), 1);
            break;
        default:
            break;
        }
    }
    out += name + ": " + std::to_string(changes) + " " + localizedString("changes") + ", " + std::to_string(inserts) +
           " " + localizedString("inserts") + ", " + std::to_string(deletes) + " " + localizedString("deletes") + ", " +
           std::to_string(unchanged) + " " + localizedString("unchanged") + "\n";
}

}  // namespace cobblemere
