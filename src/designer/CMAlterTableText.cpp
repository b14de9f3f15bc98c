// Texts of the alter-table model as SQLite must read them back.
#include "designer/CMAlterTableText.h"

#include "database/ToSQL.h"
#include "sql/SQLLexer.h"
#include "sql/SQLiteTokenizer.h"

namespace cobblemere {

namespace {

// Comments are dropped so that callers can judge a text by the number and position of its tokens.
SQLiteTokenList significantTokens(const std::string& text) {
    SQLiteTokenList tokens;
    for (auto& token : SQLiteTokenizer::tokensFrom(text, false)) {
        if (!token->isComment()) tokens.push_back(std::move(token));
    }
    return tokens;
}

// TK_INDEXED is here because SQLite's grammar also accepts INDEXED where it expects an identifier.
bool isLiteralOrWord(TokenType type) {
    return type == TK_STRING || type == TK_ID || type == TK_INTEGER || type == TK_FLOAT || type == TK_BLOB ||
           type == TK_NULL || type == TK_CTIME_KW || type == TK_INDEXED;
}

// Quoted identifiers are TK_ID too, so only the first character tells them from bare words.
bool isPlainWord(const SQLiteToken& token) {
    const char first = token.token.empty() ? '\0' : token.token.front();
    return token.tokenType == TK_ID && first != '"' && first != '[' && first != '`';
}

bool isNumber(const SQLiteToken& token) { return token.tokenType == TK_INTEGER || token.tokenType == TK_FLOAT; }

}  // namespace

std::string defaultValueClause(const std::string& value) {
    if (value.empty()) return "DEFAULT ''";
    const auto tokens = significantTokens(value);
    const bool single = tokens.size() == 1 && isLiteralOrWord(tokens[0]->tokenType);
    // "-5" is two tokens and stays DEFAULT -5, while "1+2" is three and becomes DEFAULT (1+2).
    const bool signedNumber = tokens.size() == 2 &&
                              (tokens[0]->tokenType == TK_MINUS || tokens[0]->tokenType == TK_PLUS) &&
                              isNumber(*tokens[1]);
    if (single || signedNumber) return "DEFAULT " + value;
    return "DEFAULT (" + value + ")";
}

std::string declaredTypeSQL(const std::string& type) {
    const auto tokens = significantTokens(type);
    // The index i is a cursor shared with number() below; each accepted token moves it on.
    std::size_t i = 0;
    while (i < tokens.size() && isPlainWord(*tokens[i])) ++i;
    bool plain = i > 0;
    if (plain && i < tokens.size()) {
        // "(n)" or "(n, m)", each number optionally signed.
        auto number = [&]() {
            if (i < tokens.size() && (tokens[i]->tokenType == TK_MINUS || tokens[i]->tokenType == TK_PLUS)) ++i;
            if (i < tokens.size() && isNumber(*tokens[i])) {
                ++i;
                return true;
            }
            return false;
        };
        // The && makes the cursor pass the parenthesis before number() reads it.
        plain = tokens[i++]->tokenType == TK_LP && number();
        if (plain && i < tokens.size() && tokens[i]->tokenType == TK_COMMA) {
            ++i;
            plain = number();
        }
        // The closing parenthesis must be the last token: DECIMAL(10,2) has six and ends with i at
        // 5, but a word after it makes the whole type quoted.
        plain = plain && i + 1 == tokens.size() && tokens[i]->tokenType == TK_RP;
    }
    // An empty type stays empty, since quoting it would declare a type named "".
    if (type.empty() || plain) return type;
    std::string quoted = "\"";
    for (char c : type) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string typeBeforeGeneratedClause(const std::string& type) {
    std::string cut;
    // Passing true keeps the whitespace tokens, so joining the pieces restores the original
    // spacing. "INTEGER GENERATED ALWAYS" gives "INTEGER " here and "INTEGER" after the trim.
    for (const auto& token : SQLiteTokenizer::tokensFrom(type, true)) {
        if (token->tokenType == TK_GENERATED) break;
        cut += token->token;
    }
    const auto first = cut.find_first_not_of(" \t\n\r\f");
    // Without this return, substr would throw on npos when nothing precedes GENERATED.
    if (first == std::string::npos) return {};
    return cut.substr(first, cut.find_last_not_of(" \t\n\r\f") - first + 1);
}

bool namesTable(const std::string& expression, const std::string& tableName) {
    for (const auto& token : significantTokens(expression)) {
        // Literals are skipped because the string 't' is a value, not a reference to table t;
        // other tokens are compared without their quotes.
        if (token->tokenType != TK_STRING && token->tokenType != TK_BLOB && token->tokenType != TK_INTEGER &&
            token->tokenType != TK_FLOAT && equalsIgnoringASCIICase(dequoteSQLText(token->token), tableName))
            return true;
    }
    return false;
}

}  // namespace cobblemere
