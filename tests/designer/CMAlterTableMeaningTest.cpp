// A rebuild keeps what the table means (stored values, constraints, untouched objects) or
// changes nothing and says why; judged by the sqlite3 shell, with SQLite's own ALTER TABLE on a
// copy of the file as the oracle where it applies.
#include <gtest/gtest.h>

#include <filesystem>

#include "DesignerFixture.h"
#include "ShellCommand.h"

namespace cobblemere {
namespace {

using testing::DesignerDatabase;
using testing::newField;
using testing::sqlite3Output;

std::size_t columnAt(const CMAlterTable& model, const std::string& name) {
    for (std::size_t i = 0; i < model.fieldInfos.size(); ++i) {
        if (model.fieldInfos[i]->name == name) return i;
    }
    ADD_FAILURE() << "no field " << name;
    return 0;
}

bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
    for (const auto& text : texts) {
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

// What SQLite's own statement answers on a copy of the file (left in `copy`).
std::string sqliteOwn(const DesignerDatabase& db, const std::string& sql, std::filesystem::path* copy = nullptr) {
    const auto path = db.path().parent_path() / "oracle.db";
    std::filesystem::copy_file(db.path(), path, std::filesystem::copy_options::overwrite_existing);
    if (copy) *copy = path;
    return sqlite3Output(path, sql);
}

// What the sqlite3 shell prints for a script it reads on, past errors (each named with its line).
std::string shellGoingOn(const std::filesystem::path& db, const std::string& script) {
    return testing::runCommand("printf '%s' " + testing::shellQuoted(script) + " | sqlite3 " +
                               testing::shellQuoted(db.string()))
        .output;
}

TEST(CMAlterTableMeaning, ADeletedColumnTheTableStillNamesIsRefusedAsSQLiteRefusesIt) {
    struct Case {
        const char* what;
        const char* schema;
        const char* reason;
    };
    const char* plain = "CREATE TABLE items(id INTEGER PRIMARY KEY, price REAL, qty INT, total REAL);";
    const Case cases[] = {
        {"a stored generated column, quoted",
         "CREATE TABLE items(id INTEGER PRIMARY KEY, \"price\" REAL, \"qty\" INT, "
         "\"total\" REAL GENERATED ALWAYS AS (\"price\" * \"qty\") STORED);",
         "error in table items after drop column: no such column: price"},
        {"a virtual generated column, bare",
         "CREATE TABLE items(id INTEGER PRIMARY KEY, price REAL, qty INT, total REAL AS (price * qty));",
         "error in table items after drop column: no such column: price"},
        {"a named table CHECK, quoted",
         "CREATE TABLE items(id INTEGER PRIMARY KEY, price REAL, qty INT, total REAL, "
         "CONSTRAINT sane CHECK (\"qty\" > 0 and \"price\" >= 0));",
         "error in table items after drop column: no such column: price"},
        {"a column CHECK in brackets",
         "CREATE TABLE items(id INTEGER PRIMARY KEY, price REAL, qty INT CHECK ([price] >= 0), total REAL);",
         "error in table items after drop column: no such column: price"},
        {"a partial index, quoted", "CREATE INDEX big ON items(qty) WHERE \"price\" > 100;",
         "error in index big after drop column: no such column: price"},
        {"an index on an expression", "CREATE INDEX byvalue ON items(`price` * qty);",
         "error in index byvalue after drop column: no such column: price"},
    };
    for (const auto& c : cases) {
        std::string schema = c.schema;
        if (schema.rfind("CREATE INDEX", 0) == 0) schema = plain + schema;
        DesignerDatabase db(schema + "INSERT INTO items(price, qty) VALUES (5, 2), (10, 3);");
        const auto shell = [&](const std::string& sql) { return sqlite3Output(db.path(), sql); };
        const std::string schemaBefore = shell("SELECT type, name, sql FROM sqlite_master ORDER BY name");
        const std::string rowsBefore = shell("SELECT * FROM items ORDER BY id");
        const std::string column = std::string(c.reason).substr(std::string(c.reason).rfind(' ') + 1);
        EXPECT_NE(sqliteOwn(db, "ALTER TABLE items DROP COLUMN " + column).find(c.reason), std::string::npos) << c.what;

        auto [edited, original] = db.models("items");
        edited->removeField(columnAt(*edited, column));
        EXPECT_TRUE(anyContains(edited->rebuildWarnings(*original), c.reason)) << c.what;
        const std::string script = edited->rebuildScript(*original);
        const auto error = db.run(script);
        ASSERT_TRUE(error) << c.what << "\n" << script;
        EXPECT_EQ(error->errorDescription, c.reason) << c.what;
        EXPECT_EQ(shell("SELECT type, name, sql FROM sqlite_master ORDER BY name"), schemaBefore) << c.what;
        EXPECT_EQ(shell("SELECT * FROM items ORDER BY id"), rowsBefore) << c.what;
    }
}

// A column given the deleted column's name would be read in its place: refused the same way.
TEST(CMAlterTableMeaning, AColumnTakingADeletedColumnsNameIsNotReadInItsPlace) {
    DesignerDatabase db(
        "CREATE TABLE items(id INTEGER PRIMARY KEY, price REAL, cost REAL, total REAL AS (\"price\" * 2) STORED,"
        " CHECK (price >= 0));"
        "INSERT INTO items(price, cost) VALUES (5, 1), (10, 2);");
    const auto shell = [&](const std::string& sql) { return sqlite3Output(db.path(), sql); };
    const std::string before = shell("SELECT sql FROM sqlite_master; SELECT * FROM items ORDER BY id");
    auto [edited, original] = db.models("items");
    edited->removeField(columnAt(*edited, "price"));
    ASSERT_TRUE(edited->renameField(columnAt(*edited, "cost"), "price"));
    const std::string reason = "error in table items after drop column: no such column: price";
    EXPECT_TRUE(anyContains(edited->rebuildWarnings(*original), reason));
    const auto error = db.run(edited->rebuildScript(*original));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription, reason);
    EXPECT_EQ(shell("SELECT sql FROM sqlite_master; SELECT * FROM items ORDER BY id"), before);
}

// Neighbours: a deleted column named only as a text, or by nothing, or whose name a kept column
// takes, goes as before.
TEST(CMAlterTableMeaning, ADeletedColumnNamedOnlyAsATextOrByNothingGoes) {
    DesignerDatabase db(
        "CREATE TABLE items(id INTEGER PRIMARY KEY, price REAL, qty INT CHECK (qty <> 'price'), note TEXT, "
        "label TEXT AS ('price: ' || qty));"
        "INSERT INTO items(price, qty, note) VALUES (5, 2, 'a'), (10, 3, 'b');");
    auto [edited, original] = db.models("items");
    edited->removeField(columnAt(*edited, "price"));
    EXPECT_TRUE(edited->rebuildWarnings(*original).empty());
    ASSERT_FALSE(db.run(edited->rebuildScript(*original)));
    EXPECT_EQ(sqlite3Output(db.path(), "SELECT * FROM items ORDER BY id"), "1|2|a|price: 2\n2|3|b|price: 3\n");
}

// A column named by a keyword goes when the table's expressions use the word only as SQLite's
// parser reads it there, as a keyword (CASE … END, LIKE, GLOB) or a type name (CAST … AS INT);
// where the word stands for the column the deletion is still refused. SQLite's own DROP COLUMN
// on a copy decides.
TEST(CMAlterTableMeaning, AKeywordNamedColumnGoesWhenTheTableUsesTheWordOnlyAsAKeyword) {
    struct Case {
        const char* schema;
        const char* column;
    };
    const Case cases[] = {
        {"CREATE TABLE t(v, \"end\", CHECK (CASE WHEN v > 0 THEN 1 ELSE 1 END));", "end"},
        {"CREATE TABLE t(v, \"int\", CHECK (cast(v AS int) IS NOT NULL));", "int"},
        {"CREATE TABLE t(v, \"real\" CHECK (CAST(v AS real) >= 0));", "real"},
        {"CREATE TABLE t(v, \"text\", w AS (cast(v AS text) || 'x'));", "text"},
        {"CREATE TABLE t(v, \"like\", CHECK (v LIKE '%' OR v NOT LIKE '%'));", "like"},
        {"CREATE TABLE t(v, \"glob\", w AS (v GLOB '*') STORED);", "glob"},
        {"CREATE TABLE t(v, \"desc\"); CREATE INDEX i ON t(v DESC, v COLLATE nocase) WHERE v NOT NULL;", "desc"},
        // The word standing for the column: refused, bare or quoted.
        {"CREATE TABLE t(v, \"end\", CHECK (CASE WHEN v > 0 THEN end ELSE 1 END));", "end"},
        {"CREATE TABLE t(v, \"end\", CHECK (end IS NOT 5));", "end"},
        {"CREATE TABLE t(v, \"int\", CHECK (int IS NOT 5));", "int"},
        {"CREATE TABLE t(v, \"like\", CHECK (like LIKE '%' OR like IS NULL));", "like"},
        {"CREATE TABLE t(v, \"left\", w AS (left + 1));", "left"},
        {"CREATE TABLE t(v, \"glob\", CHECK (\"glob\" IS NOT 5));", "glob"},
    };
    for (const auto& c : cases) {
        DesignerDatabase db(std::string(c.schema) + "INSERT INTO t(v) VALUES (1), ('a');");
        const auto shell = [&](const std::string& sql) { return sqlite3Output(db.path(), sql); };
        std::filesystem::path dropped;
        const std::string own = sqliteOwn(db, "ALTER TABLE t DROP COLUMN \"" + std::string(c.column) + "\"", &dropped);
        const bool refused = !own.empty();
        const std::string before = shell("SELECT sql FROM sqlite_master ORDER BY name; SELECT * FROM t ORDER BY v");

        auto [edited, original] = db.models("t");
        edited->removeField(columnAt(*edited, c.column));
        const auto error = db.run(edited->rebuildScript(*original));
        EXPECT_EQ(bool(error), refused) << c.schema << "\nSQLite: " << own
                                        << (error ? "\ndesigner: " + error->errorDescription : "");
        const std::string rows = "SELECT * FROM t ORDER BY v; PRAGMA integrity_check;";
        if (refused) {
            EXPECT_EQ(shell("SELECT sql FROM sqlite_master ORDER BY name; SELECT * FROM t ORDER BY v"), before);
        } else {
            EXPECT_EQ(shell(rows), sqlite3Output(dropped, rows)) << c.schema;
        }
    }
}

// SQLite makes a table's key indexes in the order they are written, and a row clashing with two
// of them meets the ON CONFLICT clause of the one made last: the rebuilt table keeps the order,
// so probe inserts answer as on the table SQLite's own RENAME COLUMN leaves, and keeps names.
TEST(CMAlterTableMeaning, ARebuildKeepsTheConstraintsOrderAndNames) {
    struct Case {
        const char* schema;
        const char* probe;
    };
    const Case cases[] = {
        {"CREATE TABLE t(a UNIQUE ON CONFLICT IGNORE, b, note, PRIMARY KEY (b) ON CONFLICT ABORT);",
         "INSERT INTO t VALUES (1, 1, 'y');"},
        {"CREATE TABLE t(a UNIQUE ON CONFLICT ABORT, b TEXT PRIMARY KEY ON CONFLICT IGNORE, note);",
         "INSERT INTO t VALUES (1, 1, 'y');"},
        {"CREATE TABLE t(a, b, note, UNIQUE (a) ON CONFLICT IGNORE, PRIMARY KEY (b) ON CONFLICT ABORT);",
         "INSERT INTO t VALUES (1, 1, 'y');"},
        {"CREATE TABLE t(a, b CONSTRAINT small CHECK (b < 100), note, CONSTRAINT ua UNIQUE (a) ON CONFLICT ABORT, "
         "CONSTRAINT ub UNIQUE (b) ON CONFLICT REPLACE, CONSTRAINT pos CHECK (a > 0), CHECK (b > 0));",
         "INSERT INTO t VALUES (1, 1, 'y'); INSERT INTO t VALUES (5, 500, 'z');"},
        {"CREATE TABLE t(a, b, note); CREATE UNIQUE INDEX ia ON t(a); CREATE UNIQUE INDEX ib ON t(b);"
         "CREATE UNIQUE INDEX iab ON t(b, a);",
         "INSERT INTO t VALUES (1, 1, 'y');"},
        {"CREATE TABLE t(a INTEGER UNIQUE ON CONFLICT REPLACE, b UNIQUE ON CONFLICT FAIL, note, "
         "PRIMARY KEY (a, b) ON CONFLICT IGNORE) WITHOUT ROWID;",
         "INSERT INTO t VALUES (1, 1, 'y'); INSERT INTO t VALUES (1, 2, 'z');"},
        // A key over a column that an earlier UNIQUE names takes that UNIQUE's index, and its
        // place.
        {"CREATE TABLE t(a TEXT UNIQUE, b TEXT UNIQUE ON CONFLICT IGNORE, note, PRIMARY KEY (a) ON CONFLICT ABORT);",
         "INSERT INTO t VALUES (1, 1, 'y');"},
        {"CREATE TABLE t(a TEXT UNIQUE, b TEXT UNIQUE ON CONFLICT ABORT, note, PRIMARY KEY (a) ON CONFLICT IGNORE);",
         "INSERT INTO t VALUES (1, 1, 'y');"},
        {"CREATE TABLE t(a TEXT, b TEXT, note, UNIQUE (a), UNIQUE (b) ON CONFLICT IGNORE, "
         "PRIMARY KEY (a) ON CONFLICT ABORT);",
         "INSERT INTO t VALUES (1, 1, 'y');"},
        {"CREATE TABLE t(a TEXT UNIQUE, b TEXT UNIQUE ON CONFLICT IGNORE, note, PRIMARY KEY (a) ON CONFLICT ABORT) "
         "WITHOUT ROWID;",
         "INSERT INTO t VALUES (1, 1, 'y');"},
        {"CREATE TABLE t(a TEXT, b TEXT UNIQUE ON CONFLICT IGNORE, note, UNIQUE (a) ON CONFLICT ABORT, "
         "PRIMARY KEY (a));",
         "INSERT INTO t VALUES (1, 1, 'y');"},
        // Constraints sharing one index give it the one ON CONFLICT clause written among them.
        {"CREATE TABLE t(a TEXT UNIQUE, b, note, UNIQUE (a) ON CONFLICT IGNORE);", "INSERT INTO t VALUES (1, 2, 'y');"},
        {"CREATE TABLE t(a TEXT PRIMARY KEY, b, note, UNIQUE (a) ON CONFLICT IGNORE);",
         "INSERT INTO t VALUES (1, 2, 'y');"},
        {"CREATE TABLE t(a TEXT UNIQUE ON CONFLICT REPLACE, b, note, PRIMARY KEY (a));",
         "INSERT INTO t VALUES (1, 2, 'y');"},
        // Neighbours: the column's own collation is the UNIQUE's; another collation is another index.
        {"CREATE TABLE t(a TEXT COLLATE NOCASE, b, note, UNIQUE (a) ON CONFLICT IGNORE);",
         "INSERT INTO t VALUES ('A', 2, 'y');"},
        {"CREATE TABLE t(a TEXT UNIQUE, b, note, UNIQUE (a COLLATE NOCASE) ON CONFLICT IGNORE);",
         "INSERT INTO t VALUES ('A', 2, 'y'); INSERT INTO t VALUES (1, 3, 'z');"},
        {"CREATE TABLE t(a TEXT UNIQUE ON CONFLICT REPLACE, b, note, PRIMARY KEY (a COLLATE NOCASE)) WITHOUT ROWID;",
         "INSERT INTO t VALUES (1, 2, 'y');"},
        // UNIQUE constraints over the same columns in other collations keep their own clauses.
        {"CREATE TABLE t(a, b, note, UNIQUE (a COLLATE NOCASE) ON CONFLICT REPLACE, UNIQUE (a) ON CONFLICT FAIL);",
         "INSERT INTO t VALUES ('x', 'y', 'a'); INSERT INTO t VALUES ('X', 'Y', 'b');"},
        {"CREATE TABLE t(a PRIMARY KEY, b, note, UNIQUE (b COLLATE NOCASE, a COLLATE NOCASE) ON CONFLICT REPLACE, "
         "UNIQUE (b, a) ON CONFLICT FAIL);",
         "INSERT INTO t VALUES ('x', 'y', 'a'); INSERT INTO t VALUES ('X', 'Y', 'b');"},
        // A column's UNIQUE constraints share one index: the clause is the one any of them writes.
        {"CREATE TABLE t(a TEXT UNIQUE ON CONFLICT IGNORE UNIQUE, b, note);", "INSERT INTO t VALUES (1, 2, 'y');"},
        {"CREATE TABLE t(a REAL UNIQUE PRIMARY KEY UNIQUE ON CONFLICT IGNORE UNIQUE, b, note);",
         "INSERT INTO t VALUES (1, 2, 'y');"},
        // An INTEGER key of a table without row ids is indexed by the column's own collation
        // whatever its key clause writes, so it shares that UNIQUE's index.
        {"CREATE TABLE t(a INTEGER UNIQUE, b, note, UNIQUE (a) ON CONFLICT IGNORE, PRIMARY KEY (a COLLATE NOCASE)) "
         "WITHOUT ROWID;",
         "INSERT INTO t VALUES (1, 2, 'y');"},
        // Such a key is indexed after every other constraint, in the place of a UNIQUE it shares.
        {"CREATE TABLE t(a INTEGER UNIQUE ON CONFLICT IGNORE, b, note, UNIQUE (b) ON CONFLICT FAIL, PRIMARY KEY (a)) "
         "WITHOUT ROWID;",
         "INSERT INTO t VALUES (1, 1, 'y');"},
        {"CREATE TABLE t(a INTEGER, b UNIQUE ON CONFLICT FAIL, note, UNIQUE (a) ON CONFLICT IGNORE, PRIMARY KEY (a)) "
         "WITHOUT ROWID;",
         "INSERT INTO t VALUES (1, 1, 'y');"},
        // Identical UNIQUE constraints share the index the first of them made, in its place.
        {"CREATE TABLE t(a TEXT, b, note, UNIQUE (a, b), PRIMARY KEY (a COLLATE NOCASE, b) ON CONFLICT IGNORE, "
         "CONSTRAINT u UNIQUE (a, b) ON CONFLICT FAIL);",
         "INSERT INTO t VALUES (1, 1, 'y');"},
        // COLLATE BINARY written on a column of another collation is an index of its own.
        {"CREATE TABLE t(a, b COLLATE NOCASE, note, PRIMARY KEY (b COLLATE BINARY), "
         "UNIQUE (b COLLATE RTRIM) ON CONFLICT IGNORE, UNIQUE (b));",
         "INSERT INTO t VALUES (2, 1, 'y');"},
        {"CREATE TABLE t(a TEXT COLLATE NOCASE PRIMARY KEY, b, note, UNIQUE (a COLLATE BINARY) ON CONFLICT REPLACE);",
         "INSERT INTO t VALUES ('a', 2, 'y'); INSERT INTO t VALUES ('A', 3, 'z');"},
    };
    for (const auto& c : cases) {
        DesignerDatabase db(std::string(c.schema) + "INSERT INTO t VALUES (1, 1, 'x');");
        std::filesystem::path renamed;
        ASSERT_EQ(sqliteOwn(db, "ALTER TABLE t RENAME COLUMN note TO remark", &renamed), "") << c.schema;
        auto [edited, original] = db.models("t");
        ASSERT_TRUE(edited->renameField(columnAt(*edited, "note"), "remark"));
        const std::string script = edited->rebuildScript(*original);
        const auto error = db.run(script);
        ASSERT_FALSE(error) << c.schema << ": " << error->errorDescription;
        const std::string probe = std::string(c.probe) + " SELECT * FROM t ORDER BY 1, 2, 3;";
        EXPECT_EQ(sqlite3Output(db.path(), probe), sqlite3Output(renamed, probe)) << c.schema << "\n" << script;
        // Every constraint name is still written, in the order written.
        const std::string sql = sqlite3Output(db.path(), "SELECT sql FROM sqlite_master WHERE name = 't'");
        std::size_t at = 0;
        for (const char* name : {"CONSTRAINT small", "CONSTRAINT ua", "CONSTRAINT ub", "CONSTRAINT pos"}) {
            if (std::string(c.schema).find(name) == std::string::npos) continue;
            const std::size_t found = sql.find(name, at);
            EXPECT_NE(found, std::string::npos) << name << " in " << sql;
            if (found != std::string::npos) at = found;
        }
    }
}

// A rowid table's INTEGER PRIMARY KEY is the row id: SQLite makes no index for it, so it keeps its
// own ON CONFLICT clause and a UNIQUE over the same column gets an index and a clause of its own.
// Where the key has an index (another type, a DESC column key, WITHOUT ROWID) the two share it,
// and an INTEGER key sharing an earlier UNIQUE's index stays no row id. Each spelling and clause,
// rebuilt by a rename, meets clashing inserts and updates as the table SQLite's own RENAME COLUMN
// leaves.
TEST(CMAlterTableMeaning, ARowIDKeyAndAUniqueOnItsColumnKeepTheirOwnConflictClauses) {
    const std::vector<std::string> spellings = {
        "k INTEGER PRIMARY KEY UNIQUE%, v, note",
        "k INTEGER UNIQUE% PRIMARY KEY, v, note",
        "k integer, v, note, PRIMARY KEY (k), UNIQUE (k)%",
        "k INTEGER, v, note, UNIQUE (k)%, PRIMARY KEY (k)",
        "k INTEGER PRIMARY KEY, v, note, UNIQUE (k)%",
        "k INTEGER UNIQUE%, v, note, PRIMARY KEY (k)",
        "k INTEGER, v, note, CONSTRAINT u UNIQUE (k)%, PRIMARY KEY (k DESC)",
        "k INTEGER PRIMARY KEY ON CONFLICT IGNORE UNIQUE%, v, note",
        "k INTEGER UNIQUE% PRIMARY KEY ON CONFLICT FAIL AUTOINCREMENT, v, note",
        // Neighbours whose key has an index, shared with the UNIQUE.
        "k TEXT PRIMARY KEY UNIQUE%, v, note",
        "k INTEGER PRIMARY KEY DESC UNIQUE%, v, note",
        "k INTEGER UNIQUE% PRIMARY KEY DESC, v, note",
        "k INT PRIMARY KEY, v, note, UNIQUE (k)%",
        "k INTEGER, v, note, UNIQUE (k)%, PRIMARY KEY (k)) WITHOUT ROWID",
        "k TEXT UNIQUE%, v, note, PRIMARY KEY (k DESC)",
    };
    const std::vector<std::string> clauses = {"",
                                              " ON CONFLICT ROLLBACK",
                                              " ON CONFLICT ABORT",
                                              " ON CONFLICT FAIL",
                                              " ON CONFLICT IGNORE",
                                              " on conflict replace"};
    // Rows 1, 3 and 4: the update's first change goes in, its second clashes; a NULL and a text
    // key tell the row id from a key that is not.
    const std::string probes =
        "INSERT INTO t VALUES (1, 'new', 'y');\n"
        "SELECT k, v FROM t ORDER BY k, v;\n"
        "UPDATE t SET k = k + 1;\n"
        "SELECT k, v FROM t ORDER BY k, v;\n"
        "INSERT INTO t SELECT k, 'again', 'z' FROM t WHERE k > 2;\n"
        "SELECT k, v FROM t ORDER BY k, v;\n"
        "INSERT INTO t VALUES (NULL, 'null', 'n'), ('text', 'text', 't');\n"
        "SELECT typeof(k), k, v FROM t ORDER BY k, v;\n";
    for (const auto& spelling : spellings) {
        for (const auto& clause : clauses) {
            std::string columns = spelling;
            columns.replace(columns.find('%'), 1, clause);
            const bool options = columns.find("WITHOUT ROWID") != std::string::npos;
            const std::string schema = "CREATE TABLE t(" + columns + (options ? ";" : ");");
            DesignerDatabase db(schema + "INSERT INTO t VALUES (1, 'a', 'x'), (3, 'c', 'x'), (4, 'd', 'x');");
            std::filesystem::path renamed;
            ASSERT_EQ(sqliteOwn(db, "ALTER TABLE t RENAME COLUMN note TO remark", &renamed), "") << schema;
            auto [edited, original] = db.models("t");
            ASSERT_TRUE(edited->renameField(columnAt(*edited, "note"), "remark"));
            const std::string script = edited->rebuildScript(*original);
            const auto error = db.run(script);
            ASSERT_FALSE(error) << schema << ": " << error->errorDescription;
            EXPECT_EQ(shellGoingOn(db.path(), probes), shellGoingOn(renamed, probes)) << schema << "\n" << script;
        }
    }
}

// Faults the file held before the edit are not the edit's: the rebuild warns, runs as SQLite's
// own ALTER TABLE does, and keeps the faulty rows as they were; a fault it makes still stops it.
TEST(CMAlterTableMeaning, ForeignKeyFaultsTheFileHeldAlreadyDoNotStopTheRebuild) {
    struct Case {
        const char* what;
        const char* schema;
        const char* oracle;  // SQLite's own statement doing the same edit
        const char* warning;
    };
    const Case cases[] = {
        {"a child row whose parent is missing",
         "CREATE TABLE p(id INTEGER PRIMARY KEY, name TEXT); CREATE TABLE c(pid REFERENCES p(id), v);"
         "INSERT INTO p VALUES (1, 'one'); INSERT INTO c VALUES (1, 'kept'), (99, 'orphan');",
         "ALTER TABLE p RENAME COLUMN name TO label", "1 rows break a foreign key"},
        {"a child referencing a column that is no key",
         "CREATE TABLE p(id INTEGER PRIMARY KEY, code TEXT, name TEXT); CREATE TABLE c(pcode REFERENCES p(code));"
         "INSERT INTO p VALUES (1, 'a', 'one'); INSERT INTO c VALUES ('a'), ('zz');",
         "ALTER TABLE p RENAME COLUMN name TO label", "foreign key mismatch - \"c\" referencing \"p\""},
        {"the table's own key to a column that is no key",
         "CREATE TABLE p(id INTEGER PRIMARY KEY, name TEXT, pcode REFERENCES q(code)); CREATE TABLE q(code);"
         "INSERT INTO p VALUES (1, 'one', 'x');",
         "ALTER TABLE p RENAME COLUMN name TO label", "foreign key mismatch - \"p\" referencing \"q\""},
    };
    for (const auto& c : cases) {
        DesignerDatabase db(c.schema);
        const auto shell = [&](const std::string& sql) { return sqlite3Output(db.path(), sql); };
        const std::string checkBefore = shell("SELECT * FROM pragma_foreign_key_check('c')");
        const std::string rowsBefore = shell("SELECT * FROM p ORDER BY id");
        EXPECT_EQ(sqliteOwn(db, c.oracle), "") << c.what;

        auto [edited, original] = db.models("p");
        ASSERT_TRUE(edited->renameField(columnAt(*edited, "name"), "label"));
        EXPECT_TRUE(anyContains(edited->rebuildWarnings(*original), c.warning)) << c.what;
        const std::string script = edited->rebuildScript(*original);
        const auto error = db.run(script);
        EXPECT_FALSE(error) << c.what << ": " << (error ? error->errorDescription : "") << "\n" << script;
        EXPECT_EQ(shell("SELECT name FROM pragma_table_info('p') WHERE name = 'label'"), "label\n") << c.what;
        EXPECT_EQ(shell("SELECT * FROM p ORDER BY id"), rowsBefore) << c.what;
        EXPECT_EQ(shell("SELECT * FROM pragma_foreign_key_check('c')"), checkBefore) << c.what;
    }
}

TEST(CMAlterTableMeaning, AForeignKeyFaultTheRebuildMakesStillStopsItBesideOldOnes) {
    struct Case {
        const char* what;
        void (*edit)(CMAlterTable&);
        const char* reason;
    };
    const Case cases[] = {
        {"a new key the rows break",
         [](CMAlterTable& m) {
             m.foreignKeysInfo.push_back(std::make_shared<CMDatabaseForeignKeyInfo>(
                 std::vector<std::string>{"v"}, "q", std::vector<std::string>{"id"}, "", "", false));
         },
         "foreign key violations"},
        {"a new key to a column that is no key",
         [](CMAlterTable& m) {
             m.foreignKeysInfo.push_back(std::make_shared<CMDatabaseForeignKeyInfo>(
                 std::vector<std::string>{"v"}, "q", std::vector<std::string>{"loose"}, "", "", false));
         },
         "foreign key mismatch"},
    };
    for (const auto& c : cases) {
        DesignerDatabase db(
            "CREATE TABLE p(id INTEGER PRIMARY KEY); CREATE TABLE q(id INTEGER PRIMARY KEY, loose);"
            "CREATE TABLE c(pid REFERENCES p(id), v); INSERT INTO q VALUES (1, 1);"
            "INSERT INTO c VALUES (99, 1), (98, 5);");  // both rows lack their parent already
        const auto shell = [&](const std::string& sql) { return sqlite3Output(db.path(), sql); };
        const std::string schemaBefore = shell("SELECT sql FROM sqlite_master ORDER BY name");
        auto [edited, original] = db.models("c");
        c.edit(*edited);
        const auto error = db.run(edited->rebuildScript(*original));
        ASSERT_TRUE(error) << c.what;
        EXPECT_NE(error->errorDescription.find(c.reason), std::string::npos)
            << c.what << ": " << error->errorDescription;
        EXPECT_EQ(shell("SELECT sql FROM sqlite_master ORDER BY name"), schemaBefore) << c.what;
        EXPECT_EQ(shell("SELECT * FROM c ORDER BY rowid"), "99|1\n98|5\n") << c.what;
    }
}

// Tables holding the rebuild's working names are left alone, whichever way the rebuild goes.
TEST(CMAlterTableMeaning, TheWorkingNamesAreFreeOfTheSchemasNames) {
    const char* const tables[] = {"CREATE TABLE t(a INTEGER, b TEXT);",
                                  // A CHECK naming the table moves the old table aside instead.
                                  "CREATE TABLE t(a INTEGER CHECK (t.a > 0), b TEXT);"};
    for (const char* table : tables) {
        DesignerDatabase db(std::string(table) +
                            "INSERT INTO t VALUES (1, 'x');"
                            "CREATE TABLE _t_new(k); INSERT INTO _t_new VALUES ('new');"
                            "CREATE TABLE \"_T_OLD\"(k); INSERT INTO \"_T_OLD\" VALUES ('old');"
                            "CREATE TABLE _t_new_2(k);");
        const auto shell = [&](const std::string& sql) { return sqlite3Output(db.path(), sql); };
        auto [edited, original] = db.models("t");
        ASSERT_TRUE(edited->renameField(columnAt(*edited, "b"), "c"));
        const auto error = db.run(edited->rebuildScript(*original));
        EXPECT_FALSE(error) << table << (error ? error->errorDescription : "");
        EXPECT_EQ(shell("SELECT * FROM t"), "1|x\n") << table;
        EXPECT_EQ(shell("SELECT name FROM pragma_table_info('t')"), "a\nc\n") << table;
        EXPECT_EQ(shell("SELECT name, sql FROM sqlite_master WHERE name <> 't' ORDER BY name"),
                  "_T_OLD|CREATE TABLE \"_T_OLD\"(k)\n_t_new|CREATE TABLE _t_new(k)\n_t_new_2|CREATE TABLE "
                  "_t_new_2(k)\n")
            << table;
        EXPECT_EQ(shell("SELECT * FROM _t_new; SELECT * FROM _T_OLD"), "new\nold\n") << table;
    }
}

// SQLite's schema test rewrites double-quoted strings of every view and trigger: it runs in a
// savepoint rolled back, so the objects the edit did not touch keep their text byte for byte.
TEST(CMAlterTableMeaning, ObjectsTheEditDidNotTouchKeepTheirText) {
    DesignerDatabase db(
        "CREATE TABLE t(a, b, c); INSERT INTO t VALUES (1, 2, 3);"
        "CREATE TABLE o(x);"
        "CREATE VIEW vo AS SELECT \"hello\" AS g;"
        "CREATE TRIGGER tro AFTER INSERT ON o BEGIN SELECT \"hi\"; END;"
        "CREATE VIEW vt AS SELECT a, \"there\" AS h FROM t;");
    const auto shell = [&](const std::string& sql) { return sqlite3Output(db.path(), sql); };
    const std::string untouched =
        "SELECT name, sql FROM sqlite_master WHERE name IN ('o', 'vo', 'tro', 'vt') ORDER BY name";
    const std::string before = shell(untouched);
    auto [edited, original] = db.models("t");
    edited->removeField(columnAt(*edited, "b"));
    edited->fieldInfos.push_back(newField("d", "TEXT"));
    const auto error = db.run(edited->rebuildScript(*original));
    ASSERT_FALSE(error) << error->errorDescription;
    EXPECT_EQ(shell(untouched), before);
    EXPECT_EQ(shell("SELECT * FROM t; SELECT * FROM vo; SELECT * FROM vt"), "1|3|\nhello\n1|there\n");
}

}  // namespace
}  // namespace cobblemere
