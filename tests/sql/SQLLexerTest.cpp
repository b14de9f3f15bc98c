/*
 * Exercises the scanner that cuts SQL text into tokens, along with the keyword, quoting and
 * dequoting helpers built around the same rules. Two drivers call sqlGetToken repeatedly,
 * advancing by the length it returns: one relies on the terminating NUL, the other passes the
 * remaining length. The table tests run both over the same inputs and expect identical lists, so
 * the two forms cannot drift apart unnoticed. Later tests cover the ends of the text, embedded
 * NULs and the numeric token codes.
 */
#include "sql/SQLLexer.h"
#include "sql/TokenType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace cobblemere {
namespace {

// Pairs the exact bytes of a token with its code. The defaulted comparison lets whole vectors be
// compared, so a wrong length shows up as well as a wrong type.
struct Token {
    std::string text;
    int code;
    bool operator==(const Token&) const = default;
};

// GoogleTest picks this operator up when it prints a failed comparison, so mismatches show token
// names instead of raw numbers.
std::ostream& operator<<(std::ostream& out, const Token& token) {
    return out << tokenTypeName(static_cast<TokenType>(token.code)) << ":" << token.text;
}

// Every token of a NUL-terminated text, spaces included.
std::vector<Token> scan(const std::string& text) {
    std::vector<Token> tokens;
    const auto* z = reinterpret_cast<const unsigned char*>(text.c_str());
    // A NUL stops the scan here, so inputs with embedded NULs have to go through scanBounded.
    for (std::size_t i = 0; z[i] != 0;) {
        int code = 0;
        const int length = sqlGetToken(z + i, &code);
        EXPECT_GT(length, 0) << "stuck at " << i << " of " << text;
        // EXPECT_GT records a failure but carries on; without this break a zero length would loop
        // forever at the same position.
        if (length <= 0) break;
        tokens.push_back({text.substr(i, static_cast<std::size_t>(length)), code});
        i += static_cast<std::size_t>(length);
    }
    return tokens;
}

// The same through the length-bounded form, reading from a heap copy with nothing after it,
// so that any read past the end is caught by the address sanitizer.
std::vector<Token> scanBounded(const std::string& text) {
    std::vector<Token> tokens;
    // An empty text gets one byte that is never read, since the loop below does not run for it.
    // Any other text gets exactly its own size, with no terminator.
    auto exact = std::make_unique<unsigned char[]>(text.size() ? text.size() : 1);
    std::memcpy(exact.get(), text.data(), text.size());
    const unsigned char* z = exact.get();
    // The size, not a NUL, ends the loop, so bytes behind an embedded NUL are scanned too.
    for (std::size_t i = 0; i < text.size();) {
        int code = 0;
        const std::size_t length = sqlGetToken(z + i, text.size() - i, &code);
        EXPECT_GT(length, 0u);
        if (length == 0) break;
        tokens.push_back({text.substr(i, length), code});
        i += length;
    }
    return tokens;
}

TEST(SQLLexerTest, SingleTokens) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"SELECT", TK_SELECT},
        {"select", TK_SELECT},
        {"SeLeCt", TK_SELECT},
        {"selects", TK_ID},
        {"stored", TK_STORED},
        {"STRICT", TK_STRICT},
        {"off", TK_OFF},
        {"autoincrement", TK_AUTOINCR},
        {"Left", TK_JOIN_KW},
        {"current_timestamp", TK_CTIME_KW},
        {"regexp", TK_LIKE_KW},
        {"temporary", TK_TEMP},
        {"column", TK_COLUMNKW},
        {"without", TK_WITHOUT},
        {"x'0A'", TK_BLOB},
        {"X''", TK_BLOB},
        {"x'0A0'", TK_ILLEGAL},
        {"x'zz'", TK_ILLEGAL},
        {"x'0A", TK_ILLEGAL},
        {"xyz", TK_ID},
        {"_select", TK_ID},
        {"a1", TK_ID},
        {"sel$ect", TK_ID},
        {"zeta", TK_ID},
        {"caf\xC3\xA9", TK_ID},
        {"\xC3\xA9t\xC3\xA9", TK_ID},
        {"123", TK_INTEGER},
        {"0x1F", TK_INTEGER},
        {"1.5", TK_FLOAT},
        {".5", TK_FLOAT},
        {"5.", TK_FLOAT},
        {"1e10", TK_FLOAT},
        {"1E-3", TK_FLOAT},
        {"12ab", TK_ILLEGAL},
        {"1_000", TK_ILLEGAL},
        {"1e", TK_ILLEGAL},
        {"'it''s'", TK_STRING},
        {"\"a \"\" b\"", TK_ID},
        {"`tick`", TK_ID},
        {"[a b]", TK_ID},
        {"\"open", TK_ILLEGAL},
        {"'open", TK_ILLEGAL},
        {"[open", TK_ILLEGAL},
        {"?", TK_VARIABLE},
        {"?12", TK_VARIABLE},
        {":name", TK_VARIABLE},
        {"@v", TK_VARIABLE},
        {"$a::b", TK_VARIABLE},
        {":name(1)", TK_VARIABLE},
        {"$f(x", TK_ILLEGAL},
        {":", TK_ILLEGAL},
        {"@", TK_ILLEGAL},
        {"#", TK_ILLEGAL},
        {"-- note", TK_COMMENT},
        {"/**/", TK_COMMENT},
        {"/* a */", TK_COMMENT},
        {"/*/", TK_COMMENT},
        {"/* open", TK_COMMENT},
        {"->", TK_PTR},
        {"->>", TK_PTR},
        {"||", TK_CONCAT},
        {"|", TK_BITOR},
        {"==", TK_EQ},
        {"=", TK_EQ},
        {"<>", TK_NE},
        {"!=", TK_NE},
        {"<=", TK_LE},
        {">=", TK_GE},
        {"<<", TK_LSHIFT},
        {">>", TK_RSHIFT},
        {"<", TK_LT},
        {">", TK_GT},
        {"!", TK_ILLEGAL},
        {"-", TK_MINUS},
        {"/", TK_SLASH},
        {".", TK_DOT},
        {"(", TK_LP},
        {")", TK_RP},
        {";", TK_SEMI},
        {"+", TK_PLUS},
        {"*", TK_STAR},
        {"%", TK_REM},
        {",", TK_COMMA},
        {"&", TK_BITAND},
        {"~", TK_BITNOT},
        {"\\", TK_ILLEGAL},
        {"]", TK_ILLEGAL},
        {"^", TK_ILLEGAL},
        {"{", TK_ILLEGAL},
        {"\x7F", TK_ILLEGAL},
        {"\x01", TK_ILLEGAL},
        {" \t\r\n\f", TK_SPACE},
        {"\xEF\xBB\xBF", TK_SPACE},
        {"\xEF\xBC\x81", TK_ID},
    };
    for (const auto& [text, code] : cases) {
        const std::vector<Token> expected = {{text, code}};
        EXPECT_EQ(scan(text), expected) << text;
        EXPECT_EQ(scanBounded(text), expected) << text;
    }
}

TEST(SQLLexerTest, TokenSequences) {
    const std::vector<std::pair<std::string, std::vector<Token>>> cases = {
        {"a->>'$.b'", {{"a", TK_ID}, {"->>", TK_PTR}, {"'$.b'", TK_STRING}}},
        {"a -- c\nb", {{"a", TK_ID}, {" ", TK_SPACE}, {"-- c", TK_COMMENT}, {"\n", TK_SPACE}, {"b", TK_ID}}},
        {"/*", {{"/", TK_SLASH}, {"*", TK_STAR}}},
        {"1e+", {{"1e", TK_ILLEGAL}, {"+", TK_PLUS}}},
        {"\xEF\xBB\xBFSELECT", {{"\xEF\xBB\xBF", TK_SPACE}, {"SELECT", TK_SELECT}}},
        {"\"x\" \v", {{"\"x\"", TK_ID}, {" \v", TK_SPACE}}},
        {"\vx", {{"\v", TK_ILLEGAL}, {"x", TK_ID}}},
        {"t.c", {{"t", TK_ID}, {".", TK_DOT}, {"c", TK_ID}}},
        {"x'ab'cd", {{"x'ab'", TK_BLOB}, {"cd", TK_ID}}},
        {"0x", {{"0x", TK_ILLEGAL}}},
        {"$f(a b)", {{"$f(a", TK_ILLEGAL}, {" ", TK_SPACE}, {"b", TK_ID}, {")", TK_RP}}},
        {"[a]]b]", {{"[a]", TK_ID}, {"]", TK_ILLEGAL}, {"b", TK_ID}, {"]", TK_ILLEGAL}}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(scan(text), expected) << text;
        EXPECT_EQ(scanBounded(text), expected) << text;
    }
}

TEST(SQLLexerTest, EndOfTextAndEmbeddedNUL) {
    int code = 0;
    // At the end of the text the length is 0 and the code is still set, to TK_ILLEGAL.
    EXPECT_EQ(sqlGetToken(reinterpret_cast<const unsigned char*>(""), &code), 0);
    EXPECT_EQ(code, TK_ILLEGAL);
    // With a length of 0 the byte that is there must not be scanned.
    EXPECT_EQ(sqlGetToken(reinterpret_cast<const unsigned char*>("x"), std::size_t{0}, &code), 0u);

    // A NUL ends the token around it and is a token of its own; what follows is still seen.
    using namespace std::string_literals;
    // The NUL cuts the string literal short, leaving 'a illegal; the closing quote then opens a
    // new unterminated string, which the second NUL ends in turn. DROP after it must still be
    // reported.
    const std::vector<Token> expected = {
        {"SELECT", TK_SELECT}, {" ", TK_SPACE},     {"'a", TK_ILLEGAL}, {"\0"s, TK_ILLEGAL}, {"b", TK_ID},
        {"'", TK_ILLEGAL},     {"\0"s, TK_ILLEGAL}, {";", TK_SEMI},     {" ", TK_SPACE},     {"DROP", TK_DROP}};
    EXPECT_EQ(scanBounded("SELECT 'a\0b'\0; DROP"s), expected);
}

TEST(SQLLexerTest, KeywordLookup) {
    // The lookup returns the length whether or not the word is a keyword, so the answer is read
    // from type, which starts as TK_ID for the words that match nothing.
    const auto code = [](const char* word, int length) {
        int type = TK_ID;
        EXPECT_EQ(sqlKeywordCode(reinterpret_cast<const unsigned char*>(word), length, &type), length);
        return type;
    };
    EXPECT_EQ(code("ORDER", 5), TK_ORDER);
    EXPECT_EQ(code("ORDERS", 5), TK_ORDER);  // only the given bytes count
    EXPECT_EQ(code("o", 1), TK_ID);
    EXPECT_EQ(code("current_date", 12), TK_CTIME_KW);
    EXPECT_EQ(code("transactions", 12), TK_ID);
    EXPECT_EQ(sqlIsKeyword(reinterpret_cast<const unsigned char*>("Strict"), 6), 1);
    EXPECT_EQ(sqlIsKeyword(reinterpret_cast<const unsigned char*>("rowid"), 5), 0);
    // strchr also finds the terminator when c is 0, so the extra test on c keeps NUL from counting
    // as a space. The vertical tab does count here, although the scanner does not begin a space
    // token with it.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(sqlIsSpace(static_cast<unsigned char>(c)), std::strchr("\t\n\v\f\r ", c) && c ? 1 : 0) << c;
}

TEST(SQLLexerTest, NeedsQuoting) {
    for (const char* name : {"a1_b", "_x", "x", "rowid", "oid", "Z9", "_"})
        EXPECT_EQ(sqlIdentifierNeedsQuoting(name), 0) << name;
    // The rule is stricter than the scanner: a$ and names with non-ASCII letters scan as plain
    // identifiers yet still need quotes. Keywords need them in any letter case, and so does the
    // empty name.
    for (const char* name : {"1a", "", "stored", "Strict", "SELECT", "a$", "a b", "a-b", "caf\xC3\xA9", "order", "x'"})
        EXPECT_EQ(sqlIdentifierNeedsQuoting(name), 1) << name;
    // The cast selects the const char* overload, as a bare nullptr would not name one type.
    EXPECT_EQ(sqlIdentifierNeedsQuoting(static_cast<const char*>(nullptr)), 1);
    // The explicit length of 4 carries the NUL and the c behind it into the check.
    EXPECT_EQ(sqlIdentifierNeedsQuoting(std::string_view("ab\0c", 4)), 1);
}

TEST(SQLLexerTest, Dequote) {
    // A doubled closing quote stands for one, so [x]]y] becomes x]y, unlike in the scanner, which
    // stops at the first bracket. Text after the closing quote is dropped, a missing closing quote
    // is tolerated, and unquoted text comes back as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"'it''s'", "it's"},
        {"\"a\"\"b\"", "a\"b"},
        {"`t``x`", "t`x"},
        {"[x]]y]", "x]y"},
        {"plain", "plain"},
        {"\"select\"", "select"},
        {"''", ""},
        {"'open", "open"},
        {"\"ab\"cd", "ab"},
        {"[a", "a"},
        {"'", ""},
        {"", ""},
        {"'caf\xC3\xA9'", "caf\xC3\xA9"},
        {"'\xFF'", "\xEF\xBF\xBD"},
    };
    for (const auto& [input, output] : cases) {
        EXPECT_EQ(dequoteSQLText(input), output) << input;
        // The in-place form writes into its argument, so it works on a copy and must hand back the
        // same pointer.
        std::string buffer = input;
        EXPECT_EQ(sqlDequoteInPlace(buffer.data()), buffer.data());
        // The string form replaces the invalid byte FF with the three bytes of U+FFFD; the
        // in-place result is not compared for that input.
        if (input != "'\xFF'") {
            EXPECT_STREQ(buffer.c_str(), output.c_str()) << input;
        }
    }
    EXPECT_EQ(sqlDequoteInPlace(nullptr), nullptr);
    using namespace std::string_literals;
    // The string form goes by size, so the NUL and the b after it survive.
    EXPECT_EQ(dequoteSQLText("'a\0b'"s), "'a\0b'"s);
}

TEST(TokenTypeTest, CodesAndNames) {
    // Valid codes end at 188, so 0 and 189 on either side must give no type.
    EXPECT_FALSE(tokenTypeFromCode(0));
    EXPECT_FALSE(tokenTypeFromCode(189));
    EXPECT_EQ(tokenTypeFromCode(188), TK_ILLEGAL);
    const std::pair<TokenType, const char*> names[] = {
        {TK_SEMI, "TK_SEMI"}, {TK_PTR, "TK_PTR"},         {TK_SELECT, "TK_SELECT"},  {TK_SPACE, "TK_SPACE"},
        {TK_OFF, "TK_OFF"},   {TK_COMMENT, "TK_COMMENT"}, {TK_ILLEGAL, "TK_ILLEGAL"}};
    for (const auto& [type, name] : names) EXPECT_EQ(tokenTypeName(type), name);
    // The numbers themselves are pinned, so inserting or reordering enumerators before these fails
    // here.
    EXPECT_EQ(TK_PTR, 112);
    EXPECT_EQ(TK_SPACE, 183);
}

}  // namespace
}  // namespace cobblemere
