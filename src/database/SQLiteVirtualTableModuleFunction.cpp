/*
 * Provides the SQL function getVirtualTableModule, which returns the module name after USING in a
 * CREATE VIRTUAL TABLE statement, and NULL for other statements. The registered callback hands
 * SQLite's arguments to a worker that reaches the SQLite calls through a library table passed to
 * it.
 */
#include <cstring>
#include <string_view>
#include <vector>

#include "database/SQLiteFunctions.h"
#include "platform/LocalizedString.h"
#include "sql/SQLLexer.h"
#include "sql/TokenType.h"

namespace cobblemere {

namespace {

void getVirtualTableModuleCallback(sqlite3_context* context, int, sqlite3_value** values) {
    getVirtualTableModuleFunction(SQLite3LibSystem, context, values);
}

// The text is a view into the SQL argument, usable only while that argument's memory lasts.
struct Token {
    int type;
    std::string_view text;
};

}  // namespace

void getVirtualTableModuleFunction(const SQLite3Lib& lib, sqlite3_context* context, sqlite3_value** values) {
    // SQL NULL comes back as a null pointer, so it raises an error rather than giving NULL.
    const unsigned char* raw = lib.value_text(values[0]);
    if (!raw) {
        lib.result_error(context, localizedString("Invalid parameter").c_str(), -1);
        return;
    }
    const std::string_view sql(reinterpret_cast<const char*>(raw));
    static constexpr std::string_view prefix = "CREATE VIRTUAL TABLE";
    // The match is exact: lower-case keywords or doubled spaces give NULL.
    if (sql.substr(0, prefix.size()) != prefix) {
        lib.result_null(context);
        return;
    }
    // Tokens without white space (comments stay); enough of them to reach the module name.
    std::vector<Token> tokens;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sql.data());
    for (std::size_t at = 0; at < sql.size();) {
        int type = TK_ILLEGAL;
        std::size_t length = sqlGetToken(bytes + at, sql.size() - at, &type);
        // A zero length would keep the loop in place forever.
        if (length == 0) break;
        if (type != TK_SPACE) tokens.push_back({type, sql.substr(at, length)});
        at += length;
    }
    // The shortest complete form, CREATE VIRTUAL TABLE t USING m, has six tokens.
    if (tokens.size() < 6 || tokens[0].type != TK_CREATE || tokens[1].type != TK_VIRTUAL ||
        tokens[2].type != TK_TABLE) {
        lib.result_null(context);
        return;
    }
    // USING is searched for because IF NOT EXISTS or a schema name shifts its position.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].type != TK_USING) continue;
        if (i + 1 >= tokens.size()) break;
        const auto& module = tokens[i + 1].text;
        // SQLITE_TRANSIENT makes SQLite copy the name, which points into the argument's text.
        lib.result_text(context, module.data(), static_cast<int>(module.size()), SQLITE_TRANSIENT);
        return;
    }
    lib.result_null(context);
}

int registerGetVirtualTableModuleFunction(sqlite3* db) {
    return sqlite3_create_function(db, "getVirtualTableModule", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   getVirtualTableModuleCallback, nullptr, nullptr);
}

}  // namespace cobblemere
