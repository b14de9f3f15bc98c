/*
 * Drives the table designer's Checks, Uniques, Foreign Keys and Indexes pages with simulated
 * clicks and typing, against SQLite files that the tests build from SQL. An edit is followed from
 * the text shown on a page, through the CMAlterTable model, to what the shell reads back from the
 * file once Apply and the review have run. Pickers and pushed pages appear and close through the
 * event loop, so the fixture's helpers wait for them before reading or clicking. Row texts are
 * compared in list order, which is why the order of additions and deletions inside a test matters.
 */
#include <QDir>
#include <QLabel>
#include <QWheelEvent>

#include "DesignerTestSupport.h"
#include "ShownControls.h"

#include "designer/ui/AddIndexedColumnTableViewController.h"
#include "designer/ui/ForeignKeysTableViewController.h"
#include "foundation/ui/AlterTableLabelDetailCell.h"
#include "foundation/ui/CMPopoverTableViewController.h"

namespace cobblemere {
namespace {

using namespace testing;

class ConstraintPages : public DesignerScreenTest {
protected:
    // Asks the designer on each call, so no test keeps a table object across an edit or a revert.
    // It dereferences without a check, so call it only after open().
    CMAlterTable& model() { return *designer->alterTable(); }
    // The picker presented over the screen on top, or pushed on the stack.
    CMPopoverTableViewController* picker() {
        // Both arrangements are tried on every poll: the picker as the top screen itself, or as
        // the root of a navigation controller presented over the top screen. If neither turns up
        // within slowMachineBound the result is null, which the helpers below accept.
        CMPopoverTableViewController* found = nullptr;
        waitFor(
            [&] {
                ViewController* top = navigation->topViewController();
                found = dynamic_cast<CMPopoverTableViewController*>(top);
                if (!found && top) {
                    if (auto* stack = dynamic_cast<NavigationController*>(top->presentedViewController()))
                        found = dynamic_cast<CMPopoverTableViewController*>(stack->topViewController());
                }
                return found != nullptr;
            },
            slowMachineBound);
        // The list must have a real height before choose() can click inside a row's rectangle. The
        // result of this wait is ignored, so a list that stays small is still returned.
        if (found) waitFor([&] { return found->tableView()->treeWidget()->viewport()->height() > 40; });
        return found;
    }
    std::string checkedItem(CMPopoverTableViewController* list) {
        if (!list) return "<no picker>";
        QTreeWidget* tree = list->tableView()->treeWidget();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->checkState(1) == Qt::Checked)
                return tree->topLevelItem(i)->text(0).toStdString();
        }
        return "<none>";
    }
    // Collects the ticked entries in list order, where checkedItem() stops at the first. A null
    // list gives an empty vector, the same result as a list without ticks.
    std::vector<std::string> checkedItems(CMPopoverTableViewController* list) {
        std::vector<std::string> checked;
        QTreeWidget* tree = list ? list->tableView()->treeWidget() : nullptr;
        for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->checkState(1) == Qt::Checked)
                checked.push_back(tree->topLevelItem(i)->text(0).toStdString());
        }
        return checked;
    }
    // The value a form row of the editor on top shows beside its title.
    std::string formDetail(const std::string& title) {
        // Hidden cells with the same title are passed over, so the value comes from a row the user
        // can see. The "<no row ...>" result keeps a missing row apart from a row whose value is
        // empty.
        for (auto* cell : navigation->topViewController()->view()->findChildren<AlterTableLabelDetailCell*>()) {
            if (cell->isVisible() && cell->titleLabel()->text().toStdString() == title)
                return cell->detailLabel()->text().toStdString();
        }
        return "<no row " + title + ">";
    }
    std::vector<std::string> items(CMPopoverTableViewController* list) {
        return list ? list->items() : std::vector<std::string>{};
    }
    // Clicks the first entry whose text matches exactly, as a user would. The assertion on a null
    // list returns from this helper alone; the calling test records the failure and carries on.
    void choose(CMPopoverTableViewController* list, const std::string& text) {
        ASSERT_NE(list, nullptr);
        QTreeWidget* tree = list->tableView()->treeWidget();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->text(0).toStdString() == text) {
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                                  tree->visualItemRect(tree->topLevelItem(i)).center());
                // The click's consequences, including the picker closing, have to be processed
                // before the caller looks at the navigation stack or the model again.
                drain();
                flushPopped();
                return;
            }
        }
        ADD_FAILURE() << "no choice " << text;
    }
    std::string checkText(int row) {
        return row < static_cast<int>(model().tableChecks.size()) ? model().tableChecks[row] : "<none>";
    }
};

// Return is never pressed here, so each step relies on another action to store the typed text: a
// page switch, a scroll, a deletion or Apply. The row (5, 5) satisfies the final checks, a > 2 and
// b < 100, so existing data cannot make the run fail.
TEST_F(ConstraintPages, ChecksStoreWhatIsTypedBeforeTheListOrThePageChanges) {
    makeFile("CREATE TABLE t(a INTEGER, b INTEGER, CHECK (a > 0), CHECK (b > 0)); INSERT INTO t VALUES (5, 5);");
    open("t");
    selectPage("Checks");
    click("Add");
    ASSERT_EQ(model().tableChecks.size(), 3u);
    EXPECT_TRUE(waitFor([&] { return find<QLineEdit>("Check 3")->hasFocus(); })) << "the new row takes the typing";
    QTest::keyClicks(find<QLineEdit>("Check 3"), "a < b + 10");
    selectPage("Fields");  // switching pages stores it
    EXPECT_EQ(checkText(2), "a < b + 10");

    selectPage("Checks");
    type("Check 1", "a > 1");
    // An angle delta of -120 is one wheel notch downwards. The event goes straight to the
    // viewport, so the test does not depend on where the real pointer is.
    QWheelEvent wheel(QPointF(20, 20), list()->viewport()->mapToGlobal(QPoint(20, 20)), {}, QPoint(0, -120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list()->viewport(), &wheel);  // scrolling stores it
    EXPECT_EQ(checkText(0), "a > 1");

    type("Check 1", "a > 2");
    // The text "a > 2" is still only in its field at this moment. Removing row 2 also moves the
    // third check up, so the expected list is the new first check followed by the former third.
    click("Delete Check 2");  // deleting another row stores this one first
    EXPECT_EQ(model().tableChecks, (std::vector<std::string>{"a > 2", "a < b + 10"}));

    // "Check 2" now names the former third row, so this replaces "a < b + 10".
    type("Check 2", "b < 100");
    click("Apply");  // Apply stores it too
    ASSERT_NE(review(), nullptr);
    EXPECT_NE(reviewText().find("b < 100"), std::string::npos) << reviewText();
    runReview();
    // The deleted check must be gone from the stored table definition as well as from the model.
    EXPECT_EQ(shell(file, "SELECT sql FROM sqlite_master WHERE name = 't';").find("b > 0"), std::string::npos);
    EXPECT_NE(shell(file, "SELECT sql FROM sqlite_master WHERE name = 't';").find("b < 100"), std::string::npos);
}

// Two additions make three checks, and Revert cuts the list back to one while the third field
// still holds unsaved text. Storing that text at index 2 would then write beyond the end of the
// vector.
TEST_F(ConstraintPages, RevertWhileACheckIsBeingTypedWritesNothingPastTheList) {
    makeFile("CREATE TABLE t(a, CHECK (a > 0)); INSERT INTO t VALUES (1);");
    open("t");
    selectPage("Checks");
    click("Add");
    click("Add");
    type("Check 3", "a < 9");  // the field keeps the focus through Revert
    designer->revertPressed();
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(model().tableChecks, std::vector<std::string>{"a > 0"});
    // Leaving the page is one of the moments that store a field, so the list is checked again
    // after the switch.
    selectPage("Fields");
    EXPECT_EQ(model().tableChecks, std::vector<std::string>{"a > 0"});
}

TEST_F(ConstraintPages, UniquesShowTheirColumnsAndConflictClause) {
    makeFile("CREATE TABLE t(a, b, c, UNIQUE (a, b) ON CONFLICT REPLACE); INSERT INTO t VALUES (1, 2, 3);");
    open("t");
    selectPage("Uniques");
    // One column a line, each as the model writes it.
    const std::string ab = model().tableUnique->uniques[0]->columnsText(",\n");
    // Only the first letter is compared, so whatever columnsText() writes after the name on the
    // same line does not matter here.
    EXPECT_EQ(ab.substr(0, ab.find(",\n")).substr(0, 1), "a");
    EXPECT_EQ(rowTexts(0), std::vector<std::string>{ab});
    EXPECT_EQ(rowTexts(1), std::vector<std::string>{"ON CONFLICT REPLACE"});
    click("Add");
    // A missing clause has two forms: the button reads DEFAULT, while the model and the picker
    // hold an empty string.
    EXPECT_EQ(find<QAbstractButton>("On Conflict")->text(), "DEFAULT");
    click(find<QAbstractButton>("On Conflict"));
    EXPECT_EQ(checkedItem(picker()), "") << "no clause: the empty entry";
    click("Cancel");
    drain();
    EXPECT_EQ(model().tableUnique->uniques[1]->conflictClause, "");
    goBack();
    EXPECT_EQ(rowTexts(0), (std::vector<std::string>{ab, ""})) << "a unique without columns";

    openRow(ab);
    click(find<QAbstractButton>("On Conflict"));
    EXPECT_EQ(checkedItem(picker()), "ON CONFLICT REPLACE");
    // Choosing the empty entry removes the clause, unlike Cancel above, which leaves the stored
    // value alone.
    choose(picker(), "");
    EXPECT_EQ(model().tableUnique->uniques[0]->conflictClause, "");
    EXPECT_EQ(find<QAbstractButton>("On Conflict")->text(), "DEFAULT");

    clickFormRow("Fields");
    auto* columns = dynamic_cast<AddIndexedColumnTableViewController*>(navigation->topViewController());
    ASSERT_NE(columns, nullptr);
    click("Add");  // the first unused field: c
    goBack();
    EXPECT_EQ(find<QLabel>("Fields", false) ? find<QLabel>("Fields")->text().toStdString() : "", "Fields");
    const std::string abc = model().tableUnique->uniques[0]->columnsText(",\n");
    EXPECT_EQ(abc, ab + ",\nc");
    goBack();
    EXPECT_EQ(rowTexts(0), (std::vector<std::string>{abc, ""}));
}

TEST_F(ConstraintPages, ForeignKeysFromAddToTheirReferencedColumns) {
    // The first key has its action in lower case on purpose, and the second refers to its own
    // table. The child row leaves up as NULL, which SQLite does not check against the parent.
    makeFile(
        "CREATE TABLE parent(pid INTEGER PRIMARY KEY, code TEXT UNIQUE); CREATE TABLE other(oid INTEGER PRIMARY KEY, "
        "x);"
        "CREATE TABLE child(id INTEGER PRIMARY KEY, pid INTEGER, up INTEGER,"
        " FOREIGN KEY (pid) REFERENCES parent(pid) on delete cascade DEFERRABLE INITIALLY DEFERRED,"
        " FOREIGN KEY (up) REFERENCES child(id));"
        "INSERT INTO parent VALUES (1, 'a'); INSERT INTO child VALUES (1, 1, NULL);");
    open("child");
    selectPage("Foreign Keys");
    ASSERT_EQ(rowTexts(0), (std::vector<std::string>{"pid", "up"}));
    EXPECT_EQ(rowTexts(1)[0],
              "Referenced Table: parent\nReferenced Fields: pid\nOn Update: NO ACTION\nOn Delete: cascade\nDeferred");

    // A stored lower-case action is still marked; a choice writes the keyword.
    openRow("pid");
    // The value labels read as the values they show.
    for (const QString value : {"parent"}) {
        QLabel* label = testing::findShownOf<QLabel>(value);
        ASSERT_NE(label, nullptr) << value.toStdString();
        EXPECT_EQ(testing::accessibleNameOf(label), value);
    }
    click(find<QAbstractButton>("On Delete"));
    EXPECT_EQ(checkedItem(picker()), "CASCADE");
    choose(picker(), "SET NULL");
    // The key was read from the file as deferred, so this click clears the box, and the "Deferred"
    // line disappears from the summary below.
    click(find<QCheckBox>("Deferred"));
    goBack();
    EXPECT_EQ(rowTexts(1)[0],
              "Referenced Table: parent\nReferenced Fields: pid\nOn Update: NO ACTION\nOn Delete: SET NULL");

    // Add, then straight back: NO ACTION both ways, nothing else.
    click("Add");
    goBack();
    EXPECT_EQ(rowTexts(0).back(), "");
    EXPECT_EQ(rowTexts(1).back(),
              "Referenced Table: \nReferenced Fields: \nOn Update: NO ACTION\nOn Delete: NO ACTION");

    // A referenced table chosen, then its first column fills the referenced fields.
    openRow("");
    clickFormRow("Referenced Table");
    choose(picker(), "parent");
    EXPECT_EQ(model().foreignKeysInfo[2]->referencedTable, "parent");
    // Opening this page with no referenced columns is enough to fill in pid, the first column of
    // parent; nothing is clicked on it.
    clickFormRow("Referenced Fields");
    EXPECT_EQ(rowTexts(), std::vector<std::string>{"pid"});
    goBack();
    EXPECT_EQ(model().foreignKeysInfo[2]->referencedFields, std::vector<std::string>{"pid"});
    // Changing the table leaves pid behind, although other has no such column. The stale name
    // lasts until the Referenced Fields page is opened, which replaces it with oid.
    clickFormRow("Referenced Table");
    choose(picker(), "other");
    EXPECT_EQ(model().foreignKeysInfo[2]->referencedTable, "other");
    EXPECT_EQ(model().foreignKeysInfo[2]->referencedFields, std::vector<std::string>{"pid"})
        << "choosing a table leaves the referenced columns as they are";
    EXPECT_EQ(formDetail("Referenced Fields"), "pid");
    // Opened, the page starts from the new table's first column, since pid is none of its.
    clickFormRow("Referenced Fields");
    EXPECT_EQ(rowTexts(), std::vector<std::string>{"oid"});
    goBack();
    EXPECT_EQ(model().foreignKeysInfo[2]->referencedFields, std::vector<std::string>{"oid"});
    goBack();

    // A self-reference offers the designer's fields, the unapplied one too.
    selectPage("Fields");
    click("Add");
    type("Field", "fresh");
    pressReturn("Field");
    goBack();
    selectPage("Foreign Keys");
    openRow("up");
    clickFormRow("Referenced Fields");
    click("Add");
    // The first three names are in the file, but fresh exists only in the designer. A picker that
    // read the columns from the file would miss it.
    EXPECT_EQ(items(picker()), (std::vector<std::string>{"id", "pid", "up", "fresh"}));
    click("Cancel");
    drain();
    goBack();
    goBack();

    // Deleting the first moves the others up.
    deleteRow("pid");
    // Three keys less one leaves up and the key that never received a column, whose row text is
    // empty.
    EXPECT_EQ(model().foreignKeysInfo.size(), 2u);
    EXPECT_EQ(rowTexts(0), (std::vector<std::string>{"up", ""}));
}

TEST_F(ConstraintPages, ReferencedFieldsShowWhatIsChosenAndNameEachColumnOnce) {
    makeFile(
        "CREATE TABLE authors(id INTEGER PRIMARY KEY, name TEXT);"
        "CREATE TABLE loans(id INTEGER PRIMARY KEY, book_id INTEGER);"
        "INSERT INTO authors VALUES (1, 'a'); INSERT INTO loans VALUES (1, 1);");
    open("loans");
    selectPage("Foreign Keys");
    click("Add");
    clickFormRow("Fields");
    click("Add");
    choose(picker(), "book_id");
    goBack();
    clickFormRow("Referenced Table");
    choose(picker(), "authors");
    EXPECT_EQ(formDetail("Referenced Fields"), "") << "choosing the table writes no column";

    // The pickers mark every listed column; choosing one of them again changes nothing.
    clickFormRow("Referenced Fields");
    EXPECT_EQ(rowTexts(), std::vector<std::string>{"id"});
    click("Add");
    EXPECT_EQ(checkedItems(picker()), std::vector<std::string>{"id"});
    choose(picker(), "id");
    EXPECT_EQ(rowTexts(), std::vector<std::string>{"id"});
    // Adding name makes the list id, name. Opening the picker on the name row and choosing id
    // would give id, id, so the choice is ignored and the row keeps name.
    click("Add");
    choose(picker(), "name");
    clickRow(row("name"), true);
    EXPECT_EQ(checkedItems(picker()), (std::vector<std::string>{"id", "name"}));
    choose(picker(), "id");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"id", "name"}));
    // The key has one child column, book_id, so it must be left with one referenced column; SQLite
    // rejects a key whose two sides differ in length.
    deleteRow("name");
    goBack();
    EXPECT_EQ(formDetail("Referenced Fields"), "id");
    goBack();

    click("Apply");
    // The script is copied before the run so that a failure message can still show it afterwards.
    const std::string script = reviewText();
    runReview();
    ASSERT_EQ(designer->presentedViewController(), nullptr) << script;
    EXPECT_EQ(shell(file, "SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list('loans');"),
              "authors|book_id|id\n");
    EXPECT_EQ(shell(file, "SELECT * FROM loans;"), "1|1\n");
}

// A key whose referenced columns were never chosen names the parent's primary key, whatever
// column the parent lists first.
TEST_F(ConstraintPages, ChoosingOnlyTheReferencedTableReferencesItsPrimaryKey) {
    makeFile(
        "CREATE TABLE authors(name TEXT, id INTEGER PRIMARY KEY);"
        "CREATE TABLE loans(id INTEGER PRIMARY KEY, author_id INTEGER);"
        "INSERT INTO authors VALUES ('a', 7); INSERT INTO loans VALUES (1, 7);");
    open("loans");
    selectPage("Foreign Keys");
    click("Add");
    clickFormRow("Fields");
    click("Add");
    choose(picker(), "author_id");
    goBack();
    clickFormRow("Referenced Table");
    choose(picker(), "authors");
    // The Referenced Fields page is never opened in this test, because opening it would fill in
    // the parent's first column, here name.
    EXPECT_TRUE(model().foreignKeysInfo[0]->referencedFields.empty());
    goBack();
    click("Apply");
    const std::string script = reviewText();
    runReview();
    ASSERT_EQ(designer->presentedViewController(), nullptr) << script;
    // quote() turns a NULL into the visible text NULL, which the shell would otherwise print as
    // nothing. A NULL here means that the key names no parent column.
    EXPECT_EQ(shell(file, "SELECT \"table\", \"from\", quote(\"to\") FROM pragma_foreign_key_list('loans');"),
              "authors|author_id|NULL\n");
    // No output means that no row breaks a key: author_id 7 finds the author whose id is 7.
    EXPECT_EQ(shell(file, "PRAGMA foreign_key_check;"), "");
    // Probe inserts with enforcement on: the author's id is accepted, a name is not.
    EXPECT_EQ(shell(file, "PRAGMA foreign_keys = on; INSERT INTO loans VALUES (2, 7); SELECT count(*) FROM loans;"),
              "2\n");
    EXPECT_NE(shell(file, "PRAGMA foreign_keys = on; INSERT INTO loans VALUES (3, 'a');").find("FOREIGN KEY"),
              std::string::npos);
}

TEST_F(ConstraintPages, IndexesOfConstraintsAreReadOnlyAndPartialIndexesOpenAsScripts) {
    makeFile(
        "CREATE TABLE t(a, b, c, \"my col\", UNIQUE (a)); INSERT INTO t VALUES (1, 2, 3, 4);"
        "CREATE INDEX \"part ial\" ON t(b) WHERE b > 0; CREATE INDEX plain ON t(c);");
    open("t");
    selectPage("Indexes");
    const std::vector<std::string> names = rowTexts();
    ASSERT_EQ(names.size(), 3u);
    // SQLite names the index behind a UNIQUE constraint with the prefix sqlite_autoindex. It is
    // accepted as the first or the last of the three rows.
    const std::string automatic = names[0].rfind("sqlite_autoindex", 0) == 0 ? names[0] : names[2];

    deleteRow(automatic);
    EXPECT_EQ(rowTexts().size(), 3u) << "a constraint's index cannot be deleted here";
    openRow(automatic);
    EXPECT_FALSE(find<QLineEdit>("Name")->isEnabled());
    EXPECT_FALSE(find<QCheckBox>("Unique")->isEnabled());
    EXPECT_FALSE(find<QCheckBox>("Partial")->isEnabled());
    EXPECT_EQ(find<QLabel>("Origin")->text(), "Origin");
    // The editor is remembered so that comparing it with the top screen after the click shows
    // whether a page was pushed.
    ViewController* editor = navigation->topViewController();
    clickFormRow("Fields");
    EXPECT_EQ(navigation->topViewController(), editor) << "no column page for a read-only index";
    goBack();

    openRow("part ial");
    auto* query = dynamic_cast<QueryResultViewController*>(navigation->topViewController());
    ASSERT_NE(query, nullptr);
    // The script arrives after the screen does. The wait's result is not checked, so text that
    // never comes shows up as a failure of the comparison below.
    waitFor([&] {
        return query->queryEditor()->queryTextView() && !query->queryEditor()->queryTextView()->plainText().empty();
    });
    const std::string text = query->queryEditor()->queryTextView()->plainText();
    // The DROP opens the script as an SQL comment, so running the text unchanged does not drop the
    // index.
    EXPECT_EQ(text.rfind("-- DROP INDEX \"part ial\";", 0), 0u) << text;
    EXPECT_NE(text.find("CREATE INDEX \"part ial\""), std::string::npos) << text;
    waitForLoads();
    goBack();

    // Add: the fields in order, used ones skipped; ASC and the empty sort are both ascending.
    click("Add");
    type("Name", "by_cols");
    clickFormRow("Fields");
    click("Add");
    click("Add");
    click("Add");
    auto* columns = dynamic_cast<AddIndexedColumnTableViewController*>(navigation->topViewController());
    ASSERT_NE(columns, nullptr);
    std::vector<std::string> fields;
    for (const auto& column : columns->indexedColumns) fields.push_back(column->field);
    EXPECT_EQ(fields, (std::vector<std::string>{"a", "b", "c"}));
    // Sort 2 is left untouched, so the three columns cover an explicit ASC, an empty sort and
    // DESC. Their desc flags come out as false, false, true, and the file reports 0, 0, 1.
    click(find<QAbstractButton>("Sort 1"));
    choose(picker(), "ASC");
    click(find<QAbstractButton>("Sort 3"));
    choose(picker(), "DESC");
    goBack();
    const auto& index = *model().indexesInfo.back();
    ASSERT_EQ(index.fieldInfos.size(), 3u);
    EXPECT_FALSE(index.fieldInfos[0]->desc);
    EXPECT_FALSE(index.fieldInfos[1]->desc);
    EXPECT_TRUE(index.fieldInfos[2]->desc);
    goBack();
    click("Apply");
    runReview();
    EXPECT_EQ(shell(file, "SELECT name, desc FROM pragma_index_xinfo('by_cols') WHERE key;"), "a|0\nb|0\nc|1\n");
}

TEST_F(ConstraintPages, DeletingAnIndexRunsOnlyItsDrop) {
    makeFile("CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 2); CREATE INDEX ta ON t(a); CREATE INDEX tb ON t(b);");
    open("t");
    selectPage("Indexes");
    deleteRow("ta");
    click("Apply");
    const std::string script = reviewText();
    // The absence of CREATE TABLE shows that the table is not rebuilt, and the absence of tb that
    // the other index is left alone.
    EXPECT_NE(script.find("DROP INDEX ta"), std::string::npos) << script;
    EXPECT_EQ(script.find("CREATE TABLE"), std::string::npos) << script;
    EXPECT_EQ(script.find("tb"), std::string::npos) << script;
    runReview();
    EXPECT_EQ(shell(file, "SELECT name FROM sqlite_master WHERE type = 'index';"), "tb\n");
}

TEST_F(ConstraintPages, ConstraintsAddedOnThePagesReachTheFileWithEveryRow) {
    // The recursive query makes 50 children with codes c1 to c50 and quantities 1 to 50, so they
    // already satisfy the constraints added below. The expression 1 + i % 2 gives parent 1 to the
    // 25 even ids and parent 2 to the 25 odd ones.
    makeFile(
        "PRAGMA foreign_keys = on;"
        "CREATE TABLE parent(id INTEGER PRIMARY KEY, name TEXT);"
        "CREATE TABLE child(id INTEGER PRIMARY KEY, parent_id INTEGER, code TEXT, qty INTEGER);"
        "INSERT INTO parent VALUES (1, 'p1'), (2, 'p2');"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
        "INSERT INTO child SELECT i, 1 + i % 2, 'c' || i, i FROM n;");
    // Taken before the designer touches the file, to be compared with the same query after the
    // run.
    const std::string rows = shell(file, "SELECT * FROM child ORDER BY id;");
    open("child");
    selectPage("Uniques");
    click("Add");
    clickFormRow("Fields");
    auto* columns = dynamic_cast<AddIndexedColumnTableViewController*>(navigation->topViewController());
    ASSERT_NE(columns, nullptr);
    click("Add");
    // Add fills in a field of its own choice, so the row is then changed to the wanted column.
    click(find<QAbstractButton>("Field 1"));
    choose(picker(), "code");
    goBack();
    goBack();
    selectPage("Checks");
    click("Add");
    type("Check 1", "qty > 0");
    selectPage("Foreign Keys");
    click("Add");
    clickFormRow("Fields");
    click("Add");
    choose(picker(), "parent_id");
    goBack();
    clickFormRow("Referenced Table");
    choose(picker(), "parent");
    // Opening the page and going back is enough to reference id, the parent's first column.
    clickFormRow("Referenced Fields");
    goBack();
    click(find<QAbstractButton>("On Delete"));
    choose(picker(), "CASCADE");
    goBack();
    selectPage("Indexes");
    click("Add");
    type("Name", "child_qty");
    clickFormRow("Fields");
    click("Add");
    click(find<QAbstractButton>("Field 1"));
    choose(picker(), "qty");
    goBack();
    goBack();
    click("Apply");
    const std::string script = reviewText();
    runReview();
    // A review still on screen means that the run did not complete; the message then includes the
    // text of the alert, if there is one.
    ASSERT_EQ(designer->presentedViewController(), nullptr)
        << "the run failed: " << (alertOver(designer) ? alertOver(designer)->message().value_or("") : "") << "\n"
        << script;
    EXPECT_EQ(shell(file, "SELECT * FROM child ORDER BY id;"), rows);
    EXPECT_EQ(shell(file, "PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(shell(file, "PRAGMA foreign_key_check;"), "");
    EXPECT_EQ(shell(file, "SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list('child');"),
              "parent|parent_id|id|CASCADE\n");
    // Each probe breaks one rule alone: c1 is already used by row 1 while 5 passes the check, and
    // then new is unused while 0 fails qty > 0.
    EXPECT_NE(shell(file, "INSERT INTO child VALUES (99, 1, 'c1', 5);").find("UNIQUE constraint failed"),
              std::string::npos);
    EXPECT_NE(shell(file, "INSERT INTO child VALUES (99, 1, 'new', 0);").find("CHECK constraint failed"),
              std::string::npos);
    // Origin c marks indexes made by CREATE INDEX, which leaves out the automatic one behind the
    // new UNIQUE constraint.
    EXPECT_EQ(shell(file, "SELECT name FROM pragma_index_list('child') WHERE origin = 'c';"), "child_qty\n");
    // Deleting parent 1 cascades to its 25 children and leaves 25 of the 50. The refused inserts
    // above added nothing to that count.
    EXPECT_EQ(shell(file, "PRAGMA foreign_keys = on; DELETE FROM parent WHERE id = 1; SELECT count(*) FROM child;"),
              "25\n");
}

// Saves pictures of the two editors in a folder beside the test program. Only the saving is
// checked; the images are not compared with anything.
TEST_F(ConstraintPages, Screenshots) {
    makeFile(
        "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT);"
        "CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER, placed TEXT, total REAL,"
        " FOREIGN KEY (customer) REFERENCES customers(id) ON UPDATE CASCADE ON DELETE SET NULL);"
        "CREATE INDEX orders_recent ON orders(customer, placed DESC);");
    open("orders");
    window->resize(900, 640);
    QDir out(QCoreApplication::applicationDirPath());
    // Saving an image does not create its folder, so the folder must exist first; mkpath also
    // succeeds when it is already there.
    out.mkpath("screenshots");
    selectPage("Foreign Keys");
    openRow("customer");
    // The page has to finish loading and the screen changes have to settle before the grab, or the
    // picture could catch a half-drawn state.
    ASSERT_TRUE(waitUntilQuiet());
    flushPopped();
    EXPECT_TRUE(window->grab().save(out.filePath("screenshots/designer_foreign_key_editor.png")));
    goBack();
    selectPage("Indexes");
    openRow("orders_recent");
    ASSERT_TRUE(waitUntilQuiet());
    flushPopped();
    EXPECT_TRUE(window->grab().save(out.filePath("screenshots/designer_index_editor.png")));
}

}  // namespace
}  // namespace cobblemere

namespace cobblemere {
namespace {

// The fixture is visible here because an unnamed namespace reopened in the same source file is the
// same namespace. The test follows three named constraints from the pages into the table
// definition written by Apply.
TEST_F(ConstraintPages, ConstraintNamesShowOnThePagesAndSurviveARebuild) {
    makeFile(
        "CREATE TABLE parent(id INTEGER PRIMARY KEY);"
        "CREATE TABLE t(a, b, p, CONSTRAINT u1 UNIQUE (a), CONSTRAINT c1 CHECK (b > 0),"
        " CONSTRAINT f1 FOREIGN KEY (p) REFERENCES parent(id));"
        "INSERT INTO parent VALUES (1); INSERT INTO t VALUES (1, 2, 1);");
    open("t");
    selectPage("Uniques");
    EXPECT_EQ(rowTexts(1)[0].rfind("CONSTRAINT u1", 0), 0u) << rowTexts(1)[0];
    selectPage("Checks");
    EXPECT_NE(find<QLabel>("CONSTRAINT c1", false), nullptr);
    selectPage("Foreign Keys");
    EXPECT_NE(rowTexts(1)[0].find("CONSTRAINT f1"), std::string::npos) << rowTexts(1)[0];
    selectPage("Fields");
    // The new field gives Apply something to write without touching any of the constraints.
    click("Add");
    type("Field", "extra");
    pressReturn("Field");
    goBack();
    click("Apply");
    runReview();
    ASSERT_EQ(designer->presentedViewController(), nullptr);
    const std::string sql = shell(file, "SELECT sql FROM sqlite_master WHERE name = 't';");
    for (const char* name : {"CONSTRAINT u1", "CONSTRAINT c1", "CONSTRAINT f1", "extra"}) {
        EXPECT_NE(sql.find(name), std::string::npos) << name << " in " << sql;
    }
    // The last value is empty because the existing row has NULL in extra, which the shell prints
    // as nothing after the final separator.
    EXPECT_EQ(shell(file, "SELECT * FROM t;"), "1|2|1|\n");
}

}  // namespace
}  // namespace cobblemere
