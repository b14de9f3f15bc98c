// The comparison engine's entry: the connection, the list of tables and the wrapping of the
// result.
#include "workspace/SQLiteDiff.h"

#include <filesystem>
#include <vector>

#include "database/ToSQL.h"
#include "platform/LocalizedString.h"
#include "workspace/SQLiteDiffModuleName.h"
#include "workspace/SQLiteDiffSupport.h"

namespace cobblemere {

namespace {

// A read-only URI for a file path: nothing can be written through it, and a missing file is an
// error instead of a new empty database.
std::string readOnlyURI(const std::string& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
    const std::string full = ec ? path : absolute.string();
    std::string uri = "file://";
    static constexpr char hex[] = "0123456789ABCDEF";
    for (unsigned char c : full) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "?mode=ro";
}

// Lists, per virtual-table module, the suffixes of its shadow tables, and registers
// module_name(sql) and owns_shadow(sql, suffix) on the connection.
void diffCreateShadowTableMap(const SQLite3LibCustom& lib, sqlite3* db) {
    diffExec(lib, db,
             "CREATE TEMP TABLE tblmap(module COLLATE nocase, postfix);"
             "INSERT INTO temp.tblmap VALUES"
             "('fts3', '_content'), ('fts3', '_segments'), ('fts3', '_segdir'),"
             "('fts4', '_content'), ('fts4', '_segments'), ('fts4', '_segdir'),"
             "('fts4', '_docsize'), ('fts4', '_stat'),"
             "('fts5', '_data'), ('fts5', '_idx'), ('fts5', '_content'),"
             "('fts5', '_docsize'), ('fts5', '_config'),"
             "('rtree', '_node'), ('rtree', '_rowid'), ('rtree', '_parent');");
    int rc = lib.create_function(db, "module_name", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                 const_cast<SQLite3LibCustom*>(&lib), diffModuleNameFunction, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw SQLiteDiffError{rc, localizedString("The function module_name could not be registered.")};
    rc = lib.create_function(db, "owns_shadow", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                             const_cast<SQLite3LibCustom*>(&lib), diffOwnsShadowFunction, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw SQLiteDiffError{rc, localizedString("The function owns_shadow could not be registered.")};
}

// Ordinary tables and virtual tables of known modules of both databases, without the shadow
// tables of those modules (a table named so that its virtual table keeps none of its own, a
// contentless table's "_content", is a user's and listed), sorted by name. Names are compared as SQLite compares them,
// ASCII case ignored, so that a table spelt otherwise in one file comes once (in aux's spelling).
constexpr const char* kAllTablesQuery =
    "SELECT name, max(side) FROM (\n"
    "SELECT name, 1 AS side FROM main.sqlite_master\n"
    " WHERE type='table' AND (\n"
    "    module_name(sql) IS NULL OR \n"
    "    module_name(sql) IN (SELECT module FROM temp.tblmap)\n"
    " ) AND name NOT IN (\n"
    "  SELECT a.name || b.postfix \n"
    "FROM main.sqlite_master AS a, temp.tblmap AS b \n"
    "WHERE module_name(a.sql) = b.module AND owns_shadow(a.sql, b.postfix)\n"
    " )\n"
    "UNION ALL \n"
    "SELECT name, 2 FROM aux.sqlite_master\n"
    " WHERE type='table' AND (\n"
    "    module_name(sql) IS NULL OR \n"
    "    module_name(sql) IN (SELECT module FROM temp.tblmap)\n"
    " ) AND name NOT IN (\n"
    "  SELECT a.name || b.postfix \n"
    "FROM aux.sqlite_master AS a, temp.tblmap AS b \n"
    "WHERE module_name(a.sql) = b.module AND owns_shadow(a.sql, b.postfix)\n"
    " )\n"
    ") GROUP BY name COLLATE NOCASE ORDER BY name";

void compareTables(const SQLite3LibCustom& lib, sqlite3* db, const std::string& tableName, bool onlyShowSummary,
                   DiffOutput& out) {
    std::vector<std::string> tables;
    if (!tableName.empty()) {
        tables.push_back(tableName);
    } else {
        diffCreateShadowTableMap(lib, db);
        auto list = diffPrepare(lib, db, kAllTablesQuery);
        while (list.step()) tables.emplace_back(list.text(0));
    }
    if (!onlyShowSummary) {
        SQLiteDiff::diffTables(lib, db, tables, out);
        return;
    }
    for (const auto& table : tables) SQLiteDiff::summarizeOneTable(lib, db, table, out);
}

// The table's name inside the header comment: a line break there would end the comment and
// let the name's remaining text run as SQL, so every line break becomes a blank.
std::string headerName(std::string name) {
    for (char& c : name) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return name;
}

}  // namespace

void DiffOutput::flush() {
    if (text_.empty()) return;
    wrote_ = true;
    ++blocks_;
    handedOn_ += text_.size();
    if (sink_) sink_(text_);
    text_.clear();
}

std::string SQLiteDiff::diff(const std::string& path1, const std::string& path2, const SQLCipherConfig* config1,
                             const SQLCipherConfig* config2, const std::string& tableName, bool onlyShowSummary,
                             std::optional<SQLiteDiffError>& error, const SQLite3LibCustom& lib) {
    std::string text;
    diff(
        path1, path2, config1, config2, tableName, onlyShowSummary,
        [&text](std::string_view block) { text.append(block); }, error, lib);
    if (error) return {};
    return text;
}

void SQLiteDiff::diff(const std::string& path1, const std::string& path2, const SQLCipherConfig* config1,
                      const SQLCipherConfig* config2, const std::string& tableName, bool onlyShowSummary,
                      const DiffOutput::Sink& write, std::optional<SQLiteDiffError>& error,
                      const SQLite3LibCustom& lib) {
    error.reset();
    sqlite3* db = nullptr;
    struct Closer {
        const SQLite3LibCustom& lib;
        sqlite3*& db;
        ~Closer() {
            if (db) lib.close(db);
        }
    } closer{lib, db};

    // The script's opening goes out with its first statement: no differences, no script.
    bool opened = onlyShowSummary;
    DiffOutput out([&](std::string_view block) {
        if (!opened) {
            opened = true;
            std::string header =
                tableName.empty() ? localizedString(
                                        "-- The SQL text can be used to transform the first database content into the "
                                        "second database.")
                                  : localizedFormat(
                                        "-- The SQL text can be used to transform the first database's table content "
                                        "\"%@\" into the second database.",
                                        {headerName(tableName)});
            // Foreign keys off (outside the transaction, where the pragma works): a row that is
            // deleted and inserted again must not cascade, and tables go in name order.
            header += "\n\nPRAGMA foreign_keys=OFF;\nBEGIN;\n\n";
            write(header);
        }
        write(block);
    });
    try {
        const int rc = path1.empty()
                           ? SQLITE_CANTOPEN
                           : lib.open_v2(readOnlyURI(path1).c_str(), &db,
                                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            throw SQLiteDiffError{rc, localizedFormat("cannot open database file \"%@\"", {path1})};
        }
        if (config1) {
            char* ignored = nullptr;
            lib.exec(db, config1->query().c_str(), nullptr, nullptr, &ignored);  // a wrong key shows up below
            if (ignored) lib.free(ignored);
        }
        diffExec(lib, db, "SELECT * FROM sqlite_master");
        if (path2.empty())
            throw SQLiteDiffError{SQLITE_CANTOPEN, localizedFormat("cannot open database file \"%@\"", {path2})};
        std::string attach = "ATTACH " + sqlLiteral(readOnlyURI(path2)) + " as aux";
        if (config2) {
            attach += " KEY " + sqlLiteral(config2->password);
        } else if (config1) {
            attach += " KEY ''";
        }
        diffExec(lib, db, attach + ";");
        diffExec(lib, db, "SELECT * FROM aux.sqlite_master");
        // Both files are only read. The summary looks every row up in the other file: a memory
        // map saves copying each page on every lookup. The script merges tables keyed by row id
        // in two plain scans, where a small page cache keeps memory flat.
        if (onlyShowSummary) {
            diffExec(lib, db,
                     "PRAGMA main.mmap_size = 1073741824; PRAGMA aux.mmap_size = 1073741824;"
                     "PRAGMA main.cache_size = -16384; PRAGMA aux.cache_size = -16384;");
        } else {
            diffExec(lib, db, "PRAGMA main.cache_size = -4096; PRAGMA aux.cache_size = -4096;");
        }

        compareTables(lib, db, tableName, onlyShowSummary, out);
        out.flush();
    } catch (SQLiteDiffError& failure) {
        error = std::move(failure);
        return;
    } catch (const std::bad_alloc&) {
        error = SQLiteDiffError{SQLITE_NOMEM, "out of memory"};
        return;
    }

    if (out.empty()) {
        write(localizedString("No differences in content."));
    } else if (!onlyShowSummary) {
        write("\nCOMMIT;\n");
    }
}

}  // namespace cobblemere
