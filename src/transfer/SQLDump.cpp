#include "transfer/SQLDump.h"

#include "database/CMDatabaseProtocol.h"
#include "database/SQLiteLocalDatabase.h"
#include "database/ScriptRealLiteral.h"
#include "database/ToSQL.h"
#include "foundation/CobblemereConstants.h"
#include "platform/Folders.h"
#include "platform/AtomicFileWriter.h"
#include "platform/LocalizedString.h"
#include "sql/SQLFormatOptions.h"
#include "sql/SQLFormatter.h"
#include "sql/SQLLexer.h"
#include "sql/TokenType.h"
#include "transfer/ExportFile.h"
#include "transfer/FullTextTableOptions.h"
#include "database/SQLFormatPreferences.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace cobblemere {

namespace {

using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

Statement prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    Statement owned(statement, &sqlite3_finalize);
    if (rc != SQLITE_OK) throw SQLiteError{rc, sqlite3_errmsg(db)};
    return owned;
}

bool stepRow(sqlite3* db, sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SQLiteError{sqlite3_reset(statement), sqlite3_errmsg(db)};
}

std::string columnText(sqlite3_stmt* statement, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, i))) : std::string();
}

std::string lowercased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void appendHex(std::string& out, const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    const std::size_t at = out.size();
    out.resize(at + 2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        out[at + 2 * i] = digits[bytes[i] >> 4];
        out[at + 2 * i + 1] = digits[bytes[i] & 15];
    }
}

// The value of column i as an SQL literal that reads back as the same value.
void appendLiteral(std::string& out, sqlite3_stmt* statement, int i) {
    switch (sqlite3_column_type(statement, i)) {
    case SQLITE_INTEGER: {
        char buffer[24];
        auto end = std::to_chars(buffer, buffer + sizeof buffer, sqlite3_column_int64(statement, i)).ptr;
        out.append(buffer, end);
        return;
    }
    case SQLITE_FLOAT:
        appendScriptRealLiteral(out, sqlite3_column_double(statement, i));
        return;
    case SQLITE_TEXT: {
        // NUL and CR bytes are written so that the sqlite3 shell reads them back too.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        const auto n = static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
        appendScriptTextLiteral(out, text ? std::string_view(text, n) : std::string_view());
        return;
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, i));
        out.append("x'");
        appendHex(out, bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
        out.push_back('\'');
        return;
    }
    default:
        out.append("NULL");
        return;
    }
}

// Buffered output to the private file; every failure becomes an error.
class DumpWriter {
public:
    explicit DumpWriter(std::FILE* file) : file_(file) { buffer_.reserve(capacity); }
    std::string& buffer() { return buffer_; }
    void append(const std::string& text) {
        buffer_.append(text);
        flushIfFull();
    }
    void flushIfFull() {
        if (buffer_.size() >= capacity) flush();
    }
    void flush() {
        if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
            throw SQLiteError{-1, localizedFormat("The dump could not be written: %@.", {std::strerror(errno)})};
        }
        buffer_.clear();
    }

private:
    static constexpr std::size_t capacity = 1 << 20;
    std::FILE* file_;
    std::string buffer_;
};

struct KeywordTexts {
    std::string pragmaOff, begin, savepoint, release, commit, deleteSequence, analyze, insertInto, values,
        writableSchemaOn, writableSchemaOff, writableSchemaReset, ignoreChecksOn, ignoreChecksOff;
    SQLFormatOptions options;

    KeywordTexts() : options(formatOptionsFromPreferences()) {
        pragmaOff = line("PRAGMA foreign_keys=OFF;");
        begin = line("BEGIN;");
        savepoint = line("SAVEPOINT dump;");
        release = line("RELEASE dump;");
        commit = line("COMMIT;");
        deleteSequence = line("DELETE FROM sqlite_sequence;");
        analyze = line("ANALYZE sqlite_master;");
        writableSchemaOn = line("PRAGMA writable_schema=ON;");
        writableSchemaOff = line("PRAGMA writable_schema=OFF;");
        writableSchemaReset = line("PRAGMA writable_schema=RESET;");
        ignoreChecksOn = line("PRAGMA ignore_check_constraints=ON;");
        ignoreChecksOff = line("PRAGMA ignore_check_constraints=OFF;");
        insertInto = fragment("INSERT INTO");
        values = formatSQL("VALUES", options).substr(0, 6);
    }
    // A whole statement laid out and cased as the preferences say, ended by a line break.
    std::string line(std::string_view text) const { return formatSQL(text, options) + "\n"; }
    std::string fragment(std::string_view text) const {
        std::string formatted = formatSQL(text, options);
        while (!formatted.empty() && std::isspace(static_cast<unsigned char>(formatted.back()))) formatted.pop_back();
        return formatted;
    }
};

struct TableEntry {
    std::string name;
    std::string type;  // "table", "virtual" or "shadow"
    bool withoutRowid = false;
    std::string sql;
};

std::vector<TableEntry> loadTables(sqlite3* db) {
    std::vector<TableEntry> tables;
    auto list = prepare(db,
                        "SELECT l.name, l.type, l.wr, s.sql FROM pragma_table_list AS l "
                        "JOIN sqlite_schema AS s ON s.name = l.name AND s.type = 'table' "
                        "WHERE l.schema = 'main' AND l.type IN ('table', 'virtual', 'shadow')");
    while (stepRow(db, list.get())) {
        tables.push_back({columnText(list.get(), 0), columnText(list.get(), 1), sqlite3_column_int(list.get(), 2) != 0,
                          columnText(list.get(), 3)});
    }
    std::stable_sort(tables.begin(), tables.end(), [](const TableEntry& a, const TableEntry& b) {
        return sqlite3_stricmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    // sqlite_sequence goes last: restoring it must come after the tables that fill it.
    std::stable_partition(tables.begin(), tables.end(),
                          [](const TableEntry& t) { return lowercased(t.name) != "sqlite_sequence"; });
    return tables;
}

struct ColumnInfo {
    std::vector<std::string> names;  // stored (not generated, not hidden) columns
    std::vector<std::string> allNames;
    std::size_t keyColumns = 0;
};

ColumnInfo loadColumns(sqlite3* db, const std::string& table) {
    ColumnInfo info;
    auto columns = prepare(db, "SELECT name, hidden, pk FROM pragma_table_xinfo(" + sqlLiteral(table) + ")");
    while (stepRow(db, columns.get())) {
        std::string name = columnText(columns.get(), 0);
        if (sqlite3_column_int(columns.get(), 1) == 0) info.names.push_back(name);
        if (sqlite3_column_int(columns.get(), 2) > 0) ++info.keyColumns;
        info.allNames.push_back(lowercased(std::move(name)));
    }
    return info;
}

// The row-id alias to read with the rows, or empty: only rowid tables whose key is not the
// rowid itself need one.
std::string rowidAlias(sqlite3* db, const TableEntry& table, const ColumnInfo& columns) {
    if (table.withoutRowid) return {};
    if (columns.keyColumns == 1) {
        auto indexes =
            prepare(db, "SELECT 1 FROM pragma_index_list(" + sqlLiteral(table.name) + ") WHERE origin = 'pk'");
        if (!stepRow(db, indexes.get())) return {};  // an INTEGER PRIMARY KEY is the rowid
    }
    for (const char* alias : {"rowid", "_rowid_", "oid"}) {
        if (std::find(columns.allNames.begin(), columns.allNames.end(), alias) == columns.allNames.end()) return alias;
    }
    return {};
}

// The text as the sqlite3 shell reads it from a script: it drops the carriage returns before a
// line end, inside literals and identifiers too.
std::string withoutCRBeforeLF(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r') {
            std::size_t end = at;
            while (end < text.size() && text[end] == '\r') ++end;
            if (end < text.size() && text[end] == '\n') {
                at = end - 1;
                continue;
            }
        }
        out.push_back(text[at]);
    }
    return out;
}

// A stored CREATE text that the shell reads back as written: without a CR before a line end,
// and without a CR at its end (where "\n;" may follow it).
std::string scriptableStatement(const std::string& sql) {
    std::string text = withoutCRBeforeLF(sql);
    while (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

// How rows are written: by default one "INSERT INTO t(...) VALUES(...);" per row. `insert`
// replaces the INSERT INTO keywords, `filter` ends the query that reads them ("WHERE ..."), and
// a `guard` makes each row "SELECT <values> WHERE <guard>", written only where the guard holds.
struct RowWriting {
    std::string insert, filter, guard;
};

void dumpRows(sqlite3* db, DumpWriter& out, const KeywordTexts& keywords, const std::string& table,
              const std::vector<std::string>& columns, const std::string& alias, const RowWriting& how = {}) {
    if (columns.empty() && alias.empty()) return;
    // Names are written as the table was made in the script (see scriptableStatement).
    std::string select = "SELECT ";
    std::string prefix =
        (how.insert.empty() ? keywords.insertInto : how.insert) + " " + sqlIdentifier(withoutCRBeforeLF(table)) + "(";
    bool first = true;
    auto addColumn = [&](const std::string& name) {
        if (!first) {
            select += ", ";
            prefix += ", ";
        }
        first = false;
        select += alias == name ? name : sqlIdentifier(name);
        prefix += alias == name ? name : sqlIdentifier(withoutCRBeforeLF(name));
    };
    if (!alias.empty()) addColumn(alias);
    for (const auto& name : columns) addColumn(name);
    select += " FROM " + sqlIdentifier(table);
    if (!how.filter.empty()) select += " " + how.filter;
    prefix += how.guard.empty() ? ") " + keywords.values + "(" : ") SELECT ";
    const std::string suffix = how.guard.empty() ? ");\n" : " WHERE " + how.guard + ";\n";

    auto rows = prepare(db, select);
    const int n = sqlite3_column_count(rows.get());
    bool any = false;
    std::string& buffer = out.buffer();
    while (stepRow(db, rows.get())) {
        any = true;
        buffer.append(prefix);
        for (int i = 0; i < n; ++i) {
            if (i > 0) buffer.append(", ");
            appendLiteral(buffer, rows.get(), i);
        }
        buffer.append(suffix);
        out.flushIfFull();
    }
    if (any) out.append("\n");
}

// The stored text as it stands, ended so that a closing line comment cannot swallow the ";".
std::string storedStatement(const std::string& sql) {
    const std::string plain = sql + ";";
    return (sqlite3_complete(plain.c_str()) ? plain : sql + "\n;") + "\n";
}

// The module name of a CREATE VIRTUAL TABLE text (the token after USING), lower-cased.
std::string virtualTableModule(const std::string& sql) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(sql.data());
    bool afterUsing = false;
    for (std::size_t at = 0; at < sql.size();) {
        int type = TK_ILLEGAL;
        const std::size_t length = sqlGetToken(bytes + at, sql.size() - at, &type);
        if (length == 0) break;
        if (type != TK_SPACE && type != TK_COMMENT) {
            if (afterUsing) return lowercased(dequoteSQLText(sql.substr(at, length)));
            afterUsing = type == TK_USING;
        }
        at += length;
    }
    return {};
}

// Whether a CREATE TABLE text declares an AUTOINCREMENT key (which makes sqlite_sequence).
bool hasAutoincrement(const std::string& sql) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(sql.data());
    for (std::size_t at = 0; at < sql.size();) {
        int type = TK_ILLEGAL;
        const std::size_t length = sqlGetToken(bytes + at, sql.size() - at, &type);
        if (length == 0) break;
        if (type == TK_AUTOINCR) return true;
        at += length;
    }
    return false;
}

bool isFullTextModule(const std::string& module) { return module == "fts3" || module == "fts4" || module == "fts5"; }

// The shadow tables a module makes for a table of its own, by the suffix after "<table>_".
std::vector<std::string_view> shadowSuffixes(const std::string& module) {
    if (module == "fts5") return {"data", "idx", "content", "docsize", "config"};
    if (module == "fts3" || module == "fts4") return {"content", "segments", "segdir", "docsize", "stat"};
    if (module == "rtree" || module == "rtree_i32" || module == "geopoly") return {"node", "parent", "rowid"};
    return {};
}

// The shadow tables of one virtual table: those named exactly after it and a suffix its module
// uses (a table "docs" of another module beside a full-text table "docs_en" owns none of
// "docs_en_data" ...).
std::vector<const TableEntry*> shadowTablesOf(const std::vector<TableEntry>& tables, const TableEntry& owner,
                                              const std::string& module) {
    std::vector<const TableEntry*> shadows;
    const std::string prefix = lowercased(owner.name) + "_";
    for (const auto& suffix : shadowSuffixes(module)) {
        const std::string name = prefix + std::string(suffix);
        for (const auto& t : tables) {
            if (t.type == "shadow" && lowercased(t.name) == name) shadows.push_back(&t);
        }
    }
    return shadows;
}

// The virtual-table modules this connection has, or nothing when this SQLite cannot list them.
std::optional<std::vector<std::string>> loadModules(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_module_list", -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    Statement list(statement, &sqlite3_finalize);
    std::vector<std::string> modules;
    while (stepRow(db, list.get())) modules.push_back(lowercased(columnText(list.get(), 0)));
    return modules;
}

// Text as it may stand in a line comment of the script: control characters become "?".
std::string commentText(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return text;
}

std::string commentName(const std::string& name) { return commentText(sqlIdentifier(name)); }

// A statement the script needs for itself, on its own line.
std::string plainLine(const std::string& statement) { return statement + "\n"; }

SQLiteError cannotWrite(const std::string& table, const char* why) {
    return SQLiteError{-1, localizedFormat("The table %@ cannot be written to a script: %@.",
                                           {commentName(table), localizedString(why)})};
}

// A schema entry whose stored text the shell would not read back as stored: it is made from the
// text the shell reads (so that its table and rows exist), then given its stored name and text
// through the schema table, as the sqlite3 shell's own dump writes virtual tables.
struct SchemaFix {
    std::string type, name, tableName, sql;
};

class ScriptWriter {
public:
    ScriptWriter(sqlite3* db, DumpWriter& out, bool preserveRowids, bool dataOnly, bool includeSystemTables)
        : db_(db),
          out_(out),
          preserveRowids_(preserveRowids),
          dataOnly_(dataOnly),
          includeSystemTables_(includeSystemTables) {}

    void write() {
        tables_ = loadTables(db_);
        modules_ = loadModules(db_);
        loadSchemaNames();
        findUnloadedShadowTables();
        if (dataOnly_) planFullTextLoads();
        writeNotes();
        out_.append(keywords_.pragmaOff);
        out_.append(keywords_.begin);
        out_.append(keywords_.savepoint);
        for (const auto& table : tables_) writeTable(table);
        if (dataOnly_) writeRebuilds();
        if (!dataOnly_) {
            writeOtherObjects();
            writeSchemaFixes();
            writeHeaderNumbers();
        }
        out_.append(keywords_.release);
        out_.append(keywords_.commit);
        out_.flush();
    }

    // What a data-only script leaves out or loads only in part, one sentence per table.
    const std::vector<std::string>& notes() const { return notes_; }

private:
    // Whether this SQLite has the virtual table's module; asked of the table itself when the
    // modules cannot be listed.
    bool hasModule(const TableEntry& table, const std::string& module) const {
        if (modules_) return std::find(modules_->begin(), modules_->end(), module) != modules_->end();
        sqlite3_stmt* statement = nullptr;
        const int rc = sqlite3_prepare_v2(db_, ("SELECT 1 FROM " + sqlIdentifier(table.name) + " LIMIT 0").c_str(), -1,
                                          &statement, nullptr);
        sqlite3_finalize(statement);
        return rc == SQLITE_OK || !startsWith(sqlite3_errmsg(db_), "no such module");
    }
    bool hasRows(const std::string& table) {
        auto rows = prepare(db_, "SELECT 1 FROM " + sqlIdentifier(table) + " LIMIT 1");
        return stepRow(db_, rows.get());
    }

    // The tables that a virtual table whose module this SQLite lacks keeps as its shadow tables:
    // SQLite sees them as ordinary tables. A full dump writes them so (the sqlite3 shell's way);
    // data only never writes into them.
    void findUnloadedShadowTables() {
        for (const auto& table : tables_) {
            if (table.type != "virtual") continue;
            const std::string module = virtualTableModule(table.sql);
            if (hasModule(table, module)) continue;
            for (const auto& suffix : shadowSuffixes(module))
                unloadedShadows_.push_back(lowercased(table.name) + "_" + std::string(suffix));
        }
    }
    bool isUnloadedShadow(const TableEntry& table) const {
        return std::find(unloadedShadows_.begin(), unloadedShadows_.end(), lowercased(table.name)) !=
               unloadedShadows_.end();
    }

    void loadSchemaNames() {
        auto names = prepare(db_, "SELECT name FROM sqlite_schema");
        while (stepRow(db_, names.get())) schemaNames_.push_back(lowercased(columnText(names.get(), 0)));
    }

    // How data only brings each full-text table's rows into the target, by its lower-cased name.
    struct FullTextLoad {
        enum class Way {
            throughTable,  // its rows through the table itself, which indexes them
            rebuild,       // external content: its index is made anew from the content after the rows
            storedIndex,   // its shadow tables' rows, only into a table that has never held rows
            leftOut,
        };
        Way way = Way::throughTable;
        std::string module;
        FullTextTableOptions options;
        std::string unreadable;    // why its rows cannot be read through its columns here
        std::string unscriptable;  // why the script cannot name it (it is left out)
        std::string indexDrift;    // external content: how its stored index differs from its content
    };

    void planFullTextLoads() {
        using Way = FullTextLoad::Way;
        for (const auto& table : tables_) {
            if (table.type != "virtual") continue;
            FullTextLoad load;
            load.module = virtualTableModule(table.sql);
            if (!isFullTextModule(load.module) || !hasModule(table, load.module)) continue;
            load.options = fullTextTableOptions(load.module, table.sql);
            if (load.options.content == FullTextTableOptions::Content::none) {
                // No text to read: the index is all there is.
                load.way = Way::storedIndex;
            } else if (load.unreadable = readFailure(table, load.options); !load.unreadable.empty()) {
                // A tokenizer or function of another application: fts3 keeps no row that tells a
                // table that never held rows, so its index cannot be loaded safely.
                load.way = load.module == "fts3" ? Way::leftOut : Way::storedIndex;
            } else if (load.options.content == FullTextTableOptions::Content::external) {
                load.way = Way::rebuild;
            }
            // A name the shell would read as another's: the table is left out, the rest is dumped.
            if (load.way != Way::leftOut) {
                load.unscriptable = unscriptableName(
                    table, load.way == Way::throughTable ? fullTextColumns(table, load.options) : ColumnInfo{});
                if (!load.unscriptable.empty()) load.way = Way::leftOut;
            }
            if (load.way == Way::rebuild) load.indexDrift = indexDrift(table, load);
            fullTextLoads_[lowercased(table.name)] = load;
        }
    }

    // The columns data only reads from a full-text table: its own and its language id.
    ColumnInfo fullTextColumns(const TableEntry& table, const FullTextTableOptions& options) {
        ColumnInfo columns = loadColumns(db_, table.name);
        if (!options.languageIdColumn.empty()) columns.names.push_back(options.languageIdColumn);
        return columns;
    }

    // Why the table's rows cannot be read through its columns here (a tokenizer or function
    // this program lacks), or empty. Any other failure (a damaged file, a lock) stops the dump.
    std::string readFailure(const TableEntry& table, const FullTextTableOptions& options) {
        try {
            std::string select = "SELECT rowid";
            for (const auto& name : fullTextColumns(table, options).names) select += ", " + sqlIdentifier(name);
            auto rows = prepare(db_, select + " FROM " + sqlIdentifier(table.name) + " LIMIT 1");
            stepRow(db_, rows.get());
            return {};
        } catch (const SQLiteError& error) {
            if ((error.code & 0xff) != SQLITE_ERROR) throw;
            return error.errorDescription.empty() ? error.description() : error.errorDescription;
        }
    }

    long long countOf(const std::string& query) {
        auto rows = prepare(db_, query);
        return stepRow(db_, rows.get()) ? sqlite3_column_int64(rows.get(), 0) : 0;
    }

    // The number of documents a full-text index holds by its totals row (fts5's averages, fts4's
    // stat row 0), which begins with it as a varint: SQLite's own (most significant group first)
    // in fts5, least significant group first in fts4.
    long long indexedDocuments(const TableEntry& table, const FullTextLoad& load) {
        const bool fts5 = load.module == "fts5";
        const TableEntry* totals = ownShadow(table, load, fts5 ? "data" : "stat");
        if (!totals) return 0;
        auto rows = prepare(db_, fts5 ? "SELECT block FROM " + sqlIdentifier(totals->name) + " WHERE id = 1"
                                      : "SELECT value FROM " + sqlIdentifier(totals->name) + " WHERE id = 0");
        if (!stepRow(db_, rows.get())) return 0;
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(rows.get(), 0));
        const int n = sqlite3_column_bytes(rows.get(), 0);
        unsigned long long value = 0;
        for (int i = 0; i < n && i < 9; ++i) {
            if (fts5) {
                value = i == 8 ? (value << 8) | bytes[i] : (value << 7) | (bytes[i] & 0x7f);
            } else {
                value |= static_cast<unsigned long long>(bytes[i] & 0x7f) << (7 * i);
            }
            if (!(bytes[i] & 0x80)) break;
        }
        return static_cast<long long>(value);
    }

    // How an external-content table's stored index differs from its content (a scan of the
    // table reads the content): which the rebuild after the rows does not keep. Empty where it
    // holds the content's rows, as its column sizes (by row) or its totals (by count) tell. Where
    // SQLite cannot compare them, that is said; a damaged file or a lock stops the dump.
    std::string indexDrift(const TableEntry& table, const FullTextLoad& load) {
        try {
            return countedIndexDrift(table, load);
        } catch (const SQLiteError& error) {
            if ((error.code & 0xff) != SQLITE_ERROR) throw;
            return localizedFormat("could not be compared with its content (%@)",
                                   {error.errorDescription.empty() ? error.description() : error.errorDescription});
        }
    }
    std::string countedIndexDrift(const TableEntry& table, const FullTextLoad& load) {
        const std::string name = sqlIdentifier(table.name);
        const long long content = countOf("SELECT count(*) FROM " + name);
        long long indexed = 0, stale = 0;
        if (const TableEntry* sizes = ownShadow(table, load, "docsize")) {
            const std::string key = load.module == "fts5" ? "id" : "docid";
            indexed = countOf("SELECT count(*) FROM " + sqlIdentifier(sizes->name));
            stale = countOf("SELECT count(*) FROM " + sqlIdentifier(sizes->name) + " WHERE " + key +
                            " NOT IN (SELECT rowid FROM " + name + ")");
        } else {
            indexed = indexedDocuments(table, load);
        }
        if (stale == 0 && indexed == content) return {};
        if (stale == 0 && indexed < content)
            return localizedFormat("held %@ of its content's %@ rows",
                                   {std::to_string(indexed), std::to_string(content)});
        return localizedFormat("held %@ rows where its content has %@",
                               {std::to_string(indexed), std::to_string(content)});
    }

    const FullTextLoad* fullTextLoad(const std::string& name) const {
        const auto found = fullTextLoads_.find(lowercased(name));
        return found == fullTextLoads_.end() ? nullptr : &found->second;
    }

    // The shadow table with the suffix that the module made for the table, if it exists.
    const TableEntry* ownShadow(const TableEntry& table, const FullTextLoad& load, std::string_view suffix) const {
        const auto& own = load.options.shadowSuffixes;
        if (std::find(own.begin(), own.end(), suffix) == own.end()) return nullptr;
        const std::string name = lowercased(table.name) + "_" + std::string(suffix);
        for (const auto& t : tables_) {
            if (t.type == "shadow" && lowercased(t.name) == name) return &t;
        }
        return nullptr;
    }

    // A table SQLite counts as a full-text table's shadow table that its module never made (a
    // user's "docs_content" beside a contentless "docs"): data only loads it as any table.
    bool isUserTableNamedAsShadow(const TableEntry& table) const {
        const std::string lower = lowercased(table.name);
        for (const auto& [owner, load] : fullTextLoads_) {
            if (lower.size() <= owner.size() + 1 || lower.compare(0, owner.size() + 1, owner + "_") != 0) continue;
            const std::string suffix = lower.substr(owner.size() + 1);
            const auto any = shadowSuffixes(load.module);
            const auto& own = load.options.shadowSuffixes;
            if (std::find(any.begin(), any.end(), suffix) != any.end() &&
                std::find(own.begin(), own.end(), suffix) == own.end())
                return true;
        }
        return false;
    }

    // What a data-only script leaves out or loads only in part, said in comments before its
    // first line and handed to the caller.
    void writeNotes() {
        if (!dataOnly_) return;
        using Way = FullTextLoad::Way;
        for (const auto& table : tables_) {
            const std::string lower = lowercased(table.name);
            const std::string name = commentName(table.name);
            if (includeSystemTables_ && startsWith(lower, "sqlite_stat") && hasRows(table.name)) {
                notes_.push_back(
                    localizedFormat("%@: statistics rows are left out; the target may have no table to "
                                    "take them (ANALYZE makes them anew).",
                                    {name}));
            } else if (table.type == "virtual" && !hasModule(table, virtualTableModule(table.sql))) {
                notes_.push_back(localizedFormat("%@: virtual table left out; this SQLite lacks its module %@.",
                                                 {name, commentName(virtualTableModule(table.sql))}));
            } else if (const FullTextLoad* load = fullTextLoad(table.name); load && table.type == "virtual") {
                const std::string why = commentText(load->unreadable);
                if (!load->unscriptable.empty()) {
                    notes_.push_back(localizedFormat("%@: full-text table left out; %@.",
                                                     {name, localizedString(load->unscriptable)}));
                } else if (load->way == Way::leftOut) {
                    notes_.push_back(localizedFormat("%@: full-text table left out; this program cannot read it (%@).",
                                                     {name, why}));
                } else if (load->way == Way::storedIndex && !why.empty()) {
                    notes_.push_back(localizedFormat(
                        "%@: full-text table this program cannot read (%@): what it stores (its index, and its text "
                        "where it keeps its own) is loaded only into a table that has never held rows, as in a new "
                        "copy of the schema; a table with rows of its own is left as it is.",
                        {name, why}));
                } else if (load->way == Way::storedIndex) {
                    notes_.push_back(localizedFormat(
                        "%@: full-text table without text of its own (contentless): its stored index is loaded only "
                        "into a table that has never held rows, as in a new copy of the schema; a table with rows of "
                        "its own is left as it is.",
                        {name}));
                }
                if (!load->indexDrift.empty()) {
                    notes_.push_back(localizedFormat(
                        "%@: external-content full-text table whose index %@: its index is made anew from its "
                        "content after the rows, so MATCH answers from every content row, not as the source's index "
                        "did.",
                        {name, commentText(load->indexDrift)}));
                }
            }
        }
        if (notes_.empty()) return;
        out_.append("-- " + commentText(localizedString("Data only. Left out of this script or loaded only in part:")) +
                    "\n");
        for (const auto& note : notes_) out_.append("-- " + note + "\n");
    }

    void writeTable(const TableEntry& table) {
        const std::string lower = lowercased(table.name);
        if (lower == "sqlite_sequence") {
            if (!includeSystemTables_) return;
            if (dataOnly_) {
                writeSequenceRowsIntoTarget(table);
                return;
            }
            out_.append(keywords_.deleteSequence);
            dumpRows(db_, out_, keywords_, table.name, loadColumns(db_, table.name).names, {});
            return;
        }
        if (startsWith(lower, "sqlite_stat")) {
            // Without ANALYZE (data only) the target may lack the table: the rows are left out.
            if (!includeSystemTables_ || dataOnly_) return;
            out_.append(keywords_.analyze);
            // ANALYZE fills the table anew; its own rows follow.
            out_.append("DELETE FROM " + sqlIdentifier(table.name) + ";\n");
            dumpRows(db_, out_, keywords_, table.name, loadColumns(db_, table.name).names, {});
            return;
        }
        if (startsWith(lower, "sqlite_") ||
            (table.type == "shadow" && !(dataOnly_ && isUserTableNamedAsShadow(table)))) {
            skipped_.push_back(lower);
            return;
        }
        if (table.type == "virtual") {
            writeVirtualTable(table);
            return;
        }
        if (dataOnly_ && isUnloadedShadow(table)) {
            skipped_.push_back(lower);
            return;
        }
        const auto columns = loadColumns(db_, table.name);
        if (dataOnly_) {
            if (!hasRows(table.name)) return;
            requireScriptableNames(table, columns);
            dumpRows(db_, out_, keywords_, table.name, columns.names,
                     preserveRowids_ ? rowidAlias(db_, table, columns) : "");
            return;
        }
        const std::string text = scriptableStatement(table.sql);
        if (text == table.sql) {
            out_.append(storedStatement(table.sql));
            dumpRows(db_, out_, keywords_, table.name, columns.names,
                     preserveRowids_ ? rowidAlias(db_, table, columns) : "");
            return;
        }
        // Made from the text the shell reads. When the names stay the same, the stored text is
        // set at once, so its CHECK constraints and generated columns hold for the rows; a table
        // whose own name or a column name changes is renamed only after its rows went in under
        // the name the script can write, with its CHECK constraints not applied to them.
        out_.append(storedStatement(text));
        const bool namesKept = withoutCRBeforeLF(table.name) == table.name &&
                               std::all_of(columns.allNames.begin(), columns.allNames.end(),
                                           [](const std::string& n) { return withoutCRBeforeLF(n) == n; });
        SchemaFix fix{"table", table.name, table.name, table.sql};
        if (namesKept) {
            writeFixes({fix}, {});
            dumpRows(db_, out_, keywords_, table.name, columns.names,
                     preserveRowids_ ? rowidAlias(db_, table, columns) : "");
            return;
        }
        requireFreeName(table.name);
        out_.append(keywords_.ignoreChecksOn);
        dumpRows(db_, out_, keywords_, table.name, columns.names,
                 preserveRowids_ ? rowidAlias(db_, table, columns) : "");
        out_.append(keywords_.ignoreChecksOff);
        renamedTables_.push_back(table.name);
        fixes_.push_back(fix);
    }

    // Data only writes into the target's own tables by name: a name the shell would read as
    // another cannot be written (where something is written).
    static const char* unscriptableName(const TableEntry& table, const ColumnInfo& columns) {
        if (withoutCRBeforeLF(table.name) != table.name) return "its name holds a carriage return before a line break";
        for (const auto& name : columns.names) {
            if (withoutCRBeforeLF(name) != name) return "a column name holds a carriage return before a line break";
        }
        return "";
    }
    void requireScriptableNames(const TableEntry& table, const ColumnInfo& columns) {
        if (const char* why = unscriptableName(table, columns); *why) throw cannotWrite(table.name, why);
    }

    // The name an object is made under may not be another object's.
    void requireFreeName(const std::string& name) {
        const std::string written = lowercased(withoutCRBeforeLF(name));
        if (written == lowercased(name)) return;
        if (std::find(schemaNames_.begin(), schemaNames_.end(), written) != schemaNames_.end())
            throw cannotWrite(name, "without its carriage returns its name is another object's");
        schemaNames_.push_back(written);
    }

    void writeVirtualTable(const TableEntry& table) {
        const std::string module = virtualTableModule(table.sql);
        if (!hasModule(table, module)) {
            // Its rows cannot be read, nor the table made: its schema entry is written as it is
            // stored, as the sqlite3 shell's dump writes it, so that the script restores.
            if (dataOnly_) return;
            writeSchemaEntryAsStored(table);
            return;
        }
        const auto shadows = shadowTablesOf(tables_, table, module);
        if (dataOnly_) {
            if (isFullTextModule(module)) {
                writeFullTextRows(table);
                return;
            }
            // Rows go into the target's table itself, which builds its index; its shadow tables
            // are its own.
            if (shadows.empty() || !hasRows(table.name)) return;
            const auto columns = loadColumns(db_, table.name);
            requireScriptableNames(table, columns);
            dumpRows(db_, out_, keywords_, table.name, columns.names, "");
            return;
        }
        const bool asStored = scriptableStatement(table.sql) == table.sql;
        if (!asStored) {
            // Made the shell's way: its schema entry as stored and its shadow tables as tables.
            if (withoutCRBeforeLF(table.name) != table.name)
                throw cannotWrite(table.name, "its name holds a carriage return before a line break");
            writeSchemaEntryAsStored(table);
            for (const TableEntry* shadow : shadows) dumpShadowTable(*shadow);
            schemaReset_ = true;
            return;
        }
        out_.append(storedStatement(table.sql));
        if (isFullTextModule(module)) {
            for (const TableEntry* shadow : shadows) dumpShadowTable(*shadow);
            return;
        }
        // Any other module with shadow tables (rtree) gets its rows written into the table
        // itself, which builds its index anew.
        if (shadows.empty()) return;
        dumpRows(db_, out_, keywords_, table.name, loadColumns(db_, table.name).names, "");
    }

    // A virtual table's schema entry exactly as stored, made without its module.
    void writeSchemaEntryAsStored(const TableEntry& table) {
        out_.append(keywords_.writableSchemaOn);
        out_.append(plainLine("INSERT INTO sqlite_schema(type, name, tbl_name, rootpage, sql) VALUES('table', " +
                              scriptTextLiteral(table.name) + ", " + scriptTextLiteral(table.name) + ", 0, " +
                              scriptTextLiteral(table.sql) + ");"));
        out_.append(keywords_.writableSchemaOff);
    }

    // Data only: a full-text table's rows go into the target's table itself, which indexes them,
    // with their docids (the key that joins the index to the rows it indexes, kept as an
    // INTEGER PRIMARY KEY is) and language ids; the target's shadow tables stay its own. See
    // FullTextLoad for the tables that cannot take their rows so.
    void writeFullTextRows(const TableEntry& table) {
        using Way = FullTextLoad::Way;
        const FullTextLoad& load = *fullTextLoad(table.name);
        switch (load.way) {
        case Way::leftOut:
            return;
        case Way::storedIndex:
            writeStoredIndex(table, load);
            return;
        case Way::rebuild:
            if (fullTextSettings(table, load).empty() && !hasRows(table.name)) return;
            requireScriptableNames(table, {});
            rebuilds_.push_back(&table);
            return;
        case Way::throughTable: {
            const std::string settings = fullTextSettings(table, load);
            if (settings.empty() && !hasRows(table.name)) return;
            const auto columns = fullTextColumns(table, load.options);
            requireScriptableNames(table, columns);
            out_.append(settings);
            // The full-text module refuses a taken docid with a bare "constraint failed": the
            // comment before the rows names the table and where the docid stands.
            if (hasRows(table.name)) {
                out_.append("-- " +
                            localizedFormat("%@: its rows keep their docids (the first value of each row); a docid "
                                            "the target's table holds already stops the load at that row "
                                            "(\"constraint failed\").",
                                            {commentName(table.name)}) +
                            "\n");
            }
            dumpRows(db_, out_, keywords_, table.name, columns.names, rowidAlias(db_, table, columns));
            return;
        }
        }
    }

    // The settings a full-text table keeps beside its index (fts5's rank, page size and merge
    // settings; fts3/fts4's automerge) as statements of the table's own commands.
    std::string fullTextSettings(const TableEntry& table, const FullTextLoad& load) {
        const std::string name = sqlIdentifier(table.name);
        std::string settings;
        if (load.module == "fts5") {
            const TableEntry* config = ownShadow(table, load, "config");
            if (!config) return settings;
            auto rows = prepare(db_, "SELECT k, v FROM " + sqlIdentifier(config->name) + " WHERE k <> 'version'");
            while (stepRow(db_, rows.get())) {
                std::string key, value;
                appendLiteral(key, rows.get(), 0);
                appendLiteral(value, rows.get(), 1);
                settings +=
                    plainLine("INSERT INTO " + name + "(" + name + ", rank) VALUES(" + key + ", " + value + ");");
            }
            return settings;
        }
        const TableEntry* stat = ownShadow(table, load, "stat");
        if (!stat) return settings;
        auto rows = prepare(db_, "SELECT value FROM " + sqlIdentifier(stat->name) + " WHERE id = 2");
        if (!stepRow(db_, rows.get())) return settings;
        std::string value;
        appendLiteral(value, rows.get(), 0);
        return plainLine("INSERT INTO " + name + "(" + name + ") VALUES('automerge=' || " + value + ");");
    }

    // A full-text table whose rows cannot go through the table (contentless, or not readable
    // here) gets its shadow tables' rows as stored, but only into a table that has never held
    // rows: every row is written under a guard on the one row the module writes with its first
    // document (fts5's averages, which a new table keeps empty; fts4's totals, which it lacks),
    // and that row is written last. A table with rows of its own is left as it is.
    void writeStoredIndex(const TableEntry& table, const FullTextLoad& load) {
        const bool fts5 = load.module == "fts5";
        const TableEntry* marker = ownShadow(table, load, fts5 ? "data" : "stat");
        static constexpr std::string_view fts5Order[] = {"config", "idx", "docsize", "content", "data"};
        static constexpr std::string_view fts4Order[] = {"segments", "segdir", "docsize", "content", "stat"};
        const auto order = fts5 ? std::span(fts5Order) : std::span(fts4Order);
        if (!marker || std::none_of(order.begin(), order.end(), [&](std::string_view suffix) {
                const TableEntry* shadow = ownShadow(table, load, suffix);
                return shadow && hasRows(shadow->name);
            }))
            return;
        requireScriptableNames(table, {});
        const std::string markerRow = fts5 ? "id = 1" : "id = 0";
        const std::string guard =
            fts5 ? "(SELECT length(block) FROM " + sqlIdentifier(marker->name) + " WHERE id = 1) = 0"
                 : "NOT EXISTS (SELECT 1 FROM " + sqlIdentifier(marker->name) + " WHERE id = 0)";
        const std::string insert = "INSERT OR REPLACE INTO";
        for (const std::string_view suffix : order) {
            const TableEntry* shadow = ownShadow(table, load, suffix);
            if (!shadow) continue;
            const auto columns = loadColumns(db_, shadow->name);
            requireScriptableNames(*shadow, columns);
            dumpRows(db_, out_, keywords_, shadow->name, columns.names, rowidAlias(db_, *shadow, columns),
                     {insert, shadow == marker ? "WHERE NOT (" + markerRow + ")" : "", guard});
        }
        const auto columns = loadColumns(db_, marker->name);
        dumpRows(db_, out_, keywords_, marker->name, columns.names, rowidAlias(db_, *marker, columns),
                 {insert, "WHERE " + markerRow, guard});
    }

    // After every row: an external-content table's index is made anew from its content, the
    // target's own rows included; then it gets its settings (fts4's rebuild clears them).
    void writeRebuilds() {
        for (const TableEntry* table : rebuilds_) {
            const std::string name = sqlIdentifier(table->name);
            out_.append(plainLine("INSERT INTO " + name + "(" + name + ") VALUES('rebuild');"));
            out_.append(fullTextSettings(*table, *fullTextLoad(table->name)));
        }
    }

    // A full-text table is restored from its shadow tables' rows, as stored: reading its
    // columns would lose a contentless table's index (and fail for a contentless fts4 table),
    // the index of an external-content table that differs from its content, and its
    // configuration (rank, pgsz ...). After its CREATE VIRTUAL TABLE, each shadow table is made
    // if the module did not make it (fts3 adds its "_stat" table later), emptied of the rows the
    // module started it with, and filled with the stored rows.
    void dumpShadowTable(const TableEntry& shadow) {
        static constexpr std::string_view create = "create table ";
        if (lowercased(shadow.sql.substr(0, create.size())) == create) {
            out_.append(storedStatement("CREATE TABLE IF NOT EXISTS " + shadow.sql.substr(create.size())));
        }
        out_.append("DELETE FROM " + sqlIdentifier(shadow.name) + ";\n");
        const auto columns = loadColumns(db_, shadow.name);
        dumpRows(db_, out_, keywords_, shadow.name, columns.names, rowidAlias(db_, shadow, columns));
    }

    // Data only: the target's sequence row of each table ends with the source's value, or its
    // own when higher, and stays one row: the rows' own inserts may have made it already. SQLite
    // finds a table's row by the table's name as the target spells it (a table is found without
    // regard to case, its sequence row by that exact name), so the row is the one so named.
    void writeSequenceRowsIntoTarget(const TableEntry& table) {
        auto rows = prepare(db_, "SELECT name, seq FROM " + sqlIdentifier(table.name));
        bool any = false;
        while (stepRow(db_, rows.get())) {
            any = true;
            std::string name, seq;
            appendLiteral(name, rows.get(), 0);
            appendLiteral(seq, rows.get(), 1);
            out_.append(plainLine(
                "INSERT OR REPLACE INTO sqlite_sequence(rowid, name, seq) SELECT s.rowid, coalesce(t.name, " + name +
                "), max(coalesce(s.seq, " + seq + "), " + seq +
                ") FROM (SELECT 1) LEFT JOIN sqlite_schema AS t ON t.type = 'table' AND t.name = " + name +
                " COLLATE NOCASE LEFT JOIN sqlite_sequence AS s ON s.name = coalesce(t.name, " + name + ");"));
        }
        if (any) out_.append("\n");
    }

    // After the rows: an index is built once, a trigger never fires while restoring, and a view
    // finds every table it names.
    void writeOtherObjects() {
        auto others = prepare(db_,
                              "SELECT type, name, tbl_name, sql FROM sqlite_schema WHERE sql IS NOT NULL "
                              "AND type IN ('index', 'trigger', 'view') ORDER BY rowid");
        while (stepRow(db_, others.get())) {
            const std::string owner = lowercased(columnText(others.get(), 2));
            if (startsWith(owner, "sqlite_") || std::find(skipped_.begin(), skipped_.end(), owner) != skipped_.end()) {
                continue;
            }
            const std::string sql = columnText(others.get(), 3);
            const std::string text = scriptableStatement(sql);
            out_.append(storedStatement(text));
            if (text != sql) {
                const std::string type = columnText(others.get(), 0);
                const std::string name = columnText(others.get(), 1);
                requireFreeName(name);
                // A view is its own entry's table name, and that of the triggers on it.
                if (type == "view" && withoutCRBeforeLF(name) != name) renamedTables_.push_back(name);
                fixes_.push_back({type, name, columnText(others.get(), 2), sql});
            }
        }
    }

    // The schema entries made from other text get their stored names and text; the schema is
    // read anew and the indexes whose text changed are built anew from it.
    void writeSchemaFixes() {
        if (fixes_.empty()) {
            if (schemaReset_) {
                out_.append(keywords_.writableSchemaOn);
                out_.append(keywords_.writableSchemaReset);
            }
            return;
        }
        writeFixes(fixes_, renamedTables_);
    }

    void writeFixes(const std::vector<SchemaFix>& fixes, const std::vector<std::string>& renamedTables) {
        out_.append(keywords_.writableSchemaOn);
        for (const auto& table : renamedTables) {
            // Its automatic indexes are named after it, and every entry of it names it.
            const std::string written = scriptTextLiteral(withoutCRBeforeLF(table));
            const std::string stored = scriptTextLiteral(table);
            out_.append(plainLine("UPDATE sqlite_schema SET name = 'sqlite_autoindex_' || " + stored +
                                  " || substr(name, length('sqlite_autoindex_' || " + written +
                                  ") + 1) WHERE type = 'index' AND sql IS NULL AND tbl_name = " + written + ";"));
            out_.append(
                plainLine("UPDATE sqlite_schema SET tbl_name = " + stored + " WHERE tbl_name = " + written + ";"));
            // Its rows made a sequence row under the name it was made with (one the dump writes
            // itself, with the system tables, has its stored name already).
            const auto own = std::find_if(fixes.begin(), fixes.end(),
                                          [&](const SchemaFix& f) { return f.type == "table" && f.name == table; });
            if (own != fixes.end() && hasAutoincrement(own->sql)) {
                out_.append(
                    plainLine("UPDATE sqlite_sequence SET name = " + stored + " WHERE name = " + written + ";"));
            }
        }
        for (const auto& fix : fixes) {
            out_.append(plainLine("UPDATE sqlite_schema SET name = " + scriptTextLiteral(fix.name) +
                                  ", sql = " + scriptTextLiteral(fix.sql) + " WHERE type = " + sqlLiteral(fix.type) +
                                  " AND name = " + scriptTextLiteral(withoutCRBeforeLF(fix.name)) + ";"));
        }
        out_.append(keywords_.writableSchemaReset);
        for (const auto& fix : fixes) {
            if (fix.type != "index") continue;
            if (withoutCRBeforeLF(fix.name) == fix.name) {
                out_.append("REINDEX " + sqlIdentifier(fix.name) + ";\n");
            } else if (withoutCRBeforeLF(fix.tableName) == fix.tableName) {
                out_.append("REINDEX " + sqlIdentifier(fix.tableName) + ";\n");
            } else {
                out_.append("REINDEX;\n");
            }
        }
    }

    // The numbers an application keeps in the database header for itself.
    void writeHeaderNumbers() {
        for (const char* pragma : {"user_version", "application_id"}) {
            auto value = prepare(db_, std::string("PRAGMA ") + pragma);
            if (!stepRow(db_, value.get())) continue;
            const sqlite3_int64 number = sqlite3_column_int64(value.get(), 0);
            if (number != 0)
                out_.append(keywords_.line("PRAGMA " + std::string(pragma) + "=" + std::to_string(number) + ";"));
        }
    }

    sqlite3* db_;
    DumpWriter& out_;
    const bool preserveRowids_, dataOnly_, includeSystemTables_;
    const KeywordTexts keywords_;
    std::vector<TableEntry> tables_;
    std::optional<std::vector<std::string>> modules_;
    std::vector<std::string> schemaNames_;  // lower-cased
    std::vector<std::string> skipped_;      // tables whose indexes and triggers are not written
    std::vector<std::string> renamedTables_;
    std::vector<std::string> unloadedShadows_;  // lower-cased
    std::vector<SchemaFix> fixes_;
    bool schemaReset_ = false;
    std::map<std::string, FullTextLoad> fullTextLoads_;
    std::vector<const TableEntry*> rebuilds_;  // external-content tables whose index is made anew
    std::vector<std::string> notes_;
};

void writeDump(sqlite3* db, DumpWriter& out, bool preserveRowids, bool dataOnly, bool includeSystemTables,
               std::vector<std::string>& notes) {
    ScriptWriter writer(db, out, preserveRowids, dataOnly, includeSystemTables);
    writer.write();
    notes = writer.notes();
}

}  // namespace

void dumpDatabaseSQL(const std::filesystem::path& url, bool preserveRowids, bool dataOnly, bool includeSystemTables,
                     std::optional<SQLiteError>& error, const CMDatabaseProtocol& database,
                     std::vector<std::string>* notes) {
    error.reset();
    if (notes) notes->clear();
    std::vector<std::string> written;
    // The script goes to a hidden temporary beside the file and takes its name only when whole;
    // dropped unfinished, the temporary is removed.
    AtomicFileWriter output(url);
    std::FILE* file = nullptr;
    if (output.open()) {
        const int fd = ::dup(output.descriptor());
        file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        if (!file && fd >= 0) ::close(fd);
    }
    if (!file) {
        const int code = output.errorCode() ? output.errorCode() : errno;
        error = SQLiteError{-1, localizedFormat("The dump file could not be created: %@.", {std::strerror(code)})};
        return;
    }

    std::optional<SQLiteError> dumpError;
    bool ran = false;
    std::optional<SQLiteError> connectionError;
    database.executeSQL("", SQLite3LibSystem, connectionError, [&](const std::shared_ptr<SQLiteDatabase>& connection) {
        ran = true;
        auto* local = dynamic_cast<SQLiteLocalDatabase*>(connection.get());
        if (!local || !local->dbHandler()) {
            dumpError = SQLiteError{-1, localizedString("The database cannot be dumped.")};
            return;
        }
        sqlite3* db = local->dbHandler();
        try {
            // One read transaction: the script shows one state of the database.
            if (const int rc = sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
                throw SQLiteError{rc, sqlite3_errmsg(db)};
            }
            DumpWriter writer(file);
            writeDump(db, writer, preserveRowids, dataOnly, includeSystemTables, written);
        } catch (...) {
            dumpError = sqliteErrorFromError(std::current_exception());
        }
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    });
    if (!dumpError && connectionError) dumpError = connectionError;
    if (!dumpError && !ran) dumpError = SQLiteError{-1, localizedString("The database could not be opened.")};
    if (!dumpError && std::fflush(file) != 0) {
        dumpError = SQLiteError{-1, localizedFormat("The dump could not be written: %@.", {std::strerror(errno)})};
    }
    if (std::fclose(file) != 0 && !dumpError) {
        dumpError = SQLiteError{-1, localizedFormat("The dump could not be written: %@.", {std::strerror(errno)})};
    }
    if (!dumpError && !output.commit()) {
        dumpError =
            SQLiteError{-1, localizedFormat("The dump could not be written: %@.", {std::strerror(output.errorCode())})};
    }
    if (dumpError) {
        error = dumpError;
    } else if (notes) {
        *notes = std::move(written);
    }
}

std::filesystem::path dumpFileURL(const std::string& databaseName) {
    return exportFileURL(databaseName, true, CobblemereConstants::sqlScriptFileExtensions().front());
}

}  // namespace cobblemere
