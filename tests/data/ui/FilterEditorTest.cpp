/*
 * Drives the filter editor through its shown controls and compares three results: the expression
 * tree in memory, the JSON in the filter file, and the expressions handed back on Apply. The
 * fixture presents editors over a plain host screen and gathers their Applies in one list, so a
 * test can tell an Apply that went through from one that was held back. A choice in a picker
 * rebuilds the rows, so the tests fetch the condition cells again after it and do not go on with
 * the old pointers.
 */
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "FilterEditorTestSupport.h"
#include "ScopedRoutes.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "browser/ui/CMFileOpener.h"
#include "data/ui/FieldsMenu.h"
#include "data/ui/LogicCompoundMenu.h"
#include "data/ui/OperatorsMenu.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/preferences/Preferences.h"
#include "foundation/preferences/PreferencesGeneral.h"
#include "foundation/ui/CMPopoverTableViewController.h"
#include "foundation/ui/ViewControllerSeams.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/Window.h"

namespace cobblemere::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One Apply as the editor reported it. The tests compare url with the document's own path, to show
// that the tree was reported for the file it was written to.
struct Applied {
    fs::path url;
    std::shared_ptr<FilterExpression> root;
};

class FilterEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        // With an hour's delay no autosave fires during a test, so what a test finds in a file was
        // put there by the step it has just taken. TearDown sets the delay to 1000 ms.
        CMTextDocument::setAutosaveDelay(1h);
        dir = makeTempDir("filters");
        host = showHost(window);
        // Requests sent through this route open the real editor, so the tests work on its live
        // controls.
        routes->filterEditor = [](ViewController& from, FilterEditorRequest request) {
            FilterEditorTableViewController::presentEditor(from, std::move(request));
        };
    }
    void TearDown() override {
        // The list holds addresses because a unique_ptr cannot be copied into it. Most tests leave
        // secondWindow empty: the dismissal is then skipped and the reset does nothing. What a
        // host presents is dismissed before its window goes.
        for (auto& w : {&window, &secondWindow}) {
            if (*w) dismissPresented(QPointer<ViewController>((*w)->rootViewController()));
            w->reset();
        }
        // The preference and the delay outlive the fixture, so they are set here and not at the
        // end of a test: a failed ASSERT leaves the test body early, but TearDown still runs.
        Preferences::general().setEnableRegexpOperator(false);
        CMTextDocument::setAutosaveDelay(1000ms);
    }
    ViewController* showHost(std::unique_ptr<Window>& into) {
        auto* screen = new ViewController;
        into = std::make_unique<Window>();
        into->setRootViewController(screen);
        into->resize(900, 600);
        into->show();
        return screen;
    }
    // Presents the editor on over, or on host when over is null. The callback adds to the
    // fixture's one list, so with two editors open applied holds the Applies of both, in the order
    // they came.
    FilterEditorTableViewController* open(const fs::path& file, std::vector<std::string> fields = {"name", "age"},
                                          ViewController* over = nullptr) {
        FilterEditorRequest request;
        request.fileURL = file;
        request.fields = std::move(fields);
        request.expressionDidApplied = [this](const fs::path& url, const std::any& expression) {
            // The tree arrives in a std::any. The cast needs exactly this shared_ptr type and
            // throws std::bad_any_cast for another, even a pointer to const.
            applied.push_back({url, std::any_cast<std::shared_ptr<FilterExpression>>(expression)});
        };
        EXPECT_TRUE(presentFilterEditor(over ? *over : *host, std::move(request)));
        return shownFilterEditor(over ? over : host);
    }
    // Unlike open, this takes no path: the new filter gets a file of its own, and tests that need
    // its path read it from the editor's textDocument().
    FilterEditorTableViewController* openNew() {
        auto file = presentNewFilterEditor(*host, {"name", "age"}, [this](const fs::path& url, const std::any& e) {
            applied.push_back({url, std::any_cast<std::shared_ptr<FilterExpression>>(e)});
        });
        EXPECT_TRUE(file);
        return shownFilterEditor(host);
    }
    // Chooses a row of the picker the button opens.
    void choose(QPushButton* button, const QString& row) {
        ASSERT_TRUE(clickControl(button));
        QAbstractItemView* list = nullptr;
        ASSERT_TRUE(waitFor([&] { return (list = viewShowingRow(row)) != nullptr; })) << row.toStdString();
        // The list may be deleted as the picker closes, so it is watched through a QPointer: a
        // null pointer and a hidden list both count as closed, and a deleted widget is not
        // touched.
        const QPointer<QAbstractItemView> picker = list;
        ASSERT_TRUE(clickRow(row));
        EXPECT_TRUE(waitFor([&] { return !picker || !picker->isVisible(); })) << "the picker closes";
        // Lets work queued by the choice run before the caller looks up the cells again.
        drain();
    }
    bool pressApply() { return clickShown("Apply"); }

    ScopedRoutes routes;
    fs::path dir;
    std::unique_ptr<Window> window, secondWindow;
    ViewController* host = nullptr;
    std::vector<Applied> applied;
};

// Starts from one condition and ends with none. A filter without conditions is valid: it is
// written with an empty child list, and its where clause is an empty string.
TEST_F(FilterEditorTest, NewFilterStartsWithOneConditionAndDeletingAllAppliesAnEmptyRoot) {
    FilterEditorTableViewController* editor = openNew();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), "* Untitled");
    auto cells = conditionCells(editor);
    ASSERT_EQ(cells.size(), 1u);
    // Nothing stands before the first condition for it to be joined to, so its logic button has no
    // text and is disabled.
    EXPECT_EQ(cells[0]->logicCompoundButton()->text(), "");
    EXPECT_FALSE(cells[0]->logicCompoundButton()->isEnabled());
    EXPECT_EQ(cells[0]->fieldButton()->text(), "name");
    EXPECT_EQ(cells[0]->operatorButton()->text(), "contains");
    // A screen reader reads each button by what it sets, with the choice as its value.
    struct Read {
        QAbstractButton* button;
        QString name, value;
    };
    for (const Read& r :
         {Read{cells[0]->logicCompoundButton(), "Logic", ""}, Read{cells[0]->fieldButton(), "Field", "name"},
          Read{cells[0]->operatorButton(), "Operator", "contains"}}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(r.button);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::Button) << r.name.toStdString();
        EXPECT_EQ(a->text(QAccessible::Name), r.name);
        EXPECT_EQ(a->text(QAccessible::Value), r.value) << r.name.toStdString();
        // Taken from the button itself, because the logic button in this row is disabled and has
        // to be announced so.
        EXPECT_EQ(a->state().disabled, !r.button->isEnabled()) << r.name.toStdString();
    }
    EXPECT_TRUE(findShown("Reset Filter"));
    EXPECT_TRUE(findShown("Add Filter Group"));

    // IS NULL empties and disables the value; "=" gives it back, empty.
    QTest::keyClicks(cells[0]->valueTextField(), "jo");
    // The typed text is in the tree without an Apply or a wait, so the tree follows the field as
    // it changes.
    EXPECT_EQ(editor->filterExpression()->childs()[0]->value(), "jo");
    choose(cells[0]->operatorButton(), "IS NULL");
    cells = conditionCells(editor);
    EXPECT_EQ(cells[0]->operatorButton()->text(), "IS NULL");
    EXPECT_EQ(cells[0]->valueTextField()->text(), "");
    EXPECT_FALSE(cells[0]->valueTextField()->isEnabled());
    choose(cells[0]->operatorButton(), "=");
    cells = conditionCells(editor);
    EXPECT_TRUE(cells[0]->valueTextField()->isEnabled());
    EXPECT_EQ(cells[0]->valueTextField()->text(), "");

    // The context menu's Delete removes the only condition.
    QWidget* row = cells[0]->fieldButton();
    // The click on Delete is handed over as a callback, since the item can be found only once the
    // menu is open.
    rightClick(row, row->rect().center(), [] { clickMenuItem("Delete"); });
    EXPECT_TRUE(waitFor([&] { return conditionCells(editor).empty(); }));
    // Read before Apply, which closes the editor; its document may not outlast it.
    const fs::path file = editor->textDocument()->fileURL();
    ASSERT_TRUE(pressApply());
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].url, file);
    EXPECT_TRUE(applied[0].root->childs().empty());
    EXPECT_EQ(applied[0].root->whereClause(true), "");
    // jsonOfFile puts a line break after the value it finds, so the expected texts end in one, for
    // the empty array below too.
    EXPECT_EQ(jsonOfFile(file, "$.docType"), "FilterExpression\n");
    EXPECT_EQ(jsonOfFile(file, "$.expression.childs"), "[]\n");
    EXPECT_TRUE(waitFor([&] { return host->presentedViewController() == nullptr; })) << "Apply closes the editor";
}

// Follows one tree through its shapes: a name condition gets a child on age, deleting the head
// leaves age alone, and the reset brings back a single name condition with an empty value.
TEST_F(FilterEditorTest, AddingGroupsAndResettingShapeTheTreeWrittenOnApply) {
    FilterEditorTableViewController* editor = openNew();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(conditionCells(editor)[0]->valueTextField(), "jo");
    // The section's own "Add Filter" adds a child; the last one adds a top-level condition.
    ASSERT_TRUE(clickControl(findShown("Add Filter to Group 1")));
    auto cells = conditionCells(editor);
    ASSERT_EQ(cells.size(), 2u);
    // A new child starts out joined by AND; the test then picks OR, so that the clause below shows
    // a choice and not the default.
    EXPECT_EQ(cells[1]->logicCompoundButton()->text(), "AND");
    choose(cells[1]->logicCompoundButton(), "OR");
    // The choice of OR may have replaced the rows, so cells is out of date here and the second
    // condition is looked up again for both picks.
    choose(conditionCells(editor)[1]->fieldButton(), "age");
    choose(conditionCells(editor)[1]->operatorButton(), "IS NULL");
    EXPECT_EQ(editor->filterExpression()->whereClause(true), "(name LIKE '%jo%'\nOR age IS NULL)");

    // Deleting the head of a group moves its first child up (Delete key on the row).
    cells = conditionCells(editor);
    cells[0]->fieldButton()->setFocus();
    // The focus is on a button inside the row and not on the table, so the key has to get from
    // that button to the row's delete action.
    QTest::keyClick(cells[0]->fieldButton(), Qt::Key_Delete);
    ASSERT_TRUE(waitFor([&] { return conditionCells(editor).size() == 1; }));
    // The child keeps its field and operator but loses its OR, as nothing stands before it any
    // more. The clause therefore has neither a joining word nor parentheses.
    EXPECT_EQ(editor->filterExpression()->whereClause(true), "age IS NULL");
    EXPECT_FALSE(conditionCells(editor)[0]->logicCompoundButton()->isEnabled());

    ASSERT_TRUE(clickShown("Reset Filter"));
    // An empty value still gives a clause: contains puts a percent sign on both sides of nothing,
    // so the text is LIKE '%%', which matches any name that is not NULL.
    EXPECT_EQ(editor->filterExpression()->whereClause(true), "name LIKE '%%'");
    ASSERT_TRUE(pressApply());
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(jsonOfFile(applied[0].url, "$.expression.childs[0].field"), "name\n");
    // A path that is not in the file reads as a bare line break, so this shows that there is no
    // second child.
    EXPECT_EQ(jsonOfFile(applied[0].url, "$.expression.childs[1]"), "\n") << "one condition after the reset";
}

TEST_F(FilterEditorTest, OpenedFromTheBrowserTheFilterIsReadOnly) {
    auto root = FilterExpression::make();
    condition(root, "name", FilterOperator::equal, "jo");
    writeFilterFile(dir / "people.cmfilter", *root);
    FilterEditorTableViewController::registerFileOpener();
    ASSERT_TRUE(CMFileOpener::open(CobblemereConstants::filterTypeIdentifier(), *host, dir / "people.cmfilter"));
    // The empty opener takes the place of the one just registered, so that it does not stay behind
    // for later tests.
    CMFileOpener::registerOpener(CobblemereConstants::filterTypeIdentifier(), {});
    FilterEditorTableViewController* editor = shownFilterEditor(host);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), "people (Read-only)");
    EXPECT_FALSE(editor->allowEdit());
    // The buttons that change or apply the filter are absent in a read-only editor, while the
    // condition's operator and value are still there but disabled.
    EXPECT_FALSE(findShown("Apply"));
    EXPECT_FALSE(findShown("Add Filter Group"));
    EXPECT_FALSE(findShown("Add Filter to Group 1"));
    EXPECT_FALSE(findShown("Reset Filter"));
    auto cells = conditionCells(editor);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0]->fieldButton()->text(), "name");
    EXPECT_FALSE(cells[0]->operatorButton()->isEnabled());
    EXPECT_FALSE(cells[0]->valueTextField()->isEnabled());
    // With no context actions, a right-click offers no way around the missing buttons, such as
    // deleting the condition.
    EXPECT_TRUE(editor->contextActions(*editor->tableView(), {1, 0}).empty());
}

// One editor meets the refusals in turn, an empty name, names with path parts and a name in use,
// and then a save that works. Checks in between show that a refusal changes neither the other file
// nor the editor's own path.
TEST_F(FilterEditorTest, SaveRefusesBadAndTakenNamesThenWorksOnTheNamedFile) {
    FilterEditorTableViewController* editor = openNew();
    ASSERT_NE(editor, nullptr);
    const fs::path temporary = editor->textDocument()->fileURL();
    QTest::keyClicks(conditionCells(editor)[0]->valueTextField(), "jo");
    // The file needs no valid filter in it, as it only has to occupy the name. Its two characters
    // are read back later to show that it was not overwritten.
    writeFile(dir / "taken.cmfilter", "{}");

    // Opens the save prompt from the More menu and returns its text field, or null if none appears
    // in time.
    auto prompt = [&] {
        EXPECT_TRUE(clickShown("More"));
        EXPECT_TRUE(clickShown("Save..."));
        QLineEdit* field = nullptr;
        waitFor([&] { return (field = shownField("Filter Name")) != nullptr; });
        return field;
    };
    // The name reaches the folder picker; the picker hands back the chosen folder.
    auto pickFolder = [&]() -> bool {
        BrowseFileListTabBarController* picker = nullptr;
        // The assignment inside the condition keeps the result of the last poll, so picker is null
        // after a timeout or when some other screen is presented; the next check turns that into
        // false.
        waitFor([&] {
            return (picker = dynamic_cast<BrowseFileListTabBarController*>(editor->presentedViewController()));
        });
        if (!picker) return false;
        EXPECT_EQ(picker->goal, BrowseGoal::pickFolder);
        picker->dismiss(false);
        // The answer is delivered by hand with the test's folder, so the test does not have to
        // click its way through the file system.
        editor->didPickURLs(*picker, {dir});
        return true;
    };

    QLineEdit* name = prompt();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "Untitled");
    typeInto(name, "");
    // An empty name cannot be confirmed at all, whereas the bad names below get past OK and are
    // answered with an error.
    EXPECT_FALSE(findShown("OK")->isEnabled());
    // These are paths and not names: ../x climbs to the parent folder, a/b goes down into another
    // one, and .. is the parent itself.
    for (const char* bad : {"../x", "a/b", ".."}) {
        typeInto(name, bad);
        ASSERT_TRUE(clickShown("OK"));
        ASSERT_TRUE(waitFor([&] { return isTextShown("Error"); })) << bad;
        ASSERT_TRUE(clickShown("OK"));
        // Closing the error brings the prompt back with the refused text in it, ready to be
        // corrected. name is set again because the earlier field may have gone with the earlier
        // prompt.
        ASSERT_TRUE(waitFor([&] { return (name = shownField("Filter Name")) != nullptr; })) << "back to the prompt";
        EXPECT_EQ(name->text().toStdString(), bad);
    }
    // Whether a name is in use depends on the folder, so this one passes the prompt and is refused
    // only after the folder has been picked.
    typeInto(name, "taken");
    ASSERT_TRUE(clickShown("OK"));
    ASSERT_TRUE(pickFolder());
    ASSERT_TRUE(waitFor(
        [&] { return isTextShown("The name \"taken.cmfilter\" is already taken. Please choose a different name."); }));
    ASSERT_TRUE(clickShown("OK"));
    EXPECT_EQ(readFile(dir / "taken.cmfilter"), "{}");
    // The failed save leaves the editor on its temporary file, with the typed condition still to
    // be saved.
    EXPECT_EQ(editor->textDocument()->fileURL(), temporary);

    typeInto(prompt(), "jo filter");
    ASSERT_TRUE(clickShown("OK"));
    ASSERT_TRUE(pickFolder());
    ASSERT_TRUE(waitFor([&] { return editor->title() == "jo filter"; }));
    // The extension is added to the typed name in the path, while the title shows the name without
    // it.
    EXPECT_EQ(editor->textDocument()->fileURL(), dir / "jo filter.cmfilter");
    EXPECT_EQ(jsonOfFile(dir / "jo filter.cmfilter", "$.expression.childs[0].value"), "jo\n");
    // The two entries are taken.cmfilter, made by the test, and jo filter.cmfilter; the refused
    // names left nothing in this folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "nothing else written";

    // Apply now works on the named file.
    choose(conditionCells(editor)[0]->operatorButton(), "=");
    QTest::keyClicks(conditionCells(editor)[0]->valueTextField(), "ann");
    ASSERT_TRUE(pressApply());
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].url, dir / "jo filter.cmfilter");
    EXPECT_EQ(jsonOfFile(dir / "jo filter.cmfilter", "$.expression.childs[0].expressionOperator"), "=\n");
}

TEST_F(FilterEditorTest, ApplyInOneEditorReloadsAnotherOnTheSameFile) {
    auto root = FilterExpression::make();
    condition(root, "name", FilterOperator::like, "jo");
    writeFilterFile(dir / "shared.cmfilter", *root);
    FilterEditorTableViewController* first = open(dir / "shared.cmfilter");
    ViewController* secondHost = showHost(secondWindow);
    // The second editor gets a window and a host of its own, so both can be open on the one file
    // at the same time.
    FilterEditorTableViewController* second = open(dir / "shared.cmfilter", {"name", "age"}, secondHost);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->title(), "shared");

    QLineEdit* value = conditionCells(first)[0]->valueTextField();
    // typeInto replaces what the field holds, where keyClicks would add to it: jo becomes ann and
    // not a mix of the two.
    typeInto(value, "ann");
    // Both editors show an Apply button, so the search is limited to the view of the one that is
    // meant; pressApply does not make that distinction.
    ASSERT_TRUE(clickControl(findShown("Apply", first->navigationController()->view())));
    // Nothing was done in the second window: its field changes from jo to ann because the first
    // editor's Apply wrote the file they share.
    EXPECT_TRUE(waitFor([&] { return conditionCells(second)[0]->valueTextField()->text() == "ann"; }));
    EXPECT_EQ(jsonOfFile(dir / "shared.cmfilter", "$.expression.childs[0].value"), "ann\n");
    // The second editor applies on top without any conflict.
    ASSERT_TRUE(clickControl(findShown("Apply", second->navigationController()->view())));
    EXPECT_FALSE(isTextShown("The file was changed elsewhere"));
    // Having reloaded, the second editor holds the current contents, so its Apply goes through
    // without a question and makes the count two.
    EXPECT_EQ(applied.size(), 2u);
}

TEST_F(FilterEditorTest, PickersMarkTheCurrentChoiceAndCancelChangesNothing) {
    auto root = FilterExpression::make();
    // This condition holds choices that the pickers may not be able to mark: gone is not among the
    // fields offered, and regexp is listed only while its preference is on.
    condition(root, "gone", FilterOperator::regexp, "^j");
    condition(root, "name", FilterOperator::like, "x", FilterLogicCompoundOperator::or_);
    writeFilterFile(dir / "pick.cmfilter", *root);
    struct Case {
        bool regexpPreference;
        std::size_t operators;
        std::string lastOperator;
    };
    // With the preference off there are 11 operators, the last being SQL; turning it on adds
    // regexp at the end as the twelfth.
    for (const Case& c : {Case{false, 11, "SQL"}, Case{true, 12, "regexp"}}) {
        Preferences::general().setEnableRegexpOperator(c.regexpPreference);
        FilterEditorTableViewController* editor = open(dir / "pick.cmfilter");
        ASSERT_NE(editor, nullptr);
        auto cells = conditionCells(editor);
        ASSERT_EQ(cells.size(), 2u);
        ASSERT_TRUE(clickControl(cells[0]->operatorButton()));
        auto* operators = shownPicker<OperatorsMenu>(editor);
        ASSERT_NE(operators, nullptr);
        auto [rows, checked] = pickerRows(operators);
        EXPECT_EQ(rows.size(), c.operators);
        EXPECT_EQ(rows.back(), c.lastOperator);
        EXPECT_EQ(rows.front(), "contains");
        // pickerRows returns the row texts and the checked row, which is an empty string when no
        // row is checked.
        EXPECT_EQ(checked, c.regexpPreference ? "regexp" : "") << "a regexp condition with the preference off";
        ASSERT_TRUE(clickShown("Cancel", operators->navigationController()->view()));
        ASSERT_TRUE(waitFor([&] { return editor->presentedViewController() == nullptr; }));
        // The operator stays regexp even when the list had no such row, so opening and cancelling
        // the picker does not swap it for one that is listed.
        EXPECT_EQ(editor->filterExpression()->childs()[0]->expressionOperator(), FilterOperator::regexp);

        // The old cells still serve here, because the cancelled picker changed nothing and the
        // rows were not rebuilt.
        ASSERT_TRUE(clickControl(cells[0]->fieldButton()));
        auto* fieldsMenu = shownPicker<FieldsMenu>(editor);
        ASSERT_NE(fieldsMenu, nullptr);
        EXPECT_EQ(pickerRows(fieldsMenu).first, (std::vector<std::string>{"name", "age"}));
        EXPECT_EQ(pickerRows(fieldsMenu).second, "") << "an unknown field";
        // This choice is really made, so that the editor's own Cancel below has a change to throw
        // away.
        ASSERT_TRUE(clickRow("age"));
        ASSERT_TRUE(waitFor([&] { return conditionCells(editor)[0]->fieldButton()->text() == "age"; }));

        ASSERT_TRUE(clickControl(conditionCells(editor)[1]->logicCompoundButton()));
        auto* logic = shownPicker<LogicCompoundMenu>(editor);
        ASSERT_NE(logic, nullptr);
        EXPECT_EQ(pickerRows(logic), (std::pair<std::vector<std::string>, std::string>{{"AND", "OR"}, "OR"}));
        ASSERT_TRUE(clickShown("Cancel", logic->navigationController()->view()));
        ASSERT_TRUE(waitFor([&] { return editor->presentedViewController() == nullptr; }));
        ASSERT_TRUE(clickShown("Cancel"));  // the editor's own: nothing written
        ASSERT_TRUE(waitFor([&] { return host->presentedViewController() == nullptr; }));
        // The file still names gone although the tree had moved on to age. This also gives the
        // second round of the loop the same starting point as the first.
        EXPECT_EQ(jsonOfFile(dir / "pick.cmfilter", "$.expression.childs[0].field"), "gone\n");
    }
}

TEST_F(FilterEditorTest, ApplyWaitsForKeepMineWhenTheFileChangedElsewhere) {
    auto root = FilterExpression::make();
    condition(root, "name", FilterOperator::like, "jo");
    writeFilterFile(dir / "c.cmfilter", *root);
    FilterEditorTableViewController* editor = open(dir / "c.cmfilter");
    ASSERT_NE(editor, nullptr);
    // The edit comes before the other version is written, so the editor holds unsaved work at the
    // moment the file changes under it.
    typeInto(conditionCells(editor)[0]->valueTextField(), "mine");
    auto theirs = FilterExpression::make();
    condition(theirs, "age", FilterOperator::equal, "7");
    writeFilterFileElsewhere(dir / "c.cmfilter", *theirs);

    ASSERT_TRUE(pressApply());
    ASSERT_TRUE(waitFor([&] { return isTextShown("The file was changed elsewhere"); }));
    EXPECT_TRUE(applied.empty()) << "nothing applied before Keep Mine";
    ASSERT_TRUE(clickShown("Cancel"));
    // Cancel closes only the question: nothing is applied, the file keeps the other version, and
    // the editor stays open, so Apply can be pressed again.
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(jsonOfFile(dir / "c.cmfilter", "$.expression.childs[0].field"), "age\n");

    ASSERT_TRUE(pressApply());
    ASSERT_TRUE(waitFor([&] { return isTextShown("The file was changed elsewhere"); }));
    ASSERT_TRUE(clickShown("Keep Mine"));
    // Keep Mine finishes the Apply that was waiting, without another press: one expression is
    // reported and the file now holds mine.
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(jsonOfFile(dir / "c.cmfilter", "$.expression.childs[0].value"), "mine\n");

    // Reload takes the other version into the tree.
    editor = open(dir / "c.cmfilter");
    ASSERT_NE(editor, nullptr);
    typeInto(conditionCells(editor)[0]->valueTextField(), "again");
    writeFilterFileElsewhere(dir / "c.cmfilter", *theirs);
    ASSERT_TRUE(pressApply());
    ASSERT_TRUE(waitFor([&] { return isTextShown("The file was changed elsewhere"); }));
    ASSERT_TRUE(clickShown("Reload"));
    // Reloading would lose the typed text, so a second question comes first. Its confirming button
    // is called Reload too, hence the same click twice.
    ASSERT_TRUE(waitFor([&] { return isTextShown("Discard your changes?"); }));
    ASSERT_TRUE(clickShown("Reload"));
    EXPECT_TRUE(waitFor([&] { return conditionCells(editor)[0]->fieldButton()->text() == "age"; }));
    // The one Apply counted is that of Keep Mine; the press that ended in Reload is given up and
    // not carried out later.
    EXPECT_EQ(applied.size(), 1u);
}

TEST_F(FilterEditorTest, EachAddFilterIsReadByWhatItAddsAndTheFirstConditionHasNoLogicButton) {
    FilterEditorTableViewController* editor = openNew();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(clickControl(findShown("Add Filter to Group 1")));
    ASSERT_TRUE(clickControl(findShown("Add Filter Group")));
    // Three conditions: group 1's head and its child, then group 2's head.
    const auto cells = conditionCells(editor);
    ASSERT_EQ(cells.size(), 3u);
    // Three rows but two children of the root: the filter added to group 1 hangs under that
    // group's head, so it is not counted at the top level.
    EXPECT_EQ(editor->filterExpression()->childs().size(), 2u);
    std::vector<QString> names;
    // The buttons share the visible text Add Filter, so someone who cannot see where they stand
    // depends on the names. The comparison fixes their order as well.
    for (QWidget* w : shownControls(editor->view())) {
        auto* button = qobject_cast<QAbstractButton*>(w);
        if (button && button->text() == "Add Filter") names.push_back(shownName(w));
    }
    EXPECT_EQ(names, (std::vector<QString>{"Add Filter to Group 1", "Add Filter to Group 2", "Add Filter Group"}));
    // The first condition's logic button is not drawn, yet its fields line up with group 2's.
    EXPECT_FALSE(cells[0]->logicCompoundButton()->isVisible());
    EXPECT_TRUE(cells[2]->logicCompoundButton()->isVisible());
    // Mapped into the editor's view because a widget's own x counts from its parent, and these two
    // buttons sit in different cells.
    const auto left = [&](QWidget* w) { return w->mapTo(editor->view(), QPoint(0, 0)).x(); };
    EXPECT_EQ(left(cells[0]->fieldButton()), left(cells[2]->fieldButton()));
}

// The keyboard alone: a picker opened with Space from a condition's button chooses with the
// arrows and Return, once, and gives the keyboard back to that button of the rebuilt row, so the
// next Tab reaches the next button and not the editor's Cancel. Escape keeps the choice as it was.
TEST_F(FilterEditorTest, APickerClosedByTheKeyboardGivesItBackToTheButtonThatOpenedIt) {
    auto root = FilterExpression::make();
    condition(root, "name", FilterOperator::equal, "x");
    // The steps work on this second condition, so focus that fell back to the first row after a
    // rebuild would be noticed.
    condition(root, "name", FilterOperator::equal, "y");
    writeFilterFile(dir / "keys.cmfilter", *root);
    FilterEditorTableViewController* editor = open(dir / "keys.cmfilter", {"name", "age", "city"});
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntilQuiet());  // the file is open and the rows are built for good
    QApplication::setActiveWindow(editor->view()->window());
    const auto focusName = [] {
        QWidget* w = QApplication::focusWidget();
        return w ? describeWidget(w) + " \"" + shownName(w).toStdString() + "\"" : std::string("nothing");
    };
    struct Step {
        const char* what;
        // A function and not a pointer, because a choice rebuilds the row: it finds the button to
        // open the picker with, and later the matching button in the new cell.
        std::function<QPushButton*(FilterCell*)> button;
        std::vector<Qt::Key> keysInPicker;
        std::string field;  // of the second condition afterwards
        // Left empty where the operator's text is not compared.
        std::string op;
    };
    // The fields are name, age and city, so from name two presses of Down reach city. The operator
    // step confirms with Space, to show that it chooses as Return does. The last step leaves by
    // Escape, so city from the first step has to remain.
    const std::vector<Step> steps{
        {"field chosen",
         [](FilterCell* c) { return c->fieldButton(); },
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
         "city",
         "="},
        {"operator chosen",
         [](FilterCell* c) { return c->operatorButton(); },
         {Qt::Key_Down, Qt::Key_Space},
         "city",
         ""},
        {"field kept", [](FilterCell* c) { return c->fieldButton(); }, {Qt::Key_Down, Qt::Key_Escape}, "city", ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        QPushButton* opener = step.button(conditionCells(editor)[1]);
        opener->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == opener; }));
        QTest::keyClick(opener, Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return editor->presentedViewController() != nullptr; }));
        // The picker is presented inside a navigation controller, so it is taken from there before
        // the cast; the list that should have the keyboard belongs to the picker.
        auto* picker = dynamic_cast<CMPopoverTableViewController*>(
            static_cast<NavigationController*>(editor->presentedViewController())->topViewController());
        ASSERT_NE(picker, nullptr);
        QWidget* list = picker->tableView()->treeWidget();
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == list; })) << focusName();
        int reported = 0;
        // The handler is copied before it is replaced, and the wrapper calls the copy, so the
        // choice still takes effect while being counted. A key press that reported the same choice
        // twice would give 2 where 1 is expected; Escape must give 0.
        auto chosen = picker->didSelectedItem;
        picker->didSelectedItem = [&reported, chosen](const std::string& item, std::size_t index) {
            ++reported;
            chosen(item, index);
        };
        for (Qt::Key key : step.keysInPicker) QTest::keyClick(QApplication::focusWidget(), key);
        ASSERT_TRUE(waitFor([&] { return editor->presentedViewController() == nullptr; }));
        EXPECT_EQ(reported, step.keysInPicker.back() == Qt::Key_Escape ? 0 : 1);
        drain();
        FilterCell* now = conditionCells(editor)[1];
        EXPECT_EQ(now->fieldButton()->text().toStdString(), step.field);
        if (!step.op.empty()) EXPECT_EQ(now->operatorButton()->text().toStdString(), step.op);
        EXPECT_EQ(QApplication::focusWidget(), step.button(now)) << focusName();
    }
    // Tab goes on along the row: from the field to the operator.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), conditionCells(editor)[1]->operatorButton()) << focusName();
}

// A new filter closed without Apply (Cancel, or Escape) leaves no empty file in the temporary
// folder; an applied one keeps its file, also when its editor is opened again and cancelled.
TEST_F(FilterEditorTest, ANewFilterCancelledLeavesNoFileAndAnAppliedOneKeepsIt) {
    struct Case {
        const char* how;
        bool apply;
        std::function<void(FilterEditorTableViewController*)> close;
    };
    const std::vector<Case> cases{
        {"Cancel", false, [](FilterEditorTableViewController*) { ASSERT_TRUE(clickShown("Cancel")); }},
        {"Escape", false,
         [](FilterEditorTableViewController* editor) {
             // Escape is sent to the container the editor is presented in, not to a field or
             // button, so it closes the whole editor.
             QTest::keyClick(editor->navigationController()->presentationContainer(), Qt::Key_Escape);
         }},
        {"applied, then cancelled", true, [](FilterEditorTableViewController*) { ASSERT_TRUE(clickShown("Cancel")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        FilterEditorTableViewController* editor = openNew();
        ASSERT_NE(editor, nullptr);
        const fs::path file = editor->textDocument()->fileURL();
        // The new filter has a file before any Apply. Without this check, finding no file at the
        // end would prove nothing.
        ASSERT_TRUE(fs::exists(file));
        if (c.apply) {
            QTest::keyClicks(conditionCells(editor)[0]->valueTextField(), "jo");
            ASSERT_TRUE(pressApply());
            ASSERT_TRUE(waitFor([&] { return host->presentedViewController() == nullptr; }));
            // The second editor is opened by path, like any existing filter, so its Cancel must
            // not remove the file as it would for a new filter that was never applied.
            editor = open(file);
            ASSERT_NE(editor, nullptr);
        }
        c.close(editor);
        ASSERT_TRUE(waitFor([&] { return host->presentedViewController() == nullptr; }));
        // The file may be removed after the editor has left the screen, so pending work is allowed
        // to settle before looking.
        ASSERT_TRUE(waitUntilQuiet());
        // apply doubles as the expected result: the file is there exactly when the filter was
        // applied.
        EXPECT_EQ(fs::exists(file), c.apply);
        if (c.apply) EXPECT_EQ(jsonOfFile(file, "$.expression.childs[0].value"), "jo\n");
    }
}

}  // namespace
}  // namespace cobblemere::testing
