/*
 * Drives the CSV import form as a user would, with clicks, key presses and shown fields, and
 * checks the result by the alert's text and by what the sqlite3 shell reads from the database. One
 * fixture serves the tests: SetUp makes a temporary database with an empty items table, show()
 * builds the form over it, and the helpers then fill the form and run the import. show() has to
 * come first, because the helpers work on the screen it creates. The form reacts through the event
 * loop, so steps that open, close or load something are followed by a wait instead of an immediate
 * check.
 */
#include <QAccessible>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "FixtureDatabase.h"
#include "ShellCommand.h"
#include "ShownControls.h"
#include "TestEnvironment.h"
#include "UiWait.h"
#include "browser/CMExternalFilesManager.h"
#include "browser/CMFileItem.h"
#include "browser/CMRecentsManager.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "browser/ui/BrowseSplitViewController.h"
#include "browser/ui/CMFileListBrowserCommon.h"
#include "database/CMLocalDatabase.h"
#include "editor/ui/CMTextView.h"
#include "editor/ui/CSVTextViewController.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/ui/CMPopoverTableViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "transfer/DataImportCSV.h"
#include "transfer/ui/DataImportCSVTableViewController.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using testing::clickRow;
using testing::clickShown;
using testing::findShown;
using testing::shownField;
using testing::sqlite3Output;
using testing::waitUntil;

// Holds the database path, the window and the form for one test. The schemaDidChange callback
// captures this fixture, which GoogleTest keeps alive until after TearDown.
class DataImportCSVScreenTest : public ::testing::Test {
protected:
    // The executor is installed before a form exists, and TearDown removes it only after the
    // window is gone, so it is in place for the form's whole life.
    void SetUp() override {
        installQtMainExecutor();
        dir = testing::makeTempDir("import");
        db = dir / "shop.db";
        testing::runScript(db, "CREATE TABLE items(id INTEGER, name TEXT);");
    }
    // Works from the outside in: presented screens, then pushed ones, then the window, and the
    // executor last. The null check covers a test that stops before show().
    void TearDown() override {
        testing::dismissPresented(screen);
        if (screen && screen->navigationController()) screen->navigationController()->popToRootViewController(false);
        window.reset();
        removeQtMainExecutor();
    }

    // Sets the database and the callback before the window shows the form, then runs the events
    // already queued so that the rows can be found by the first click.
    void show() {
        screen = new DataImportCSVTableViewController;
        screen->databaseURL = db;
        screen->schemaDidChange = [this] { ++schemaChanges; };
        window = std::make_unique<Window>();
        window->setRootViewController(new NavigationController(screen));
        window->resize(700, 720);
        window->show();
        QCoreApplication::processEvents();
    }
    int sections() const { return screen->tableView()->numberOfSections(); }
    // Returns a copy of the cell without the trailing arrow, so tests compare the plain detail: a
    // detail of "CSV File", a space and the arrow comes back as "CSV File", and one holding only
    // the arrow comes back empty.
    TableViewCell row(int section, int r) const {
        TableViewCell cell = screen->tableView()->cell({section, r});
        // The disclosure arrow the row shows after its detail.
        const std::string arrow = "\u203A";
        // The length is tested first because the sizes are unsigned: for a detail shorter than the
        // arrow the subtraction would wrap, and compare would throw out_of_range.
        if (cell.detailText.size() >= arrow.size() &&
            cell.detailText.compare(cell.detailText.size() - arrow.size(), arrow.size(), arrow) == 0) {
            cell.detailText.erase(cell.detailText.size() - arrow.size());
            while (!cell.detailText.empty() && cell.detailText.back() == ' ') cell.detailText.pop_back();
        }
        return cell;
    }
    // Binary mode keeps each "\n" a single byte on every platform. The stream is a temporary, so
    // it is flushed and closed by the end of the statement and the file can be read once the path
    // is returned.
    static fs::path writeCSV(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    // The CSV text through the "CSV Text" editor, typed as a person does.
    void enterText(const std::string& text) {
        // Switching the source to "CSV Text" opens the editor by itself, so the kind is chosen
        // only when it is not text yet. When it already is, the form's own "CSV Text" row opens
        // the editor.
        if (screen->importSource().kind != DataImportSource::Kind::text) {
            ASSERT_TRUE(clickRow("Import From"));
            ASSERT_TRUE(clickRow("CSV Text"));
        } else {
            ASSERT_TRUE(clickRow("CSV Text"));
        }
        CSVTextViewController* editor = nullptr;
        // The condition looks up the top controller again on each poll and leaves it in editor. It
        // also asks for a visible view, since the key presses below are sent to that view.
        ASSERT_TRUE(waitUntil([&] {
            editor = dynamic_cast<CSVTextViewController*>(screen->navigationController()->topViewController());
            return editor && editor->editorView() && editor->editorView()->isVisible();
        }));
        // Clearing first makes each call replace the earlier text. With an empty argument the
        // split gives one empty line, nothing is typed, and the editor stays empty.
        editor->editorView()->selectAll();
        QTest::keyClick(editor->editorView(), Qt::Key_Delete);
        // Return is pressed before every line but the first, so a final newline is kept: "a\nb\n"
        // splits into "a", "b" and "", which gives two Returns.
        const QStringList lines = QString::fromStdString(text).split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(editor->editorView(), Qt::Key_Return);
            QTest::keyClicks(editor->editorView(), lines[i]);
        }
        // The form has to be on top again before the caller clicks its rows or reads its sections.
        screen->navigationController()->popViewController(false);
        ASSERT_TRUE(waitUntil([&] { return screen->navigationController()->topViewController() == screen; }));
    }
    // Clicks Import and waits for the alert it ends with; its title and message.
    std::pair<std::string, std::string> importAndWait() {
        // A missing Import row or alert gives two empty strings. Callers compare the title, so
        // they fail on that.
        if (!clickShown("Import")) return {};
        AlertController* alert = nullptr;
        testing::waitFor(
            [&] { return (alert = qobject_cast<AlertController*>(screen->presentedViewController())) != nullptr; },
            testing::slowMachineBound);
        if (!alert) {
            ADD_FAILURE() << "no alert after Import";
            return {};
        }
        // Title and message are copied before the alert is answered, since it may not outlive its
        // dismissal.
        std::pair<std::string, std::string> shown{alert->title(), alert->message().value_or("")};
        alert->choose(0);
        // The table names are read again under the overlay after an import.
        waitUntil([&] {
            // All three must hold before the next step: the alert is gone, the import has ended
            // and the progress overlay is down. Otherwise a following click could meet a blocked
            // form.
            return screen->presentedViewController() == nullptr && !screen->isImporting() &&
                   !ProgressHUD::of(screen->progressHUDHost());
        });
        return shown;
    }
    // A click toggles the box, so it is clicked only when its state differs. Asking for the state
    // it already has changes nothing.
    void setSwitch(const char* title, bool on) {
        auto* box = testing::findShownOf<QCheckBox>(title);
        ASSERT_NE(box, nullptr) << title;
        if (box->isChecked() != on) testing::clickWidget(box);
        EXPECT_EQ(box->isChecked(), on) << title;
    }
    // Return commits the edit, so the form has taken the value, and possibly corrected the shown
    // text, before the caller goes on. A failed ASSERT here leaves only this helper; the test
    // itself carries on with the failure recorded.
    void typeField(const char* name, const QString& text) {
        QLineEdit* field = shownField(name);
        ASSERT_NE(field, nullptr) << name;
        testing::typeInto(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    fs::path dir, db;
    std::unique_ptr<Window> window;
    // Becomes null by itself when the form is destroyed, so TearDown can test it.
    QPointer<DataImportCSVTableViewController> screen;
    // Counts the form's reports of a changed database; failed imports must leave it alone.
    int schemaChanges = 0;
};

TEST_F(DataImportCSVScreenTest, AFreshFormAsksForASourceAndAPickedFileShowsTheOptions) {
    const fs::path docs = CobblemereConstants::documentsDirectoryURL();
    writeCSV(docs / "people.csv", "name,age\nAda,36\n");
    show();
    EXPECT_EQ(screen->title(), "Import CSV");
    // Without a source the form is just the two source rows. The options and the Import row come
    // with the other three sections once there is something to read.
    ASSERT_EQ(sections(), 1);
    EXPECT_EQ(row(0, 0).text, "Import From");
    EXPECT_EQ(row(0, 0).detailText, "CSV File");
    EXPECT_EQ(row(0, 1).text, "CSV File");
    EXPECT_EQ(row(0, 1).detailText, "");
    EXPECT_EQ(findShown("Import"), nullptr);
    EXPECT_FALSE(screen->quickLookBarButtonItem()->isEnabled());

    // The file row opens the CSV picker; a pick fills the form.
    ASSERT_TRUE(clickRow("CSV File"));
    auto* picker = dynamic_cast<BrowseFileListTabBarController*>(screen->presentedViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->goal, BrowseGoal::pickCSV);
    EXPECT_EQ(picker->prompt, "Please select a CSV file");
    // The tab at index 1 is the one whose list must show people.csv, written to the documents
    // directory before the form was shown.
    picker->setSelectedIndex(1);
    CMFileListBrowserCommon* list = nullptr;
    // The list may not exist yet or may still be empty while it loads, so both are checked on each
    // poll.
    ASSERT_TRUE(waitUntil([&] {
        list = picker->browseSplitViewController()->currentFileListBrowser();
        return list && !list->rows().empty();
    }));
    CMFileItemPtr csv;
    for (const auto& r : list->rows())
        if (r->fileURL().filename() == "people.csv") csv = r;
    ASSERT_TRUE(csv);
    list->openFileItem(csv, false);
    ASSERT_TRUE(waitUntil([&] { return sections() == 4; }));
    EXPECT_EQ(row(0, 1).detailText, "people.csv");
    EXPECT_TRUE(screen->quickLookBarButtonItem()->isEnabled());
    for (const char* control : {"Transpose", "First Line is Header", "Column Count", "Delimiter", "Import to Table",
                                "Import to Table Choices", "Truncate Table Before Import", "Import"})
        EXPECT_NE(findShown(control), nullptr) << control;
    EXPECT_TRUE(testing::findShownOf<QCheckBox>("First Line is Header")->isChecked());
    EXPECT_FALSE(testing::findShownOf<QCheckBox>("Transpose")->isChecked());
    EXPECT_EQ(shownField("Import to Table")->text(), "");
    EXPECT_EQ(shownField("Column Count")->placeholderText(), "Auto");
}

TEST_F(DataImportCSVScreenTest, CSVTextOpensItsEditorAtOnceAndEmptyTextKeepsOnlyTheSource) {
    show();
    ASSERT_TRUE(clickRow("Import From"));
    // The popover's controller sits inside a navigation controller, so it is reached through the
    // top of that stack.
    auto* kinds = dynamic_cast<CMPopoverTableViewController*>(
        qobject_cast<NavigationController*>(screen->presentedViewController())->topViewController());
    ASSERT_NE(kinds, nullptr);
    EXPECT_EQ(kinds->title(), "Import From");
    EXPECT_EQ(kinds->items(), (std::vector<std::string>{"CSV File", "CSV Text"}));
    EXPECT_EQ(kinds->selectedItem(), "CSV File");
    ASSERT_TRUE(clickRow("CSV Text"));
    // The editor is pushed without another tap.
    ASSERT_TRUE(waitUntil([&] {
        return dynamic_cast<CSVTextViewController*>(screen->navigationController()->topViewController()) != nullptr;
    }));
    // Nothing was typed, so the source kind is now text but there is no content, and the form
    // stays at one section.
    screen->navigationController()->popViewController(false);
    ASSERT_TRUE(waitUntil([&] { return screen->navigationController()->topViewController() == screen; }));
    EXPECT_EQ(sections(), 1);
    EXPECT_EQ(row(0, 0).detailText, "CSV Text");

    enterText("a;b\n1;2\n3;4\n5;6\n7;8\n9;10\n");
    EXPECT_EQ(sections(), 4);
    // The row previews the first 20 characters. Five lines of four characters each, newline
    // included, fill that exactly, so "9;10" is cut off.
    EXPECT_EQ(row(0, 1).detailText, std::string("a;b\n1;2\n3;4\n5;6\n7;8\n9;10\n").substr(0, 20));
    EXPECT_TRUE(screen->quickLookBarButtonItem()->isEnabled());
    enterText("");
    EXPECT_EQ(sections(), 1);
}

TEST_F(DataImportCSVScreenTest, AColumnCountIsAPositiveNumberOrNone) {
    testing::runScript(db, "DROP TABLE items;");
    show();
    enterText("a,b,c,d\n1,2,3,4\n");
    // One entry is typed, read back and imported into its own table, so the columns listed
    // afterwards come from that import alone.
    struct Case {
        const char* typed;
        QString shown;
        const char* table;
        const char* columns;  // as the shell lists them
    };
    // Input that is not wholly a positive number empties the field, and all four columns arrive.
    // "2x" is refused as a whole and not read as 2, while a real "2" keeps only a and b.
    const std::vector<Case> cases = {
        {"abc", "", "t_letters", "a|b|c|d"},
        {"0", "", "t_zero", "a|b|c|d"},
        {"2x", "", "t_mixed", "a|b|c|d"},
        {"2", "2", "t_two", "a|b"},
    };
    for (const Case& c : cases) {
        typeField("Column Count", c.typed);
        EXPECT_EQ(shownField("Column Count")->text(), c.shown) << c.typed;
        typeField("Import to Table", c.table);
        const auto [title, message] = importAndWait();
        EXPECT_EQ(title, "Importing Finished") << c.typed << ": " << message;
        // Joins the column names into one line. The shell ends its output with a newline, hence
        // the one added to the expected text.
        EXPECT_EQ(
            sqlite3Output(db, std::string("SELECT group_concat(name, '|') FROM pragma_table_info('") + c.table + "');"),
            std::string(c.columns) + "\n")
            << c.typed;
    }
}

TEST_F(DataImportCSVScreenTest, AnEmptyTableNameImportsIntoANewTableAndASecondImportAppends) {
    show();
    enterText("name,price\npear,3\nplum,4\n");
    // The table picker lists an empty first row, then the tables; the empty row clears the name.
    typeField("Import to Table", "items");
    ASSERT_TRUE(clickShown("Import to Table Choices"));
    CMPopoverTableViewController* tables = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto* navigation = qobject_cast<NavigationController*>(screen->presentedViewController());
        tables = navigation ? dynamic_cast<CMPopoverTableViewController*>(navigation->topViewController()) : nullptr;
        return tables != nullptr;
    }));
    EXPECT_EQ(tables->title(), "Table");
    EXPECT_EQ(tables->items(), (std::vector<std::string>{"", "items"}));
    EXPECT_EQ(tables->selectedItem(), "items");
    // Row 0 is the empty entry, so choosing it takes "items" out of the field again.
    tables->chooseRow(0);
    ASSERT_TRUE(waitUntil([&] { return screen->presentedViewController() == nullptr; }));
    EXPECT_EQ(shownField("Import to Table")->text(), "");

    const auto [title, message] = importAndWait();
    EXPECT_EQ(title, "Importing Finished");
    const std::string made = screen->tableName();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The rest of the generated name is not fixed here.
    EXPECT_EQ(made.rfind("_csv_", 0), 0u) << made;
    EXPECT_EQ(message, "2 record(s) has(have) been imported to table \"" + made + "\".");
    EXPECT_EQ(shownField("Import to Table")->text().toStdString(), made);
    EXPECT_EQ(schemaChanges, 1);
    // The table names are loaded again after the import.
    EXPECT_TRUE(waitUntil([&] { return screen->tables() == std::vector<std::string>{"", made, "items"}; }));
    // The quotes let SQLite take the generated name as an identifier whatever characters it holds.
    // Two rows priced 3 and 4 give "2|7".
    const std::string count = "SELECT count(*), sum(price) FROM \"" + made + "\";";
    EXPECT_EQ(sqlite3Output(db, count), "2|7\n");

    // The same form again appends to the same table; with Truncate on it replaces the rows.
    // Either changes the table's rows, so the sidebar is told each time.
    EXPECT_EQ(importAndWait().first, "Importing Finished");
    // The generated name stayed in the field, so the same two rows were added to the same table: 4
    // rows, sum 14.
    EXPECT_EQ(sqlite3Output(db, count), "4|14\n");
    EXPECT_EQ(schemaChanges, 2);
    setSwitch("Truncate Table Before Import", true);
    EXPECT_EQ(importAndWait().first, "Importing Finished");
    // Truncating removes the four rows first, leaving only the two just imported.
    EXPECT_EQ(sqlite3Output(db, count), "2|7\n");
    EXPECT_EQ(schemaChanges, 3);
}

TEST_F(DataImportCSVScreenTest, TheReadingOptionsReachTheTable) {
    show();
    enterText("x\ty\n1\t2\n3\t4\n");
    // With the header off, the line "x, y" counts as data. Three lines of two fields then
    // transpose into two records of three: x, 1, 3 and y, 2, 4.
    setSwitch("First Line is Header", false);
    setSwitch("Transpose", true);
    ASSERT_TRUE(clickShown("Tab"));
    typeField("Import to Table", "grid");
    EXPECT_EQ(importAndWait().first, "Importing Finished");
    // Transposed: the CSV's columns are the records.
    EXPECT_EQ(sqlite3Output(db, "SELECT * FROM grid;"), "x|1|3\ny|2|4\n");
}

// The keyboard alone: Down moves over the source rows without opening them, Return opens the
// current one once; the Delimiter is one of three, read and keyed as radio buttons, and the
// one chosen with the arrows reaches the table.
TEST_F(DataImportCSVScreenTest, TheKeysMoveOverTheRowsOpenOnceAndChooseTheDelimiter) {
    show();
    enterText("x;y\n1;2\n");
    QTreeWidget* list = screen->tableView()->treeWidget();
    // A widget has keyboard focus only in the active window, so the window is activated before the
    // list is focused.
    QApplication::setActiveWindow(window.get());
    list->setFocus();
    ASSERT_TRUE(waitUntil([&] { return list->hasFocus(); }));
    screen->tableView()->selectRow({0, 0});
    QTest::keyClick(list, Qt::Key_Down);
    // Waits for things to settle before looking, so a picker that opens late would still be
    // caught.
    ASSERT_TRUE(testing::waitUntilQuiet());
    EXPECT_EQ(screen->presentedViewController(), nullptr) << "Down opened a picker";
    EXPECT_EQ(screen->navigationController()->topViewController(), screen) << "Down opened the text";
    // Up goes back to Import From, the row that Return should open.
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return screen->presentedViewController() != nullptr; }));
    auto* picker = dynamic_cast<CMPopoverTableViewController*>(
        static_cast<NavigationController*>(screen->presentedViewController())->topViewController());
    ASSERT_NE(picker, nullptr) << "Return opens the source kinds";
    ASSERT_TRUE(testing::waitUntilQuiet());
    ASSERT_NE(screen->presentedViewController(), nullptr);
    // A second opening from the same key press would leave more than one controller on this stack.
    EXPECT_EQ(qobject_cast<NavigationController*>(screen->presentedViewController())->viewControllers().size(), 1)
        << "opened twice";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return screen->presentedViewController() == nullptr; }));

    // The Delimiter's segments read as radio buttons, "n of 3", the chosen one checked.
    std::vector<QAbstractButton*> segments;
    for (const char* name : {"Tab", "Comma", "Semicolon"}) {
        auto* b = testing::findShownOf<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name;
        segments.push_back(b);
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(segments[i]);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::RadioButton) << i;
        EXPECT_EQ(a->text(QAccessible::Description).toStdString(), std::to_string(i + 1) + " of 3");
        EXPECT_EQ(a->state().checked, segments[i]->isChecked());
    }
    // Relies on one segment being checked at the start; the arrow keys move on from there.
    QAbstractButton* chosen = *std::find_if(segments.begin(), segments.end(), [](auto* b) { return b->isChecked(); });
    // Each Right below goes to whichever widget has focus at that moment, because focus moves
    // along with the choice. From Comma, one press reaches Semicolon.
    chosen->setFocus(Qt::TabFocusReason);
    while (!segments.back()->isChecked()) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), segments.back());
    // Return in a row's field is the field's: the list's current row (Import From) stays shut.
    typeField("Import to Table", "semi");
    // typeField ended with Return, so this gives a wrongly opened picker time to appear.
    ASSERT_TRUE(testing::waitUntilQuiet());
    ASSERT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(importAndWait().first, "Importing Finished");
    // Two separate columns show that the semicolon was used; with another delimiter the line would
    // have stayed one field, "1;2".
    EXPECT_EQ(sqlite3Output(db, "SELECT * FROM semi;"), "1|2\n");
}

// Both imports fail with truncation on, so the old row survives only if the delete is undone too.
// In the STRICT table the second record fails because "three" is no integer, after a good first
// one; in the other table the CSV has no value for the NOT NULL column note.
TEST_F(DataImportCSVScreenTest, AFailingImportLeavesTheTableAndShowsTheEnginesMessage) {
    testing::runScript(db,
                       "CREATE TABLE strict_items(id INTEGER, name TEXT) STRICT;"
                       "INSERT INTO strict_items VALUES (1, 'kept');"
                       "CREATE TABLE required(id INTEGER, name TEXT NOT NULL, note TEXT NOT NULL);"
                       "INSERT INTO required VALUES (1, 'kept', 'n');");
    show();
    struct Case {
        const char* table;
        const char* csv;
    };
    for (const Case& c :
         std::vector<Case>{{"strict_items", "id,name\n2,fine\nthree,bad\n"}, {"required", "id,name\n2,fine\n"}}) {
        enterText(c.csv);
        typeField("Import to Table", c.table);
        setSwitch("Truncate Table Before Import", true);
        const auto [title, message] = importAndWait();
        EXPECT_EQ(title, "Error") << c.table;
        EXPECT_FALSE(message.empty());
        // What the engine says of the same import, run directly.
        std::string engineMessage;
        // Runs the same import without the form: header on, no transposing, automatic column
        // count, comma, truncation on. It must throw as well, since an empty engineMessage could
        // not equal the non-empty alert message.
        try {
            auto database = std::make_shared<CMLocalDatabase>(db);
            std::optional<SQLiteError> ignored;
            database->reloadTablesAndViews(ignored);
            DataImportCSV::importNow(DataImportCSVSettings(DataImportSource::fromText(c.csv), false, true, std::nullopt,
                                                           CSVDelimiter::comma, c.table, database, true),
                                     false);
        } catch (const SQLiteError& error) {
            engineMessage = error.errorDescription;
        }
        EXPECT_EQ(message, engineMessage) << c.table;
        // Read after both failed runs, so neither may have touched the old row. Six characters
        // cover "1|kept" and leave out the note column that only one of the tables has.
        EXPECT_EQ(sqlite3Output(db, std::string("SELECT * FROM ") + c.table + ";").substr(0, 6), "1|kept") << c.table;
    }
    EXPECT_EQ(schemaChanges, 0) << "a failed import changed no table";
}

TEST_F(DataImportCSVScreenTest, ImportPressedTwiceRunsOneImport) {
    // The large file is there to keep the import running while the second press is made.
    std::string csv = "n\n";
    for (int i = 0; i < 200000; ++i) csv += std::to_string(i) + "\n";
    const fs::path file = writeCSV(CobblemereConstants::documentsDirectoryURL() / "numbers.csv", csv);
    show();
    // Only stands in as the argument didPickURLs takes; the file is handed over without showing a
    // picker.
    BrowseFileListTabBarController browser;
    screen->didPickURLs(browser, {file});
    typeField("Import to Table", "numbers");
    ASSERT_TRUE(clickShown("Import"));
    // The form is blocked until the engine answers: the row is disabled and a second press is
    // ignored.
    QWidget* import = findShown("Import");
    ASSERT_NE(import, nullptr);
    EXPECT_FALSE(import->isEnabled());
    testing::clickWidget(import);
    // Calls the method directly, past the disabled row, so the form's own check for a running
    // import is tested too.
    screen->startImport();
    int finished = 0;
    // The condition also acts: it counts an alert and answers it, then holds only once the import
    // has ended and an alert was seen.
    ASSERT_TRUE(testing::waitFor(
        [&] {
            auto* alert = qobject_cast<AlertController*>(screen->presentedViewController());
            if (alert) {
                EXPECT_EQ(alert->title(), "Importing Finished");
                ++finished;
                alert->choose(0);
            }
            return !screen->isImporting() && finished > 0;
        },
        testing::slowMachineBound));
    ASSERT_TRUE(testing::waitUntilQuiet());  // a second alert would be up by now
    EXPECT_EQ(screen->presentedViewController(), nullptr) << "one alert only";
    // The header line is not a record. Truncation is off, so a second run would have appended and
    // doubled the count to 400000.
    EXPECT_EQ(sqlite3Output(db, "SELECT count(*) FROM numbers;"), "200000\n");
    EXPECT_TRUE(findShown("Import")->isEnabled());
}

TEST_F(DataImportCSVScreenTest, AnOutsideFileBecomesBookmarkedAndRecentWhenImported) {
    const fs::path outside = writeCSV(dir / "outside" / "prices.csv", "sku,price\nA1,2\n");
    const fs::path inside = writeCSV(CobblemereConstants::documentsDirectoryURL() / "inside.csv", "sku\nB2\n");
    show();
    BrowseFileListTabBarController browser;
    // Asks the shared managers afresh on each call, so it can be polled while the import's
    // bookkeeping finishes.
    auto bookmarked = [](const fs::path& url) {
        for (const auto& item : CMExternalFilesManager::shared().fileItems())
            if (item->fileURL() == url) return true;
        return false;
    };
    auto recent = [](const fs::path& url) {
        const auto urls = CMRecentsManager::shared().recentDocumentURLs();
        return std::find(urls.begin(), urls.end(), url) != urls.end();
    };
    // A file already in the documents directory is the counter-case: importing it leaves neither a
    // bookmark nor a recent entry.
    screen->didPickURLs(browser, {inside});
    EXPECT_EQ(importAndWait().first, "Importing Finished");
    EXPECT_FALSE(bookmarked(inside));
    EXPECT_FALSE(recent(inside));

    screen->didPickURLs(browser, {outside});
    EXPECT_FALSE(bookmarked(outside)) << "only an import keeps it";
    EXPECT_EQ(importAndWait().first, "Importing Finished");
    // Polled because the alert closing does not by itself show that both entries have been made.
    EXPECT_TRUE(waitUntil([&] { return bookmarked(outside) && recent(outside); }));
    // The single row also shows that this import got a table of its own: "B2" from inside.csv is
    // not in it.
    EXPECT_EQ(sqlite3Output(db, "SELECT sku, price FROM \"" + screen->tableName() + "\";"), "A1|2\n");
}

}  // namespace
}  // namespace cobblemere
