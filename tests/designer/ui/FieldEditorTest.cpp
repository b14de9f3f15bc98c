/*
 * Drives the screen that edits one field of a table through clicks and keystrokes, then compares
 * its controls with the CMAlterTable model the designer holds. A test writes its fixture with
 * makeFile, shows the designer with open, and pushes the editor with openRow; that order matters,
 * because designer and navigation are null until open has run. Choices made in a popover go
 * through picker and then choose. Nothing here presses Apply, so the checks read the model and the
 * widgets, not the file.
 */
#include "DesignerTestSupport.h"

#include "designer/ui/AlterTableEditFieldTableViewController.h"
#include "foundation/ui/CMPopoverTableViewController.h"
#include "foundation/ui/AlterTablePrimaryKeyCell.h"

namespace cobblemere {
namespace {

using namespace testing;

class FieldEditor : public DesignerScreenTest {
protected:
    // Null while another screen is on top, such as the field list or a pushed list of types, so
    // picker() tests it before use.
    AlterTableEditFieldTableViewController* editor() {
        return dynamic_cast<AlterTableEditFieldTableViewController*>(navigation->topViewController());
    }
    // A reference to the designer's own model, not a copy: a change made through it in a test is a
    // change to what the designer edits.
    CMAlterTable& model() { return *designer->alterTable(); }
    QCheckBox* box(const std::string& name) { return find<QCheckBox>(name); }
    // The picker presented over the editor, once shown.
    CMPopoverTableViewController* picker() {
        // The result of the wait is not looked at. When nothing is presented in time, the lines
        // below give null, and choose() turns that into a test failure.
        waitFor([&] { return editor() && editor()->presentedViewController(); }, slowMachineBound);
        auto* stack = editor() ? dynamic_cast<NavigationController*>(editor()->presentedViewController()) : nullptr;
        return stack ? dynamic_cast<CMPopoverTableViewController*>(stack->topViewController()) : nullptr;
    }
    // Entries carry their text in column 0 and their check mark in column 1; the first checked one
    // is returned.
    std::string checkedItem(CMPopoverTableViewController* list) {
        QTreeWidget* tree = list->tableView()->treeWidget();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->checkState(1) == Qt::Checked)
                return tree->topLevelItem(i)->text(0).toStdString();
        }
        // Kept apart from "", which is a real answer: the collation list has an entry with empty
        // text that can be the checked one.
        return "<none>";
    }
    void choose(CMPopoverTableViewController* list, const std::string& text) {
        ASSERT_NE(list, nullptr);
        QTreeWidget* tree = list->tableView()->treeWidget();
        // The click below is aimed by row geometry, so the list must be visible and have a
        // viewport taller than 40 pixels before any position is computed.
        waitFor([&] { return tree->isVisible() && tree->viewport()->height() > 40; }, slowMachineBound);
        drain();  // the popover placed again around its rows
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->text(0).toStdString() == text) {
                expectReachable(tree->viewport());
                // visualItemRect is in viewport coordinates, so the click goes to the viewport and
                // not to the tree itself.
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                                  tree->visualItemRect(tree->topLevelItem(i)).center());
                drain();
                return;
            }
        }
        ADD_FAILURE() << "no choice " << text;
    }
};

TEST_F(FieldEditor, EightRowsWithoutGeneratedColumnsOnAnOlderLibrary) {
    makeFile("CREATE TABLE t(a); INSERT INTO t VALUES (1);");
    // The probe supplies the version the designer believes it runs on. It is set before the editor
    // opens, and TearDown clears it again should the test stop early.
    setDesignerLibraryVersionProbe([] { return std::optional<std::int64_t>(3030001); });
    open("t");
    openRow("a");
    EXPECT_EQ(editor()->tableView()->numberOfRows(0), 8);
    EXPECT_EQ(find<QCheckBox>("Generated", false), nullptr);
    goBack();
    // The editor was left before the probe is cleared and is opened afresh after it, so the ninth
    // row is looked for in a newly built form.
    setDesignerLibraryVersionProbe({});  // the real library has them
    openRow("a");
    EXPECT_EQ(editor()->tableView()->numberOfRows(0), 9);
    EXPECT_NE(find<QCheckBox>("Generated", false), nullptr);
}

// SQLite accepts AUTOINCREMENT only on a single INTEGER PRIMARY KEY column, so a second key column
// has to clear the flag. Here id is number 1 and code joins as number 2.
TEST_F(FieldEditor, ASecondKeyColumnIsNumberTwoAndEndsAutoincrement) {
    makeFile("CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT); INSERT INTO t(code) VALUES ('a');");
    open("t");
    openRow("code");
    click(box("Primary Key"));
    EXPECT_TRUE(box("Primary Key")->isChecked());
    EXPECT_EQ(find<QLabel>("Sequence Number")->text(), "Sequence Number");
    auto* keyCell = dynamic_cast<AlterTablePrimaryKeyCell*>(editor()->cellWidgetAt({0, 2}));
    ASSERT_NE(keyCell, nullptr);
    EXPECT_EQ(keyCell->sequenceNumber()->text(), "2");
    EXPECT_FALSE(model().tablePrimaryKey->autoIncrement);
    EXPECT_FALSE(box("Auto Increment")->isEnabled());
    click(box("Primary Key"));  // out again: AUTOINCREMENT stays off
    // Only id is left in the key, which could carry AUTOINCREMENT again, yet the flag must not
    // return by itself.
    EXPECT_EQ(model().tablePrimaryKey->primaryKeys.size(), 1u);
    EXPECT_FALSE(model().tablePrimaryKey->autoIncrement);
    goBack();
    openRow("id");
    // On id the option is offered again but unchecked, so the user has to ask for it anew.
    EXPECT_TRUE(box("Auto Increment")->isEnabled());
    EXPECT_FALSE(box("Auto Increment")->isChecked());
}

// SQLite allows a generated column neither a DEFAULT nor a place in the primary key, so switching
// Generated on must remove both from k and disable their controls.
TEST_F(FieldEditor, GeneratedTakesTheFieldOutOfTheKeyAndDropsItsDefault) {
    makeFile("CREATE TABLE t(k INTEGER DEFAULT 7, v INTEGER, PRIMARY KEY (k)); INSERT INTO t VALUES (1, 2);");
    open("t");
    openRow("k");
    EXPECT_EQ(find<QLineEdit>("Default")->text(), "7");
    click(box("Generated"));
    EXPECT_TRUE(model().tablePrimaryKey->primaryKeys.empty());
    EXPECT_FALSE(model().fieldInfos[0]->defaultValue.has_value());
    EXPECT_FALSE(box("Primary Key")->isEnabled());
    EXPECT_FALSE(find<QLineEdit>("Default")->isEnabled());
    // No Return follows the typing; the expression must still have reached the model by the time
    // the store type is chosen.
    type("Generated Expression", "v * 2");
    click(find<QAbstractButton>("Store Type"));
    choose(picker(), "STORED");
    EXPECT_EQ(model().fieldInfos[0]->generatedColumn->storeType, "STORED");
    EXPECT_EQ(model().fieldInfos[0]->generatedColumn->expr, "v * 2");
    EXPECT_EQ(find<QAbstractButton>("Store Type")->text(), "STORED");
    // Switching off drops the whole generatedColumn object, expression and STORED included, while
    // k gets back neither its key place nor its default of 7.
    click(box("Generated"));  // off: nothing comes back
    EXPECT_TRUE(box("Primary Key")->isEnabled());
    EXPECT_TRUE(model().tablePrimaryKey->primaryKeys.empty());
    EXPECT_FALSE(model().fieldInfos[0]->defaultValue.has_value());
    EXPECT_EQ(model().fieldInfos[0]->generatedColumn, nullptr);
}

// The box stands for any one-column UNIQUE on the field, and a click removes one of them. The
// count goes from 3 to 2 to 1: two constraints from the fixture plus one added below, less one for
// each click.
TEST_F(FieldEditor, TwoOneColumnUniquesGoOneAtATime) {
    makeFile("CREATE TABLE t(a UNIQUE, b, UNIQUE (a, b)); INSERT INTO t VALUES (1, 2);");
    open("t");
    // A second one-column UNIQUE on a, as the Uniques page makes it.
    auto second = std::make_shared<CMAlterTable::Unique>();
    // Added to the model before openRow, so the editor already finds both constraints when it is
    // built.
    second->addColumn("a");
    model().tableUnique->uniques.push_back(second);
    openRow("a");
    ASSERT_TRUE(box("Unique")->isChecked());
    click(box("Unique"));
    EXPECT_EQ(model().tableUnique->uniques.size(), 2u) << "the first one-column UNIQUE went";
    EXPECT_TRUE(box("Unique")->isChecked()) << "the second one still holds";
    click(find<QAbstractButton>("Unique On Conflict"));
    EXPECT_EQ(checkedItem(picker()), "<none>") << "DEFAULT matches no entry";
    choose(picker(), "ON CONFLICT IGNORE");
    EXPECT_EQ(find<QAbstractButton>("Unique On Conflict")->text(), "ON CONFLICT IGNORE");
    // This removes the constraint that had just been given IGNORE, so the conflict button falls
    // back to DEFAULT.
    click(box("Unique"));
    EXPECT_EQ(model().tableUnique->uniques.size(), 1u);
    EXPECT_FALSE(box("Unique")->isChecked()) << "only the two-column UNIQUE is left";
    EXPECT_EQ(find<QAbstractButton>("Unique On Conflict")->text(), "DEFAULT");
}

// SQLite compares collation names without regard to case, so nocase from the script has to match
// the NOCASE entry of the list.
TEST_F(FieldEditor, ALowerCaseCollationIsShownAndCheckedInUpperCase) {
    makeFile("CREATE TABLE t(name TEXT COLLATE nocase, other TEXT); INSERT INTO t VALUES ('a', 'b');");
    open("t");
    openRow("name");
    EXPECT_EQ(find<QAbstractButton>("Collation")->text(), "NOCASE");
    click(find<QAbstractButton>("Collation"));
    EXPECT_EQ(checkedItem(picker()), "NOCASE");
    choose(picker(), "RTRIM");
    EXPECT_EQ(model().fieldInfos[0]->collation, "RTRIM");
    goBack();
    click("Add");  // a new field has no collation
    click(find<QAbstractButton>("Collation"));
    EXPECT_EQ(checkedItem(picker()), "") << "nothing set: the empty entry";
    // Leaving the popover without a choice must keep the new field's collation empty. That field
    // has index 2, after the two from the fixture.
    click("Cancel");
    drain();
    EXPECT_EQ(model().fieldInfos[2]->collation, "");
    EXPECT_EQ(find<QAbstractButton>("Collation")->text(), "DEFAULT");
}

// Two states are told apart here: no default at all (nullopt) and a default whose text is empty.
TEST_F(FieldEditor, SetNullRemovesTheDefaultWhileAnEmptiedFieldKeepsAnEmptyOne) {
    makeFile("CREATE TABLE t(a TEXT DEFAULT 'x', b TEXT DEFAULT 'y'); INSERT INTO t VALUES ('1', '2');");
    open("t");
    openRow("a");
    QLineEdit* field = find<QLineEdit>("Default");
    // The menu is requested below without a right press, so no mouse click gives the field the
    // focus; it is set by hand.
    field->setFocus();
    ASSERT_TRUE(chooseFromMenuAt(field, field->rect().center(), "Set NULL", false));
    goBack();
    openRow("b");
    type("Default", "");
    goBack();
    EXPECT_FALSE(model().fieldInfos[0]->defaultValue.has_value());
    EXPECT_EQ(model().fieldInfos[1]->defaultValue, std::optional<std::string>(""));
    // The summary shows the same difference: a has no DEFAULT line, while b keeps one with nothing
    // after the space.
    EXPECT_EQ(rowTexts(1), (std::vector<std::string>{"TEXT", "TEXT\nDEFAULT "}));
}

// Free text is stored without a change of case or a match against the list, so varchar(20) leaves
// no entry checked.
TEST_F(FieldEditor, ATypedTypeStaysAsTypedAndAChoiceReplacesIt) {
    makeFile("CREATE TABLE t(a); INSERT INTO t VALUES (1);");
    open("t");
    openRow("a");
    type("Data Type", "varchar(20)");
    pressReturn("Data Type");
    EXPECT_EQ(model().fieldInfos[0]->type, "varchar(20)");
    click(find<QAbstractButton>("Data Type Choices"));
    // This list is pushed on the navigation stack, not presented over the editor, so picker()
    // would not find it.
    auto* types = dynamic_cast<CMPopoverTableViewController*>(navigation->topViewController());
    ASSERT_NE(types, nullptr) << "the type list is pushed";
    EXPECT_EQ(checkedItem(types), "<none>");
    choose(types, "INTEGER");
    EXPECT_EQ(model().fieldInfos[0]->type, "INTEGER");
    EXPECT_EQ(find<QLineEdit>("Data Type")->text(), "INTEGER");
}

}  // namespace
}  // namespace cobblemere
