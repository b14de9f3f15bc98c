/*
 * Edits SQLite tables through the designer's own screens, runs the script its review presents, and
 * reads the file back through the shell helper, so what counts is what reached the disk. The order
 * is fixed: build the file, open a table, edit, apply, run the review, query. One test also traces
 * SQLite to learn which thread checks foreign keys, and the last one saves pictures and applies
 * nothing.
 */
#include <QDir>
#include <QPixmap>

#include <sqlite3.h>

#include <mutex>
#include <thread>

#include "DesignerTestSupport.h"

namespace cobblemere {
namespace {

using namespace testing;

class DesignerEndToEnd : public DesignerScreenTest {};

// Removes white space inside quoted literals too, so 'key ' and 'key' compare equal here. The cast
// is needed because isspace is undefined for a negative char.
std::string withoutWhiteSpace(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    }
    return out;
}

// The threads that ran a foreign-key check, on every connection opened while it is installed.
struct ForeignKeyCheckLog {
    static inline std::mutex mutex;
    // Static because SQLite calls traced and install as plain functions without an object; two
    // logs alive at once would share this list.
    static inline std::vector<std::thread::id> threads;

    // For SQLITE_TRACE_STMT the last argument is the SQL text, and the call comes on the thread
    // that runs the statement, so this_thread identifies it. Each run is logged, not each prepare.
    static int traced(unsigned, void*, void*, void* sql) {
        if (std::string(static_cast<const char*>(sql)).find("pragma_foreign_key_check") != std::string::npos) {
            std::lock_guard lock(mutex);
            threads.push_back(std::this_thread::get_id());
        }
        return 0;
    }
    static int install(sqlite3* db, const char**, const void*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, traced, nullptr);
        return SQLITE_OK;
    }
    ForeignKeyCheckLog() {
        threads.clear();
        // SQLite calls install for each connection opened from here on; one that is already open
        // stays untraced.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&install));
    }
    ~ForeignKeyCheckLog() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&install)); }
    std::vector<std::thread::id> seen() {
        std::lock_guard lock(mutex);
        return threads;
    }
};

// Apply writes its script and warnings reading the foreign-key faults the file holds (a check
// of every row of the table and its children) once, off the main thread; the review still
// counts them, and the run keeps them.
TEST_F(DesignerEndToEnd, ApplyChecksTheForeignKeysOnceAndOffTheMainThread) {
    // Children 2 and 3 point at parent 9, which does not exist, and child 1 is sound: hence the
    // two rows the prompt must name.
    makeFile(
        "CREATE TABLE parent(id INTEGER PRIMARY KEY); CREATE TABLE child(id INTEGER PRIMARY KEY, p REFERENCES "
        "parent(id)); INSERT INTO parent VALUES (1); INSERT INTO child VALUES (1, 1), (2, 9), (3, 9);");
    open("child");
    click("Add");
    type("Field", "note");
    goBack();
    std::vector<std::thread::id> checks;
    {
        // Installed before Apply so that connections opened for it are traced; the list is copied
        // before the run, whose own checks must not count.
        ForeignKeyCheckLog log;
        click("Apply");
        ASSERT_NE(review(), nullptr);
        checks = log.seen();
    }
    EXPECT_EQ(checks.size(), 1u) << "the file's foreign keys are checked once before the review";
    for (const auto& thread : checks) EXPECT_NE(thread, std::this_thread::get_id()) << "not on the main thread";
    const std::string prompt = review()->queryEditor()->prompt();
    EXPECT_NE(prompt.find("2 rows break a foreign key"), std::string::npos) << prompt;
    runReview();
    ASSERT_EQ(designer->presentedViewController(), nullptr);
    EXPECT_EQ(shell(file, "SELECT name FROM pragma_table_info('child');"), "id\np\nnote\n");
    EXPECT_EQ(shell(file, "SELECT * FROM pragma_foreign_key_check('child');"), "child|2|parent|0\nchild|3|parent|0\n");
}

TEST_F(DesignerEndToEnd, TheReviewedScriptKeepsAKeyColumnAndTriggerBodiesAsWritten) {
    const std::string trigger =
        "CREATE TRIGGER audit AFTER UPDATE OF \"key\" ON t WHEN new.\"key\" <> old.\"key\" BEGIN\n"
        "  INSERT INTO log(msg) VALUES ('key ' || old.\"key\" || ' -> ' || new.\"key\" /* kept */);\n"
        "END";
    makeFile(
        "CREATE TABLE t(id INTEGER PRIMARY KEY, \"key\" TEXT); INSERT INTO t(\"key\") VALUES ('a'), ('b');"
        "CREATE TABLE log(msg TEXT);" +
        trigger + ";");
    open("t");
    click("Add");
    type("Field", "extra");
    goBack();
    click("Apply");
    runReview();
    ASSERT_EQ(designer->presentedViewController(), nullptr);
    EXPECT_EQ(shell(file, "SELECT name FROM pragma_table_info('t');"), "id\nkey\nextra\n");
    // The trigger may come back laid out differently, but its quoted names and its comment must
    // survive. Spaces lost from literals would slip through here; the message "key a -> z" checked
    // next shows they are still there.
    EXPECT_EQ(withoutWhiteSpace(shell(file, "SELECT sql FROM sqlite_master WHERE name = 'audit';")),
              withoutWhiteSpace(trigger));
    EXPECT_EQ(shell(file, "UPDATE t SET \"key\" = 'z' WHERE id = 1; SELECT msg FROM log;"), "key a -> z\n");
}

TEST_F(DesignerEndToEnd, AddRenameAndNotNullKeepTheDataAndTheTriggersWorking) {
    // Makes 200 rows, n1/c1 to n200/c200. The trigger is created after them, so the table seen
    // starts out empty.
    makeFile(
        "CREATE TABLE people(id INTEGER PRIMARY KEY, nick TEXT, city TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
        "INSERT INTO people(nick, city) SELECT 'n' || i, 'c' || i FROM n;"
        "CREATE TABLE seen(name TEXT);"
        "CREATE TRIGGER remember AFTER INSERT ON people BEGIN INSERT INTO seen VALUES (new.nick); END;");
    const std::string before = shell(file, "SELECT id, nick, city FROM people ORDER BY id;");
    open("people");
    click("Add");
    type("Field", "age");
    type("Data Type", "INTEGER");
    goBack();
    openRow("nick");
    type("Field", "name");
    pressReturn("Field");
    goBack();
    openRow("city");
    click(find<QCheckBox>("Not Null"));
    type("Default", "'nowhere'");
    goBack();
    click("Apply");
    runReview();
    ASSERT_EQ(designer->presentedViewController(), nullptr) << "the run failed";
    EXPECT_EQ(shell(file, "SELECT id, name, city FROM people ORDER BY id;"), before)
        << "the renamed column kept its values";
    EXPECT_EQ(shell(file, "SELECT count(*) FROM people WHERE age IS NULL;"), "200\n");
    EXPECT_EQ(shell(file, "PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(shell(file, "SELECT name, \"notnull\", dflt_value FROM pragma_table_info('people') WHERE name = 'city';"),
              "city|1|'nowhere'\n");
    // The trigger was written with new.nick, so it works only if the rename reached its body. A
    // single "zoe" also shows that copying the 200 rows did not fire it.
    EXPECT_EQ(shell(file, "INSERT INTO people(name, city) VALUES ('zoe', 'x'); SELECT name FROM seen;"), "zoe\n");
}

TEST_F(DesignerEndToEnd, Screenshots) {
    makeFile(
        "CREATE TABLE orders(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, customer TEXT NOT NULL, "
        "total REAL DEFAULT 0 CHECK (total >= 0), placed TEXT DEFAULT CURRENT_TIMESTAMP, code TEXT UNIQUE);"
        "INSERT INTO orders(customer, total, code) VALUES ('Ada', 12.5, 'A1');");
    open("orders");
    window->resize(900, 640);
    ASSERT_TRUE(waitUntilQuiet());
    flushPopped();
    QDir out(QCoreApplication::applicationDirPath());
    out.mkpath("screenshots");
    // Pictures land beside the test program; the test checks that they were saved, not what they
    // show.
    EXPECT_TRUE(window->grab().save(out.filePath("screenshots/designer_fields.png")));
    openRow("id");
    ASSERT_TRUE(waitUntilQuiet());
    flushPopped();
    EXPECT_TRUE(window->grab().save(out.filePath("screenshots/designer_field_editor.png")));
}

}  // namespace
}  // namespace cobblemere
