/*
 * Prepares the input for benchmarks that compare two databases: the constructor fills one file,
 * copies it and edits only the copy, so unchanged rows are identical in both.
 */
#pragma once

#include <filesystem>
#include <system_error>

#include "BenchSupport.h"

namespace cobblemere::bench {

// Two databases of 1,000,000 rows in a private folder: the second with 1% of the rows updated,
// 0.5% deleted and 5,000 inserted. Removed with the object.
struct DiffBenchPair {
    // Must stay the first member: members are initialised in order of declaration, and both paths
    // are derived from it.
    ScratchFolder folder{"cm-bench-diff-"};
    std::filesystem::path first = folder.path() / "first.db";
    std::filesystem::path second = folder.path() / "second.db";

    DiffBenchPair() {
        runScriptOrDie(first,
                       "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
                       "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL, note TEXT);"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                       "INSERT INTO items SELECT i, 'item ' || i, i % 1000, i * 0.25, CASE WHEN i % 3 = 0 THEN NULL "
                       "ELSE 'note for ' || (i * 7919 % 100003) END FROM n;");
        std::filesystem::copy_file(first, second);
        // The update hits 10,000 ids and the delete 5,000. They never overlap (id % 200 = 11 means
        // id % 100 = 11, not 7), and the 5,000 inserts bring the count back to 1,000,000.
        runScriptOrDie(second,
                       "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
                       "UPDATE items SET qty = qty + 1, note = 'changed' WHERE id % 100 = 7;"
                       "DELETE FROM items WHERE id % 200 = 11;"
                       "WITH RECURSIVE n(i) AS (SELECT 1000001 UNION ALL SELECT i + 1 FROM n WHERE i < 1005000) "
                       "INSERT INTO items SELECT i, 'new ' || i, 1, 0.5, NULL FROM n;");
    }
};

}  // namespace cobblemere::bench
