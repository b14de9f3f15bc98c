/*
 * Reads a table's CREATE text to tell whether the table is virtual, which module it uses and which
 * of that module's shadow tables belong to it. A small word scanner finds the module's name; from
 * the position after it, the SQL lexer walks the argument list in search of an option. Two SQL
 * functions at the end give these answers to queries and take their library calls from the user
 * data set at registration. Nothing is kept between calls.
 */
#include "workspace/SQLiteDiffModuleName.h"

#include <utility>

#include "sql/SQLLexer.h"
#include "sql/TokenType.h"
#include "workspace/SQLite3LibCustom.h"

namespace cobblemere {

namespace {

// An unclosed block comment, or a line comment without a line break, runs to the end of the text.
std::size_t skipSpaceAndComments(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (sqlIsSpace(c)) {
            ++at;
        } else if (c == '-' && at + 1 < text.size() && text[at + 1] == '-') {
            // The position stays on the line break, which the next pass skips as white space.
            at = text.find('\n', at);
            if (at == std::string_view::npos) return text.size();
        } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
            at = text.find("*/", at + 2);
            if (at == std::string_view::npos) return text.size();
            at += 2;
        } else {
            break;
        }
    }
    return at;
}

// Folds ASCII letters only: "FTS5" equals "fts5", while bytes above 127 must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// Puts the next word, stripped of its quotes, into `word` and returns the position after it. At
// the end of the text or at an opening parenthesis the word is empty, and the parenthesis is not
// consumed.
std::size_t diffNextCreateToken(std::string_view text, std::size_t position, std::string& word) {
    word.clear();
    std::size_t at = skipSpaceAndComments(text, position);
    if (at >= text.size()) return text.size();
    const char open = text[at];
    if (open == '"' || open == '\'' || open == '`' || open == '[') {
        const char close = open == '[' ? ']' : open;
        ++at;
        while (at < text.size()) {
            if (text[at] == close) {
                // A doubled quote inside the name stands for one: "a""b" gives a"b. Brackets have
                // no such escape, so the first ] ends the name.
                if (close != ']' && at + 1 < text.size() && text[at + 1] == close) {
                    word += close;
                    at += 2;
                    continue;
                }
                return at + 1;
            }
            word += text[at++];
        }
        return at;
    }
    while (at < text.size() && text[at] != '(' && !sqlIsSpace(static_cast<unsigned char>(text[at]))) {
        word += text[at++];
    }
    return at;
}

namespace {

// The module's name and the position after it, or absent.
std::optional<std::pair<std::string, std::size_t>> moduleNameAndEnd(std::string_view sql) {
    std::string word;
    std::size_t at = 0;
    static constexpr std::string_view expected[] = {"create", "virtual", "table"};
    for (auto keyword : expected) {
        at = diffNextCreateToken(sql, at, word);
        if (!equalsNoCase(word, keyword)) return std::nullopt;
    }
    at = diffNextCreateToken(sql, at, word);  // the table's name
    if (equalsNoCase(word, "if")) {
        // CREATE VIRTUAL TABLE IF NOT EXISTS name USING …
        at = diffNextCreateToken(sql, at, word);
        if (!equalsNoCase(word, "not")) return std::nullopt;
        at = diffNextCreateToken(sql, at, word);
        if (!equalsNoCase(word, "exists")) return std::nullopt;
        at = diffNextCreateToken(sql, at, word);
    }
    // An empty word alone does not prove that the text has ended, because a quoted name may be
    // empty.
    if (word.empty() && at >= sql.size()) return std::nullopt;
    at = diffNextCreateToken(sql, at, word);
    if (!equalsNoCase(word, "using")) return std::nullopt;
    // In "CREATE VIRTUAL TABLE t USING fts5(a)" this yields fts5 and position 33, the parenthesis
    // where virtualTableOption goes on.
    at = diffNextCreateToken(sql, at, word);
    if (word.empty()) return std::nullopt;
    return std::make_pair(word, at);
}

// The next token from `at` that is no white space or comment: its code and text.
std::size_t nextSignificantToken(std::string_view sql, std::size_t at, int& type, std::string_view& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(sql.data());
    while (at < sql.size()) {
        type = TK_ILLEGAL;
        const std::size_t length = sqlGetToken(bytes + at, sql.size() - at, &type);
        text = sql.substr(at, length);
        at += length;
        if (type != TK_SPACE && type != TK_COMMENT) return at;
    }
    // An illegal code together with a position at the end is how virtualTableOption tells the end
    // from an illegal token midway.
    type = TK_ILLEGAL;
    text = {};
    return at;
}

}  // namespace

std::optional<std::string> virtualTableModuleName(std::string_view sql) {
    auto module = moduleNameAndEnd(sql);
    if (!module) return std::nullopt;
    return std::move(module->first);
}

// Returns the dequoted token after "key =", or nothing when no argument starts that way. With
// fts5(a, columnsize=0) and the key columnsize, the argument a is passed over and "0" comes back.
std::optional<std::string> virtualTableOption(std::string_view sql, std::string_view key) {
    const auto module = moduleNameAndEnd(sql);
    if (!module) return std::nullopt;
    int type = TK_ILLEGAL;
    std::string_view text;
    std::size_t at = nextSignificantToken(sql, module->second, type, text);
    if (type != TK_LP) return std::nullopt;
    // Each argument: its first two tokens tell an option; the rest runs to a comma outside
    // parentheses.
    const auto atEnd = [&] { return type == TK_ILLEGAL && at >= sql.size(); };
    for (;;) {
        at = nextSignificantToken(sql, at, type, text);
        if (atEnd() || type == TK_RP) return std::nullopt;
        // A column may share the option's name, so the key counts only when an equals sign follows
        // it.
        if (type != TK_LP && type != TK_COMMA && equalsNoCase(dequoteSQLText(text), key)) {
            at = nextSignificantToken(sql, at, type, text);
            if (type == TK_EQ) {
                nextSignificantToken(sql, at, type, text);
                return dequoteSQLText(text);
            }
        }
        // Commas inside nested parentheses do not end an argument, so the depth must be back at 0.
        for (int depth = 0; !(type == TK_COMMA && depth == 0); at = nextSignificantToken(sql, at, type, text)) {
            if (atEnd()) return std::nullopt;
            if (type == TK_LP) ++depth;
            // A closing parenthesis at depth 0 belongs to the argument list itself: there are no
            // more arguments.
            if (type == TK_RP && depth-- == 0) return std::nullopt;
        }
    }
}

// An unknown module gets an empty list, so virtualTableOwnsShadowTable answers false for it.
std::vector<std::string_view> shadowTableSuffixes(std::string_view module) {
    if (equalsNoCase(module, "fts3") || equalsNoCase(module, "fts4"))
        return {"_content", "_segments", "_segdir", "_docsize", "_stat"};
    if (equalsNoCase(module, "fts5")) return {"_data", "_idx", "_content", "_docsize", "_config"};
    if (equalsNoCase(module, "rtree") || equalsNoCase(module, "rtree_i32")) return {"_node", "_rowid", "_parent"};
    return {};
}

// The suffix must be in the module's list and not be ruled out by an option. A content option
// rules out "_content" whatever its value.
bool virtualTableOwnsShadowTable(std::string_view sql, std::string_view suffix) {
    const auto module = virtualTableModuleName(sql);
    if (!module) return false;
    bool known = false;
    for (const auto candidate : shadowTableSuffixes(*module)) known = known || equalsNoCase(candidate, suffix);
    if (!known) return false;
    // fts3 takes no options; fts4 and fts5 read "content", fts5 "columnsize".
    if (equalsNoCase(suffix, "_content") && !equalsNoCase(*module, "fts3") && virtualTableOption(sql, "content"))
        return false;
    // An absent option compares unequal to "0", so fts5 owns "_docsize" unless columnsize is 0.
    if (equalsNoCase(suffix, "_docsize") && equalsNoCase(*module, "fts5") &&
        virtualTableOption(sql, "columnsize") == "0")
        return false;
    return true;
}

// A NULL argument gives 0, so it never hides a table from the list.
void diffOwnsShadowFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const auto& lib = *static_cast<const SQLite3LibCustom*>(sqlite3_user_data(context));
    const unsigned char* sql = argc == 2 ? lib.value_text(argv[0]) : nullptr;
    const unsigned char* suffix = argc == 2 ? lib.value_text(argv[1]) : nullptr;
    if (!sql || !suffix) {
        lib.result_int(context, 0);
        return;
    }
    // The byte counts are read after value_text, so they measure the UTF-8 text it returned.
    lib.result_int(
        context,
        virtualTableOwnsShadowTable(
            std::string_view(reinterpret_cast<const char*>(sql), static_cast<std::size_t>(lib.value_bytes(argv[0]))),
            std::string_view(reinterpret_cast<const char*>(suffix), static_cast<std::size_t>(lib.value_bytes(argv[1]))))
            ? 1
            : 0);
}

// NULL means that the text names no module; the table list query relies on this to keep ordinary
// tables.
void diffModuleNameFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const auto& lib = *static_cast<const SQLite3LibCustom*>(sqlite3_user_data(context));
    if (argc != 1) {
        lib.result_null(context);
        return;
    }
    const unsigned char* text = lib.value_text(argv[0]);
    if (!text) {
        lib.result_null(context);
        return;
    }
    const auto module = virtualTableModuleName(
        std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(lib.value_bytes(argv[0]))));
    if (!module) {
        lib.result_null(context);
        return;
    }
    // SQLITE_TRANSIENT makes SQLite copy the name at once, since `module` is destroyed on return.
    lib.result_text(context, module->data(), static_cast<int>(module->size()), SQLITE_TRANSIENT);
}

}  // namespace cobblemere
