/*
 * Checks how a string becomes SQL, both as a literal and as an identifier, over one table of
 * inputs. The literals are single-quoted with inner quotes doubled; the identifiers get double
 * quotes where the bare word would not do, as with a keyword, a leading digit or an empty name.
 */
#include "database/SQLiteValue.h"
#include "database/ToSQL.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

static_assert(ToSQL<std::string>);
static_assert(ToSQL<SQLiteValue>);

TEST(ToSQLTest, TextRenderings) {
    const std::tuple<std::string, const char*, const char*> cases[] = {
        {"name", "'name'", "name"},
        {"_x", "'_x'", "_x"},
        {"a1_b", "'a1_b'", "a1_b"},
        {"rowid", "'rowid'", "rowid"},
        {"", "''", "\"\""},
        {"1a", "'1a'", "\"1a\""},
        {"SELECT", "'SELECT'", "\"SELECT\""},
        {"Strict", "'Strict'", "\"Strict\""},
        {"first name", "'first name'", "\"first name\""},
        {"O'Brien", "'O''Brien'", "\"O'Brien\""},
        {"a\"b", "'a\"b'", "\"a\"\"b\""},
        {"''", "''''''", "\"''\""},
        {"caf\xC3\xA9", "'caf\xC3\xA9'", "\"caf\xC3\xA9\""},
    };
    for (const auto& [text, literal, identifier] : cases) {
        EXPECT_EQ(sqlLiteral(text), literal);
        EXPECT_EQ(sqlIdentifier(text), identifier);
    }
    // A NUL inside a name must not let the part before it pass as a plain name.
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the NUL; a plain C string would shrink to "a" and miss
    // the case.
    EXPECT_EQ(sqlIdentifier("a\0b"s), "\"a\0b\""s);
}

}  // namespace
}  // namespace cobblemere
