/*
 * Checks which column types are offered for a given SQLite version number, and that the list for
 * the running library matches what it accepts.
 */
#include "sql/ColumnDataTypes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace cobblemere {
namespace {

using Types = std::vector<std::string>;

// SQLite packs 3.37.0 into the number 3037000, so 3036999 is the last value below the limit and
// must not offer INT and ANY.
TEST(ColumnDataTypes, strictTypesFromVersion3_37_0) {
    const Types base{"INTEGER", "REAL", "TEXT", "BLOB"};
    const Types withStrict{"INTEGER", "REAL", "TEXT", "BLOB", "INT", "ANY"};
    EXPECT_EQ(availableColumnDataTypes(3036999), base);
    EXPECT_EQ(availableColumnDataTypes(0), base);
    EXPECT_EQ(availableColumnDataTypes(3037000), withStrict);
    EXPECT_EQ(availableColumnDataTypes(3040001), withStrict);
}

// The offered types follow the library this build runs on, and the strict ones really work there.
TEST(ColumnDataTypes, followTheRunningLibrary) {
    const Types types = availableColumnDataTypes();
    EXPECT_EQ(types, availableColumnDataTypes(sqlite3_libversion_number()));
    // Six types means the four base ones plus INT and ANY; with an older library there is no
    // STRICT table to try.
    if (types.size() == 6) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE t (a INT, b ANY) STRICT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
}

}  // namespace
}  // namespace cobblemere
