#include "workspace/SQLiteDiffSupport.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "database/ScriptRealLiteral.h"
#include "database/ToSQL.h"

namespace cobblemere {

namespace {

[[noreturn]] void throwDatabaseError(const SQLite3LibCustom& lib, sqlite3* db, int code) {
    const char* message = db ? lib.errmsg(db) : nullptr;
    throw SQLiteDiffError{code, message ? message : "unknown error"};
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Grows the string once and fills it in place, two digits per byte with the high half first: byte
// 0x4f becomes "4f".
void appendHex(std::string& out, const unsigned char* bytes, std::size_t size) {
    const std::size_t start = out.size();
    out.resize(start + size * 2);
    char* p = out.data() + start;
    for (std::size_t i = 0; i < size; ++i) {
        *p++ = kHexDigits[bytes[i] >> 4];
        *p++ = kHexDigits[bytes[i] & 15];
    }
}

bool equalsNoCase(const SQLite3LibCustom& lib, const std::string& a, const char* b) {
    return lib.stricmp(a.c_str(), b) == 0;
}

}  // namespace

bool DiffStatement::step() {
    const int rc = lib_.step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throwDatabaseError(lib_, db_, rc);
}

std::string_view DiffStatement::text(int column) const {
    const auto* text = reinterpret_cast<const char*>(lib_.column_text(stmt_, column));
    // The view points into SQLite's own memory and holds only until the next step or the
    // statement's end, so callers copy what they keep. It also ends at the first NUL byte.
    return text ? std::string_view(text) : std::string_view();
}

DiffStatement diffPrepare(const SQLite3LibCustom& lib, sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = lib.prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    // SQLite reports success with a null statement for text that holds no SQL, such as a lone
    // comment; that is raised as SQLITE_ERROR.
    if (rc != SQLITE_OK || !stmt) {
        if (stmt) lib.finalize(stmt);
        const char* message = lib.errmsg(db);
        throw SQLiteDiffError{
            rc == SQLITE_OK ? SQLITE_ERROR : rc,
            std::string("SQL statement error: ") + (message ? message : "unknown error") + "\n\"" + sql + "\""};
    }
    return DiffStatement(lib, db, stmt);
}

void diffExec(const SQLite3LibCustom& lib, sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    const int rc = lib.exec(db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK || message) {
        // The error takes a copy of the message, since SQLite allocated the text and it is freed
        // before the throw.
        SQLiteDiffError error{rc == SQLITE_OK ? SQLITE_ERROR : rc, message ? message : ""};
        if (message) lib.free(message);
        if (error.description.empty()) {
            const char* current = lib.errmsg(db);
            error.description = current ? current : "unknown error";
        }
        throw error;
    }
}

std::string diffQuoteIdentifier(std::string_view name) { return sqlIdentifier(name); }

void diffAppendSQLLiteral(std::string& out, const SQLite3LibCustom& lib, sqlite3_value* value) {
    switch (lib.value_type(value)) {
    case SQLITE_INTEGER: {
        // The longest 64-bit integer, -9223372036854775808, takes 20 characters. to_chars writes
        // no terminator, so the end comes from result.ptr.
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, lib.value_int64(value));
        out.append(buffer, result.ptr);
        break;
    }
    case SQLITE_FLOAT:
        appendScriptRealLiteral(out, lib.value_double(value));
        break;
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(lib.value_text(value));
        if (!text) {
            out += "NULL";
            break;
        }
        // NUL and CR bytes are written so that the sqlite3 shell reads them back too.
        appendScriptTextLiteral(out, std::string_view(text, static_cast<std::size_t>(lib.value_bytes(value))));
        break;
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(lib.value_blob(value));
        const auto size = static_cast<std::size_t>(lib.value_bytes(value));
        // SQLite gives a null pointer for a blob of length zero; writing X'' keeps it a blob
        // instead of turning it into NULL.
        if (!bytes || size == 0) {
            out += "X''";
            break;
        }
        out += "x'";
        appendHex(out, bytes, size);
        out += '\'';
        break;
    }
    default:
        out += "NULL";
        break;
    }
}

std::optional<DiffColumnList> diffColumnNames(const SQLite3LibCustom& lib, sqlite3* db, const char* schema,
                                              std::string_view table) {
    // The table name goes in as a quoted literal, but the schema is pasted in as it stands and so
    // must be a plain name.
    const std::string tableLiteral = sqlLiteral(table);
    const std::string prefix = std::string("PRAGMA ") + schema + ".";

    // The true key: the declared key of a WITHOUT ROWID table or an INTEGER PRIMARY KEY; any
    // other rowid table is keyed by its row id.
    std::optional<std::string> pkIndex;
    {
        auto list = diffPrepare(lib, db, prefix + "index_list=" + tableLiteral);
        while (list.step()) {
            if (equalsNoCase(lib, std::string(list.text(3)), "pk")) {
                pkIndex = std::string(list.text(1));
                break;
            }
        }
    }
    // Holds when no "pk" index is listed: an INTEGER PRIMARY KEY column then fills the single key
    // slot, and a table without a primary key leaves it empty.
    bool truePk = true;
    std::size_t keyCount = 1;
    if (pkIndex) {
        int columnCount = 0, keyColumns = 0;
        truePk = false;
        auto info = diffPrepare(lib, db, prefix + "index_xinfo=" + sqlLiteral(*pkIndex));
        while (info.step()) {
            ++columnCount;
            // Field 5 tells key columns from the extra ones the index carries, and field 1 is the
            // column's number, -1 for the row id. With PRIMARY KEY(a,b) and a further column c, a
            // rowid table lists a, b and -1, so the key becomes the row id (keyCount 1); a WITHOUT
            // ROWID table lists a, b and c, so keyCount is 2.
            if (lib.column_int(info.get(), 5)) {
                ++keyColumns;
                continue;
            }
            if (lib.column_int(info.get(), 1) >= 0) truePk = true;
        }
        // A WITHOUT ROWID table whose columns all belong to the key has no extra entry to show it,
        // but a rowid table's index would still list the row id.
        if (columnCount == keyColumns) truePk = true;
        keyCount = truePk ? static_cast<std::size_t>(keyColumns) : 1;
    }

    std::vector<std::string> keys(keyCount);
    std::vector<std::string> others;
    {
        auto info = diffPrepare(lib, db, prefix + "table_info=" + tableLiteral);
        while (info.step()) {
            std::string name(info.text(1));
            const int keyPosition = lib.column_int(info.get(), 5);
            // Field 5 is the column's place in the primary key, counted from 1, or 0 outside it.
            // PRIMARY KEY(b,a) puts b in keys[0] and a in keys[1] whatever their order in the
            // table. When the key is the row id, declared key columns join the others and keys[0]
            // stays empty.
            if (truePk && keyPosition > 0 && static_cast<std::size_t>(keyPosition) <= keyCount &&
                keys[static_cast<std::size_t>(keyPosition) - 1].empty()) {
                keys[static_cast<std::size_t>(keyPosition) - 1] = std::move(name);
            } else {
                others.push_back(std::move(name));
            }
        }
    }
    if (others.empty() && keys.front().empty()) return std::nullopt;  // no such table

    DiffColumnList list;
    list.keyCount = keyCount;
    list.names = std::move(keys);
    list.names.insert(list.names.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    const char* rowidName = nullptr;
    if (list.names.front().empty()) {
        // Keyed by the row id: the first of its names that no column takes.
        static const char* const rowidNames[] = {"rowid", "_rowid_", "oid"};
        for (const char* candidate : rowidNames) {
            bool taken = false;
            // Starts at 1 because the front entry is still the empty placeholder for the row id.
            for (std::size_t i = 1; i < list.names.size() && !taken; ++i) {
                taken = equalsNoCase(lib, list.names[i], candidate);
            }
            if (!taken) {
                rowidName = candidate;
                break;
            }
        }
        if (!rowidName) return std::nullopt;
        list.names.front() = rowidName;
    }
    list.quoted.reserve(list.names.size());
    for (const auto& name : list.names) list.quoted.push_back(diffQuoteIdentifier(name));
    // No column takes the chosen name, so written plain it can only mean the row id.
    if (rowidName) list.quoted.front() = rowidName;
    return list;
}

bool diffTableExists(const SQLite3LibCustom& lib, sqlite3* db, const char* schema, std::string_view table) {
    const std::string name(table);
    // With a null column name SQLite checks only that the table is there; a view gives an error
    // and so counts as absent.
    return lib.table_column_metadata(db, schema, name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) ==
           SQLITE_OK;
}

}  // namespace cobblemere
