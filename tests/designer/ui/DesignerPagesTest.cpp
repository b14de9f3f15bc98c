/*
 * Checks what the designer's separate pages show: the options offered for the SQLite version in
 * use, the script opened for a trigger, and the stored statements on the DDL page. The fixture's
 * two helpers read text that loads after its screen appears, so they wait before they return it.
 * Where a test applies an edit, the shell helper then confirms it in the file.
 */
#include "DesignerTestSupport.h"

#include "designer/ui/AlterTableDDLViewController.h"

namespace cobblemere {
namespace {

using namespace testing;

class DesignerPages : public DesignerScreenTest {
protected:
    // Returns a marker instead of failing when another page is showing, so the marker turns up in
    // the caller's failure message.
    std::string ddlText() {
        auto* ddl = dynamic_cast<AlterTableDDLViewController*>(designer->contentViewController());
        if (!ddl) return "<no DDL page>";
        waitUntil([&] { return !ddl->isLoading(); });
        return ddl->editorView()->plainText();
    }
    // The text of the query screen pushed over the designer.
    std::string pushedQueryText() {
        auto* query = dynamic_cast<QueryResultViewController*>(navigation->topViewController());
        if (!query) return "<no query screen>";
        // The text view may not exist yet, or may still be empty, right after the push, so both
        // are awaited before the text is read.
        waitFor([&] {
            return query->queryEditor()->queryTextView() && !query->queryEditor()->queryTextView()->plainText().empty();
        });
        waitForLoads();
        return query->queryEditor()->queryTextView()->plainText();
    }
};

TEST_F(DesignerPages, StrictIsOfferedFromSQLite3_37) {
    // A strict table accepts a fixed set of column types; INTEGER is one of them and the row fits
    // it, so the rebuild can succeed.
    makeFile("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1);");
    open("t");
    selectPage("Table Options");
    EXPECT_NE(find<QCheckBox>("Without RowID", false), nullptr);
    EXPECT_NE(find<QCheckBox>("Strict", false), nullptr) << "the library here is 3.40";
    click(find<QCheckBox>("Strict"));
    EXPECT_TRUE(designer->alterTable()->isStrictTable);
    click("Apply");
    runReview();
    EXPECT_EQ(shell(file, "SELECT strict FROM pragma_table_list('t');"), "1\n");

    // 3036000 is 3.36.0 in SQLite's numbering (major * 1000000 + minor * 1000 + patch), one minor
    // version before STRICT arrived.
    setDesignerLibraryVersionProbe([] { return std::optional<std::int64_t>(3036000); });
    selectPage("Table Options");  // a new page asks again
    EXPECT_NE(find<QCheckBox>("Without RowID", false), nullptr);
    EXPECT_EQ(find<QCheckBox>("Strict", false), nullptr);
    setDesignerLibraryVersionProbe([] { return std::nullopt; });  // a failed probe hides it too
    selectPage("Table Options");
    EXPECT_EQ(find<QCheckBox>("Strict", false), nullptr);
}

TEST_F(DesignerPages, TriggerScriptsQuoteNamesThatNeedIt) {
    // Covers three reasons to quote a name: a space, a keyword, and a quote inside the name, which
    // has to be doubled. The name plain needs none and must stay bare.
    makeFile(
        "CREATE TABLE t(a); CREATE TABLE log(x);"
        "CREATE TRIGGER \"my trigger\" AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.a); END;"
        "CREATE TRIGGER \"order\" AFTER DELETE ON t BEGIN INSERT INTO log VALUES (old.a); END;"
        "CREATE TRIGGER \"say \"\"hi\"\"\" AFTER UPDATE ON t BEGIN SELECT 1; END;"
        "CREATE TRIGGER plain AFTER UPDATE ON t BEGIN SELECT 2; END;");
    open("t");
    selectPage("Triggers");
    EXPECT_EQ(find<QWidget>("Add", false), nullptr);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"my trigger", "-- DROP TRIGGER \"my trigger\";\n\nCREATE TRIGGER"},
        {"order", "-- DROP TRIGGER \"order\";\n\nCREATE TRIGGER"},
        {"say \"hi\"", "-- DROP TRIGGER \"say \"\"hi\"\"\";\n\nCREATE TRIGGER"},
        {"plain", "-- DROP TRIGGER plain;\n\nCREATE TRIGGER"},
    };
    for (const auto& [name, start] : cases) {
        openRow(name);
        const std::string text = pushedQueryText();
        EXPECT_EQ(text.substr(0, start.size()), start) << text;
        // SQLite stores a trigger's text without its closing semicolon, so the script has to add
        // one.
        EXPECT_EQ(text.back(), ';') << text;
        goBack();
    }
}

TEST_F(DesignerPages, DDLShowsTheStoredStatementsWithoutAutomaticIndexes) {
    // UNIQUE makes SQLite create an automatic index that has no statement of its own. The
    // apostrophe tests the lookup by name, and the second table must not leak into the text.
    makeFile(
        "CREATE TABLE \"it's\"(id INTEGER PRIMARY KEY, code TEXT UNIQUE, b);"
        "CREATE INDEX it_b ON \"it's\"(b);"
        "CREATE TRIGGER it_t AFTER INSERT ON \"it's\" BEGIN SELECT 1; END;"
        "CREATE TABLE other(z); CREATE INDEX other_z ON other(z);");
    open("it's");
    selectPage("DDL");
    const std::string text = ddlText();
    EXPECT_NE(text.find("CREATE TABLE \"it's\""), std::string::npos) << text;
    EXPECT_NE(text.find("CREATE INDEX it_b"), std::string::npos) << text;
    EXPECT_NE(text.find("CREATE TRIGGER it_t"), std::string::npos) << text;
    EXPECT_EQ(text.find("autoindex"), std::string::npos) << text;
    EXPECT_EQ(text.find("other"), std::string::npos) << text;
    // Index and trigger both need the table, so its statement has to come first for the text to
    // run as a script.
    EXPECT_LT(text.find("CREATE TABLE"), text.find("CREATE INDEX"));
    EXPECT_LT(text.find("CREATE INDEX"), text.find("CREATE TRIGGER"));
}

TEST_F(DesignerPages, ANewTableShowsNoStatementsUntilApplied) {
    makeFile("CREATE TABLE t(a);");
    open("fresh");
    selectPage("DDL");
    EXPECT_EQ(ddlText().find("CREATE"), std::string::npos);
    selectPage("Fields");
    click("Add");
    type("Field", "id");
    type("Data Type", "INTEGER");
    click(find<QCheckBox>("Primary Key"));
    goBack();
    click("Apply");
    runReview();
    // SQLite keeps the statement's text as it was run, so this also pins the line breaks and the
    // four-space indent of the generated script.
    EXPECT_EQ(shell(file, "SELECT sql FROM sqlite_master WHERE name = 'fresh';"),
              "CREATE TABLE fresh (\n    id INTEGER PRIMARY KEY\n)\n");
    selectPage("DDL");
    EXPECT_NE(ddlText().find("CREATE TABLE fresh"), std::string::npos);
}

}  // namespace
}  // namespace cobblemere
