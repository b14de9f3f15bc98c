/*
 * Loads tables, views, columns, keys, indexes and triggers from real database files and checks
 * both the resulting objects and the SQL they generate. Most tests create a Fixture from a script,
 * call load() to fill the table and view lists, look objects up by name and then load details such
 * as indexes on demand. Objects are held by shared pointers, so a test can keep one while its
 * table or view is dropped and then load it again. Two ways of loading the same schema are
 * compared by flattening whole lists to text. Failure tests damage the file or the input and check
 * that earlier results stay in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "TestEnvironment.h"
#include "database/CMDatabaseView.h"
#include "database/CMLocalDatabase.h"
#include "database/CMLocalDatabaseTable.h"
#include "database/CMLocalDatabaseTables.h"
#include "database/CMMemoryDatabase.h"
#include "database/SQLiteMasterQuery.h"
#include "database/SchemaSQLHelpers.h"
#include "database/ToSQL.h"

namespace cobblemere {
namespace {

// A database file with the given script already run.
struct Fixture {
    // db is initialized from the new file before the constructor body runs, so the script already
    // has a database to work on. newFile() is static because no member exists yet when it is
    // called.
    explicit Fixture(const std::string& script) : db(newFile()) { run(script); }
    // Makes a real file, not an in-memory database, because tests open a second CMLocalDatabase on
    // the same path or overwrite the file itself.
    static std::filesystem::path newFile() {
        auto path = testing::makeTempDir("schema") / "test.db";
        std::optional<SQLiteError> error;
        CMLocalDatabase::createNewDatabase(path, CMLocalDatabase::JournalMode::delete_, nullptr, error);
        EXPECT_FALSE(error);
        return path;
    }
    std::vector<std::shared_ptr<SQLiteResult>> run(const std::string& script) {
        std::optional<SQLiteError> error;
        auto results = db.executeSQLWithoutPrepare(script, error);
        // The streamed message is evaluated only when the check fails, so the empty optional is
        // never dereferenced on success.
        EXPECT_FALSE(error) << error->description() << "\n" << script;
        // A missing result list becomes an empty one, so callers can check its size without
        // testing for null first.
        return results ? *results : std::vector<std::shared_ptr<SQLiteResult>>{};
    }
    std::vector<std::string> names(const CMDatabaseTablesKindProtocol& list) {
        std::vector<std::string> out;
        for (auto& t : list.tables()) out.push_back(t->name());
        return out;
    }
    // Finds a table by exact bytes in the list db holds at the moment, so tests call load() first.
    // Case and Unicode normalization matter here: "gamma" does not find Gamma. Gives null when the
    // name is absent.
    std::shared_ptr<CMLocalDatabaseTable> table(const std::string& name) {
        for (auto& t : db.tables()->tables()) {
            if (t->name() == name) return std::dynamic_pointer_cast<CMLocalDatabaseTable>(t);
        }
        return nullptr;
    }
    void load() {
        std::optional<SQLiteError> error;
        db.reloadTablesAndViews(error);
        // An ASSERT leaves only this function, not the test that called it. After a failed load
        // the test goes on with whatever lists db has.
        ASSERT_FALSE(error) << error->description();
    }
    CMLocalDatabase db;
};

std::vector<std::string> keyNames(const CMDatabaseTableProtocol& t) {
    std::vector<std::string> out;
    // The star marks a key the table does not declare itself, where the row id serves instead:
    // plain(a, b) gives "rowid*", while a declared id gives "id".
    for (auto& k : t.primaryKeysInfo()) out.push_back(k->fieldName + (k->isAutoPrimaryKey ? "*" : ""));
    return out;
}

TEST(SchemaLoadTest, EmptyDatabasesLoadEmptyListsThatAlwaysExist) {
    CMMemoryDatabase memory;
    auto tables = memory.tables();
    ASSERT_TRUE(tables);
    // Repeated calls must hand out the same list object, so a caller may hold on to it.
    EXPECT_EQ(memory.tables(), tables);
    std::optional<SQLiteError> error;
    memory.reloadTablesAndViews(error);
    EXPECT_FALSE(error);
    EXPECT_TRUE(memory.tables()->tables().empty());
    EXPECT_TRUE(memory.views()->tables().empty());
}

TEST(SchemaLoadTest, ListsAreSortedWithoutRegardToCaseAndViewsHaveNoColumnsUntilLoaded) {
    Fixture f(
        "CREATE TABLE Beta(x); CREATE TABLE alpha(y); CREATE TABLE Gamma(z INTEGER PRIMARY KEY AUTOINCREMENT);"
        "CREATE VIEW v2 AS SELECT x, x + 1 AS y FROM Beta; CREATE VIEW V1 AS SELECT 1 AS one;");
    f.load();
    // Byte order would put Beta and Gamma before alpha, as capitals sort first. SQLite itself
    // creates sqlite_sequence for the AUTOINCREMENT column of Gamma, and the list shows it like an
    // ordinary table.
    EXPECT_EQ(f.names(*f.db.tables()), (std::vector<std::string>{"alpha", "Beta", "Gamma", "sqlite_sequence"}));
    EXPECT_EQ(f.names(*f.db.views()), (std::vector<std::string>{"V1", "v2"}));
    auto view = f.db.views()->tables()[1];
    EXPECT_TRUE(view->tableInfo().empty());
    EXPECT_NE(view->sql().find("CREATE VIEW v2"), std::string::npos);
    std::optional<SQLiteError> error;
    view->initTableInfo(error);
    EXPECT_FALSE(error);
    ASSERT_EQ(view->tableInfo().size(), 2u);
    EXPECT_EQ(view->tableInfo()[1]->name, "y");
    EXPECT_EQ(view->selectAllSQL(), "SELECT * FROM v2");
    EXPECT_EQ(view->dropSQL(), "DROP VIEW v2;");

    f.run("DROP VIEW v2");
    view->initTableInfo(error);  // gone meanwhile: unchanged, no error
    EXPECT_FALSE(error);
    EXPECT_EQ(view->tableInfo().size(), 2u);

    // The name passed in must already be in lower case: "gamma" finds Gamma at index 2, after
    // alpha and Beta, but "Gamma" finds nothing.
    EXPECT_EQ(indexOfTableNamed(f.db.tables()->tables(), "gamma"), 2u);
    EXPECT_FALSE(indexOfTableNamed(f.db.tables()->tables(), "Gamma"));
}

TEST(SchemaLoadTest, KeysRowIDAliasAndColumnDetails) {
    Fixture f(
        "CREATE TABLE declared(id INTEGER PRIMARY KEY, a);"
        "CREATE TABLE plain(a, b);"
        "CREATE TABLE r1(RowID, a); CREATE TABLE r2(rowid, OID); CREATE TABLE r3(rowid, oid, _rowid_);"
        "CREATE TABLE ordered(a, b, PRIMARY KEY (b, a));"
        "CREATE TABLE wr(k TEXT PRIMARY KEY, v) WITHOUT ROWID;"
        "CREATE TABLE gen(a INTEGER, b INTEGER GENERATED ALWAYS AS (a * 2), c VARCHAR(10) AS ('x') STORED,"
        "  d TEXT DEFAULT NULL, e NOT NULL, f COLLATE NOCASE);");
    f.load();
    struct Case {
        const char* table;
        const char* alias;
        std::vector<std::string> keys;
        bool singleAuto;
    };
    // The alias is the first of rowid, oid and _rowid_ that no column uses, ignoring case. RowID
    // in r1 takes the first, so oid is left; r3 uses all three and ends up with neither alias nor
    // key. Tables WITHOUT ROWID have no row id to name, so wr has an empty alias. Declared keys
    // follow the order in the PRIMARY KEY clause, which makes it b, a for ordered.
    const Case cases[] = {
        {"declared", "rowid", {"id"}, false},
        {"plain", "rowid", {"rowid*"}, true},
        {"r1", "oid", {"oid*"}, true},
        {"r2", "_rowid_", {"_rowid_*"}, true},
        {"r3", "", {}, false},
        {"ordered", "rowid", {"b", "a"}, false},
        {"wr", "", {"k"}, false},
    };
    for (const auto& c : cases) {
        auto t = f.table(c.table);
        ASSERT_TRUE(t) << c.table;
        EXPECT_EQ(t->availableRowIDAlias(), c.alias) << c.table;
        EXPECT_EQ(keyNames(*t), c.keys) << c.table;
        EXPECT_EQ(t->hasSingleAutoPrimaryKey(), c.singleAuto) << c.table;
        EXPECT_EQ(t->hasPrimaryKey(), !c.keys.empty()) << c.table;
    }
    // The row id is selected as an extra column only when it serves as the key; otherwise the rows
    // of plain could not be told apart. The declared key of the other table is already part of the
    // star.
    EXPECT_EQ(f.table("plain")->selectAllSQL(), "SELECT * , rowid AS rowid FROM plain");
    EXPECT_EQ(f.table("declared")->selectAllSQL(), "SELECT * FROM declared");
    EXPECT_TRUE(f.table("wr")->isWithoutRowIDTable());
    EXPECT_EQ(f.table("ordered")->tableInfo()[0]->name, "a");

    auto gen = f.table("gen");
    // Generated columns count as well: b is virtual and c is stored, and both are among the six.
    ASSERT_EQ(gen->tableInfo().size(), 6u);
    EXPECT_EQ(gen->tableInfo()[1]->type, "INTEGER");
    // The type comes back with spaces around the parentheses, so it must not be compared with the
    // spelling in the script.
    EXPECT_EQ(gen->tableInfo()[2]->type, "VARCHAR ( 10 )");
    // DEFAULT NULL is kept as the text NULL, which differs from having no default at all, as for
    // column e.
    EXPECT_EQ(gen->tableInfo()[3]->defaultValue, "NULL");
    EXPECT_FALSE(gen->tableInfo()[4]->defaultValue);
    EXPECT_TRUE(gen->tableInfo()[4]->notNull);
    EXPECT_EQ(gen->tableInfo()[5]->collation, "");  // the list leaves collations empty

    std::optional<SQLiteError> error;
    gen->initTableInfo(error);
    ASSERT_FALSE(error);
    EXPECT_EQ(gen->tableInfo()[5]->collation, "NOCASE");
    // BINARY is the collation SQLite uses when a column names none.
    EXPECT_EQ(gen->tableInfo()[0]->collation, "BINARY");
    auto byName = CMLocalDatabaseTable::makeForLocalDatabase(f.db, "sqlite_sequence", error);
    EXPECT_FALSE(error);
    auto gamma = CMLocalDatabaseTable::makeForLocalDatabase(f.db, "declared", error);
    // The variable holds the table named declared. Its INTEGER PRIMARY KEY lacks the AUTOINCREMENT
    // keyword, so the flag stays off.
    EXPECT_FALSE(gamma->tableInfo()[0]->autoIncrement);

    f.run("DROP TABLE declared");
    gamma->initTableInfo(error);
    EXPECT_FALSE(error);
    // Loading a dropped table clears its columns without an error, unlike the dropped view above,
    // which keeps them. With no column left to use the name, the key falls back to the row id.
    EXPECT_TRUE(gamma->tableInfo().empty());
    EXPECT_EQ(keyNames(*gamma), std::vector<std::string>{"rowid*"});
}

TEST(SchemaLoadTest, AutoincrementAndFailedLoadsLeaveEverythingAsItWas) {
    Fixture f("CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, a, rowid_like, b);");
    std::optional<SQLiteError> error;
    auto t = CMLocalDatabaseTable::makeForLocalDatabase(f.db, "t", error);
    ASSERT_FALSE(error);
    EXPECT_TRUE(t->tableInfo()[0]->autoIncrement);
    // This is a copy, not a reference, so the comparison after the failed load can notice a
    // change.
    const auto before = t->tableInfo();

    // The file becomes unreadable as a database: the reload fails and changes nothing.
    f.run("CREATE TABLE u(x)");
    {
        // Mode r+b overwrites in place without truncating. The text has 39 characters, which with
        // the terminator makes 40 bytes, enough to cover the 16-byte signature that SQLite expects
        // at the start of a database file.
        FILE* file = std::fopen(f.db.url().c_str(), "r+b");
        ASSERT_TRUE(file);
        std::fwrite("garbage garbage garbage garbage garbage", 1, 40, file);
        std::fclose(file);
    }
    t->initTableInfo(error);
    EXPECT_TRUE(error);
    EXPECT_EQ(t->tableInfo(), before);
    EXPECT_EQ(keyNames(*t), std::vector<std::string>{"id"});

    // A list load that fails keeps the previous list.
    Fixture g("CREATE TABLE keep(x)");
    g.load();
    std::filesystem::remove(g.db.url());
    // A directory at this path cannot be opened as a database. A path that is merely missing could
    // be created as a new, empty database, depending on the open flags.
    std::filesystem::create_directory(g.db.url());
    g.db.reloadTablesAndViews(error);
    EXPECT_TRUE(error);
    EXPECT_EQ(g.names(*g.db.tables()), std::vector<std::string>{"keep"});
}

TEST(SchemaLoadTest, MetadataFailureMidwayPublishesNoTruncatedColumns) {
    // A column whose metadata cannot be read stops the load; the table must not end up with the
    // first columns only (where "rowid" would look free although a later column uses it).
    Fixture f("CREATE TABLE t(a, b, rowid)");
    // Built directly and not loaded, so the table starts without columns and what is published can
    // only come from the hand-made result below.
    auto t = std::make_shared<CMLocalDatabaseTable>(&f.db, "t");
    SQLiteResult result;
    result.columns = {"TableName",  "cid", "name",   "type",           "notnull",
                      "dflt_value", "pk",  "hidden", "isVirtualTable", "VirtualTableCanNotBeRead",
                      "sql"};
    // Maps each column name to its position. The cells in the row lambda must therefore keep the
    // order of the eleven names above.
    for (std::size_t i = 0; i < result.columns.size(); ++i) result.columnKeyMap[result.columns[i]] = i;
    // Only the column name and the CREATE text vary. The text goes with the first row alone, just
    // as the schema query returns it only where cid is 0.
    auto row = [](const char* name, const char* sql) {
        return SQLiteResult::Row{SQLiteValue::text("t"),
                                 SQLiteValue::integer("0"),
                                 SQLiteValue::text(name),
                                 SQLiteValue::text(""),
                                 SQLiteValue::integer("0"),
                                 SQLiteValue(),
                                 SQLiteValue::integer("0"),
                                 SQLiteValue::integer("0"),
                                 SQLiteValue::integer("0"),
                                 SQLiteValue::integer("0"),
                                 sql ? SQLiteValue::text(sql) : SQLiteValue()};
    };
    // Table t has no column called missing, so the metadata lookup fails on the second of three
    // rows: after a has been read and before rowid is seen.
    result.typedData = std::vector<SQLiteResult::Row>{row("a", "CREATE TABLE t(a, b, rowid)"), row("missing", nullptr),
                                                      row("rowid", nullptr)};
    std::optional<SQLiteError> error;
    t->setTableInfoFromResult(result, false, error);
    EXPECT_TRUE(error);
    EXPECT_TRUE(t->tableInfo().empty());
    EXPECT_EQ(t->availableRowIDAlias(), "");
    // The CREATE text was in the very first row, yet it is not kept either: columns, alias and
    // text are published together or not at all.
    EXPECT_EQ(t->sql(), "");
}

TEST(SchemaLoadTest, VirtualTablesWithAndWithoutTheirModule) {
    // SQLite refuses CREATE VIRTUAL TABLE for an unknown module, so the ghost entry is written
    // straight into sqlite_master, which writable_schema permits.
    Fixture f(
        "CREATE VIRTUAL TABLE docs USING fts5(title, body); CREATE TABLE plain(a);"
        "PRAGMA writable_schema = ON;"
        "INSERT INTO sqlite_master VALUES ('table', 'ghost', 'ghost', 0, 'CREATE VIRTUAL TABLE ghost USING "
        "nosuchmodule(a, b)');");
    f.load();
    auto ghost = f.table("ghost");
    ASSERT_TRUE(ghost);
    EXPECT_TRUE(ghost->isVirtualTable());
    EXPECT_TRUE(ghost->tableInfo().empty());
    ASSERT_TRUE(ghost->parsedTable());
    // SQLite cannot describe the columns of ghost, but the module name is still available because
    // it is parsed from the CREATE text.
    EXPECT_EQ(ghost->parsedTable()->virtualTableModuleName, "nosuchmodule");
    auto docs = f.table("docs");
    ASSERT_TRUE(docs);
    EXPECT_TRUE(docs->isVirtualTable());
    // A lower bound, because FTS5 adds hidden columns of its own to title and body.
    EXPECT_GE(docs->tableInfo().size(), 2u);
    EXPECT_EQ(keyNames(*docs), std::vector<std::string>{"rowid*"});
    // One virtual table that cannot be read must not keep the ordinary tables out of the list.
    EXPECT_TRUE(f.table("plain"));
}

// What a list shows of each object: name, CREATE text, kind, columns, keys and row-id alias.
std::vector<std::string> described(const CMDatabaseTablesKindProtocol& list) {
    std::vector<std::string> out;
    for (const auto& object : list.tables()) {
        std::string text = object->name() + " | " + object->sql() + " |";
        // Objects that are not tables fail this cast and are described by name, text and columns
        // only.
        if (auto* table = dynamic_cast<const CMDatabaseTableProtocol*>(object.get())) {
            text += table->isVirtualTable() ? " virtual" : "";
            text += table->isWithoutRowIDTable() ? " without-rowid" : "";
            text += table->isStrictTable() ? " strict" : "";
            text += " alias " + table->availableRowIDAlias() + " keys";
            for (const auto& key : keyNames(*table)) text += " " + key;
        }
        for (const auto& field : object->tableInfo()) {
            text += " [" + field->name + " " + field->type + " " + std::to_string(field->primaryKey) +
                    (field->notNull ? " notnull" : "") + (field->defaultValue ? " = " + *field->defaultValue : "") +
                    "]";
        }
        out.push_back(std::move(text));
    }
    return out;
}

// Both lists come from one read of the schema on one connection; each is what it is when loaded
// on its own, and the rows are those of the former script that copied the schema into an
// attached scratch database first.
TEST(SchemaLoadTest, OneReadOfTheSchemaGivesWhatEachListLoadsOnItsOwn) {
    Fixture f(
        "CREATE TABLE Beta(x); CREATE TABLE alpha(id INTEGER PRIMARY KEY, \"we\"\"ird name\" TEXT NOT NULL DEFAULT "
        "'x');"
        "CREATE TABLE \"Ünïcode\"(k TEXT, v REAL DEFAULT (1.5), PRIMARY KEY (v, k)) WITHOUT ROWID;"
        "CREATE TABLE strict_t(a INTEGER, b ANY, g INTEGER GENERATED ALWAYS AS (a * 2) VIRTUAL,"
        " h TEXT AS (b || 'x') STORED, rowid TEXT) STRICT;"
        "CREATE TABLE seq(n INTEGER PRIMARY KEY AUTOINCREMENT, oid, _rowid_);"
        "CREATE VIRTUAL TABLE docs USING fts5(title, body);"
        "CREATE VIEW v2 AS SELECT x, x + 1 AS y FROM Beta; CREATE VIEW \"V 1\" AS SELECT 1 AS one;"
        // Names equal only under full case folding: tables tie in byte order, views in schema order.
        "CREATE TABLE \"ß\"(s); CREATE TABLE \"SS\"(s); CREATE VIEW \"ẞ\" AS SELECT 1; CREATE VIEW \"ſſ\" AS SELECT 2;"
        "PRAGMA writable_schema = ON;"
        "INSERT INTO sqlite_master VALUES ('table', 'ghost', 'ghost', 0, 'CREATE VIRTUAL TABLE ghost USING "
        "nosuchmodule(a, b)');");
    f.load();
    const auto together = std::make_pair(described(*f.db.tables()), described(*f.db.views()));
    // The script makes nine tables: Beta, alpha, Ünïcode, strict_t, seq, docs, ß, SS and ghost.
    // With sqlite_sequence and the five shadow tables of docs that makes 15.
    EXPECT_EQ(together.first.size(), 15u);  // with sqlite_sequence and the shadow tables of docs
    // ẞ and ſſ both fold to ss and so come before the names with v, in the order they were
    // created. "V 1" precedes v2 because a space sorts before the digit 2.
    EXPECT_EQ(f.names(*f.db.views()), (std::vector<std::string>{"ẞ", "ſſ", "V 1", "v2"}));
    auto tableNames = f.names(*f.db.tables());
    const auto ss = std::find(tableNames.begin(), tableNames.end(), "SS");
    ASSERT_NE(ss, tableNames.end());
    ASSERT_NE(ss + 1, tableNames.end());
    EXPECT_EQ(*(ss + 1), "ß");

    // The definitions are parsed on first use, once, whichever thread asks first; the options
    // the list read without them are theirs.
    for (const auto& object : f.db.tables()->tables()) {
        auto* table = dynamic_cast<const CMDatabaseTableProtocol*>(object.get());
        ASSERT_TRUE(table);
        const CMDatabaseParsedTable* seen[2] = {};
        // Two threads ask for the same definition at once. They write to different elements of
        // seen, and join() comes before the results are compared, so the test adds no race of its
        // own. Equal addresses show that both got the same parsed object.
        std::thread other([&] { seen[0] = table->parsedTable().get(); });
        seen[1] = table->parsedTable().get();
        other.join();
        ASSERT_TRUE(seen[1]) << table->name();
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_EQ(seen[1]->sql, table->sql());
        EXPECT_EQ(seen[1]->withoutRowID, table->isWithoutRowIDTable()) << table->name();
        EXPECT_EQ(seen[1]->isStrict, table->isStrictTable()) << table->name();
    }
    EXPECT_TRUE(f.table("Ünïcode")->isWithoutRowIDTable());
    EXPECT_TRUE(f.table("strict_t")->isStrictTable());

    // A second database object on the same file starts with lists of its own, so tables and views
    // are loaded here by separate calls. The results are compared as text because the objects
    // themselves are different ones.
    CMLocalDatabase alone(f.db.url());
    std::optional<SQLiteError> error;
    alone.tables()->loadTables(error);
    ASSERT_FALSE(error);
    alone.views()->loadTables(error);
    ASSERT_FALSE(error);
    EXPECT_EQ(described(*alone.tables()), together.first);
    EXPECT_EQ(described(*alone.views()), together.second);

    // The first part copies the table entries and marks virtual tables whose module is not
    // registered. The second joins the readable tables with their columns and adds, through UNION,
    // one row with empty column fields for each unreadable one. The CREATE text appears only with
    // cid 0 or on such a single row.
    const std::string former =
        "ATTACH ':memory:' AS InfoSchemaDB; CREATE TABLE InfoSchemaDB.SchemaTable AS SELECT sqlite_master.type,"
        " sqlite_master.name, sqlite_master.sql, getVirtualTableModule(sqlite_master.sql) IS NOT NULL AS "
        "isVirtualTable,"
        " CASE WHEN getVirtualTableModule(sqlite_master.sql) IS NOT NULL AND Module.name IS NULL THEN 1 ELSE 0 END"
        " AS VirtualTableCanNotBeRead FROM sqlite_master LEFT JOIN PRAGMA_module_list AS Module"
        " ON lower(getVirtualTableModule(sqlite_master.sql)) == lower(Module.name) WHERE sqlite_master.type = 'table';"
        "SELECT SchemaTable.name AS TableName, TableXInfo.cid, TableXInfo.name, TableXInfo.type, "
        "TableXInfo.\"notnull\","
        " TableXInfo.dflt_value, TableXInfo.pk, TableXInfo.hidden, SchemaTable.isVirtualTable,"
        " SchemaTable.VirtualTableCanNotBeRead, CASE WHEN TableXInfo.cid == 0 THEN SchemaTable.sql ELSE NULL END AS sql"
        " FROM InfoSchemaDB.SchemaTable AS SchemaTable INNER JOIN PRAGMA_table_xinfo(TableName) AS TableXInfo"
        " WHERE SchemaTable.VirtualTableCanNotBeRead == 0 UNION SELECT SchemaTable.name, NULL, NULL, NULL, NULL, NULL,"
        " NULL, NULL, SchemaTable.isVirtualTable, SchemaTable.VirtualTableCanNotBeRead, SchemaTable.sql"
        " FROM InfoSchemaDB.SchemaTable AS SchemaTable WHERE SchemaTable.VirtualTableCanNotBeRead == 1"
        " ORDER BY TableName, TableXInfo.cid;";
    // Runs a script and returns its last result, since the former script attaches and fills a
    // database before its final SELECT.
    auto lastResult = [&](const std::string& script) {
        std::optional<SQLiteError> failure;
        auto results =
            f.db.executeSQLWithPrepare(script, failure, [](const std::shared_ptr<SQLiteDatabase>& connection) {
                // The SQL calls getVirtualTableModule(), which SQLite does not know by itself, so
                // the function must be registered on the connection before the script is prepared.
                connection->registerGetVirtualTableModuleFunction();
            });
        EXPECT_FALSE(failure);
        return results && !results->empty() ? results->back() : std::make_shared<SQLiteResult>();
    };
    // The same rows, each table's together with its columns in order; the former script also
    // sorted them by name, which the list now does itself.
    auto byNameAndColumn = [](std::vector<SQLiteRows::Row> rows) {
        // The sort must be stable: rows of one table have equal names, and their column order has
        // to survive. Comparing the bytes matches the default collation behind ORDER BY TableName.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a[0].textValue() < b[0].textValue(); });
        return rows;
    };
    const auto formerResult = lastResult(former);
    const auto rows = lastResult(CMLocalDatabaseTables::schemaSQL({}))->typedData->values();
    // Guards the comparison below, which would also hold for two empty results.
    EXPECT_GT(rows.size(), 30u);
    EXPECT_EQ(byNameAndColumn(rows), formerResult->typedData->values());

    // The list the former rows make is the list loaded now.
    CMLocalDatabase fromFormer(f.db.url());
    auto* list = dynamic_cast<CMLocalDatabaseTablesKindProtocol*>(fromFormer.tables().get());
    ASSERT_TRUE(list);
    // The former rows arrive in byte order of their names, so a match with the loaded list also
    // shows that the list sorts for itself.
    list->setTablesFromResult(*formerResult, error);
    ASSERT_FALSE(error);
    EXPECT_EQ(described(*fromFormer.tables()), together.first);
}

TEST(SchemaLoadTest, IndexesTriggersAndSchemaText) {
    std::string script = "CREATE TABLE t(a, b UNIQUE, c, d);";
    for (int i = 0; i < 12; ++i) script += "CREATE INDEX i" + std::to_string(i) + " ON t(c);";
    script +=
        "CREATE INDEX desc_first ON t(b DESC, a);"
        "CREATE INDEX part ON t(a) WHERE a > 0;"
        "CREATE INDEX expr ON t(lower(c), d);"
        "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END;"
        "CREATE TABLE other(x); CREATE TRIGGER tr2 AFTER INSERT ON other BEGIN SELECT 1; END;"
        "CREATE TABLE wr(k TEXT PRIMARY KEY) WITHOUT ROWID;";
    Fixture f(script);
    f.load();
    auto t = f.table("t");
    std::optional<SQLiteError> error;
    t->initIndexesInfo(error);
    ASSERT_FALSE(error);
    const auto& indexes = t->indexesInfo();
    // Twelve numbered indexes, three named ones and the automatic one for UNIQUE make 16. With
    // more than ten, sorting the sequence as text, where "10" comes before "2", would break the
    // check that follows.
    ASSERT_EQ(indexes.size(), 16u);
    for (std::size_t i = 0; i < indexes.size(); ++i) EXPECT_EQ(indexes[i]->sequence, std::to_string(i));
    auto find = [&](const std::string& name) {
        auto it = std::find_if(indexes.begin(), indexes.end(), [&](auto& x) { return x->name == name; });
        return it == indexes.end() ? nullptr : *it;
    };
    auto descFirst = find("desc_first");
    ASSERT_EQ(descFirst->fieldInfos.size(), 2u);
    EXPECT_EQ(descFirst->fieldInfos[0]->field, "b");
    EXPECT_TRUE(descFirst->fieldInfos[0]->desc);
    EXPECT_EQ(descFirst->fieldInfos[1]->field, "a");
    // partialSQL holds the whole CREATE statement including the semicolon, not just the WHERE
    // condition.
    EXPECT_EQ(find("part")->partialSQL, "CREATE INDEX part ON t(a) WHERE a > 0;");
    EXPECT_TRUE(find("part")->partial);
    auto autoUnique = find("sqlite_autoindex_t_1");
    ASSERT_TRUE(autoUnique);
    EXPECT_EQ(autoUnique->origin, CMDatabaseIndexInfo::Origin::createdByUniqueConstraint);
    // SQLite makes this index itself for b UNIQUE and keeps no SQL for it, so there is no
    // statement to recreate it with.
    EXPECT_EQ(autoUnique->createSQL(), "");

    // Every index made by a statement is recreated exactly from what was loaded.
    for (auto& index : indexes) {
        // Indexes that belong to a constraint are skipped, because SQLite does not allow them to
        // be dropped on their own.
        if (index->origin != CMDatabaseIndexInfo::Origin::createdByCreateIndexStatement) continue;
        auto before = f.run("SELECT sql FROM sqlite_master WHERE name = " + sqlLiteral(index->name));
        f.run(index->dropSQL() + index->createSQL());
        auto after = f.run("SELECT sql FROM sqlite_master WHERE name = " + sqlLiteral(index->name));
        ASSERT_EQ(after.size(), 1u) << index->createSQL();
        ASSERT_EQ(after[0]->typedData->size(), 1u) << index->createSQL();
        // Only these two must come back with the identical CREATE text, since an expression or a
        // WHERE condition would be lost if the statement were built from column names alone. For
        // the other indexes the loop checks that one entry of that name exists again.
        if (index->name == "expr" || index->name == "part") {
            EXPECT_EQ(after[0]->typedData->at(0)[0].displayText(), before[0]->typedData->at(0)[0].displayText());
        }
    }
    EXPECT_NE(find("expr")->createSQL().find("lower(c)"), std::string::npos);

    auto wr = CMLocalDatabaseTable::makeForLocalDatabase(f.db, "wr", error);
    wr->initIndexesInfo(error);
    // A table WITHOUT ROWID is stored in its primary key index, so that index is listed although
    // the script creates none.
    ASSERT_EQ(wr->indexesInfo().size(), 1u);
    EXPECT_EQ(wr->indexesInfo()[0]->origin, CMDatabaseIndexInfo::Origin::createdByPrimaryKeyConstraint);

    t->initTriggersInfo(error);
    // tr2 belongs to the table other and must not show up here.
    ASSERT_EQ(t->triggersInfo().size(), 1u);
    EXPECT_EQ(t->triggersInfo()[0]->name, "tr");

    auto other = f.table("other");
    // A blank line precedes each statement and a single newline ends the text. For wr below, the
    // primary key index has no SQL and therefore adds nothing.
    EXPECT_EQ(schemaSQLOfTable(error, *other),
              "\n\nCREATE TABLE other(x);\n\nCREATE TRIGGER tr2 AFTER INSERT ON other BEGIN SELECT 1; END;\n");
    auto text = schemaSQLOfTable(error, *f.table("wr"));
    EXPECT_EQ(text, "\n\nCREATE TABLE wr(k TEXT PRIMARY KEY) WITHOUT ROWID;\n");
    // Names are joined with OR and their quotes doubled, so O'Brien becomes 'O''Brien'. The last
    // condition leaves out automatic indexes, which have no SQL.
    EXPECT_EQ(sqliteMasterQuerySQL("index", {"a", "O'Brien"}, "t"),
              "SELECT    sqlite_master.name  , sqlite_master.sql FROM sqlite_master WHERE    sqlite_master.type = "
              "'index' AND (sqlite_master.name = 'a' OR sqlite_master.name = 'O''Brien' ) AND sqlite_master.tbl_name "
              "= 't' AND (sqlite_master.sql IS NOT NULL AND sqlite_master.sql !='') ; ");
}

TEST(SchemaLoadTest, DropReloadsOnlyWhenTheDropWorked) {
    Fixture f("CREATE TABLE t(a); CREATE VIEW v AS SELECT a FROM t;");
    f.load();
    // This copy of the shared pointer keeps the view alive after the reload has emptied the list,
    // so the second drop still has an object to work with.
    auto view = f.db.views()->tables().at(0);
    std::optional<SQLiteError> error;
    dropTableOrView(error, *view);
    EXPECT_FALSE(error);
    EXPECT_TRUE(f.db.views()->tables().empty());
    dropTableOrView(error, *view);  // already gone
    EXPECT_TRUE(error);
    EXPECT_EQ(f.names(*f.db.tables()), std::vector<std::string>{"t"});
}

// Every generated statement must reach exactly the object it names, whatever the name.
TEST(SchemaLoadTest, GeneratedStatementsAddressExactlyTheNamedObject) {
    // Covers names with quotes, spaces, dots, comment marks and semicolons, a keyword, and the
    // empty name, which SQLite accepts when quoted. "a.b" and "main.x" would be taken for a schema
    // and a table if left unquoted.
    const std::vector<std::string> names = {
        "plain", "q\"uote", "it's", "a b", "select", "a.b", "main.x",      "élan 名前",
        "",      " ",       "[x]",  "`y`", "--c",    "x;y", "NFC\xC3\xA9", "NFDe\xCC\x81"};
    std::string script;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string id = sqlIdentifier(names[i]);
        const std::string n = std::to_string(i);
        script += "CREATE TABLE " + id + "(k INTEGER, " + sqlIdentifier(names[i] + "2") + " TEXT);";
        // The row holds the index of the name, so reading i back later proves that the SELECT
        // reached this table and not another.
        script += "INSERT INTO " + id + " VALUES (" + n + ", 'v');";
        script += "CREATE INDEX " + sqlIdentifier(names[i] + "_i") + " ON " + id + "(k DESC);";
        script +=
            "CREATE TRIGGER " + sqlIdentifier(names[i] + "_t") + " AFTER DELETE ON " + id + " BEGIN SELECT 1; END;";
    }
    Fixture f(script);
    f.load();
    ASSERT_EQ(f.db.tables()->tables().size(), names.size());
    std::optional<SQLiteError> error;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(::testing::PrintToString(names[i]));
        auto t = f.table(names[i]);
        ASSERT_TRUE(t);
        ASSERT_EQ(t->tableInfo().size(), 2u);
        auto rows = f.run(t->selectAllSQL());
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0]->typedData->size(), 1u);
        EXPECT_EQ(rows[0]->typedData->at(0)[0].displayText(), std::to_string(i));

        t->initTableInfo(error);
        ASSERT_FALSE(error);
        EXPECT_EQ(t->tableInfo().size(), 2u);
        t->initIndexesInfo(error);
        ASSERT_FALSE(error);
        ASSERT_EQ(t->indexesInfo().size(), 1u);
        auto index = t->indexesInfo()[0];
        EXPECT_EQ(index->name, names[i] + "_i");
        f.run(index->dropSQL());
        // No index text is left after the drop and some is there again after createSQL(), so both
        // statements are shown to hit the index of this table.
        EXPECT_EQ(schemaSQLOfType("index", "", error, *t), "");
        f.run(index->createSQL());
        EXPECT_NE(schemaSQLOfType("index", "", error, *t), "");
        t->initTriggersInfo(error);
        ASSERT_EQ(t->triggersInfo().size(), 1u);
        EXPECT_EQ(t->triggersInfo()[0]->name, names[i] + "_t");
        const std::string text = schemaSQLOfTable(error, *t);
        // Table, index and trigger come with two newlines each, and one ends the text: 3 * 2 + 1 =
        // 7. None of the names contains a newline that would change the count.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7) << text;

        // Renames the table and back again, so the name is tried both as the target and as the
        // source. The way back needs a table object built by hand, because t still carries the
        // original name.
        f.run(renameTableStatement(names[i] + "~", *t));
        f.run(renameTableStatement(names[i], CMLocalDatabaseTable(&f.db, names[i] + "~")));
    }
    // Dropping one table leaves every other in place.
    dropTableOrView(error, *f.table("a.b"));
    ASSERT_FALSE(error);
    EXPECT_EQ(f.db.tables()->tables().size(), names.size() - 1);
    EXPECT_FALSE(f.table("a.b"));
    EXPECT_TRUE(f.table("main.x"));
    // Quotes appear only where a name needs them: "order items" has a space and order is a
    // keyword, while orders stays bare.
    EXPECT_EQ(renameTableStatement("orders", CMLocalDatabaseTable(&f.db, "order items")),
              "ALTER TABLE \"order items\" RENAME TO orders;");
    EXPECT_EQ(renameTableStatement("order", CMLocalDatabaseTable(&f.db, "t")), "ALTER TABLE t RENAME TO \"order\";");
}

}  // namespace
}  // namespace cobblemere
