/*
 * Drives a folder screen through making databases, text files and folders with the clicks and key
 * strokes a user would make, then checks the disk, the list and what was opened. The fixture shows
 * a browser, reaches the name prompt through the "Add" sheet and types into it. Stub openers
 * registered during set-up leave "type|path" strings in `opened`, which the tests read to learn
 * what was opened. showFolder has to come before openPrompt, because the prompt is reached from
 * the shown screen. The last test calls the naming rules directly, with no window.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "BrowserScreenTestSupport.h"
#include "FixtureDatabase.h"
#include "ShellCommand.h"
#include "browser/ui/FileItemCreation.h"
#include "browser/FileItemNaming.h"
#include "browser/ui/CMFileListBrowser.h"
#include "platform/ui/ProgressHUD.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using testing::clickListRow;
using testing::clickShown;
using testing::isTextShown;
using testing::shownField;
using testing::sqlite3Output;
using testing::waitUntil;

// A folder screen in a shown window; each new item starts from the "Add" button.
class FileCreationTest : public testing::BrowserScreenTest {
protected:
    void SetUp() override {
        testing::BrowserScreenTest::SetUp();
        registerStubOpeners();
    }
    // Whatever the test left presented is dismissed before the base class tears down. The pointer
    // is null if showFolder was not called.
    void TearDown() override {
        testing::dismissPresented(QPointer<CMFileListBrowser>(browser));
        testing::BrowserScreenTest::TearDown();
    }

    // Types and the filter flag are set before the screen is shown. The wait for the progress
    // overlay to go means a test starts on a loaded list. The screen is also kept in `browser` for
    // TearDown.
    CMFileListBrowser* showFolder(const fs::path& folder, bool filterFiles = false) {
        browser = new CMFileListBrowser();
        browser->setDirectory(folder);
        browser->fileListCommon().setAllowedUTIs(testing::everyType());
        browser->allowCreateFilterFile = filterFiles;
        show(browser);
        EXPECT_TRUE(waitUntil([&] { return !ProgressHUD::of(browser->progressHUDHost()); }));
        return browser;
    }

    // "Add", then the sheet's row: the name prompt shows.
    QLineEdit* openPrompt(const std::string& row, const std::string& detail = {}) {
        EXPECT_TRUE(clickShown("Add"));
        // The detail tells apart rows with the same title: "New Database" is offered with both
        // "Journal Mode: WAL" and "Journal Mode: DELETE".
        EXPECT_TRUE(clickListRow(QString::fromStdString(row), QString::fromStdString(detail))) << row;
        QLineEdit* field = nullptr;
        // The field's name depends on what is being made, so both names are tried on each poll.
        // The assignment inside the condition keeps the match; after a timeout `field` is null,
        // which is why callers assert it before use.
        EXPECT_TRUE(waitUntil([&] { return (field = shownField("File Name")) || (field = shownField("Folder Name")); }))
            << "no name prompt after " << row;
        return field;
    }

    // This returns void because ASSERT_TRUE needs a void function. A failed assertion leaves this
    // helper but not the calling test, which carries on with its next line.
    void typeAndConfirm(QLineEdit* field, const std::string& name) {
        testing::typeInto(field, QString::fromStdString(name));
        ASSERT_TRUE(clickShown("OK"));
    }

    // The field is looked up afresh on each poll, since the prompt that returns after an alert
    // need not be the same widget. The text has to match exactly, extension included.
    bool promptShows(const std::string& text) {
        return waitUntil([&] {
            QLineEdit* field = shownField("File Name");
            if (!field) field = shownField("Folder Name");
            return field && field->text().toStdString() == text;
        });
    }

    CMFileListBrowser* browser = nullptr;
};

// One round of the naming rule: what is typed, the file name expected from it, and the journal
// mode both as the sheet shows it and as SQLite reports it. "Sales" in the WAL row should give
// "Sales.db" answering "wal".
struct ExtensionCase {
    const char* typed;
    const char* created;
    const char* mode;  // the add sheet's row detail
    const char* journal;
};

// Joins the folder fixture with a parameter, so each case runs in a fresh fixture and starts with
// its own screen.
class NewDatabaseNameTest : public FileCreationTest, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(NewDatabaseNameTest, TypedNameGetsADatabaseExtensionAndOpens) {
    const ExtensionCase& c = GetParam();
    showFolder(docs);
    QLineEdit* field = openPrompt("New Database", c.mode);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "Untitled.db");
    typeAndConfirm(field, c.typed);

    const fs::path created = docs / c.created;
    // The opener's entry is the sign that creation is over. The file is queried after this wait,
    // not straight after the click on OK.
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{CobblemereConstants::databaseTypeIdentifier() + "|" + created.string()});
    // WAL mode is stored in the database file, so a new connection reports it. The other case
    // reads "delete", which SQLite uses for a file with no WAL mark.
    EXPECT_EQ(sqlite3Output(created, "PRAGMA journal_mode;"), std::string(c.journal) + "\n");
    EXPECT_EQ(sqlite3Output(created, "SELECT count(*) FROM sqlite_schema;"), "0\n");
    // The list hears of the new file and shows it as the writes that made it left it: its size
    // and date, not those of the empty file they started from.
    EXPECT_TRUE(waitUntil([&] { return bool(testing::findListRow(c.created)); })) << c.created;
    // The row is fetched so that a failure message can quote its text. It tests false when no row
    // was found, and the message then says "no row".
    const testing::ShownListRow row = testing::findListRow(c.created);
    EXPECT_TRUE(waitUntil([&] { return testing::listShowsFileAsItIs(created); }))
        << (row ? row.item->text(0).toStdString() : "no row");
}

// An accepted extension is kept and another gets ".db" appended, not swapped. The comparison minds
// case: "DB" is not "db", so "Sales.DB" becomes "Sales.DB.db". Tests are named by index because
// the typed names contain dots, which GoogleTest does not allow in test names.
INSTANTIATE_TEST_SUITE_P(Names, NewDatabaseNameTest,
                         ::testing::Values(ExtensionCase{"Sales", "Sales.db", "Journal Mode: WAL", "wal"},
                                           ExtensionCase{"Sales.sqlite3", "Sales.sqlite3", "Journal Mode: DELETE",
                                                         "delete"},
                                           ExtensionCase{"Sales.DB", "Sales.DB.db", "Journal Mode: DELETE", "delete"},
                                           ExtensionCase{"Sales.txt", "Sales.txt.db", "Journal Mode: WAL", "wal"}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(FileCreationTest, PromptSelectsTheNamePartAndOKNeedsText) {
    showFolder(docs);
    QLineEdit* field = openPrompt("New Database", "Journal Mode: WAL");
    ASSERT_TRUE(testing::usable(field));
    EXPECT_TRUE(field->hasFocus());
    // With the selection stopping before ".db", typing replaces the name and leaves the extension
    // in place.
    EXPECT_EQ(field->selectedText(), "Untitled");
    EXPECT_TRUE(isTextShown("New Database"));
    EXPECT_TRUE(isTextShown("Please enter a database name"));

    // Select all and Delete empty the field, which must disable OK; a single character must enable
    // it again.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_FALSE(testing::findShown("OK")->isEnabled());
    QTest::keyClicks(field, "x");
    EXPECT_TRUE(testing::findShown("OK")->isEnabled());
    ASSERT_TRUE(clickShown("Cancel"));
    // The cancelled prompt has to be gone before the next one is opened, or openPrompt could find
    // the old field.
    ASSERT_TRUE(testing::waitUntilQuiet());
    EXPECT_TRUE(fs::is_empty(docs));

    // A folder's whole name is selected.
    field = openPrompt("New Folder");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->selectedText(), "untitled folder");
}

TEST_F(FileCreationTest, TakenNameAsksToReplaceAndReplaceMakesAFreshDatabaseWithoutTheOldWAL) {
    // A WAL database whose committed rows still sit in its -wal, kept there by an open reader.
    const fs::path old = docs / "Untitled.db";
    // The object must stay alive for the whole test. When the last connection to a WAL database
    // closes, SQLite normally checkpoints and removes the -wal, and there would be nothing stale
    // left to test.
    testing::WalDatabaseWithReader walDatabase(old, 5);
    ASSERT_TRUE(fs::exists(old.string() + "-wal"));
    showFolder(docs);

    QLineEdit* field = openPrompt("New Database", "Journal Mode: DELETE");
    // The typed "Untitled" collides once ".db" is added, so the check for a taken name works on
    // the finished name, not on the typed text.
    typeAndConfirm(field, "Untitled");
    ASSERT_TRUE(
        waitUntil([&] { return isTextShown("\"Untitled.db\" is already exists. Do you want to replace it?"); }));
    // Cancel goes back to the prompt with the name as it became.
    ASSERT_TRUE(clickShown("Cancel"));
    ASSERT_TRUE(promptShows("Untitled.db"));
    // Asking has changed nothing: the five rows, still partly or wholly in the -wal, can be read
    // after Cancel.
    EXPECT_EQ(sqlite3Output(old, "SELECT count(*) FROM t;"), "5\n");

    // Nothing is typed this time. The prompt already holds "Untitled.db", so OK leads to the same
    // question again.
    ASSERT_TRUE(clickShown("OK"));
    ASSERT_TRUE(waitUntil([&] { return testing::findShown("Replace"); }));
    ASSERT_TRUE(clickShown("Replace"));
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_FALSE(fs::exists(old.string() + "-wal")) << "a stale WAL would be replayed into the new file";
    // The old file was in WAL mode, so "delete" shows that the mode comes from the chosen row and
    // not from the file that was replaced.
    EXPECT_EQ(sqlite3Output(old, "PRAGMA journal_mode;"), "delete\n");
    // A count of 0 means table t came back neither from the old file nor from its WAL.
    EXPECT_EQ(sqlite3Output(old, "SELECT count(*) FROM sqlite_schema;"), "0\n");
}

TEST_F(FileCreationTest, FolderIsMadeAsTypedNotOpenedAndATakenNameLoopsBack) {
    testing::writeFile(docs / "Taken", "a file");
    showFolder(docs);
    QLineEdit* field = openPrompt("New Folder");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "untitled folder");
    typeAndConfirm(field, "Reports.final");
    // The row in the list marks the end of the creation, so `opened` is looked at after it.
    ASSERT_TRUE(waitUntil([&] { return bool(testing::findListRow("Reports.final")); }));
    EXPECT_TRUE(fs::is_directory(docs / "Reports.final"));
    EXPECT_TRUE(opened.empty());

    // A name held by a file is taken for a folder: the only way on is another name.
    field = openPrompt("New Folder");
    typeAndConfirm(field, "Taken");
    ASSERT_TRUE(
        waitUntil([&] { return isTextShown("The name \"Taken\" is already taken. Please choose a different name."); }));
    EXPECT_FALSE(testing::findShown("Replace"));
    ASSERT_TRUE(clickShown("OK"));
    // The refused name stays in the field for the user to edit.
    ASSERT_TRUE(promptShows("Taken"));
    EXPECT_EQ(testing::readFile(docs / "Taken"), "a file");
}

TEST_F(FileCreationTest, AFolderHoldingAFileNameIsNeverReplaced) {
    // The inner folder makes "notes.sql" non-empty, so a replacement would show up as a loss. The
    // typed "notes" reaches it after gaining ".sql".
    fs::create_directories(docs / "notes.sql" / "inside");
    showFolder(docs);
    typeAndConfirm(openPrompt("New SQL File"), "notes");
    ASSERT_TRUE(waitUntil(
        [&] { return isTextShown("The name \"notes.sql\" is already taken. Please choose a different name."); }));
    EXPECT_FALSE(testing::findShown("Replace"));
    ASSERT_TRUE(clickShown("OK"));
    ASSERT_TRUE(promptShows("notes.sql"));
    EXPECT_TRUE(fs::is_directory(docs / "notes.sql" / "inside"));
}

TEST_F(FileCreationTest, HostileNamesAreRefusedAndThePromptComesBack) {
    // The shown folder is nested so that "../x.db", if it were followed, would land in docs, where
    // the end of the test looks for it.
    fs::create_directories(docs / "inner");
    showFolder(docs / "inner");
    // In turn: a path leading out of the folder, a name with a separator, the folder's own name,
    // and blanks alone.
    for (const char* typed : {"../x.db", "a/b", ".", "   "}) {
        QLineEdit* field = openPrompt("New Database", "Journal Mode: WAL");
        ASSERT_TRUE(field) << typed;
        typeAndConfirm(field, typed);
        ASSERT_TRUE(waitUntil([&] { return isTextShown("Error"); })) << typed;
        ASSERT_TRUE(clickShown("OK"));
        // The text returns just as typed, without ".db", unlike a taken name, which returns in its
        // finished form.
        ASSERT_TRUE(promptShows(typed)) << typed;
        ASSERT_TRUE(clickShown("Cancel"));
        // The next round opens a new prompt, so this one must be completely gone first.
        ASSERT_TRUE(testing::waitUntilQuiet()) << typed;
    }
    EXPECT_TRUE(fs::is_empty(docs / "inner"));
    EXPECT_EQ(fs::directory_iterator(docs)->path(), docs / "inner");
    EXPECT_FALSE(fs::exists(docs / "x.db"));
    EXPECT_TRUE(opened.empty());
}

TEST_F(FileCreationTest, AFileMadeWhileThePromptWasOpenIsNeitherOverwrittenNorOpened) {
    showFolder(docs);
    QLineEdit* field = openPrompt("New SQL File");
    EXPECT_EQ(field->text(), "Untitled.sql");
    // The file appears after the prompt opened, so a check made at opening time would miss it. The
    // one made on OK has to find it.
    testing::writeFile(docs / "Untitled.sql", "select 'theirs';");
    ASSERT_TRUE(clickShown("OK"));
    ASSERT_TRUE(waitUntil([&] { return testing::findShown("Replace"); }));
    // The first Cancel answers the replace question and the second closes the prompt that came
    // back.
    ASSERT_TRUE(clickShown("Cancel"));
    ASSERT_TRUE(promptShows("Untitled.sql"));
    ASSERT_TRUE(clickShown("Cancel"));
    EXPECT_EQ(testing::readFile(docs / "Untitled.sql"), "select 'theirs';");
    EXPECT_TRUE(opened.empty());

    // Appearing after the check, the file still wins: creation is exclusive.
    testing::writeFile(docs / "late.db", "not a database");
    testing::writeFile(docs / "late.sql", "select 'theirs';");
    // A true result means failure here. These calls skip the prompt and its check, so the creation
    // itself has to refuse a path that exists, for a folder as well as for a file.
    EXPECT_TRUE(FileItemCreation::createDatabase(docs / "late.db", CMLocalDatabase::JournalMode::wal));
    EXPECT_TRUE(FileItemCreation::createEmptyFile(docs / "late.sql"));
    EXPECT_TRUE(FileItemCreation::createFolder(docs / "late.sql"));
    EXPECT_EQ(testing::readFile(docs / "late.db"), "not a database");
    EXPECT_EQ(testing::readFile(docs / "late.sql"), "select 'theirs';");
}

TEST_F(FileCreationTest, AFolderThatRefusesTheFileShowsTheErrorAndOpensNothing) {
    const fs::path folder = docs / "locked";
    fs::create_directories(folder);
    // The folder is shown and the prompt opened while it is still intact; it is spoiled just
    // before OK.
    showFolder(folder);
    QLineEdit* field = openPrompt("New CSV File");
    // Root ignores permissions; a folder that has gone refuses every user.
    if (::geteuid() == 0) {
        fs::remove(folder);
    } else {
        // Read and execute without write let the folder be listed and entered, but no entry can be
        // added to it.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    typeAndConfirm(field, "people");
    ASSERT_TRUE(waitUntil([&] { return isTextShown("Error"); }));
    ASSERT_TRUE(clickShown("OK"));
    ASSERT_TRUE(testing::drain());
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(fs::exists(folder / "people.csv"));
    std::error_code ignored;
    // Access is given back so that the folder can be cleaned up. The error_code overload keeps
    // this from throwing in the root case, where the folder no longer exists.
    fs::permissions(folder, fs::perms::owner_all, ignored);
}

TEST_F(FileCreationTest, SampleDatabaseHasRelatedTablesAViewAnIndexAndATrigger) {
    showFolder(docs);
    QLineEdit* field = openPrompt("New Sample Database");
    EXPECT_EQ(field->text(), "Sample.db");
    EXPECT_EQ(field->selectedText(), "Sample");
    ASSERT_TRUE(clickShown("OK"));
    const fs::path sample = docs / "Sample.db";
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.front(), CobblemereConstants::databaseTypeIdentifier() + "|" + sample.string());
    // SQLite's internal objects are filtered out by their name prefix, and the ordering by type
    // and name makes the text comparable.
    EXPECT_EQ(sqlite3Output(sample,
                            "SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name;"),
              "index|OrdersByCustomer\n"
              "table|Customers\ntable|OrderItems\ntable|Orders\ntable|Products\n"
              "trigger|OrderItemTakesStock\n"
              "view|OrderTotals\n");
    // foreign_key_check prints one row per violation and nothing otherwise, so the lone "ok" comes
    // from integrity_check and covers both.
    EXPECT_EQ(sqlite3Output(sample, "PRAGMA foreign_key_check; PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(sqlite3Output(sample, "SELECT Total FROM OrderTotals WHERE OrderId = 1;"), "38.0\n");
    // It is a database of its own, writable like any new one; the trigger took stock for the
    // sample's own order lines too (120 - 4, then - 2).
    EXPECT_EQ(sqlite3Output(
                  sample, "INSERT INTO OrderItems VALUES (3, 1, 2); SELECT InStock FROM Products WHERE ProductId = 1;"),
              "114\n");
}

TEST_F(FileCreationTest, TextFilesAreEmptyAndOpenInTheirScreens) {
    struct Kind {
        const char* row;
        const char* initial;
        const char* typed;
        const char* created;
        std::string type;
    };
    // The flag puts "New Filter File" within reach of the third round.
    showFolder(docs, true);
    for (const Kind& k :
         {Kind{"New SQL File", "Untitled.sql", "query", "query.sql", CobblemereConstants::sqlScriptTypeIdentifier()},
          Kind{"New CSV File", "Untitled.csv", "people.txt", "people.txt.csv",
               CobblemereConstants::commaSeparatedTextTypeIdentifier()},
          Kind{"New Filter File", "Untitled.cmfilter", "recent", "recent.cmfilter",
               CobblemereConstants::filterTypeIdentifier()}}) {
        // Without this the wait below would succeed at once on the previous round's entry.
        opened.clear();
        QLineEdit* field = openPrompt(k.row);
        ASSERT_TRUE(field) << k.row;
        EXPECT_EQ(field->text().toStdString(), k.initial);
        typeAndConfirm(field, k.typed);
        ASSERT_TRUE(waitUntil([&] { return !opened.empty(); })) << k.row;
        EXPECT_EQ(opened.front(), k.type + "|" + (docs / k.created).string());
        // Zero bytes: no header line or template text is written.
        EXPECT_EQ(fs::file_size(docs / k.created), 0u);
    }
}

TEST(FileItemNamingTest, NewAndRenamedNames) {
    const fs::path folder = "/docs";
    // The first entry is the one appended when the typed extension is not in the list, hence
    // "Sales.db". Blanks around a name are kept, so " Sales " becomes " Sales .db", while a name
    // of blanks alone is refused.
    const std::vector<std::string> db{"db", "db3", "sqlite", "sqlite3"};
    struct Case {
        const char* typed;
        bool isFolder;
        const char* expected;  // "" = refused
    } cases[] = {
        {"Sales", false, "Sales.db"},
        {"Sales.sqlite3", false, "Sales.sqlite3"},
        {"Sales.DB", false, "Sales.DB.db"},
        {"Reports.final", true, "Reports.final"},
        {" Sales ", false, " Sales .db"},
        {"../x.db", false, ""},
        {"a/b", false, ""},
        {".", false, ""},
        {"..", true, ""},
        {" \t", false, ""},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        // Folders get an empty extension list, so "Reports.final" stays as typed.
        FileItemNaming::Target target =
            FileItemNaming::newItemURL(folder, c.typed, c.isFolder ? std::vector<std::string>{} : db, c.isFolder);
        EXPECT_EQ(target.url ? target.url->filename().string() : "", c.expected) << c.typed;
        // `*c.expected` is the first character, which is zero for "". A problem is therefore
        // expected exactly when no name is.
        EXPECT_EQ(target.problem.has_value(), !*c.expected) << c.typed;
        if (target.url) {
            EXPECT_EQ(target.url->parent_path(), folder);
        }
    }
    // The explicit length keeps the NUL inside the string. Built from the bare literal it would
    // end at "a", an acceptable name.
    EXPECT_TRUE(FileItemNaming::newItemURL(folder, std::string("a\0b", 3), db, false).problem);

    // Renames keep the item's own extension when the new one is not allowed.
    const std::vector<std::string> allowed{"csv", "db", "sql", "sqlite"};
    // "b.txt" becomes "b.txt.db", since txt is not allowed and the item's own extension is db. An
    // item without an extension gains none.
    struct Rename {
        const char* item;
        const char* typed;
        bool isFolder;
        const char* expected;  // "" = nothing to do
    } renames[] = {
        {"a.db", "b", false, "b.db"},
        {"a.db", "b.sqlite", false, "b.sqlite"},
        {"a.db", "b.txt", false, "b.txt.db"},
        {"query.sql", "query.csv", false, "query.csv"},
        {"Data", "Data.old", true, "Data.old"},
        {"notes", "jottings", false, "jottings"},
        {"a.db", "a.db", false, ""},
        {"a.db", "a", false, ""},
        {"a.db", "", false, ""},
    };
    for (const Rename& r : renames) {
        FileItemNaming::Target target = FileItemNaming::renameURL(folder / r.item, r.typed, allowed, r.isFolder);
        // An empty or unchanged name is no error for a rename: there is neither a URL nor a
        // problem. "a" counts as unchanged because it turns into "a.db", the name the item already
        // has.
        EXPECT_FALSE(target.problem) << r.typed;
        EXPECT_EQ(target.url ? target.url->filename().string() : "", r.expected) << r.item << " → " << r.typed;
    }
    EXPECT_TRUE(FileItemNaming::renameURL(folder / "a.db", "../b", allowed, false).problem);
}

}  // namespace
}  // namespace cobblemere
