// Text literals of the scripts the program writes read back as the same characters in a
// database of every encoding, judged by hex() through the sqlite3 shell.
#include "database/ToSQL.h"

#include "ShellCommand.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <sstream>

namespace cobblemere {
namespace {

std::string hexOf(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

TEST(ScriptTextLiteral, ReadsBackAsTheSameCharactersInEveryEncoding) {
    const struct {
        std::string text;  // the text as the program reads it (UTF-8)
        // SQL that makes the same characters in the target itself: the reference.
        const char* expression;
    } cases[] = {
        {std::string("a\0b", 3), "'a' || char(0) || 'b'"},
        {std::string("\0", 1), "char(0)"},
        {std::string("x\r\0y\\0\\r'", 9), "'x' || char(13, 0) || 'y\\0\\r'''"},
        {std::string("\xC3\xA9\0\0\r\n", 6), "'\xC3\xA9' || char(0, 0, 13, 10)"},
        {"line\r\nend", "'line' || char(13, 10) || 'end'"},
        // More NULs than an expression may nest concatenations.
        {std::string(1500, '\0') + "z", "replace(printf('%1500s', ''), ' ', char(0)) || 'z'"},
        // Bytes that are not UTF-8, as a UTF-8 database may hold them: a UTF-16 database
        // stores what SQLite makes of the same bytes given as text.
        {"a\xFF"
         "b",
         "'a\xFF"
         "b'"},
        {"\x80", "'\x80'"},
        {std::string("\xC3\0z", 3), "'\xC3' || char(0) || 'z'"},
        // Texts that hold the short escapes, so that counted ones stand for NUL and CR, and
        // texts whose bytes next to an escape could spell another one.
        {std::string("\\0\\x00\\0(0)\\0(2)\\0(01)") + '\0' + "\\r\\x0d\\r(0)\\r(1)\\r(" + '\r',
         "'\\0\\x00\\0(0)\\0(2)\\0(01)' || char(0) || '\\r\\x0d\\r(0)\\r(1)\\r(' || char(13)"},
        {std::string("\\") + '\0' + "x00" + '\r' + "x0d\\" + '\0' + '\r' + "\\",
         "'\\' || char(0) || 'x00' || char(13) || 'x0d\\' || char(0, 13) || '\\'"},
        {std::string("\\0(") + '\0' + ")" + '\r' + "\\x00" + '\0' + "\\",
         "'\\0(' || char(0) || ')' || char(13) || '\\x00' || char(0) || '\\'"},
    };
    for (const char* encoding : {"UTF-8", "UTF-16le", "UTF-16be"}) {
        SCOPED_TRACE(encoding);
        const auto db = testing::makeTempDir() / "target.db";
        std::string script = "PRAGMA encoding = '" + std::string(encoding) + "'; CREATE TABLE t(k INTEGER, v);";
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const std::string k = std::to_string(i + 1);
            script += "INSERT INTO t VALUES(" + k + ", " + scriptTextLiteral(cases[i].text) + "), (-" + k + ", " +
                      cases[i].expression + ");";
        }
        script +=
            "SELECT a.k, typeof(a.v), hex(a.v), hex(b.v) FROM t AS a JOIN t AS b ON b.k = -a.k WHERE a.k > 0 "
            "ORDER BY a.k;";
        std::istringstream lines(testing::sqlite3Output(db, script));
        std::string line;
        std::size_t count = 0;
        while (std::getline(lines, line)) {
            ASSERT_LT(count, std::size(cases)) << line;
            const auto& c = cases[count++];
            std::string utf8Hex;
            if (std::string_view(encoding) == "UTF-8") utf8Hex = hexOf(c.text);
            std::istringstream fields(line);
            std::string k, type, written, reference;
            std::getline(fields, k, '|');
            std::getline(fields, type, '|');
            std::getline(fields, written, '|');
            std::getline(fields, reference, '|');
            EXPECT_EQ(type, "text") << k;
            EXPECT_EQ(written, reference) << k << ": " << scriptTextLiteral(c.text);
            // In a UTF-8 database both are the very bytes.
            if (!utf8Hex.empty()) {
                EXPECT_EQ(reference, utf8Hex) << k;
            }
        }
        EXPECT_EQ(count, std::size(cases));
    }
}

// The escapes stay short whatever the text holds, so a literal grows with its text only: one
// text of backslashes, a "0" and as many NULs once made a literal of the square of its size.
TEST(ScriptTextLiteral, StaysLinearInTheText) {
    for (const std::size_t n : {std::size_t{2000}, std::size_t{4000}}) {
        SCOPED_TRACE(n);
        const std::string text = std::string(n, '\\') + "0" + std::string(n, '\0') + std::string(n, '\r');
        const std::string literal = scriptTextLiteral(text);
        EXPECT_LT(literal.size(), 10 * text.size());
        const auto db = testing::makeTempDir() / "target.db";
        EXPECT_EQ(
            testing::sqlite3Output(db, "SELECT length(CAST(v AS BLOB)), v = replace(printf('%" + std::to_string(n) +
                                           "s', ''), ' ', '\\') || '0' || replace(printf('%" + std::to_string(n) +
                                           "s', ''), ' ', char(0)) || replace(printf('%" + std::to_string(n) +
                                           "s', ''), ' ', char(13)) FROM (SELECT " + literal + " AS v);"),
            std::to_string(3 * n + 1) + "|1\n");
    }
}

}  // namespace
}  // namespace cobblemere
