/*
 * Follows the designer screen through its life: opening, switching pages, editing, Apply, Revert,
 * Cancel, failed runs and closing. The designer holds two models, the edited one and the original,
 * and Apply presents a review only when a script leads from one to the other; a successful run
 * loads both again, while a failed or cancelled one keeps the edits. Most tests check both the
 * screen and the file. The last two concern loading itself: a window closed while work is under
 * way, and a file that cannot be read.
 */
#include "DesignerTestSupport.h"

#include <QAccessible>

#include "ShownControls.h"

#include "designer/ui/AlterTableDDLViewController.h"
#include "designer/ui/AlterTableFieldsTableViewController.h"

namespace cobblemere {
namespace {

using namespace testing;

class DesignerScreen : public testing::DesignerScreenTest {
protected:
    // The NULL price of 'ink' matters: it is what makes a NOT NULL on that column fail later. The
    // rtree table stands for virtual tables, whose fields the designer does not edit.
    void SetUp() override {
        DesignerScreenTest::SetUp();
        makeFile(
            "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, price REAL);"
            "INSERT INTO items(name, price) VALUES ('pen', 1.5), ('ink', NULL), ('pad', 3);"
            "CREATE VIRTUAL TABLE notes USING rtree(id, x0, x1);");
    }
    // Gives 0 while there is no model, so a failed load shows up as a wrong count and not as a
    // crash.
    std::size_t fieldCount() { return designer->alterTable() ? designer->alterTable()->fieldInfos.size() : 0; }
};

TEST_F(DesignerScreen, AVirtualTableOpensOnDDLAndNoOtherPageCanBeChosen) {
    open("notes");
    EXPECT_NE(dynamic_cast<AlterTableDDLViewController*>(designer->contentViewController()), nullptr);
    // Neither request may move anything: the content stays the DDL page, and the strip's selected
    // index must agree with it.
    selectPage("Fields");
    selectPage("Table Options");
    EXPECT_NE(dynamic_cast<AlterTableDDLViewController*>(designer->contentViewController()), nullptr);
    EXPECT_EQ(designer->segmentedView()->selectedIndex(), designer->ddlItemIndex());
}

TEST_F(DesignerScreen, ApplyWithoutChangesAndAfterRevertDoesNothing) {
    open("items");
    click("Apply");
    EXPECT_EQ(designer->presentedViewController(), nullptr);

    click("Add");  // a new field, then Revert drops it
    ASSERT_NE(navigation->topViewController(), designer);
    goBack();
    // Three stored fields and the new one, which counts as an edit although nothing was typed into
    // it.
    EXPECT_EQ(fieldCount(), 4u);
    click("Revert");
    EXPECT_EQ(fieldCount(), 3u);
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"id", "name", "price"}));
    click("Apply");
    EXPECT_EQ(designer->presentedViewController(), nullptr);
}

TEST_F(DesignerScreen, ARunWithoutErrorClosesTheReviewReloadsAndLeavesNothingToApply) {
    open("items");
    click("Add");
    type("Field", "stock");
    type("Data Type", "INTEGER");
    goBack();
    click("Apply");
    ASSERT_NE(review(), nullptr);
    EXPECT_NE(reviewText().find("stock"), std::string::npos);
    runReview();
    EXPECT_TRUE(waitFor([&] { return designer->presentedViewController() == nullptr; }));
    // The callback given to the designer has to fire once for a successful run; the failing run in
    // the next test leaves this count at 0.
    EXPECT_EQ(schemaChanges, 1);
    EXPECT_EQ(shell(file, "SELECT name, type FROM pragma_table_info('items');"),
              "id|INTEGER\nname|TEXT\nprice|REAL\nstock|INTEGER\n");
    EXPECT_EQ(shell(file, "SELECT count(*) FROM items;"), "3\n");
    click("Apply");
    EXPECT_EQ(designer->presentedViewController(), nullptr) << "both models were loaded again";
}

TEST_F(DesignerScreen, AFailedRunKeepsTheReviewAndTheEditsAndCancelKeepsTheEdits) {
    open("items");
    // NOT NULL on a column holding NULL: SQLite refuses the copy.
    openRow("price");
    click("Not Null");
    goBack();
    click("Apply");
    ASSERT_NE(review(), nullptr);
    runReview();
    ASSERT_TRUE(waitFor([&] { return alertOver(designer) != nullptr; }));
    EXPECT_NE(review(), nullptr) << "the review stays open";
    EXPECT_EQ(schemaChanges, 0);
    alertOver(designer)->choose(0);
    ASSERT_TRUE(waitUntilQuiet());
    // The failed run must leave the table as it was, so the column still reads as nullable in the
    // file.
    EXPECT_EQ(shell(file, "SELECT \"notnull\" FROM pragma_table_info('items') WHERE name = 'price';"), "0\n");

    // Cancel closes the review; the edit is still there for the next Apply.
    click("Cancel");
    EXPECT_TRUE(waitFor([&] { return designer->presentedViewController() == nullptr; }));
    // Index 2 is price, after id and name. The constraint lives in the edited model, which neither
    // the failed run nor Cancel may reset.
    EXPECT_TRUE(designer->alterTable()->fieldInfos[2]->notNull != nullptr);
    EXPECT_NE(std::find(rowTexts(1).begin(), rowTexts(1).end(), "REAL\nNOT NULL"), rowTexts(1).end());
    // The kept edit still differs from the original model, so the review opens again.
    click("Apply");
    EXPECT_NE(review(), nullptr);
}

TEST_F(DesignerScreen, AddShowsOnListPagesOnly) {
    open("items");
    const std::vector<std::pair<std::string, bool>> pages = {
        {"Fields", true},  {"Foreign Keys", true}, {"Indexes", true},        {"Triggers", false},
        {"Uniques", true}, {"Checks", true},       {"Table Options", false}, {"DDL", false}};
    for (const auto& [title, hasAdd] : pages) {
        selectPage(title);
        EXPECT_EQ(find<QWidget>("Add", false) != nullptr, hasAdd) << title;
        EXPECT_NE(find<QWidget>("Apply", false), nullptr) << title;
        EXPECT_NE(find<QWidget>("Revert", false), nullptr) << title;
    }
}

TEST_F(DesignerScreen, TheKeysWalkThePagesAScreenReaderReadsAndTheirListsAreNamed) {
    open("items");
    CMSegmentedView* strip = designer->segmentedView();
    QAccessibleInterface* pages = QAccessible::queryAccessibleInterface(strip);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->role(), QAccessible::PageTabList);
    strip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(strip, Qt::Key_Home);
    waitForLoads();
    const std::vector<std::string> titles = {"Fields",  "Foreign Keys", "Indexes",       "Triggers",
                                             "Uniques", "Checks",       "Table Options", "DDL"};
    ASSERT_EQ(pages->childCount(), static_cast<int>(titles.size()));
    for (std::size_t i = 0; i < titles.size(); ++i) {
        // Home has already chosen the first page, so Right is pressed from the second one on. Each
        // step waits for loading, or the list of the page just left might be read.
        if (i > 0) {
            QTest::keyClick(strip, Qt::Key_Right);
            waitForLoads();
        }
        QAccessibleInterface* tab = pages->child(static_cast<int>(i));
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name).toStdString(), titles[i]);
        EXPECT_TRUE(tab->state().selected) << titles[i];
        // A page without a list is skipped. "List" is refused as a name because it tells a
        // listener nothing about what the list holds.
        if (QTreeWidget* shown = list()) {
            const QString name = accessibleNameOf(shown);
            EXPECT_FALSE(name.isEmpty() || name == "List") << titles[i] << " list: " << name.toStdString();
        }
    }
    // The editor of a new index, still without a name, names its list too.
    QTest::keyClick(strip, Qt::Key_Home);
    // Two steps right of Fields is Indexes.
    for (int i = 0; i < 2; ++i) QTest::keyClick(strip, Qt::Key_Right);
    waitForLoads();
    click("Add");
    waitForLoads();
    ASSERT_NE(list(), nullptr);
    EXPECT_NE(accessibleNameOf(list()), "List");
    EXPECT_FALSE(accessibleNameOf(list()).isEmpty());
}

TEST_F(DesignerScreen, TextBeingTypedWhenLeavingAnEditorIsKept) {
    open("items");
    openRow("name");
    type("Default", "'none yet'");  // no Return: going back ends the editing
    goBack();
    // Column 1 joins type and constraints with a line break, and entry 1 is the field name. The
    // default is an SQL expression, so its quotes belong to the value here and in the file.
    EXPECT_EQ(rowTexts(1)[1], "TEXT\nDEFAULT 'none yet'");
    click("Apply");
    runReview();
    EXPECT_EQ(shell(file, "SELECT dflt_value FROM pragma_table_info('items') WHERE name = 'name';"), "'none yet'\n");
}

// Leaving asks first exactly when Apply would have a script to show: an index alone counts.
TEST_F(DesignerScreen, UnsavedWorkIsWhatApplyWouldScript) {
    open("items");
    // Asks the models directly whether a script would come out, so hasOwnUnsavedWork is compared
    // with the same source Apply depends on.
    auto scripted = [&] { return !designer->alterTable()->rebuildScript(*designer->originalAlterTable()).empty(); };
    EXPECT_FALSE(designer->hasOwnUnsavedWork());
    // Put straight into the edited model, leaving the fields untouched, so the index alone must
    // account for the unsaved work.
    designer->alterTable()->indexesInfo.push_back(std::make_shared<CMDatabaseIndexInfo>(
        "", "by_name", "items",
        std::vector<std::shared_ptr<CMDatabaseIndexFieldInfo>>{
            std::make_shared<CMDatabaseIndexFieldInfo>("name", false, "", 0)},
        false, CMDatabaseIndexInfo::Origin::createdByCreateIndexStatement, false, ""));
    EXPECT_TRUE(scripted());
    EXPECT_TRUE(designer->hasOwnUnsavedWork());
    click("Revert");
    EXPECT_FALSE(designer->hasOwnUnsavedWork());
    click("Add");  // a new field
    goBack();
    EXPECT_TRUE(scripted());
    EXPECT_TRUE(designer->hasOwnUnsavedWork());
}

// The review reloads the schema on a worker; the window that opened the designer may close
// meanwhile, dropping its database. The work holds the database (AddressSanitizer reports a
// use after free otherwise), and lets it go once it ended.
TEST_F(DesignerScreen, ClosingTheWindowWhileAReviewLoadsLeavesTheDatabaseToTheLoad) {
    // How far the worker has got when the window closes varies from run to run, so the closing is
    // repeated, alternating between two moments.
    for (int round = 0; round < 12; ++round) {
        open("items");
        const std::weak_ptr<CMLocalDatabase> watched = database;
        {
            // The designer shares the document's ownership of the database, not the table's.
            const std::shared_ptr<CMDatabaseProtocol> held = designer->database();
            EXPECT_EQ(held.get(), database.get());
            // Equal pointers could still have separate owners. With owner_before false both ways,
            // the two share one reference count, so the designer's hold really keeps the
            // document's database alive.
            EXPECT_FALSE(held.owner_before(database) || database.owner_before(held));
        }
        openRow("name");
        type("Default", "'none yet'");
        goBack();
        click("Apply");
        // Every other round the window closes while Apply still writes its script.
        if (round % 2 == 0) {
            ASSERT_TRUE(waitFor([&] { return designer->presentedViewController() != nullptr; }));
        }
        // The window goes with the designer and the review; the document lets its database go.
        dismissPresented(QPointer<CMAlterTableViewController>(designer));
        window.reset();
        designer = nullptr;
        navigation = nullptr;
        // Drops the test's own hold; from here an unexpired weak pointer means that something else
        // still keeps the database.
        database.reset();
        ASSERT_TRUE(waitUntilQuiet());
        // The worker drops its hold as its task ends, which may be just after the main thread
        // heard the result.
        EXPECT_TRUE(waitFor([&] { return watched.expired(); })) << "the work lets the database go when it ends";
    }
    // A NULL default prints as an empty line: twelve reviews were prepared and none was run, so
    // the file is unchanged.
    EXPECT_EQ(shell(file, "SELECT dflt_value FROM pragma_table_info('items') WHERE name = 'name';"), "\n");
}

TEST_F(DesignerScreen, AModelThatCannotBeLoadedLeavesNothingToEdit) {
    database = std::make_shared<CMLocalDatabase>(file);
    std::optional<SQLiteError> error;
    auto table = CMLocalDatabaseTable::makeForLocalDatabase(*database, "items", error);
    ASSERT_FALSE(error);
    // Must come after the table was found and before the designer loads its model, which is why
    // the screen is put together by hand here. 4096 bytes of 'x' lack SQLite's file header, so
    // reading them as a database fails.
    testing::writeFile(file, std::string(4096, 'x'));  // the file stops being a database
    designer = static_cast<CMAlterTableViewController*>(makeAlterTableViewController(table, {}));
    navigation = new NavigationController(designer);
    window = std::make_unique<Window>();
    window->setRootViewController(navigation);
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(waitFor([&] { return alertOver(designer) != nullptr; }));
    EXPECT_EQ(alertOver(designer)->title(), "Error");
    alertOver(designer)->choose(0);
    ASSERT_TRUE(drain());
    // Without a model there is nothing to apply or add to, so the buttons and the page itself must
    // be disabled once the alert is dismissed.
    EXPECT_EQ(designer->alterTable(), nullptr);
    EXPECT_FALSE(find<QWidget>("Apply")->isEnabled());
    EXPECT_FALSE(find<QWidget>("Add")->isEnabled());
    EXPECT_FALSE(designer->contentViewController()->view()->isEnabled());
}

}  // namespace
}  // namespace cobblemere
