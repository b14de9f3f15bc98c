#include <QDir>
#include <QPixmap>

#include "DesignerTestSupport.h"

namespace cobblemere {
namespace {

using namespace testing;

class DesignerEndToEnd : public DesignerScreenTest {};

std::string withoutWhiteSpace(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    }
    return out;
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
    EXPECT_EQ(withoutWhiteSpace(shell(file, "SELECT sql FROM sqlite_master WHERE name = 'audit';")),
              withoutWhiteSpace(trigger));
    EXPECT_EQ(shell(file, "UPDATE t SET \"key\" = 'z' WHERE id = 1; SELECT msg FROM log;"), "key a -> z\n");
}

TEST_F(DesignerEndToEnd, AddRenameAndNotNullKeepTheDataAndTheTriggersWorking) {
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
    EXPECT_TRUE(window->grab().save(out.filePath("screenshots/designer_fields.png")));
    openRow("id");
    ASSERT_TRUE(waitUntilQuiet());
    flushPopped();
    EXPECT_TRUE(window->grab().save(out.filePath("screenshots/designer_field_editor.png")));
}

}  // namespace
}  // namespace cobblemere
