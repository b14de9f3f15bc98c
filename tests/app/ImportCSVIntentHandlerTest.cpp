/*
 * Runs CSV imports against real SQLite files in a temporary directory and checks the response
 * code, its messages and the stored rows. A test takes the working request that the fixture
 * builds, changes the fields it is about, and passes it to a handler with bookmarks for the data
 * and CSV folders but not for a third folder beside them. Where rows matter, they are read back
 * from the database file instead of being taken from the response. Requests that must fail are
 * also checked for having left the database as it was.
 */
#include <gtest/gtest.h>

#include "IntentTestSupport.h"
#include "TestEnvironment.h"
#include "app/ImportCSVIntentHandler.h"
#include "app/IntentJSON.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using testing::bookmarks;
using testing::quotedRows;
using testing::runScript;
using testing::writeFile;

// Three sibling folders under one temporary root. The folder outside exists on disk but is missing
// from the bookmarks that handler() passes on, so its file can be imported when named directly and
// has to be refused when reached through a folder.
class ImportCSV : public ::testing::Test {
protected:
    void SetUp() override {
        auto dir = testing::makeTempDir();
        folder = dir / "data";
        csvFolder = dir / "csv";
        outside = dir / "outside";
        fs::create_directories(folder);
        fs::create_directories(outside);
        // The failure test counts on exactly this content: one row in t and two entries in
        // sqlite_master. The view is there for the option list test, which expects it to be left
        // out. A further table added here would break both.
        runScript(folder / "db.sqlite",
                  "CREATE TABLE t(a, b); INSERT INTO t VALUES ('old', 0); CREATE VIEW v AS SELECT 1;");
        // SetUp does not create csvFolder itself, so this write relies on writeFile making the
        // parent folder.
        writeFile(csvFolder / "people.csv", "a,b\nAnn,1\nBob,2\n");
        writeFile(outside / "secret.csv", "a,b\nx,y\n");
    }
    // A request that succeeds as it stands, with pasted text as the source. No table option or
    // name is set, which leaves the table to the handler's default. Every call returns a new
    // object, so a test can spoil one field without affecting the next request.
    ImportCSVIntent intent() const {
        ImportCSVIntent i;
        i.externalFolder = IntentFolder{folder.string(), "data", folder};
        i.database = "db.sqlite";
        i.importSource = IntentCSVImportSource::csvText;
        i.csvText = "a,b\nAnn,1\nBob,2\n";
        return i;
    }
    ImportCSVIntentHandler handler() const { return ImportCSVIntentHandler(bookmarks({folder, csvFolder})); }
    fs::path folder, csvFolder, outside;
};

TEST_F(ImportCSV, TextIntoANewNamedTable) {
    auto i = intent();
    i.importTableOption = ImportToTableOption::inputTableName;
    i.inputTableName = "people";
    auto response = handler().handle(i);
    ASSERT_EQ(response.code, ImportCSVIntentResponseCode::success) << response.errorMessage.value_or("");
    EXPECT_EQ(response.importResult.value_or(""),
              "Importing Finished\n2 record(s) has(have) been imported to table \"people\".");
    EXPECT_EQ(quotedRows(folder / "db.sqlite", "people"), (std::vector<std::string>{"Ann|1", "Bob|2"}));
}

TEST_F(ImportCSV, ExistingTableIsAppendedToOrTruncatedFirst) {
    for (bool truncate : {false, true}) {
        auto i = intent();
        i.importTableOption = ImportToTableOption::chosenTableName;
        i.chosenTableName = "t";
        // The order of the two passes matters. The first appends, leaving old|0 and new|1; the
        // second empties t before inserting, leaving new|1 alone. If the flag were ignored, three
        // rows would remain.
        i.truncateTableBeforeImport = truncate;
        i.firstLineIsHeader = true;
        // The delimiter has to match the text below. Its first line counts as the header, so a;b
        // is not stored and each pass adds one row.
        i.delimiter = IntentCSVDelimiter::semicolon;
        i.csvText = "a;b\nnew;1\n";
        ASSERT_EQ(handler().handle(i).code, ImportCSVIntentResponseCode::success);
    }
    EXPECT_EQ(quotedRows(folder / "db.sqlite", "t"), (std::vector<std::string>{"new|1"}));
}

TEST_F(ImportCSV, SourcesFileAndFileInBookmarkedFolder) {
    auto i = intent();
    i.importSource = IntentCSVImportSource::csvFileInExternalFolder;
    i.csvExternalFolder = IntentFolder{csvFolder.string(), "csv", csvFolder};
    i.csvFileInExternalFolder = "people.csv";
    auto response = handler().handle(i);
    ASSERT_EQ(response.code, ImportCSVIntentResponseCode::success) << response.errorMessage.value_or("");
    // The default table is named after the source file.
    EXPECT_NE(response.importResult->find("\"_people_"), std::string::npos) << *response.importResult;

    // Starts again from a clean request, so that the folder and file name set for the first import
    // cannot take part in the second.
    i = intent();
    i.importSource = IntentCSVImportSource::csvFile;
    i.csvFile = outside / "secret.csv";  // a file the user names directly may lie anywhere
    i.importTableOption = ImportToTableOption::inputTableName;
    i.inputTableName = "direct";
    ASSERT_EQ(handler().handle(i).code, ImportCSVIntentResponseCode::success);
    EXPECT_EQ(quotedRows(folder / "db.sqlite", "direct"), (std::vector<std::string>{"x|y"}));
}

// Each case spoils one aspect of a valid request. All of them run against the same database, which
// is not reset in between, so the checks after the loop cover the side effects of every case at
// once.
TEST_F(ImportCSV, FailuresAnswerTheirCodesAndChangeNothing) {
    struct Case {
        const char* what;
        std::function<void(ImportCSVIntent&)> change;
        // 100 stands for a database that cannot be used, 101 for missing CSV data and 102 for an
        // import that started and failed.
        std::int64_t code;
        std::string message;
    };
    const Case cases[] = {
        {"no database name", [](ImportCSVIntent& i) { i.database.reset(); }, 100, "No available database selected."},
        {"database escaping", [](ImportCSVIntent& i) { i.database = "../data/db.sqlite"; }, 100,
         "No available database selected."},
        {"folder not bookmarked",
         [&](ImportCSVIntent& i) {
             i.externalFolder = IntentFolder{outside.string(), "o", outside};
         },
         100, "No available database selected."},
        {"no text", [](ImportCSVIntent& i) { i.csvText.reset(); }, 101, "No available CSV data specified."},
        {"no source", [](ImportCSVIntent& i) { i.importSource = IntentCSVImportSource::unknown; }, 101,
         "No available CSV data specified."},
        {"csv folder not bookmarked",
         [&](ImportCSVIntent& i) {
             i.importSource = IntentCSVImportSource::csvFileInExternalFolder;
             // secret.csv does exist in this folder, so the refusal comes from the missing
             // bookmark and not from a missing file.
             i.csvExternalFolder = IntentFolder{outside.string(), "o", outside};
             i.csvFileInExternalFolder = "secret.csv";
         },
         101, "No available CSV data specified."},
        {"csv name escaping",
         [&](ImportCSVIntent& i) {
             i.importSource = IntentCSVImportSource::csvFileInExternalFolder;
             i.csvExternalFolder = IntentFolder{csvFolder.string(), "csv", csvFolder};
             // The name leads to a real file but climbs out of the chosen folder. Being bookmarked
             // covers what lies below csvFolder, not what can be reached from it.
             i.csvFileInExternalFolder = "../outside/secret.csv";
         },
         101, "No available CSV data specified."},
        {"csv file missing",
         [&](ImportCSVIntent& i) {
             i.importSource = IntentCSVImportSource::csvFileInExternalFolder;
             i.csvExternalFolder = IntentFolder{csvFolder.string(), "csv", csvFolder};
             i.csvFileInExternalFolder = "nope.csv";
         },
         101, "No available CSV data specified."},
        {"engine failure",
         [](ImportCSVIntent& i) {
             i.importTableOption = ImportToTableOption::chosenTableName;
             i.chosenTableName = "t";
             i.csvText = "a,b,c,d\n1,2,3,4\n";  // more fields than t has columns
         },
         102, ""},
    };
    for (const auto& c : cases) {
        auto i = intent();
        c.change(i);
        auto response = handler().handle(i);
        EXPECT_EQ(response.code, c.code) << c.what;
        // The text after the heading comes from the engine, so only its shape is checked. The
        // heading "Error\n" is 6 characters long, hence a size above 6 proves that a reason
        // follows it.
        if (c.code == 102) {
            ASSERT_TRUE(response.errorMessage) << c.what;
            EXPECT_EQ(response.errorMessage->rfind("Error\n", 0), 0u) << *response.errorMessage;
            EXPECT_GT(response.errorMessage->size(), 6u);
            EXPECT_EQ(response.importResult, response.errorMessage);
        } else {
            EXPECT_EQ(response.errorMessage.value_or(""), c.message) << c.what;
        }
    }
    // The engine failure case targets t itself, so this also shows that a failed import leaves no
    // partial row behind.
    EXPECT_EQ(quotedRows(folder / "db.sqlite", "t"), (std::vector<std::string>{"old|0"}));
    EXPECT_EQ(quotedRows(folder / "db.sqlite", "sqlite_master").size(), 2u);  // t and v only
}

TEST_F(ImportCSV, MissingDatabaseFileIsNotCreated) {
    auto i = intent();
    i.database = "missing.db";
    auto response = handler().handle(i);
    EXPECT_EQ(response.code, ImportCSVIntentResponseCode::noDatabase);
    EXPECT_EQ(response.errorMessage.value_or(""), "No available database selected.");
    EXPECT_TRUE(response.importResult);  // the reason the file could not be read
    // SQLite's plain open call creates a missing file, so its absence is checked on disk and not
    // inferred from the response code.
    EXPECT_FALSE(fs::exists(folder / "missing.db"));
}

TEST_F(ImportCSV, DroppedFieldsWarningTravelsWithTheResponse) {
    auto i = intent();
    i.csvText = "a,b\n1,2,3\n";
    auto response = handler().handle(i);
    ASSERT_EQ(response.code, ImportCSVIntentResponseCode::success) << response.errorMessage.value_or("");
    ASSERT_TRUE(response.warning);
    EXPECT_NE(response.warning->find("(the first on line 2)"), std::string::npos) << *response.warning;
    // A run handed to the running application answers with the same warning.
    std::string error;
    // Sends the response through its JSON form and back. A field left out of either direction
    // would lose the warning here.
    const auto again = IntentJSON::importCSVResponse(IntentJSON::toJSON(response), error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->warning, response.warning);
}

// A CSV file not in UTF-8 comes in as its text, and the response's warning (what the command
// prints on standard error) names the encoding it was read in, asking to check the text when
// the guess is weak. The stored text is read back by the sqlite3 shell.
TEST_F(ImportCSV, AFileNotInUTF8IsReadAsItsTextAndTheWarningNamesItsEncoding) {
    using namespace std::string_literals;
    const struct {
        const char* table;
        // Entries with embedded zero bytes are written with the s suffix, which keeps their full
        // length. Built from a plain character pointer, the string would end at the first zero
        // byte.
        std::string bytes;  // "a,b" and records, in the file's encoding
        std::string hex;    // the first record as stored, "hex(a)|hex(b)"
        const char* warning;
    } cases[] = {
        // Greek ISO-8859-7: "Γιώργος,Αθήνα" and "Μαρία,Θεσσ".
        {"greek", "a,b\n\xC3\xE9\xFE\xF1\xE3\xEF\xF2,\xC1\xE8\xDE\xED\xE1\n\xCC\xE1\xF1\xDF\xE1,\xC8\xE5\xF3\xF3\n",
         "CE93CEB9CF8ECF81CEB3CEBFCF82|CE91CEB8CEAECEBDCEB1", "The file is not in UTF-8; it was read as ISO-8859-7."},
        // Shift-JIS "山田太郎,東京": read right, from few clues.
        {"japanese", "a,b\n\x8E\x52\x93\x63\x91\xBE\x98\x59,\x93\x8C\x8B\x9E\n",
         "E5B1B1E794B0E5A4AAE9838E|E69DB1E4BAAC",
         "Check the imported text: the file is not in UTF-8 and its encoding is only a weak guess; it was read as "
         "Shift_JIS. If the text is wrong, save the file as UTF-8 and import it again."},
        // ASCII in UTF-16LE without a byte-order mark.
        {"wide", "a\0,\0b\0\n\0x\0,\0y\0\n\0"s, "78|79", "The file is not in UTF-8; it was read as UTF-16LE."},
        // Korean "서울,부산" and Cyrillic "Иван,Москва" in UTF-16LE without a byte-order mark.
        {"korean", "a\0,\0b\0\n\0\x1C\xC1\xB8\xC6,\0\x80\xBD\xB0\xC0\n\0"s, "EC849CEC9AB8|EBB680EC82B0",
         "The file is not in UTF-8; it was read as UTF-16LE."},
        {"cyrillic",
         "a\0,\0b\0\n\0\x18\x04\x32\x04\x30\x04\x3D\x04,\0\x1C\x04\x3E\x04\x41\x04\x3A\x04\x32\x04\x30\x04\n\0"s,
         "D098D0B2D0B0D0BD|D09CD0BED181D0BAD0B2D0B0", "The file is not in UTF-8; it was read as UTF-16LE."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // Every case overwrites the same file but imports into a table of its own, so the LIMIT 1
        // below reads the first record of that case and not one left by an earlier case.
        writeFile(csvFolder / "in.csv", c.bytes);
        auto i = intent();
        i.importSource = IntentCSVImportSource::csvFileInExternalFolder;
        i.csvExternalFolder = IntentFolder{csvFolder.string(), "csv", csvFolder};
        i.csvFileInExternalFolder = "in.csv";
        i.importTableOption = ImportToTableOption::inputTableName;
        i.inputTableName = c.table;
        auto response = handler().handle(i);
        ASSERT_EQ(response.code, ImportCSVIntentResponseCode::success) << response.errorMessage.value_or("");
        EXPECT_EQ(response.warning.value_or(""), c.warning);
        // hex() shows the stored bytes whatever the terminal's encoding is. In the wide case x and
        // y come back as 78 and 79, so the zero bytes that UTF-16 puts beside them are gone.
        EXPECT_EQ(testing::commandOutput("sqlite3 '" + (folder / "db.sqlite").string() +
                                         "' 'SELECT hex(a), hex(b) FROM " + c.table + " LIMIT 1'"),
                  c.hex + "\n");
    }
}

TEST_F(ImportCSV, OptionListsTablesAndFiles) {
    auto h = handler();
    auto i = intent();
    std::optional<SQLiteError> error;
    EXPECT_EQ(h.provideChosenTableNameOptions(i, error), (std::vector<std::string>{"t"}));  // no views
    EXPECT_FALSE(error);

    i.csvExternalFolder = IntentFolder{csvFolder.string(), "csv", csvFolder};
    // Sits beside people.csv to show that the list is filtered by file type.
    writeFile(csvFolder / "other.txt", "");
    EXPECT_EQ(h.provideCsvFileInExternalFolderOptions(i), (std::vector<std::string>{"people.csv"}));

    ImportCSVIntentHandler fresh(bookmarks({csvFolder}));  // the database folder is no longer bookmarked
    // The two lists report an unusable folder differently: the table list fills in the error,
    // while the database list just comes back empty. The error was still unset before this call,
    // as checked above.
    fresh.provideChosenTableNameOptions(i, error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription, "Read database failed.");
    EXPECT_TRUE(fresh.provideDatabaseOptions(i).empty());
}

}  // namespace
}  // namespace cobblemere
