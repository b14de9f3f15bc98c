/*
 * Drives the dump screen in a real window, from its option switches through the background dump to
 * the handover of the finished file. The fixture presets the stored options and replaces the share
 * presenter with one that records each share in a list. It keeps the completion callback, so a
 * test decides when the share sheet closes, and calling it is what removes the file. A test stores
 * other options before showing the screen if it needs them at the start, then starts a dump and
 * spins the event loop until the result arrives.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "FixtureDatabase.h"
#include "ShownControls.h"
#include "TestEnvironment.h"
#include "UiWait.h"
#include "database/CMLocalDatabase.h"
#include "foundation/preferences/ExportPreferences.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "transfer/SQLDump.h"
#include "transfer/ui/DataExportDumpDatabaseTableViewController.h"
#include "transfer/ui/ExportFileShare.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

using testing::waitUntil;

// One call of the share presenter. Whether the file existed is noted at that moment, because
// running the completion later deletes it.
struct Shared {
    ShareItem item;
    bool fileExisted = false;
    std::function<void(std::optional<std::string>)> completion;
};

class DataExportDumpScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Work that background code sends to the main thread needs this executor, so it is in
        // place before a screen exists.
        installQtMainExecutor();
        // Preferences outlive a single test, so each test starts from these three values whatever
        // the one before stored.
        ExportPreferences::dumpDatabasePreserveRowids.setWrappedValue(false);
        ExportPreferences::dumpDatabaseDataOnly.setWrappedValue(false);
        ExportPreferences::dumpDatabaseIncludeSystemTables.setWrappedValue(true);
        setExportSharePresenter(
            [this](QWidget*, ShareItem item, std::function<void(std::optional<std::string>)> completion) {
                // The path is built before the item is moved into the list; in the braces below
                // the move comes first, and the name could be gone by then.
                const fs::path file = fs::path(dumpFolder()) / item.suggestedFileName;
                shares.push_back({std::move(item), fs::exists(file), std::move(completion)});
            });
    }
    // The recording presenter captures the fixture, so it has to be replaced before the fixture is
    // destroyed.
    void TearDown() override {
        testing::dismissPresented(screen);
        window.reset();
        setExportSharePresenter({});
        removeQtMainExecutor();
    }
    // The name passed in does not matter, as only the folder part of the resulting path is used.
    static fs::path dumpFolder() { return dumpFileURL("x").parent_path(); }

    // The file name shows up again in the tests: the header speaks of "shop" and the dump files
    // start with "shop_".
    fs::path makeDatabase(const char* script) {
        const fs::path path = testing::makeTempDir("dump") / "shop.db";
        testing::runScript(path, script);
        return path;
    }
    void show(const fs::path& path) {
        screen = new DataExportDumpDatabaseTableViewController;
        screen->database = std::make_shared<CMLocalDatabase>(path);
        window = std::make_unique<Window>();
        window->setRootViewController(new NavigationController(screen));
        window->resize(600, 400);
        window->show();
        // Events posted by showing the window run here, so that the controls can be found and
        // clicked afterwards.
        QCoreApplication::processEvents();
    }
    // Null both when nothing is presented and when what is presented is no alert.
    AlertController* alert() const { return qobject_cast<AlertController*>(screen->presentedViewController()); }

    std::unique_ptr<Window> window;
    // Reads as null once the controller is destroyed, so it does not dangle after the window goes.
    QPointer<DataExportDumpDatabaseTableViewController> screen;
    std::vector<Shared> shares;
};

TEST_F(DataExportDumpScreenTest, ShowsTheOptionsFromPreferencesAndStoresAFlip) {
    // Differs from the value set in SetUp, so the first row can only read as on if the screen
    // takes it from the preference.
    ExportPreferences::dumpDatabasePreserveRowids.setWrappedValue(true);
    show(makeDatabase("CREATE TABLE t(x);"));
    EXPECT_EQ(screen->title(), "Dump");
    TableView* table = screen->tableView();
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->cell({1, 0}).text, "Export to File");
    EXPECT_EQ(screen->titleForHeader(*table, 0), "Dump the Database \"shop\" to SQL File");

    const std::vector<std::pair<std::string, bool>> expected = {
        {"Preserve Rowids", true}, {"Data Only", false}, {"Include System Tables", true}};
    for (int row = 0; row < 3; ++row) {
        AlterTableLabelSwitchCell* cell = screen->optionCell(row);
        ASSERT_NE(cell, nullptr) << row;
        EXPECT_EQ(cell->titleLabel()->text().toStdString(), expected[row].first);
        EXPECT_EQ(cell->switchButton()->isChecked(), expected[row].second) << row;
    }
    // Row 1 goes from off to on and row 2 from on to off, while row 0 is left alone; a switch tied
    // to the wrong preference would upset one of the three checks.
    screen->optionCell(1)->switchButton()->click();
    EXPECT_TRUE(ExportPreferences::dumpDatabaseDataOnly.wrappedValue());
    screen->optionCell(2)->switchButton()->click();
    EXPECT_FALSE(ExportPreferences::dumpDatabaseIncludeSystemTables.wrappedValue());
    EXPECT_TRUE(ExportPreferences::dumpDatabasePreserveRowids.wrappedValue());
}

TEST_F(DataExportDumpScreenTest, ADumpIsSharedOnceAndItsFileRemovedWhenTheSheetCloses) {
    show(
        makeDatabase("CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT);"
                     "INSERT INTO items VALUES (1, 'pear'), (2, 'plum');"));
    // Clicking the export row starts the dump; the row is blocked and a second request ignored
    // while it runs.
    ASSERT_TRUE(testing::clickShown("Export to File"));
    ASSERT_TRUE(screen->isDumping());
    EXPECT_FALSE(testing::findShown("Export to File")->isEnabled());
    screen->startDump();
    ASSERT_TRUE(waitUntil([&] { return !screen->isDumping(); }));
    // Gives a share from the ignored second request the chance to arrive before the shares are
    // counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(alert(), nullptr);

    // This reference holds only until the next share is recorded, since growing the vector may
    // move its elements.
    const Shared& share = shares[0];
    EXPECT_TRUE(share.fileExisted);
    const std::string name = share.item.suggestedFileName;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(name.rfind("shop_", 0), 0u) << name;
    EXPECT_EQ(fs::path(name).extension(), ".sql");
    const std::string text = share.item.data.toStdString();
    EXPECT_NE(text.find("CREATE TABLE items"), std::string::npos) << text;
    EXPECT_NE(text.find("'plum'"), std::string::npos) << text;

    const fs::path file = dumpFolder() / name;
    ASSERT_TRUE(fs::exists(file));
    // An empty optional reports no error. The file must be gone when the call returns, as the next
    // check does not wait.
    shares[0].completion(std::nullopt);
    EXPECT_FALSE(fs::exists(file));
    QCoreApplication::processEvents();
    EXPECT_EQ(alert(), nullptr);

    // The stored options reach the dump: data only leaves the CREATE statements out. Return on
    // the focused export row starts it as a click does.
    screen->optionCell(1)->switchButton()->click();
    QWidget* exportRow = testing::findShown("Export to File");
    ASSERT_NE(exportRow, nullptr);
    ASSERT_TRUE(exportRow->isEnabled());
    exportRow->setFocus();
    QTest::keyClick(exportRow, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shares.size() == 2; }));
    const std::string dataOnly = shares[1].item.data.toStdString();
    EXPECT_EQ(dataOnly.find("CREATE TABLE"), std::string::npos) << dataOnly;
    // Finding a row value shows that the CREATE text is missing from a real dump and not from an
    // empty one.
    EXPECT_NE(dataOnly.find("'pear'"), std::string::npos) << dataOnly;
    shares[1].completion(std::nullopt);
}

// What a data-only script loads only in part is said in an alert before the file is shared.
TEST_F(DataExportDumpScreenTest, DataOnlySaysWhatItLoadsOnlyInPartBeforeSharing) {
    ExportPreferences::dumpDatabaseDataOnly.setWrappedValue(true);
    // An fts5 table with content='' keeps its index but not the column text, so its rows cannot be
    // written out again; the plain table beside it can be dumped whole.
    show(makeDatabase("CREATE TABLE items(name TEXT); INSERT INTO items VALUES ('pear');"
                      "CREATE VIRTUAL TABLE words USING fts5(a, content=''); INSERT INTO words(rowid, a) VALUES (3, 'x');"));
    ASSERT_TRUE(testing::clickShown("Export to File"));
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr && testing::findShown("OK") != nullptr; }));
    EXPECT_EQ(alert()->title(), "Data Only");
    ASSERT_TRUE(alert()->message().has_value());
    EXPECT_NE(alert()->message()->find("words: full-text table without text of its own (contentless)"),
              std::string::npos)
        << *alert()->message();
    // The alert holds the share back: nothing is recorded until OK is clicked.
    EXPECT_TRUE(shares.empty());

    ASSERT_TRUE(testing::clickShown("OK"));
    ASSERT_TRUE(waitUntil([&] { return shares.size() == 1; }));
    const std::string text = shares[0].item.data.toStdString();
    EXPECT_NE(text.find("-- words: full-text table without text of its own"), std::string::npos) << text;
    EXPECT_NE(text.find("'pear'"), std::string::npos) << text;
    shares[0].completion(std::nullopt);
}

TEST_F(DataExportDumpScreenTest, ClosingTheShareMenuWithoutAChoiceRemovesTheFile) {
    // With the recorder removed, the built-in presenter runs and opens its menu.
    setExportSharePresenter({});
    show(makeDatabase("CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
    screen->startDump();
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    std::vector<fs::path> dumps;
    for (const auto& entry : fs::directory_iterator(dumpFolder()))
        if (entry.path().filename().string().rfind("shop_", 0) == 0) dumps.push_back(entry.path());
    // Exactly one match also means that earlier tests left no "shop_" file in the folder.
    ASSERT_EQ(dumps.size(), 1u);
    // The menu opens at the row that asked for it (just below or above it), not mid-list.
    QTreeWidget* tree = screen->tableView()->treeWidget();
    // The item's rectangle is relative to the viewport, while the menu's geometry is in screen
    // coordinates, so the corner is mapped before they are compared.
    const QRect rowRect = tree->visualItemRect(screen->tableView()->item({1, 0}));
    const QRect row(tree->viewport()->mapToGlobal(rowRect.topLeft()), rowRect.size());
    const QRect placed = menu->geometry();
    // QRect::bottom() is the last row of pixels inside. A row at 100 with height 30 has bottom
    // 129, so a menu just below starts at 130, and one just above ends at 99.
    EXPECT_TRUE(placed.top() == row.bottom() + 1 || placed.bottom() + 1 == row.top())
        << "row " << row.y() << "+" << row.height() << ", menu " << placed.y() << "+" << placed.height();
    EXPECT_LE(placed.left(), row.right());
    menu->hide();
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(dumps[0]); }));
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(DataExportDumpScreenTest, AFailedDumpShowsAnErrorAndSharesNothing) {
    const fs::path folder = testing::makeTempDir("broken");
    const fs::path notADatabase = folder / "notes.db";
    // These bytes lack the header SQLite looks for, so reading the file as a database fails. The
    // temporary stream closes at the end of the statement, which puts the content on disk before
    // the screen opens it.
    std::ofstream(notADatabase) << std::string(4096, 'x');
    show(notADatabase);
    screen->startDump();
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    EXPECT_FALSE(screen->isDumping());
    EXPECT_EQ(alert()->title(), "Error");
    ASSERT_TRUE(alert()->message().has_value());
    EXPECT_FALSE(alert()->message()->empty());
    EXPECT_TRUE(shares.empty());
    // A failed dump must not leave a partial file behind either.
    for (const auto& entry : fs::directory_iterator(dumpFolder()))
        EXPECT_EQ(entry.path().filename().string().rfind("notes_", 0), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace cobblemere
