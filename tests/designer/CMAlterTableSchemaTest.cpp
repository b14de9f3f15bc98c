// Rebuilds judged against the whole file: the views and triggers of the schema, the table's
// statistics and its foreign keys to itself, compared with what SQLite's own ALTER TABLE leaves
// on a copy of the same file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "DesignerFixture.h"
#include "ShellCommand.h"

namespace cobblemere {
namespace {

using testing::DesignerDatabase;
using testing::newField;
using testing::sqlite3Output;

std::size_t fieldNamed(const CMAlterTable& model, const std::string& name) {
    for (std::size_t i = 0; i < model.fieldInfos.size(); ++i) {
        if (model.fieldInfos[i]->name == name) return i;
    }
    ADD_FAILURE() << "no field " << name;
    return 0;
}

// A copy of the file for the sqlite3 shell to alter.
std::filesystem::path oracleCopy(const DesignerDatabase& db) {
    const auto copy = db.path().parent_path() / "oracle.db";
    std::filesystem::copy_file(db.path(), copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

const char* const wholeSchema = "SELECT type, name, sql FROM sqlite_master ORDER BY name";

// Every view and trigger still compiles after the rebuild, or nothing is committed, as with
// SQLite's own ALTER TABLE; a rename SQLite can carry through views over views is carried the
// same way.
TEST(CMAlterTableWholeSchema, ViewsAndTriggersCompileOrNothingIsCommitted) {
    struct Case {
        const char* what;
        const char* schema;
        void (*edit)(CMAlterTable&);
        const char* oracle;      // the same change by the sqlite3 shell
        const char* refusedBy;   // the object named when refused; null when the change goes through
        const char* afterwards;  // statements both files must answer alike afterwards
    };
    const char* const table = "CREATE TABLE t(id INTEGER PRIMARY KEY, a, b); INSERT INTO t VALUES (1, 'x', 'y');";
    const Case cases[] = {
        {"a view over a view that names the renamed column",
         "CREATE VIEW v1 AS SELECT a FROM t; CREATE VIEW v2 AS SELECT a FROM v1;"
         "CREATE TRIGGER tv1 INSTEAD OF INSERT ON v1 BEGIN INSERT INTO t(a) VALUES (new.a); END;",
         [](CMAlterTable& m) { ASSERT_TRUE(m.renameField(1, "a2")); }, "ALTER TABLE t RENAME COLUMN a TO a2", "view v2",
         nullptr},
        {"a view over a view that SQLite can carry the rename through",
         "CREATE VIEW v1 AS SELECT a AS x, b FROM t; CREATE VIEW v2 AS SELECT x FROM v1 WHERE b = 'y';"
         "CREATE TRIGGER tv1 INSTEAD OF INSERT ON v1 BEGIN INSERT INTO t(a, b) VALUES (new.x, new.b); END;",
         [](CMAlterTable& m) { ASSERT_TRUE(m.renameField(1, "a2")); }, "ALTER TABLE t RENAME COLUMN a TO a2", nullptr,
         "INSERT INTO v1(x, b) VALUES ('z', 'y'); SELECT * FROM v2; SELECT * FROM t;"},
        {"a removed column used by a view over a view and another table's trigger",
         "CREATE VIEW v1 AS SELECT id, a FROM t; CREATE VIEW v2 AS SELECT id FROM v1;"
         "CREATE TABLE u(x); CREATE TRIGGER tu AFTER INSERT ON u BEGIN INSERT INTO t(a) VALUES (new.x); END;",
         [](CMAlterTable& m) { m.removeField(1); }, "ALTER TABLE t DROP COLUMN a", "view v1", nullptr},
        {"a removed column read by another table's trigger",
         "CREATE TABLE u(x); CREATE TRIGGER tu AFTER INSERT ON u BEGIN SELECT a FROM t; END;",
         [](CMAlterTable& m) { m.removeField(1); }, "ALTER TABLE t DROP COLUMN a", "trigger tu", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DesignerDatabase db(std::string(table) + c.schema);
        const auto oracle = oracleCopy(db);
        const std::string oracleRun = sqlite3Output(oracle, c.oracle);
        const std::string schemaBefore = sqlite3Output(db.path(), wholeSchema);
        auto [edited, original] = db.models("t");
        c.edit(*edited);
        const std::string script = edited->rebuildScript(*original);
        const auto error = db.run(script);
        if (c.refusedBy) {
            // SQLite refuses the same change; so does the script, saying which object breaks.
            EXPECT_NE(oracleRun.find(c.refusedBy), std::string::npos) << oracleRun;
            ASSERT_TRUE(error) << script;
            EXPECT_NE(error->errorDescription.find(c.refusedBy), std::string::npos) << error->errorDescription;
            EXPECT_EQ(sqlite3Output(db.path(), wholeSchema), schemaBefore);
            EXPECT_EQ(sqlite3Output(db.path(), "SELECT * FROM t"), "1|x|y\n");
        } else {
            ASSERT_FALSE(error) << error->errorDescription << "\n" << script;
            ASSERT_EQ(oracleRun, "");
            const char* const dependents =
                "SELECT name, sql FROM sqlite_master WHERE type IN ('view', 'trigger') "
                "ORDER BY name";
            EXPECT_EQ(sqlite3Output(db.path(), dependents), sqlite3Output(oracle, dependents));
            EXPECT_EQ(sqlite3Output(db.path(), c.afterwards), sqlite3Output(oracle, c.afterwards));
            EXPECT_EQ(sqlite3Output(db.path(), "SELECT count(*) FROM v2"), "2\n");
        }
        EXPECT_EQ(sqlite3Output(db.path(), "PRAGMA integrity_check"), "ok\n");
    }
}

// The designer says before the run that such a rename will be refused, and by what.
TEST(CMAlterTableWholeSchema, RefusedRenameWarnsWithTheReason) {
    DesignerDatabase db(
        "CREATE TABLE t(id INTEGER PRIMARY KEY, a, b); CREATE VIEW v1 AS SELECT a FROM t;"
        "CREATE VIEW v2 AS SELECT a FROM v1;");
    auto [edited, original] = db.models("t");
    ASSERT_TRUE(edited->renameField(1, "a2"));
    const auto warnings = edited->rebuildWarnings(*original);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings.front().find("error in view v2"), std::string::npos) << warnings.front();
    EXPECT_NE(warnings.front().find("change nothing"), std::string::npos) << warnings.front();
}

// The rows ANALYZE left for the table come back under the names its indexes have afterwards;
// an index whose columns changed, or that is gone, loses its row.
TEST(CMAlterTableWholeSchema, StatisticsFollowTheIndexes) {
    struct Case {
        const char* what;
        std::function<void(CMAlterTable&)> edit;
        const char* oracle;  // the same change by the sqlite3 shell, when it has one
        const char* rows;    // sqlite_stat1 afterwards, as "new index <- old index" lines
    };
    const Case cases[] = {
        {"a renamed column", [](CMAlterTable& m) { ASSERT_TRUE(m.renameField(fieldNamed(m, "a"), "a2")); },
         "ALTER TABLE t RENAME COLUMN a TO a2", nullptr},
        {"a renamed index in a rebuild",
         [](CMAlterTable& m) {
             m.fieldInfos.push_back(newField("c", "TEXT"));
             for (auto& index : m.indexesInfo)
                 if (index->name == "ia") index->name = "ia_renamed";
         },
         nullptr,
         "ia_renamed<-ia\nib<-ib\nsqlite_autoindex_t_1<-sqlite_autoindex_t_1\nsqlite_autoindex_t_2<-sqlite_autoindex_t_"
         "2\n"},
        {"a renamed index alone",
         [](CMAlterTable& m) {
             for (auto& index : m.indexesInfo)
                 if (index->name == "ib") index->name = "ib2";
         },
         nullptr,
         "ia<-ia\nib2<-ib\nsqlite_autoindex_t_1<-sqlite_autoindex_t_1\nsqlite_autoindex_t_2<-sqlite_autoindex_t_2\n"},
        // The UNIQUE of x goes, so the UNIQUE of u takes the first constraint index name.
        {"a removed UNIQUE and a removed indexed column",
         [](CMAlterTable& m) {
             m.tableUnique->uniques.erase(m.tableUnique->uniques.begin());
             m.removeField(fieldNamed(m, "b"));
         },
         nullptr, "ia<-ia\nsqlite_autoindex_t_1<-sqlite_autoindex_t_2\n"},
        {"an index over other columns",
         [](CMAlterTable& m) {
             m.fieldInfos.push_back(newField("c", "TEXT"));
             for (auto& index : m.indexesInfo)
                 if (index->name == "ia") index->fieldInfos.front()->desc = true;
         },
         nullptr, "ib<-ib\nsqlite_autoindex_t_1<-sqlite_autoindex_t_1\nsqlite_autoindex_t_2<-sqlite_autoindex_t_2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DesignerDatabase db(
            "CREATE TABLE t(id INTEGER PRIMARY KEY, x UNIQUE, a, b, u UNIQUE);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)"
            " INSERT INTO t SELECT i, i, i % 3, i % 7, -i FROM n;"
            "CREATE INDEX ia ON t(a); CREATE INDEX ib ON t(b, a);"
            "CREATE TABLE other(k); CREATE INDEX ok ON other(k); INSERT INTO other VALUES (1), (1);"
            "ANALYZE;");
        const auto oracle = oracleCopy(db);
        const char* const statistics = "SELECT tbl, idx, stat FROM sqlite_stat1 ORDER BY tbl, idx";
        std::map<std::string, std::string> before;
        for (const auto& row : db.rows("SELECT idx, stat FROM sqlite_stat1 WHERE tbl = 't'"))
            before[row.substr(0, row.find('|'))] = row.substr(row.find('|') + 1);
        ASSERT_EQ(before.size(), 4u);
        auto [edited, original] = db.models("t");
        c.edit(*edited);
        const std::string script = edited->rebuildScript(*original);
        ASSERT_FALSE(db.run(script)) << script;
        if (c.oracle) {
            ASSERT_EQ(sqlite3Output(oracle, c.oracle), "");
            EXPECT_EQ(sqlite3Output(db.path(), statistics), sqlite3Output(oracle, statistics));
        } else {
            std::string expected;
            std::string rows = c.rows;
            for (std::size_t start = 0, end; (end = rows.find('\n', start)) != std::string::npos; start = end + 1) {
                const std::string line = rows.substr(start, end - start);
                const auto arrow = line.find("<-");
                expected += "t|" + line.substr(0, arrow) + "|" + before[line.substr(arrow + 2)] + "\n";
            }
            EXPECT_EQ(sqlite3Output(db.path(), statistics), "other|ok|2 2\n" + expected);
        }
        EXPECT_EQ(sqlite3Output(db.path(), "SELECT count(*) FROM temp.sqlite_master"), "0\n");
        EXPECT_EQ(sqlite3Output(db.path(), "PRAGMA integrity_check"), "ok\n");
    }
}

// A table with no index keeps its row count, a WITHOUT ROWID table the row of its key (filed
// under the table's name); a file written by a library with sqlite_stat4 keeps the samples of the
// indexes too.
TEST(CMAlterTableWholeSchema, RowCountsAndSamplesAreKept) {
    DesignerDatabase db(
        "CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 2), (3, 4), (5, 6);"
        "CREATE TABLE s(k, v); CREATE INDEX sk ON s(k); INSERT INTO s VALUES (1, 'a'), (2, 'b');"
        "CREATE TABLE w(k TEXT PRIMARY KEY, v) WITHOUT ROWID; CREATE INDEX wv ON w(v);"
        "INSERT INTO w VALUES ('a', 1), ('b', 1);"
        "ANALYZE;"
        // What a library built with the fourth statistics table leaves; this one cannot make it.
        "CREATE TABLE stat4_(tbl, idx, neq, nlt, ndlt, sample);"
        "INSERT INTO stat4_ VALUES ('s', 'sk', '1 1', '0 0', '0 0', x'0201'), ('s', 'sk', '1 1', '1 1', '1 1', "
        "x'0202');"
        "PRAGMA writable_schema = on;"
        "UPDATE sqlite_master SET name = 'sqlite_stat4', tbl_name = 'sqlite_stat4',"
        " sql = 'CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)' WHERE name = 'stat4_';"
        "PRAGMA writable_schema = off;");
    const char* const statistics =
        "SELECT tbl, idx, stat FROM sqlite_stat1 ORDER BY tbl, idx;"
        "SELECT tbl, idx, neq, nlt, ndlt, hex(sample) FROM sqlite_stat4 ORDER BY tbl, idx, nlt;";
    const std::string before = sqlite3Output(db.path(), statistics);
    ASSERT_EQ(before,
              "s|sk|2 1\nt||3\nw|w|2 1\nw|wv|2 2\n"
              "s|sk|1 1|0 0|0 0|0201\ns|sk|1 1|1 1|1 1|0202\n");
    for (const auto& [table, column] : {std::pair{"t", 1}, {"s", 1}, {"w", 0}}) {
        auto [edited, original] = db.models(table);
        ASSERT_TRUE(edited->renameField(column, std::string(table) + "_renamed"));
        ASSERT_FALSE(db.run(edited->rebuildScript(*original))) << table;
    }
    EXPECT_EQ(sqlite3Output(db.path(), statistics), before);
    EXPECT_EQ(sqlite3Output(db.path(), "PRAGMA integrity_check"), "ok\n");
}

// A foreign key of the table to one of its own UNIQUE columns follows the column's new name,
// as SQLite's RENAME COLUMN rewrites it, and the rebuild goes through.
TEST(CMAlterTableWholeSchema, ForeignKeyToItselfFollowsTheRenamedColumn) {
    const char* const schemas[] = {
        "CREATE TABLE t(id INTEGER PRIMARY KEY, a UNIQUE, b, p REFERENCES t(a));",
        "CREATE TABLE t(id INTEGER PRIMARY KEY, a, b, p, UNIQUE (a, b), FOREIGN KEY (p, b) REFERENCES \"T\"(A, b));",
    };
    for (const char* schema : schemas) {
        SCOPED_TRACE(schema);
        DesignerDatabase db(std::string(schema) + "INSERT INTO t VALUES (1, 'x', 'y', NULL), (2, 'z', 'y', 'x');");
        const auto oracle = oracleCopy(db);
        ASSERT_EQ(sqlite3Output(oracle, "ALTER TABLE t RENAME COLUMN a TO a2"), "");
        auto [edited, original] = db.models("t");
        ASSERT_TRUE(edited->renameField(1, "a2"));
        EXPECT_TRUE(edited->rebuildWarnings(*original).empty());
        const std::string script = edited->rebuildScript(*original);
        const auto error = db.run(script);
        ASSERT_FALSE(error) << error->errorDescription << "\n" << script;
        for (const char* check : {"PRAGMA foreign_key_check", "PRAGMA integrity_check", "SELECT * FROM t",
                                  "SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list('t')",
                                  // A child row without its parent is refused in both files.
                                  "PRAGMA foreign_keys = on; INSERT INTO t(p, b) VALUES ('none', 'y')"})
            EXPECT_EQ(sqlite3Output(db.path(), check), sqlite3Output(oracle, check)) << check;
    }
}

}  // namespace
}  // namespace cobblemere
