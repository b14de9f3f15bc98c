// Escape in a cell's editor on the table screen takes back that cell's typing and nothing more:
// the screen is as it was before the editor opened. Tried with the keyboard and the mouse; the
// sqlite3 shell reads what reached the file, also after another program wrote to it.
#include <QWindow>
#include <iostream>
#include <map>
#include <sstream>

#include "DataScreenTestSupport.h"
#include "ShellCommand.h"
#include "ShownControls.h"
#include "grid/ui/DataInputTextField.h"
#include "grid/ui/SpreadsheetView.h"

namespace cobblemere::testing {
namespace {

constexpr const char* kCustomers =
    "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT);"
    "INSERT INTO customers VALUES (1, 'Ada', 'Lyon'), (2, 'Brook', 'Bergen'), (3, 'Cyd', 'Cork');"
    "CREATE TABLE w(id INTEGER, name TEXT);";
constexpr const char* kStoredCustomers = "1|Ada|Lyon\n2|Brook|Bergen\n3|Cyd|Cork\n";
constexpr int kName = 1, kCity = 2;  // data columns of customers

class CellEditorEscapeTest : public DataScreenTest {
protected:
    void SetUp() override {
        if (std::system("command -v sqlite3 > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "the sqlite3 shell is not installed";
    }
    // A fresh file and the table's screen in a window of its own, the grid focused.
    void open(const std::string& tableName) {
        if (screen) dismissPresented(shown_);
        window.reset();
        setUpDatabase(kCustomers);
        screen = show<TableDataViewController>(table(tableName));
        grid = window->findChild<SpreadsheetView*>();
        ASSERT_NE(grid, nullptr);
        activate();
    }
    void activate() {
        QApplication::setActiveWindow(window.get());
        if (!grid->editingIndexPath()) grid->setFocus();
    }
    std::string shell(const std::string& sql) { return sqlite3Output(fixture->db.url(), sql); }
    std::string customersOnDisk() { return shell("SELECT id, name, city FROM customers ORDER BY id;"); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // A click selects the cell (a click on the selected cell edits it); Return edits it.
    void openEditor(int row, int column) {
        const QPoint at = grid->cellRect({column + 1, row}).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        drain();
        if (!grid->editingIndexPath()) key(Qt::Key_Return);
        ASSERT_EQ(grid->editingIndexPath(), (SpreadsheetIndexPath{column + 1, row})) << "no editor opened";
    }
    // Replaces the open editor's text by typing, as a person does after selecting all of it.
    void typeOver(const char* text) {
        ASSERT_TRUE(grid->editingIndexPath().has_value()) << "no editor to type into";
        QTest::keyClick(grid->textField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(grid->textField(), text);
    }
    std::string shown(int row, int column) {
        const SQLiteValue value = grid->dataSource()->value(*grid, column, row);
        return value.isNull() ? "NULL" : value.displayText();
    }
    bool edited(int row, int column) { return screen->isCellEdited(*grid, column, row); }
    // The posted work done and the rows loaded again where a step reloads them.
    bool settled() {
        return drain() && waitFor([&] { return !screen->isLoading(); });
    }
    bool barShows(const char* name) {
        QWidget* control = findShown(name, window.get());
        return control && control->isEnabled();
    }
    // Asks the window to close as its close button does; true when a question came (it is
    // answered Cancel, so the window and its work stay).
    bool closeAsks() {
        if (window->windowHandle()->close()) return false;
        if (!waitFor([] { return isTextShown("Unsaved Changes"); })) return true;
        const QPointer<QLabel> question = shownLabel("Unsaved Changes");
        clickShown("Cancel");
        EXPECT_TRUE(waitFor([&] { return !question || !question->isVisible(); })) << "the question stays";
        activate();
        return true;
    }

    TableDataViewController* screen = nullptr;
    SpreadsheetView* grid = nullptr;
};

// Brook's name typed over and taken back, or an editor opened and left with nothing typed:
// nothing is pending, Done is not offered and writes nothing of that cell when later work is
// written, so another program's change to it stays; closing the window asks nothing.
TEST_F(CellEditorEscapeTest, TypingTakenBackInAStoredRowLeavesNothingToWriteOrAsk) {
    struct Case {
        const char* what;
        const char* typed;
        bool closeAfter;  // else another program writes, then later work is written with Done
    };
    for (const Case& c :
         {Case{"typed, taken back, later work written", "Bruno", false},
          Case{"typed, taken back, window closed", "Bruno", true}, Case{"nothing typed, later work written", "", false},
          Case{"nothing typed, window closed", "", true}}) {
        SCOPED_TRACE(c.what);
        open("customers");
        openEditor(1, kName);
        typeOver(c.typed);
        key(Qt::Key_Escape);
        ASSERT_TRUE(settled());
        EXPECT_FALSE(grid->editingIndexPath().has_value()) << "Escape left the editor open";
        EXPECT_EQ(shown(1, kName), "Brook");
        EXPECT_FALSE(edited(1, kName)) << "the cell taken back is shown as edited";
        EXPECT_FALSE(screen->hasPendingChanges());
        EXPECT_TRUE(barShows("Add"));
        EXPECT_FALSE(barShows("Done"));
        if (c.closeAfter) {
            EXPECT_FALSE(closeAsks()) << "closing asked about a cell taken back";
            EXPECT_EQ(customersOnDisk(), kStoredCustomers);
            continue;
        }
        shell("UPDATE customers SET name = 'Brooke' WHERE id = 2;");
        openEditor(0, kCity);
        typeOver("Paris");
        ASSERT_TRUE(clickShown("Done", window.get()));
        ASSERT_TRUE(settled());
        EXPECT_EQ(screen->presentedViewController(), nullptr) << "an error was shown";
        EXPECT_EQ(customersOnDisk(), "1|Ada|Paris\n2|Brooke|Bergen\n3|Cyd|Cork\n");
        EXPECT_FALSE(closeAsks());
    }
}

// A value typed and kept (Tab went on to the next cell) stays pending when the cell is opened
// again, typed over (or not) and left by Escape; Done writes it and nothing the person took back.
TEST_F(CellEditorEscapeTest, APendingValueComesBackWhenItsCellsNewTypingIsTakenBack) {
    for (const char* typedAgain : {"Zed", ""}) {
        SCOPED_TRACE(std::string("typed again: \"") + typedAgain + "\"");
        open("customers");
        openEditor(1, kName);
        typeOver("Bruno");
        key(Qt::Key_Tab);  // the name is kept; the city's editor opens
        ASSERT_EQ(grid->editingIndexPath(), (SpreadsheetIndexPath{kCity + 1, 1}));
        typeOver("Oslo");
        key(Qt::Key_Escape);  // the city's typing goes
        ASSERT_TRUE(settled());
        key(Qt::Key_Left);
        key(Qt::Key_Return);
        ASSERT_EQ(grid->editingIndexPath(), (SpreadsheetIndexPath{kName + 1, 1}));
        EXPECT_EQ(grid->textField()->text().toStdString(), "Bruno");
        typeOver(typedAgain);
        key(Qt::Key_Escape);
        ASSERT_TRUE(settled());
        EXPECT_FALSE(grid->editingIndexPath().has_value());
        EXPECT_EQ(shown(1, kName), "Bruno");
        EXPECT_TRUE(edited(1, kName));
        EXPECT_EQ(shown(1, kCity), "Bergen");
        EXPECT_FALSE(edited(1, kCity)) << "the city taken back is shown as edited";
        EXPECT_TRUE(barShows("Done"));
        shell("UPDATE customers SET city = 'Lima' WHERE id = 2;");
        ASSERT_TRUE(clickShown("Done", window.get()));
        ASSERT_TRUE(settled());
        EXPECT_EQ(screen->presentedViewController(), nullptr) << "an error was shown";
        EXPECT_EQ(customersOnDisk(), "1|Ada|Lyon\n2|Bruno|Lima\n3|Cyd|Cork\n");
        EXPECT_FALSE(screen->hasPendingChanges());
    }
}

// Escape in a new row's editor takes back that cell only: a value kept in another of its cells
// stays and Done writes it; a row whose only typing was taken back is a row with nothing typed
// again, which Done does not write and a second Escape backs out of.
TEST_F(CellEditorEscapeTest, EscapeInANewRowsEditorKeepsItsOtherValuesAndBacksOutOfAnEmptyRow) {
    // A name kept, the city's typing taken back.
    open("customers");
    ASSERT_TRUE(clickShown("Add", window.get()));
    ASSERT_TRUE(waitFor([&] { return grid->editingIndexPath().has_value(); }));
    key(Qt::Key_Tab);
    typeOver("Dee");
    key(Qt::Key_Tab);
    typeOver("Oslo");
    key(Qt::Key_Escape);
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown(3, kName), "Dee");
    EXPECT_EQ(shown(3, kCity), "NULL");
    EXPECT_EQ(countText(screen), "4 record(s)");
    key(Qt::Key_Escape);  // on the grid: the typed row stays
    ASSERT_TRUE(settled());
    EXPECT_EQ(countText(screen), "4 record(s)");
    ASSERT_TRUE(clickShown("Done", window.get()));
    ASSERT_TRUE(settled());
    EXPECT_EQ(screen->presentedViewController(), nullptr) << "an error was shown";
    EXPECT_EQ(customersOnDisk(), std::string(kStoredCustomers) + "4|Dee|\n");

    // The only typing taken back, in a table that takes a row of NULLs and in one that does not.
    for (const char* tableName : {"w", "customers"}) {
        SCOPED_TRACE(tableName);
        open(tableName);
        const std::string rows = shell(std::string("SELECT count(*) FROM ") + tableName + ";");
        const std::string stored = countText(screen);
        ASSERT_TRUE(clickShown("Add", window.get()));
        ASSERT_TRUE(waitFor([&] { return grid->editingIndexPath().has_value(); }));
        typeOver("5");
        key(Qt::Key_Escape);
        ASSERT_TRUE(settled());
        EXPECT_FALSE(grid->editingIndexPath().has_value());
        // Done writes nothing of a row with nothing typed.
        if (QWidget* done = findShown("Done", window.get())) {
            clickWidget(done);
            ASSERT_TRUE(settled());
        }
        EXPECT_EQ(screen->presentedViewController(), nullptr) << "an error was shown";
        EXPECT_EQ(shell(std::string("SELECT count(*) FROM ") + tableName + ";"), rows);
        activate();
        key(Qt::Key_Escape);  // backs out of the row
        ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && !screen->hasPendingChanges(); }));
        EXPECT_EQ(countText(screen), stored);
        EXPECT_TRUE(barShows("Add"));
        EXPECT_EQ(shell(std::string("SELECT count(*) FROM ") + tableName + ";"), rows);
        EXPECT_FALSE(closeAsks());
    }
}

// Every way Escape reaches the table screen, after nothing typed, typing taken back, or a value
// typed and kept, in a stored row and in a row being added. After each step the screen keeps
// exactly the values typed and kept (shown, pending) and nothing else, the file is untouched,
// and a row being added with nothing kept is backed out by an Escape outside its editor; then
// another program changes the stored row, Done writes only the kept values over it, and closing
// asks nothing. Each step prints one "sweep|" line with its verdict and what was seen.
TEST_F(CellEditorEscapeTest, EscapeEverywhereKeepsExactlyTheValuesTypedAndKept) {
    enum class Typed { nothing, takenBack, kept };
    enum class Target { editor, grid, cancel, done, filter, limit };
    const std::map<Typed, const char*> typedNames{
        {Typed::nothing, "nothing typed"}, {Typed::takenBack, "typed and taken back"}, {Typed::kept, "typed and kept"}};
    const std::map<Target, const char*> targetNames{{Target::editor, "editor"}, {Target::grid, "grid"},
                                                    {Target::cancel, "Cancel"}, {Target::done, "Done"},
                                                    {Target::filter, "Filter"}, {Target::limit, "LIMIT 1000"}};
    int wrong = 0, steps = 0;
    for (const bool newRow : {false, true})
        for (const Target target :
             {Target::editor, Target::grid, Target::cancel, Target::done, Target::filter, Target::limit})
            for (const Typed typed : {Typed::nothing, Typed::takenBack, Typed::kept}) {
                const std::string name = std::string(newRow ? "new row" : "stored row") + " / " +
                                         targetNames.at(target) + " / " + typedNames.at(typed);
                SCOPED_TRACE(name);
                open("customers");
                const int row = newRow ? 3 : 1;
                std::map<int, std::string> kept;  // column → value typed and kept
                // Prepare: an editor open on the row, typed into as the case says.
                if (newRow) {
                    ASSERT_TRUE(clickShown("Add", window.get()));
                    ASSERT_TRUE(waitFor([&] { return grid->editingIndexPath().has_value(); }));
                    if (typed == Typed::kept) {
                        key(Qt::Key_Tab);
                        typeOver("Dee");
                        kept[kName] = "Dee";
                        key(Qt::Key_Tab);  // the city's editor, nothing typed
                    } else if (typed == Typed::takenBack) {
                        typeOver("9");
                    }
                } else {
                    openEditor(1, kName);
                    if (typed != Typed::nothing) typeOver("Bruno");
                    if (typed == Typed::kept) {
                        kept[kName] = "Bruno";
                        key(Qt::Key_Tab);
                    }
                }
                bool backedOut = false;  // a row being added with nothing kept must be gone
                auto judge = [&](const std::string& step) {
                    ASSERT_TRUE(settled());
                    std::ostringstream seen, faults;
                    const std::string count = countText(screen);
                    const bool editing = grid->editingIndexPath().has_value();
                    seen << "editing=" << editing << " count=" << count << " pending=" << screen->hasPendingChanges()
                         << " bar=" << (barShows("Add") ? "Add," : "") << (barShows("Cancel") ? "Cancel," : "")
                         << (barShows("Done") ? "Done" : "") << " stored=" << shown(1, kName) << "," << shown(1, kCity)
                         << (edited(1, kName) ? " nameEdited" : "") << (edited(1, kCity) ? " cityEdited" : "");
                    const bool adding = count == "4 record(s)";
                    if (adding) seen << " new=" << shown(3, kName) << "," << shown(3, kCity);
                    if (screen->presentedViewController()) faults << " a question or error is shown;";
                    if (customersOnDisk() != kStoredCustomers) faults << " the file changed;";
                    if (!kept.empty() && !screen->hasPendingChanges()) faults << " kept work dropped;";
                    for (const auto& [column, value] : kept)
                        if ((adding || !newRow) && shown(row, column) != value) faults << " a kept value is gone;";
                    if (newRow && !adding && !kept.empty()) faults << " the typed row is gone;";
                    if (!editing) {
                        for (int column : {kName, kCity}) {
                            if (kept.count(column)) continue;
                            if (edited(1, column)) faults << " a cell not kept is edited;";
                            if (adding && shown(3, column) != "NULL") faults << " the new row holds a value not kept;";
                        }
                        if (!newRow && kept.empty() && screen->hasPendingChanges()) faults << " work left pending;";
                        if (!newRow && shown(1, kName) != (kept.count(kName) ? kept[kName] : "Brook"))
                            faults << " the name shows what was taken back;";
                    }
                    if (backedOut && adding) faults << " the empty new row was not backed out;";
                    ++steps;
                    if (!faults.str().empty()) {
                        ++wrong;
                        ADD_FAILURE() << step << ":" << faults.str() << " (" << seen.str() << ")";
                    }
                    std::cout << "sweep|" << name << "|" << step << "|" << (faults.str().empty() ? "right" : "wrong")
                              << "|" << seen.str() << faults.str() << "\n";
                };
                // Escape where the case says, as a person gets there.
                if (typed == Typed::takenBack || target == Target::editor) {
                    key(Qt::Key_Escape);
                    judge("Escape in the editor");
                }
                if (target != Target::editor) {
                    if (target == Target::grid) {
                        // Tab on to past the row's end, where the grid keeps the keyboard.
                        for (int i = 0; i < 4 && grid->editingIndexPath(); ++i) key(Qt::Key_Tab);
                        ASSERT_FALSE(grid->editingIndexPath().has_value());
                        activate();
                        key(Qt::Key_Escape);
                        backedOut = newRow && kept.empty();
                        judge("Escape on the grid");
                    } else {
                        const char* control = targetNames.at(target);
                        QWidget* button = findShown(control, window.get());
                        if (button && button->isEnabled()) {
                            button->setFocus(Qt::TabFocusReason);
                            key(Qt::Key_Escape);
                            backedOut = newRow && kept.empty() && (target == Target::cancel || target == Target::done);
                            judge(std::string("Escape on ") + control);
                        } else {
                            std::cout << "sweep|" << name << "|" << control << " not offered|-|\n";
                        }
                    }
                }
                // Another program changes the stored row; Done writes only the kept values.
                shell("UPDATE customers SET name = name || '!', city = city || '!' WHERE id = 2;");
                std::string expected = "1|Ada|Lyon\n2|" +
                                       std::string(!newRow && kept.count(kName) ? "Bruno" : "Brook!") +
                                       "|Bergen!\n3|Cyd|Cork\n" + (newRow && !kept.empty() ? "4|Dee|\n" : "");
                activate();
                if (QWidget* done = findShown("Done", window.get()); done && done->isEnabled()) {
                    clickWidget(done);
                    ASSERT_TRUE(settled());
                }
                std::ostringstream faults;
                const bool error = screen->presentedViewController() != nullptr;
                if (error) faults << " an error was shown;";
                const std::string disk = customersOnDisk();
                if (disk != expected) faults << " the file holds " << disk << ";";
                const bool stillAdding = countText(screen) == "4 record(s)";
                if (error) dismissPresented(shown_);
                const bool asked = closeAsks();
                if (asked && !stillAdding) faults << " closing asked;";
                ++steps;
                if (!faults.str().empty()) {
                    ++wrong;
                    ADD_FAILURE() << "Done, then closing:" << faults.str();
                }
                std::cout << "sweep|" << name << "|Done, then closing|" << (faults.str().empty() ? "right" : "wrong")
                          << "|asked=" << asked << faults.str() << "\n";
            }
    std::cout << "sweep|steps " << steps << ", wrong " << wrong << "\n";
}

// An arrow key in an open field writes its row and leaves the field open: typing after that is
// taken back by Escape to the value written, nothing stays pending, and another program's later
// change to the row stays.
TEST_F(CellEditorEscapeTest, TypingAfterAnArrowWroteTheRowIsTakenBackToTheWrittenValue) {
    open("customers");
    openEditor(1, kCity);
    typeOver("Oslo");
    QTest::keyClick(grid->textField(), Qt::Key_Down);
    ASSERT_TRUE(settled());
    ASSERT_EQ(customersOnDisk(), "1|Ada|Lyon\n2|Brook|Oslo\n3|Cyd|Cork\n");
    ASSERT_TRUE(grid->editingIndexPath().has_value()) << "the field closed on the arrow";
    QTest::keyClicks(grid->textField(), "q");
    QTest::keyClick(grid->textField(), Qt::Key_Escape);
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown(1, kCity), "Oslo");
    EXPECT_FALSE(edited(1, kCity));
    EXPECT_FALSE(screen->hasPendingChanges());
    shell("UPDATE customers SET name = 'Brooke' WHERE id = 2;");
    if (barShows("Done")) clickShown("Done", window.get());
    ASSERT_TRUE(settled());
    EXPECT_EQ(customersOnDisk(), "1|Ada|Lyon\n2|Brooke|Oslo\n3|Cyd|Cork\n");
    EXPECT_FALSE(closeAsks());
}

// Typing that brings a cell back to its stored value by hand (a letter typed and deleted) leaves
// nothing to write: Tab on, Escape in the next field and on the grid, and Done never writes the
// old value over another program's change.
TEST_F(CellEditorEscapeTest, TypingDeletedByHandLeavesNothingToWrite) {
    open("customers");
    openEditor(1, kName);
    QTest::keyClicks(grid->textField(), "x");
    QTest::keyClick(grid->textField(), Qt::Key_Backspace);
    QTest::keyClick(grid->textField(), Qt::Key_Tab);
    ASSERT_EQ(grid->editingIndexPath(), (SpreadsheetIndexPath{kCity + 1, 1}));
    EXPECT_FALSE(edited(1, kName));
    QTest::keyClick(grid->textField(), Qt::Key_Escape);
    key(Qt::Key_Escape);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(screen->hasPendingChanges());
    shell("UPDATE customers SET name = 'Brooke' WHERE id = 2;");
    if (barShows("Done")) clickShown("Done", window.get());
    ASSERT_TRUE(settled());
    EXPECT_EQ(customersOnDisk(), "1|Ada|Lyon\n2|Brooke|Bergen\n3|Cyd|Cork\n");
}

}  // namespace
}  // namespace cobblemere::testing
