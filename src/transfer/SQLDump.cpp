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
#include <memory>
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
    std::string pragmaOff, begin, savepoint, release, commit, deleteSequence, analyze, insertInto,
        insertOrReplaceInto, values;

    KeywordTexts() {
        const auto options = formatOptionsFromPreferences();
        auto line = [&](std::string_view text) { return formatSQL(text, options) + "\n"; };
        pragmaOff = line("PRAGMA foreign_keys=OFF;");
        begin = line("BEGIN;");
        savepoint = line("SAVEPOINT dump;");
        release = line("RELEASE dump;");
        commit = line("COMMIT;");
        deleteSequence = line("DELETE FROM sqlite_sequence;");
        analyze = line("ANALYZE sqlite_master;");
        auto fragment = [&](std::string_view text) {
            std::string formatted = formatSQL(text, options);
            while (!formatted.empty() && std::isspace(static_cast<unsigned char>(formatted.back())))
                formatted.pop_back();
            return formatted;
        };
        insertInto = fragment("INSERT INTO");
        insertOrReplaceInto = fragment("INSERT OR REPLACE INTO");
        values = formatSQL("VALUES", options).substr(0, 6);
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

void dumpRows(sqlite3* db, DumpWriter& out, const std::string& insertInto, const KeywordTexts& keywords,
              const std::string& table, const std::vector<std::string>& columns, const std::string& alias) {
    if (columns.empty() && alias.empty()) return;
    std::string select = "SELECT ";
    std::string prefix = insertInto + " " + sqlIdentifier(table) + "(";
    bool first = true;
    auto addColumn = [&](const std::string& name) {
        if (!first) {
            select += ", ";
            prefix += ", ";
        }
        first = false;
        select += alias == name ? name : sqlIdentifier(name);
        prefix += alias == name ? name : sqlIdentifier(name);
    };
    if (!alias.empty()) addColumn(alias);
    for (const auto& name : columns) addColumn(name);
    select += " FROM " + sqlIdentifier(table);
    prefix += ") " + keywords.values + "(";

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
        buffer.append(");\n");
        out.flushIfFull();
    }
    if (any) out.append("\n");
}

// The stored text as it stands, ended so that a closing line comment cannot swallow the ";".
std::string storedStatement(const std::string& sql) {
    const std::string plain = sql + ";";
    return (sqlite3_complete(plain.c_str()) ? plain : sql + "\n;") + "\n";
}

// The shadow tables of a full-text table (fts3, fts4, fts5), which hold its whole index, its
// configuration and, unless it is contentless or external-content, its text. SQLite names a
// shadow table after its owner up to the last "_"; the rtree ones have other suffixes.
std::vector<const TableEntry*> fullTextShadowTables(const std::vector<TableEntry>& tables, const std::string& name) {
    static const char* const suffixes[] = {"content", "segments", "segdir", "docsize", "stat", "data", "idx", "config"};
    std::vector<const TableEntry*> shadows;
    const std::string owner = lowercased(name);
    for (const auto& t : tables) {
        if (t.type != "shadow") continue;
        const std::string lower = lowercased(t.name);
        const auto cut = lower.rfind('_');
        if (cut == std::string::npos || lower.compare(0, cut, owner) != 0 || cut != owner.size()) continue;
        const std::string suffix = lower.substr(cut + 1);
        if (std::any_of(std::begin(suffixes), std::end(suffixes), [&](const char* s) { return suffix == s; }))
            shadows.push_back(&t);
    }
    return shadows;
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

// A full-text table is restored from its shadow tables' rows, as stored: reading its columns
// would lose a contentless table's index (and fail for a contentless fts4 table), the index of
// an external-content table that differs from its content, and its configuration (rank,
// pgsz ...). After its CREATE VIRTUAL TABLE, each shadow table is made if the module did not
// make it (fts3 adds its "_stat" table later), emptied of the rows the module started it with,
// and filled with the stored rows. With data only, the rows replace those a freshly created
// table starts with; an fts3 table starts without its "_stat" table, which holds only its
// incremental-merge settings, so that one is left out.
void dumpFullTextShadowTable(sqlite3* db, DumpWriter& out, const KeywordTexts& keywords, const TableEntry& owner,
                             const TableEntry& shadow, bool dataOnly) {
    if (dataOnly && virtualTableModule(owner.sql) == "fts3" && lowercased(shadow.name).ends_with("_stat")) return;
    if (!dataOnly) {
        static constexpr std::string_view create = "create table ";
        if (lowercased(shadow.sql.substr(0, create.size())) == create) {
            out.append(storedStatement("CREATE TABLE IF NOT EXISTS " + shadow.sql.substr(create.size())));
        }
        out.append("DELETE FROM " + sqlIdentifier(shadow.name) + ";\n");
    }
    const auto columns = loadColumns(db, shadow.name);
    dumpRows(db, out, dataOnly ? keywords.insertOrReplaceInto : keywords.insertInto, keywords, shadow.name,
             columns.names, rowidAlias(db, shadow, columns));
}

bool hasShadowTables(const std::vector<TableEntry>& tables, const std::string& name) {
    const std::string prefix = lowercased(name) + "_";
    return std::any_of(tables.begin(), tables.end(), [&](const TableEntry& t) {
        return t.type == "shadow" && lowercased(t.name).rfind(prefix, 0) == 0;
    });
}

void writeDump(sqlite3* db, DumpWriter& out, bool preserveRowids, bool dataOnly, bool includeSystemTables) {
    const KeywordTexts keywords;
    out.append(keywords.pragmaOff);
    out.append(keywords.begin);
    out.append(keywords.savepoint);

    const auto tables = loadTables(db);
    std::vector<std::string> skipped;  // tables whose indexes and triggers are not written
    for (const auto& table : tables) {
        const std::string lower = lowercased(table.name);
        if (lower == "sqlite_sequence" || startsWith(lower, "sqlite_stat")) {
            if (!includeSystemTables) continue;
            if (!dataOnly) out.append(lower == "sqlite_sequence" ? keywords.deleteSequence : keywords.analyze);
            if (lower != "sqlite_sequence" && !dataOnly) {
                // ANALYZE fills the table anew; its own rows follow.
                out.append("DELETE FROM " + sqlIdentifier(table.name) + ";\n");
            }
            dumpRows(db, out, keywords.insertInto, keywords, table.name, loadColumns(db, table.name).names, {});
            continue;
        }
        if (startsWith(lower, "sqlite_") || table.type == "shadow") {
            skipped.push_back(lower);
            continue;
        }
        if (!dataOnly) out.append(storedStatement(table.sql));
        if (table.type == "virtual") {
            if (const auto shadows = fullTextShadowTables(tables, table.name); !shadows.empty()) {
                for (const TableEntry* shadow : shadows)
                    dumpFullTextShadowTable(db, out, keywords, table, *shadow, dataOnly);
                continue;
            }
            // Any other module with shadow tables (rtree) gets its rows written into the table
            // itself, which builds its index anew.
            if (!hasShadowTables(tables, table.name)) continue;
            dumpRows(db, out, keywords.insertInto, keywords, table.name, loadColumns(db, table.name).names, "");
            continue;
        }
        const auto columns = loadColumns(db, table.name);
        dumpRows(db, out, keywords.insertInto, keywords, table.name, columns.names,
                 preserveRowids ? rowidAlias(db, table, columns) : "");
    }

    if (!dataOnly) {
        // After the rows: an index is built once, a trigger never fires while restoring, and a
        // view finds every table it names.
        auto others = prepare(db,
                              "SELECT tbl_name, sql FROM sqlite_schema WHERE sql IS NOT NULL "
                              "AND type IN ('index', 'trigger', 'view') ORDER BY rowid");
        while (stepRow(db, others.get())) {
            const std::string owner = lowercased(columnText(others.get(), 0));
            if (startsWith(owner, "sqlite_") || std::find(skipped.begin(), skipped.end(), owner) != skipped.end()) {
                continue;
            }
            out.append(storedStatement(columnText(others.get(), 1)));
        }
    }

    out.append(keywords.release);
    out.append(keywords.commit);
    out.flush();
}

}  // namespace

void dumpDatabaseSQL(const std::filesystem::path& url, bool preserveRowids, bool dataOnly, bool includeSystemTables,
                     std::optional<SQLiteError>& error, const CMDatabaseProtocol& database) {
    error.reset();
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
            writeDump(db, writer, preserveRowids, dataOnly, includeSystemTables);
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
    if (dumpError) error = dumpError;
}

std::filesystem::path dumpFileURL(const std::string& databaseName) {
    return exportFileURL(databaseName, true, CobblemereConstants::sqlScriptFileExtensions().front());
}

}  // namespace cobblemere
