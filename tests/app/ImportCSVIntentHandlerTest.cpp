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

class ImportCSV : public ::testing::Test {
protected:
    void SetUp() override {
        auto dir = testing::makeTempDir();
        folder = dir / "data";
        csvFolder = dir / "csv";
        outside = dir / "outside";
        fs::create_directories(folder);
        fs::create_directories(outside);
        runScript(folder / "db.sqlite",
                  "CREATE TABLE t(a, b); INSERT INTO t VALUES ('old', 0); CREATE VIEW v AS SELECT 1;");
        writeFile(csvFolder / "people.csv", "a,b\nAnn,1\nBob,2\n");
        writeFile(outside / "secret.csv", "a,b\nx,y\n");
    }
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
        i.truncateTableBeforeImport = truncate;
        i.firstLineIsHeader = true;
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

    i = intent();
    i.importSource = IntentCSVImportSource::csvFile;
    i.csvFile = outside / "secret.csv";  // a file the user names directly may lie anywhere
    i.importTableOption = ImportToTableOption::inputTableName;
    i.inputTableName = "direct";
    ASSERT_EQ(handler().handle(i).code, ImportCSVIntentResponseCode::success);
    EXPECT_EQ(quotedRows(folder / "db.sqlite", "direct"), (std::vector<std::string>{"x|y"}));
}

TEST_F(ImportCSV, FailuresAnswerTheirCodesAndChangeNothing) {
    struct Case {
        const char* what;
        std::function<void(ImportCSVIntent&)> change;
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
             i.csvExternalFolder = IntentFolder{outside.string(), "o", outside};
             i.csvFileInExternalFolder = "secret.csv";
         },
         101, "No available CSV data specified."},
        {"csv name escaping",
         [&](ImportCSVIntent& i) {
             i.importSource = IntentCSVImportSource::csvFileInExternalFolder;
             i.csvExternalFolder = IntentFolder{csvFolder.string(), "csv", csvFolder};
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
        if (c.code == 102) {
            ASSERT_TRUE(response.errorMessage) << c.what;
            EXPECT_EQ(response.errorMessage->rfind("Error\n", 0), 0u) << *response.errorMessage;
            EXPECT_GT(response.errorMessage->size(), 6u);
            EXPECT_EQ(response.importResult, response.errorMessage);
        } else {
            EXPECT_EQ(response.errorMessage.value_or(""), c.message) << c.what;
        }
    }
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
    const auto again = IntentJSON::importCSVResponse(IntentJSON::toJSON(response), error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->warning, response.warning);
}

TEST_F(ImportCSV, OptionListsTablesAndFiles) {
    auto h = handler();
    auto i = intent();
    std::optional<SQLiteError> error;
    EXPECT_EQ(h.provideChosenTableNameOptions(i, error), (std::vector<std::string>{"t"}));  // no views
    EXPECT_FALSE(error);

    i.csvExternalFolder = IntentFolder{csvFolder.string(), "csv", csvFolder};
    writeFile(csvFolder / "other.txt", "");
    EXPECT_EQ(h.provideCsvFileInExternalFolderOptions(i), (std::vector<std::string>{"people.csv"}));

    ImportCSVIntentHandler fresh(bookmarks({csvFolder}));  // the database folder is no longer bookmarked
    fresh.provideChosenTableNameOptions(i, error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription, "Read database failed.");
    EXPECT_TRUE(fresh.provideDatabaseOptions(i).empty());
}

}  // namespace
}  // namespace cobblemere
