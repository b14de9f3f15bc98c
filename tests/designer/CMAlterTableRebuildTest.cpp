// Rebuild scripts run on real databases: data, dependents and failures.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "DesignerFixture.h"
#include "ShellCommand.h"

namespace cobblemere {
namespace {

using testing::DesignerDatabase;
using testing::newField;

// Matches the current name, so after a rename the new name must be passed. An unknown name records
// a failure without stopping the test and yields 0, so the caller carries on with the first field.
std::size_t fieldIndex(const CMAlterTable& model, const std::string& name) {
    for (std::size_t i = 0; i < model.fieldInfos.size(); ++i) {
        if (model.fieldInfos[i]->name == name) return i;
    }
    ADD_FAILURE() << "no field " << name;
    return 0;
}

// Edits name, type, default and order of columns in one rebuild, then compares rows through
// quote(), which keeps NULL, text, numbers and blobs apart: NULL reads as NULL while the text
// 'NULL' would keep its quotes.
TEST(CMAlterTableRebuild, KeepsDataDependentsAndRowIDs) {
    // The rows end up with row ids 1, 3, 4 and 5. A copy that let SQLite number the rows afresh
    // would give 1 to 4, and the comparison with the earlier rows would fail.
    DesignerDatabase db(
        "CREATE TABLE t(a TEXT, b INTEGER CHECK (b >= 0), c BLOB);"
        "INSERT INTO t VALUES ('x', 1, x'00ff'), (NULL, 2, NULL), ('z''q', 3, 1.5), ('w', 4, 'text');"
        "DELETE FROM t WHERE b = 2;"  // a gap in the row ids
        "INSERT INTO t VALUES ('v', 5, -7);"
        "CREATE INDEX tb ON t(b) WHERE b > 1;"
        "CREATE TABLE log(what);"
        "CREATE TRIGGER tt AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.a || ':' || new.b); END;"
        "CREATE VIEW tv AS SELECT a, b FROM t WHERE b > 0;");
    const auto before = db.rows("SELECT rowid, quote(a), quote(b), quote(c) FROM t ORDER BY rowid");
    auto [edited, original] = db.models("t");
    ASSERT_TRUE(edited->renameField(fieldIndex(*edited, "b"), "n"));
    // In an ordinary table the type ANY gives numeric affinity. The values in c are a blob, 1.5,
    // 'text' and -7, and none of them is changed by it, so the quoted values must still match.
    edited->fieldInfos[fieldIndex(*edited, "c")]->type = "ANY";
    edited->fieldInfos.push_back(newField("d", "TEXT"));
    edited->fieldInfos.back()->defaultValue = "'new'";
    // The order becomes c, n, a, d, so a copy that paired columns by position instead of by origin
    // would put the blobs into a.
    std::swap(edited->fieldInfos[0], edited->fieldInfos[2]);
    EXPECT_TRUE(edited->rebuildWarnings(*original).empty());

    const std::string script = edited->rebuildScript(*original);
    // run yields an error object when the script fails and nothing when it succeeds, so a false
    // result here means that the script ran through.
    ASSERT_FALSE(db.run(script)) << script;
    EXPECT_EQ(db.rows("SELECT rowid, quote(a), quote(n), quote(c) FROM t ORDER BY rowid"), before);
    // Rows that existed before the rebuild must take the default of the added column, not NULL.
    // DISTINCT reduces them to one value when they agree.
    EXPECT_EQ(db.rows("SELECT DISTINCT d FROM t"), (std::vector<std::string>{"new"}));
    EXPECT_EQ(db.value("PRAGMA integrity_check"), "ok");
    // The trigger, the view, the partial index and the CHECK follow the renamed column.
    db.exec("INSERT INTO t(a, n) VALUES ('y', 9)");
    // The trigger was created after the fixture had filled t, so log starts out empty. A single
    // line also shows that copying the rows during the rebuild did not fire the trigger.
    EXPECT_EQ(db.rows("SELECT what FROM log"), (std::vector<std::string>{"y:9"}));
    // The kept rows hold 1, 3, 4 and 5 in the renamed column, and the row just added holds 9. All
    // five pass the view's condition.
    EXPECT_EQ(db.value("SELECT count(*) FROM tv"), "5");
    EXPECT_NE(db.value("SELECT sql FROM sqlite_master WHERE name = 'tb'").find("n > 1"), std::string::npos);
    EXPECT_TRUE(db.run("INSERT INTO t(a, n) VALUES ('bad', -1)"));
}

// Exchanges the names of two columns while a generated column, a view and a child table refer to
// both. Rewriting one name after the other in plain text would merge the two, so the references
// have to follow the column and not the word.
TEST(CMAlterTableRebuild, SwappedNamesAndChildForeignKeys) {
    DesignerDatabase db(
        "CREATE TABLE p(a INTEGER UNIQUE, b INTEGER UNIQUE, g GENERATED ALWAYS AS (a * 10 + b));"
        "INSERT INTO p(a, b) VALUES (1, 2), (3, 4);"
        "CREATE TABLE c(x REFERENCES p(a), y REFERENCES p(b));"
        "INSERT INTO c VALUES (1, 2), (3, 4);"
        "CREATE VIEW pv AS SELECT a, b FROM p;");
    auto [edited, original] = db.models("p");
    // The exchange goes through tmp so that the two fields never carry the same name at once. At
    // the end field 0 is b and still stands for the old a, and field 1 is a and stands for the old
    // b.
    ASSERT_TRUE(edited->renameField(0, "tmp"));
    ASSERT_TRUE(edited->renameField(1, "a"));
    ASSERT_TRUE(edited->renameField(0, "b"));
    const std::string script = edited->rebuildScript(*original);
    ASSERT_FALSE(db.run("PRAGMA foreign_keys = on; " + script)) << script;
    // Values moved with their columns; the expression and the children follow.
    EXPECT_EQ(db.rows("SELECT b, a, g FROM p ORDER BY b"), (std::vector<std::string>{"1|2|12", "3|4|34"}));
    EXPECT_EQ(db.rows("SELECT a, b FROM pv ORDER BY a"), (std::vector<std::string>{"2|1", "4|3"}));
    // This is what shows that the child keys moved. If x still referred to p(a), its values 1 and
    // 3 would be looked up among 2 and 4 and be reported as violations.
    EXPECT_TRUE(db.rows("PRAGMA foreign_key_check").empty());
    EXPECT_NE(db.value("SELECT sql FROM sqlite_master WHERE name = 'c'").find("REFERENCES p(b)"), std::string::npos);
    EXPECT_EQ(db.value("PRAGMA integrity_check"), "ok");
}

// Each edit asks for a constraint that the existing rows cannot meet. The script has to fail as a
// whole, leaving schema and rows exactly as they were.
TEST(CMAlterTableRebuild, FailingScriptsChangeNothing) {
    struct Case {
        const char* what;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        void (*edit)(CMAlterTable&);
    };
    const Case cases[] = {
        {"NOT NULL on a column holding NULL",
         [](CMAlterTable& m) { m.fieldInfos[1]->notNull = std::make_shared<CMAlterTable::ColumnNotNull>(); }},
        // A conflict clause of the new constraint must not skip rows silently.
        {"NOT NULL ON CONFLICT IGNORE",
         [](CMAlterTable& m) {
             // Row 2 holds NULL in v. If the clause took effect during the copy, that row would be
             // left out, the script would succeed and two of three rows would remain.
             m.fieldInfos[1]->notNull = std::make_shared<CMAlterTable::ColumnNotNull>("ON CONFLICT IGNORE");
         }},
        {"UNIQUE ON CONFLICT REPLACE over duplicates",
         [](CMAlterTable& m) {
             // k holds 1, 1 and 2. With REPLACE in effect the second 1 would delete the first row
             // without an error, so the copy has to override the clause.
             m.tableUnique->addSingleColumnUnique("k");
             m.tableUnique->uniques.back()->conflictClause = "ON CONFLICT REPLACE";
         }},
        {"a foreign key the rows break",
         [](CMAlterTable& m) {
             // Table p is empty here, so none of the three values in k has a parent row.
             m.foreignKeysInfo.push_back(std::make_shared<CMDatabaseForeignKeyInfo>(
                 std::vector<std::string>{"k"}, "p", std::vector<std::string>{"id"}, "", "", false));
         }},
    };
    for (const auto& c : cases) {
        // A fresh database for each case keeps one failed script from influencing the next.
        DesignerDatabase db(
            "CREATE TABLE p(id INTEGER PRIMARY KEY);"
            "CREATE TABLE t(k INTEGER, v TEXT); INSERT INTO t VALUES (1, 'a'), (1, NULL), (2, 'b');"
            "CREATE INDEX tk ON t(k);");
        const auto schema = db.schema();
        const auto data = db.rows("SELECT rowid, quote(k), quote(v) FROM t");
        auto [edited, original] = db.models("t");
        c.edit(*edited);
        const std::string script = edited->rebuildScript(*original);
        // An expectation rather than an assertion, so that schema and data are still compared when
        // a script succeeds against expectation.
        EXPECT_TRUE(db.run(script)) << c.what << "\n" << script;
        EXPECT_EQ(db.schema(), schema) << c.what;
        EXPECT_EQ(db.rows("SELECT rowid, quote(k), quote(v) FROM t"), data) << c.what;
    }
}

TEST(CMAlterTableRebuild, ParentWithCascadingChildrenKeepsEveryChild) {
    DesignerDatabase db(
        "CREATE TABLE p(id INTEGER PRIMARY KEY, name TEXT);"
        "CREATE TABLE c(pid INTEGER REFERENCES p(id) ON DELETE CASCADE ON UPDATE CASCADE, v);"
        "INSERT INTO p VALUES (1, 'one'), (2, 'two');"
        "INSERT INTO c VALUES (1, 'a'), (1, 'b'), (2, 'c');");
    auto [edited, original] = db.models("p");
    edited->fieldInfos.push_back(newField("extra", "INTEGER"));
    // With enforcement on, SQLite's DROP TABLE first deletes the parent's rows implicitly, and ON
    // DELETE CASCADE would carry that on to c. The script must therefore prevent this itself, even
    // when it starts on a connection that enforces foreign keys.
    ASSERT_FALSE(db.run("PRAGMA foreign_keys = on; " + edited->rebuildScript(*original)));
    EXPECT_EQ(db.value("SELECT count(*) FROM c"), "3");
    EXPECT_TRUE(db.rows("PRAGMA foreign_key_check").empty());
}

// AUTOINCREMENT promises never to hand out an id again, so the counter has to survive even when
// the rows with the highest ids do not.
TEST(CMAlterTableRebuild, AutoincrementCounterNeverGoesBack) {
    // Ids 1 and 2 remain while the counter stands at 4. A rebuild that derived the counter from
    // the copied rows would give the next row id 3 instead of 5.
    DesignerDatabase db(
        "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, v);"
        "INSERT INTO t(v) VALUES ('a'), ('b'), ('c'), ('d');"
        "DELETE FROM t WHERE id >= 3;");
    auto [edited, original] = db.models("t");
    EXPECT_TRUE(edited->tablePrimaryKey->autoIncrement);
    edited->fieldInfos.push_back(newField("w", "TEXT"));
    ASSERT_FALSE(db.run(edited->rebuildScript(*original)));
    db.exec("INSERT INTO t(v) VALUES ('e')");
    EXPECT_EQ(db.value("SELECT max(id) FROM t"), "5");
    // The exact list also rules out a second counter row left under a working table name.
    EXPECT_EQ(db.rows("SELECT name, seq FROM sqlite_sequence"), (std::vector<std::string>{"t|5"}));

    // Also when every row is gone.
    DesignerDatabase empty(
        "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, v); INSERT INTO t(v) VALUES (1), (2); DELETE FROM t;");
    auto [edited2, original2] = empty.models("t");
    edited2->fieldInfos[1]->type = "TEXT";
    // With no rows to copy, nothing sets the counter as a side effect. It has to be carried over
    // explicitly from 2, so that the next id is 3.
    ASSERT_FALSE(empty.run(edited2->rebuildScript(*original2)));
    empty.exec("INSERT INTO t(v) VALUES ('x')");
    EXPECT_EQ(empty.value("SELECT id FROM t"), "3");
}

TEST(CMAlterTableRebuild, DroppingEveryColumnWarns) {
    DesignerDatabase db("CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 2);");
    auto [edited, original] = db.models("t");
    // Removing the last field first keeps index 0 valid for a. As long as a remains there is
    // something to copy, hence no warning yet.
    edited->removeField(1);
    EXPECT_TRUE(edited->rebuildWarnings(*original).empty());
    edited->removeField(0);
    edited->fieldInfos.push_back(newField("c", ""));
    EXPECT_EQ(edited->rebuildWarnings(*original).size(), 1u);
    // The only remaining column is new and has no source in the old table, so the script must not
    // contain a copy statement.
    EXPECT_EQ(edited->rebuildScript(*original).find("INSERT OR ABORT"), std::string::npos);
}

// The warning has to come from the models before a script is run, and it must name the missing
// table so that the user can find the cause.
TEST(CMAlterTableRebuild, RenameThatCannotBeCarriedWarns) {
    // The view no longer resolves, so SQLite refuses to rewrite the schema.
    DesignerDatabase db(
        "CREATE TABLE t(a, b); CREATE TABLE gone(x); CREATE VIEW v AS SELECT a, x FROM t, gone;"
        "DROP TABLE gone;");
    auto [edited, original] = db.models("t");
    ASSERT_TRUE(edited->renameField(0, "c"));
    const auto warnings = edited->rebuildWarnings(*original);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings.front().find("gone"), std::string::npos) << warnings.front();
}

// Random edits on a fixture with data: every script runs and kept columns keep their values.
TEST(CMAlterTableRebuild, RandomEditsKeepData) {
    const std::string fixture =
        "CREATE TABLE p(id INTEGER PRIMARY KEY);"
        "INSERT INTO p VALUES (1), (2), (3);"
        "CREATE TABLE t(u INTEGER UNIQUE, n INTEGER NOT NULL, s TEXT, r REAL, x, pid INTEGER REFERENCES p(id), "
        "CHECK (n >= 0));"
        "INSERT INTO t VALUES (1, 10, 'a', 1.5, x'01', 1), (2, 20, NULL, NULL, 'q', 2), (3, 30, 'c''c', -0.25, 7, 3),"
        " (4, 40, '', 1e300, NULL, NULL);"
        "DELETE FROM t WHERE u = 2; INSERT INTO t VALUES (5, 50, 'e', 2.0, 3.5, 1);"
        "CREATE INDEX ts ON t(s);"
        "CREATE VIEW tv AS SELECT * FROM t;";
    // Keyed by the original column name, because the rounds below rename columns and have to look
    // up the values under the name they started with.
    std::map<std::string, std::vector<std::string>> columnValues;
    {
        DesignerDatabase reference(fixture);
        for (const char* column : {"u", "n", "s", "r", "x", "pid"})
            columnValues[column] =
                reference.rows(std::string("SELECT rowid, quote(") + column + ") FROM t ORDER BY rowid");
    }
    // The fixed seed makes a failing round repeatable. The distribution's mapping is left to the
    // standard library, so another library may draw different edits from the same seed.
    std::mt19937 random(20240518);
    for (int round = 0; round < 40; ++round) {
        DesignerDatabase db(fixture);
        const auto rowCount = db.value("SELECT count(*) FROM t");
        auto [edited, original] = db.models("t");
        // Draws an index from 0 to n - 1. n must be at least 1, since 0 - 1 wraps around to the
        // largest size.
        auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
        int added = 0;
        std::string log;
        // The number of steps, 1 to 5, is drawn once in the initializer and not again on each
        // pass.
        for (int step = 0, steps = 1 + static_cast<int>(pick(5)); step < steps; ++step) {
            auto& fields = edited->fieldInfos;
            switch (pick(8)) {
            case 0:
                // One more than the size, so that a field can also be added at the end.
                fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(pick(fields.size() + 1)),
                              newField("added" + std::to_string(added++), pick(2) ? "TEXT" : ""));
                log += "add ";
                break;
            case 1: {
                const std::size_t i = pick(fields.size());
                log += "rename " + fields[i]->name + " ";
                // Renames may pile up: u becomes u_r0 and then u_r0_r1. The step number differs
                // within a round, which keeps the new names from clashing.
                edited->renameField(i, fields[i]->name + "_r" + std::to_string(step));
                break;
            }
            case 2:
                // The last field is never removed, so pick(fields.size()) keeps a valid range in
                // later steps.
                if (fields.size() > 1) {
                    const std::size_t i = pick(fields.size());
                    log += "delete " + fields[i]->name + " ";
                    // The table CHECK names n: it goes with the column, as the designer asks.
                    if (fields[i]->originalName == "n") edited->tableChecks.clear();
                    edited->removeField(i);
                }
                break;
            case 3:
                std::swap(fields[pick(fields.size())], fields[pick(fields.size())]);
                log += "reorder ";
                break;
            case 4: {
                // Types whose affinity leaves the stored values as they are.
                auto& field = *fields[pick(fields.size())];
                // The column is recognised by its original name, as an earlier step may have
                // renamed it. u and n hold integers, which INT and NUMERIC leave alone. The others
                // get no affinity: under NUMERIC the 2.0 in r would become the integer 2 and its
                // quoted form would change.
                if (field.originalName == "u" || field.originalName == "n")
                    field.type = pick(2) ? "INT" : "NUMERIC";
                else
                    field.type = pick(2) ? "BLOB" : "";
                log += "retype " + field.name + " ";
                break;
            }
            case 5:
                if (!edited->tableChecks.empty())
                    edited->tableChecks.pop_back();
                else
                    edited->tableChecks.push_back("1 = 1");
                log += "check ";
                break;
            case 6:
                if (!edited->tableUnique->uniques.empty())
                    edited->tableUnique->uniques.pop_back();
                else
                    edited->tableUnique->addSingleColumnUnique(fields.front()->name);
                log += "unique ";
                break;
            default:
                if (!edited->indexesInfo.empty()) edited->indexesInfo.pop_back();
                log += "index ";
                break;
            }
        }
        // A unique on a column that repeats values cannot hold: keep uniques on unique data.
        std::erase_if(edited->tableUnique->uniques, [&](const auto& unique) {
            for (const auto& column : unique->fields) {
                for (const auto& field : edited->fieldInfos) {
                    if (field->name == column->field && (field->isNewField || field->originalName == "x")) return true;
                }
            }
            return false;
        });
        const std::string script = edited->rebuildScript(*original);
        // Edits can come to nothing, for instance when a field is swapped with itself. An empty
        // script means there is nothing to run or compare.
        if (script.empty()) continue;
        ASSERT_FALSE(db.run(script)) << log << "\n" << script;
        EXPECT_EQ(db.value("SELECT count(*) FROM t"), rowCount) << log;
        EXPECT_EQ(db.value("PRAGMA integrity_check"), "ok") << log;
        for (const auto& field : edited->fieldInfos) {
            if (field->isNewField) continue;
            // Reads under the current name but compares with the values stored under the original
            // one. The row id is part of each line, so a value that moved to another row is
            // noticed as well.
            EXPECT_EQ(db.rows("SELECT rowid, quote(" + sqlIdentifier(field->name) + ") FROM t ORDER BY rowid"),
                      columnValues[field->originalName])
                << log << " column " << field->name;
        }
    }
}

// CONSTRAINT names of keys, uniques, checks and foreign keys survive a rebuild, and each stays
// on its own constraint.
TEST(CMAlterTableRebuild, ConstraintNamesSurvive) {
    DesignerDatabase db(
        "CREATE TABLE p(id INTEGER PRIMARY KEY);"
        "CREATE TABLE t(id INTEGER CONSTRAINT \"the key\" PRIMARY KEY, a CONSTRAINT u0 UNIQUE, b, c,"
        " CONSTRAINT u1 UNIQUE (a, b), CONSTRAINT c1 CHECK (b > 0), CHECK (c IS NOT 13),"
        " CONSTRAINT f1 FOREIGN KEY (c) REFERENCES p(id), FOREIGN KEY (b) REFERENCES p);"
        "INSERT INTO p VALUES (1), (2); INSERT INTO t VALUES (1, 'x', 1, 2);");
    auto [edited, original] = db.models("t");
    EXPECT_EQ(edited->tablePrimaryKey->constraintName, "the key");
    ASSERT_EQ(edited->tableUnique->uniques.size(), 2u);
    // The names stand beside the checks by position, and an unnamed check keeps an empty entry so
    // that later names do not slip onto the wrong check.
    EXPECT_EQ(edited->tableCheckNames, (std::vector<std::string>{"c1", ""}));
    ASSERT_EQ(edited->foreignKeysInfo.size(), 2u);
    edited->fieldInfos.push_back(newField("added", "TEXT"));
    ASSERT_FALSE(db.run(edited->rebuildScript(*original)));

    const std::string sql = db.value("SELECT sql FROM sqlite_master WHERE name = 't'");
    for (const char* name : {"CONSTRAINT \"the key\" PRIMARY KEY", "CONSTRAINT u0 UNIQUE", "CONSTRAINT u1 UNIQUE",
                             "CONSTRAINT c1 CHECK", "CONSTRAINT f1 FOREIGN KEY"})
        EXPECT_NE(sql.find(name), std::string::npos) << name << " in " << sql;
    // SQLite reports a failed check by its name, or by its text when it has none.
    const auto named = db.run("INSERT INTO t(b, c) VALUES (-1, 1)");
    // b = -1 breaks c1 while c = 1 satisfies the other check, so only c1 can be reported. The
    // second insert turns this around with b = 1 and c = 13.
    ASSERT_TRUE(named);
    EXPECT_NE(named->errorDescription.find("CHECK constraint failed: c1"), std::string::npos)
        << named->errorDescription;
    const auto unnamed = db.run("INSERT INTO t(b, c) VALUES (1, 13)");
    ASSERT_TRUE(unnamed);
    EXPECT_NE(unnamed->errorDescription.find("c IS NOT 13"), std::string::npos) << unnamed->errorDescription;

    // Removing a check takes its name along; a renamed constraint is a change.
    auto [edited2, original2] = db.models("t");
    // Position 0 is c1. Its name must go with it, leaving only the empty entry of the unnamed
    // check; a name left behind would attach c1 to that one.
    edited2->removeTableCheck(0);
    EXPECT_EQ(edited2->tableCheckNames, (std::vector<std::string>{""}));
    edited2->tableUnique->uniques.front()->constraintName = "renamed";
    ASSERT_TRUE(edited2->definitionChanged(*original2));
    ASSERT_FALSE(db.run(edited2->rebuildScript(*original2)));
    // The same values were refused while c1 existed. No row in p has the id -1, so this insert
    // also relies on foreign keys not being enforced on this connection.
    EXPECT_FALSE(db.run("INSERT INTO t(b, c) VALUES (-1, 1)"));
    EXPECT_NE(db.value("SELECT sql FROM sqlite_master WHERE name = 't'").find("CONSTRAINT renamed UNIQUE"),
              std::string::npos);
}

// SQLite's foreign-key check refuses to run while a foreign key points at no key of its parent.
// A key the file held so already is no fault of the edit: the rebuild says so before it runs and
// leaves that key unchecked, as SQLite's own ADD COLUMN does.
TEST(CMAlterTableRebuild, ForeignKeyToColumnsThatAreNoKeyWarns) {
    // warns is true when the parent table exists but the referenced columns together form neither
    // its primary key nor a unique key.
    struct Case {
        const char* child;
        bool warns;
    };
    const Case cases[] = {
        {"CREATE TABLE c(a REFERENCES p(loose), b)", true},
        {"CREATE TABLE c(a, b, FOREIGN KEY (a, b) REFERENCES p(u1, loose))", true},
        {"CREATE TABLE c(a REFERENCES np, b)", true},    // the parent has no primary key
        {"CREATE TABLE c(a REFERENCES c(b), b)", true},  // itself, on a plain column
        {"CREATE TABLE c(a REFERENCES p(id), b REFERENCES p)", false},
        {"CREATE TABLE c(a, b, FOREIGN KEY (b, a) REFERENCES p(U2, u1))", false},  // any order, any case
        {"CREATE TABLE c(a REFERENCES c(b), b UNIQUE)", false},
        {"CREATE TABLE c(a REFERENCES missing(x), b)", false},  // no parent: rows are checked as usual
    };
    for (const auto& c : cases) {
        // In p, id is the primary key and u1 with u2 form a unique key, while loose belongs to no
        // key. np has no key at all.
        DesignerDatabase db(std::string("CREATE TABLE p(id INTEGER PRIMARY KEY, loose, u1, u2, UNIQUE (u1, u2));"
                                        "CREATE TABLE np(x);") +
                            c.child);
        auto [edited, original] = db.models("c");
        edited->fieldInfos.push_back(newField("added", ""));
        const auto warnings = edited->rebuildWarnings(*original);
        EXPECT_EQ(warnings.size(), c.warns ? 1u : 0u) << c.child;
        if (c.warns) {
            EXPECT_NE(warnings.front().find("foreign key mismatch"), std::string::npos) << c.child;
        }
        EXPECT_FALSE(db.run(edited->rebuildScript(*original))) << c.child;
        // Looks for the added column, because a script that did nothing would also run without an
        // error.
        EXPECT_EQ(db.value("SELECT count(*) FROM pragma_table_info('c') WHERE name = 'added'"), "1") << c.child;
    }
}

// Tables whose expressions name the table itself, inside a subquery or behind a schema name:
// renaming a column commits only a schema the sqlite3 shell reads, with every row kept.
TEST(CMAlterTableRebuild, ExpressionsNamingTheirOwnTableStayReadable) {
    struct Case {
        const char* schema;
        const char* from;
        const char* to;
        const char* rows;  // what the shell shows afterwards
    };
    // An IN with an empty list is 0 whatever stands on its left, so the generated columns show 0
    // and the check that compares with 0 holds. The expected rows thus do not depend on what the
    // subqueries return.
    const Case cases[] = {
        {"CREATE TABLE t1(a, b AS ((WITH w1(xyz) AS (SELECT t1.b FROM t1) SELECT 123) IN ()), c);"
         "INSERT INTO t1(a, c) VALUES (1, 2); CREATE INDEX t1i ON t1(c);",
         "c", "cc", "1|0|2\n"},
        {"CREATE TABLE t1(a, b, CHECK (((SELECT t1.a FROM t1) IN ()) = 0));"
         "INSERT INTO t1 VALUES (1, 2); CREATE INDEX t1i ON t1(a);",
         "b", "bb", "1|2\n"},
        {"CREATE TABLE t1(a, b AS ((SELECT count(*) FROM t1 WHERE a > 0) IN ()) STORED, c);"
         "INSERT INTO t1(a, c) VALUES (1, 2); CREATE INDEX t1i ON t1(a);",
         "a", "aa", "1|0|2\n"},
        {"CREATE TABLE t1(b, CHECK (other.t1.b BETWEEN 5 AND 10)); INSERT INTO t1 VALUES (7);"
         "CREATE INDEX t1i ON t1(b);",
         "b", "bb", "7\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        DesignerDatabase db(std::string(c.schema) +
                            "CREATE TABLE log(x);"
                            "CREATE TRIGGER t1t AFTER INSERT ON t1 BEGIN INSERT INTO log VALUES (1); END;"
                            "CREATE VIEW t1v AS SELECT * FROM t1;");
        auto [edited, original] = db.models("t1");
        std::size_t index = 0;
        while (index < edited->fieldInfos.size() && edited->fieldInfos[index]->name != c.from) ++index;
        ASSERT_TRUE(edited->renameField(index, c.to));
        const std::string script = edited->rebuildScript(*original);
        const auto error = db.run(script);
        // The message after the macro is evaluated only when the expectation fails, that is when
        // error holds a value, so the dereference is valid.
        EXPECT_FALSE(error) << error->errorDescription << "\n" << script;
        // The shell is a separate process that parses the stored schema anew. The test's own
        // connection could still be working from a schema it had already loaded.
        const auto shell = [&](const std::string& sql) { return testing::sqlite3Output(db.path(), sql); };
        EXPECT_EQ(shell("SELECT * FROM t1"), c.rows) << script;
        EXPECT_EQ(shell("SELECT count(*) FROM t1v"), "1\n") << script;
        EXPECT_EQ(shell("PRAGMA integrity_check"), "ok\n");
        // The full list shows that the index, trigger and view survived and that no working table
        // was left behind.
        EXPECT_EQ(shell("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master ORDER BY name)"),
                  "log,t1,t1i,t1t,t1v\n");
        EXPECT_NE(shell("SELECT sql FROM sqlite_master WHERE name = 't1'").find(c.to), std::string::npos);
    }
}

// A schema that SQLite cannot read after the swap is never committed: the check before COMMIT
// stops the script and the file keeps its table.
TEST(CMAlterTableRebuild, AnUnreadableSchemaIsRolledBack) {
    DesignerDatabase db("CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 2);");
    auto [edited, original] = db.models("t");
    ASSERT_TRUE(edited->renameField(1, "bb"));
    std::string script = edited->rebuildScript(*original);
    // Leaves a table whose stored text names another table, as a failed rename does.
    const std::string breaks =
        " PRAGMA writable_schema = on; UPDATE sqlite_master SET sql = 'CREATE TABLE x(a, bb)' WHERE name = 't';"
        " PRAGMA writable_schema = off;";
    // RESET makes SQLite load the schema again, which is when damaged text is noticed. The damage
    // has to go in before the last of these statements, since after it the reload would already
    // have passed.
    const auto commit = script.rfind("PRAGMA writable_schema = RESET;");
    ASSERT_NE(commit, std::string::npos) << script;
    script.insert(commit, breaks.substr(1) + " ");
    const auto error = db.run(script);
    ASSERT_TRUE(error);
    EXPECT_NE(error->errorDescription.find("malformed database schema"), std::string::npos) << error->errorDescription;
    // Read by a separate process, so this is what the file really holds: the row is intact and the
    // table text still says b, not bb.
    EXPECT_EQ(testing::sqlite3Output(db.path(), "SELECT * FROM t"), "1|2\n");
    EXPECT_EQ(testing::sqlite3Output(db.path(), "SELECT sql FROM sqlite_master"), "CREATE TABLE t(a, b)\n");
}

}  // namespace
}  // namespace cobblemere
