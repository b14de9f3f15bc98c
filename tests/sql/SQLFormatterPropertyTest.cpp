/*
 * Checks two properties of formatSQL on generated input instead of fixed expected texts: the
 * output holds the same tokens and comments as the input, and formatting it a second time changes
 * nothing. ScriptGenerator builds the input from a seeded engine, either out of statement
 * templates or as an arbitrary mix of pieces. checkProperties runs each text through the option
 * sets of allOptionSets, and expectSameTokens scans input and output with sqlGetToken and compares
 * what it finds.
 */
#include "sql/SQLFormatter.h"
#include "sql/SQLLexer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace cobblemere {
namespace {

// One token as the lexer cut it, with its exact bytes. The keyword flag decides whether a change
// of letter case is tolerated.
struct ScannedToken {
    int type;
    std::string text;
    bool keyword;
};

// The tokens of a text without white space, comments apart from the rest.
void scan(const std::string& text, std::vector<ScannedToken>& tokens, std::vector<std::string>& comments) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t offset = 0; offset < text.size();) {
        int type = 0;
        const std::size_t length = sqlGetToken(bytes + offset, text.size() - offset, &type);
        // A length of zero would leave offset where it is and the loop would never end. The
        // assertion leaves only scan, but the recorded failure is seen later by checkProperties.
        ASSERT_GT(length, 0u);
        std::string piece = text.substr(offset, length);
        if (type == 187)
            comments.push_back(piece);
        else if (type != 183 && piece != "\v")  // a vertical tab is white space to the formatter
            tokens.push_back({type, piece, sqlIsKeyword(bytes + offset, static_cast<int>(length)) != 0});
        offset += length;
    }
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // std::tolower is undefined for negative values, which bytes from 0x80 up would be where char
    // is signed, hence the casts.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Same tokens in the same order (keywords may change case), same comments in the same order.
void expectSameTokens(const std::string& input, const std::string& output, SQLKeywordStyle style) {
    std::vector<ScannedToken> in, out;
    std::vector<std::string> inComments, outComments;
    scan(input, in, inComments);
    scan(output, out, outComments);
    // Comments must match byte for byte. As they are kept apart from the tokens, a comment that
    // moves to the other side of a comma still passes.
    ASSERT_EQ(inComments, outComments) << input << "\n---\n" << output;
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(in.size(), out.size()) << input << "\n---\n" << output;
    for (std::size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(in[i].type, out[i].type) << i << ": " << in[i].text << "\n" << input << "\n---\n" << output;
        // The flag comes from the input token. "select" against "SELECT" passes under upperCase
        // and fails under original. Whether the keyword really got the requested case is not
        // checked here.
        if (in[i].keyword && style != SQLKeywordStyle::original)
            ASSERT_TRUE(equalIgnoringCase(in[i].text, out[i].text)) << in[i].text << " vs " << out[i].text;
        else
            ASSERT_EQ(in[i].text, out[i].text) << input << "\n---\n" << output;
    }
}

// Random scripts from statement templates: nested sub-queries, CASE, joins, DDL, DML,
// comments in between, strings with quotes and line breaks, keywords used as names.
class ScriptGenerator {
public:
    // A fixed seed gives the engine the same sequence on each run. The texts can still differ
    // between toolchains, because uniform_int_distribution is implementation-defined and the
    // operands of the + chains below, many of which draw numbers, have no fixed evaluation order.
    explicit ScriptGenerator(unsigned seed) : random_(seed) {}

    std::string script() {
        std::string text;
        const int statements = pick(1, 4);
        for (int i = 0; i < statements; ++i) {
            text += statement(0);
            // One time in four the semicolon is left out, so two statements can run into each
            // other without a separator.
            text += chance(4) ? "" : ";";
            text += space();
        }
        return text;
    }

    // Any mix of tokens, valid or not.
    std::string soup() {
        static const char* const pieces[] = {
            "select",    "from",   "where",   "and",        "or",      "between",   "case",
            "when",      "then",   "else",    "end",        "create",  "table",     "insert",
            "into",      "values", "update",  "set",        "delete",  "with",      "as",
            "key",       "action", "replace", "strict",     "without", "rowid",     "on",
            "conflict",  "do",     "not",     "deferrable", "unique",  "foreign",   "match",
            "in",        "using",  "by",      "order",      "group",   "join",      "left",
            "distinct",  "all",    "over",    "filter",     "window",  "returning", "begin",
            "recursive", "(",      ")",       ",",          ";",       ".",         "-",
            "+",         "*",      "/",       "~",          "=",       "<",         ">",
            "|",         "!",      ":",       "?",          "@",       "$",         "x",
            "'s'",       "\"q\"",  "[b]",     "`c`",        "1",       "2.5",       ".5",
            "0x1F",      "1e",     "e5",      "x'0a'",      ":v",      "?1",        "-- c\n",
            "/* b */",   "/*",     "'",       "\"",         "\\",      "\xC3\xA9",  "\xEF\xBB\xBF",
        };
        std::string text;
        const int count = pick(1, 40);
        for (int i = 0; i < count; ++i) {
            text += pieces[pick(0, static_cast<int>(std::size(pieces)) - 1)];
            // One time in three nothing separates two pieces, so they can fuse: "1" followed by
            // ".5" reads as the single number 1.5. This does no harm, since the joined text is
            // scanned and not the pieces.
            if (!chance(3)) text += space();
        }
        return text;
    }

private:
    // Both bounds are inclusive, so an array index needs the size minus one as its upper bound.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int oneIn) { return pick(1, oneIn) == 1; }

    std::string space() {
        static const char* const spaces[] = {" ", "  ", "\n", "\t", " \r\n "};
        std::string text = spaces[pick(0, 4)];
        // The line comment brings its own line break; without it the comment would swallow
        // whatever is appended next.
        if (chance(8)) text += chance(2) ? "-- note\n" : "/* note\n */ ";
        return text;
    }

    std::string name() {
        static const char* const names[] = {"a", "b", "t", "Col1", "key", "action", "\"Odd Name\"", "[x y]", "first"};
        return names[pick(0, 8)];
    }

    std::string literal() {
        static const char* const literals[] = {"1",       "-2",   "3.5", "'it''s'", "'two\nlines'",
                                               "x'00ff'", "NULL", ":p",  "?"};
        return literals[pick(0, 8)];
    }

    std::string expression(int depth) {
        // From depth 3 on only a name or a literal can come out. This ends the recursion, as CASE
        // and sub-queries each pass on depth + 1.
        switch (depth > 2 ? pick(0, 1) : pick(0, 6)) {
        case 0:
            return name();
        case 1:
            return literal();
        case 2:
            return name() + " = " + literal() + " and " + name() + " between 1 and 3";
        case 3:
            return "case when " + expression(depth + 1) + " then " + literal() + " else " + name() + " end";
        case 4:
            return "(" + statement(depth + 1) + ")";
        case 5:
            return "count(" + (chance(2) ? std::string("*") : name()) + ")";
        default:
            return name() + " in (" + literal() + ", " + literal() + ")";
        }
    }

    std::string list(int depth) {
        std::string text = expression(depth);
        const int more = pick(0, 3);
        for (int i = 0; i < more; ++i) text += "," + space() + expression(depth);
        return text;
    }

    std::string statement(int depth) {
        // Below the top level the kind is forced to SELECT, because the result lands inside
        // parentheses or after a WITH clause.
        const int kind = depth > 0 ? 0 : pick(0, 4);
        switch (kind) {
        case 0:
            return "select " + std::string(chance(3) ? "distinct " : "") + list(depth) + space() + "from " + name() +
                   (chance(2) ? " left join " + name() + " on " + name() + "." + name() + " = 1" : "") +
                   (chance(2) ? " where " + expression(depth) + " or " + expression(depth) : "") +
                   (chance(3) ? " group by " + name() + " having " + expression(depth) : "") +
                   (chance(3) ? " order by " + name() + " desc limit 5 offset 1" : "");
        case 1:
            return "insert into " + name() + " (" + name() + ", " + name() + ") values (" + literal() + ", " +
                   literal() + "), (" + literal() + ", " + literal() + ")";
        case 2:
            return "update " + name() + " set " + name() + " = " + literal() + ", " + name() + " = " +
                   expression(depth) + " where " + expression(depth);
        case 3:
            // Column names are drawn from names, so key or action can be declared as a column
            // right beside the real PRIMARY KEY.
            return "create table " + name() + " (" + name() + " integer primary key," + space() + name() +
                   " text not null default 'x', " + name() + " references p(id) on delete cascade, unique (" + name() +
                   "))" + (chance(2) ? " without rowid, strict" : "");
        default:
            return "with " + name() + " as (" + statement(depth + 1) + ") " + statement(depth + 1);
        }
    }

    std::mt19937 random_;
};

// Gives 3 keyword styles x 2 comma styles x 2 tab settings = 12 sets. The indent width and the
// semicolon line are tied to the tab setting, so they vary too without multiplying the count.
std::vector<SQLFormatOptions> allOptionSets() {
    std::vector<SQLFormatOptions> sets;
    for (auto style : {SQLKeywordStyle::upperCase, SQLKeywordStyle::lowerCase, SQLKeywordStyle::original})
        for (auto comma : {SQLCommaStyle::leading, SQLCommaStyle::trailing})
            for (bool tabs : {false, true}) {
                SQLFormatOptions options;
                options.keywordStyle = style;
                options.commaStyle = comma;
                options.preferTabs = tabs;
                options.indentWidth = tabs ? 3 : 4;
                options.semicolonInASeparateLine = tabs;
                sets.push_back(options);
            }
    return sets;
}

void checkProperties(const std::string& input) {
    for (const SQLFormatOptions& options : allOptionSets()) {
        const std::string once = formatSQL(input, options);
        expectSameTokens(input, once, options.keywordStyle);
        // An ASSERT inside expectSameTokens returns only from that function, so the failure has to
        // be asked for here. The tests ask again for the same reason and stop at the first failing
        // input.
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_EQ(formatSQL(once, options), once) << "not idempotent for:\n" << input;
    }
}

TEST(SQLFormatterProperties, generatedScriptsKeepTheirTokensAndAreStable) {
    ScriptGenerator generator(20240501);
    for (int i = 0; i < 300; ++i) {
        checkProperties(generator.script());
        if (HasFatalFailure()) return;
    }
}

TEST(SQLFormatterProperties, tokenSoupKeepsItsTokensAndIsStable) {
    ScriptGenerator generator(7);
    for (int i = 0; i < 2000; ++i) {
        checkProperties(generator.soup());
        if (HasFatalFailure()) return;
    }
}

// Deep nesting stays within the indentation limit, so the output grows linearly.
TEST(SQLFormatterProperties, deepNestingIsBounded) {
    std::string input;
    for (int i = 0; i < 2000; ++i) input += "select (";
    input += "1";
    input += std::string(2000, ')');
    const std::string output = formatSQL(input, SQLFormatOptions{});
    // The input has 2000 * 8 + 1 + 2000 = 18001 characters, so the limit is about 1.8 million. If
    // each level were indented four blanks deeper than the last, the blanks alone would come to
    // about 8 million.
    EXPECT_LT(output.size(), input.size() * 100);
    checkProperties(input);
}

}  // namespace
}  // namespace cobblemere
