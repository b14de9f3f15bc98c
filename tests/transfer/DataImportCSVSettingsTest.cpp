/*
 * Checks what is settled before a CSV import starts: the column limit, the target table's name,
 * whether that table is new, and the source of the text. New or existing is decided by the tables
 * the database object has loaded, so settings are compared before and after a reload. The source
 * tests cover display names, the labels that pick a kind, delimiters by raw value, and reading as
 * decoded text or as raw bytes. Default table names carry the current date, which a helper here
 * rebuilds for the expected values.
 */
#include "transfer/DataImportCSVSettings.h"

#include "database/CMLocalDatabase.h"
#include "transfer/CSVImportErrors.h"

#include "CSVTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <ctime>

namespace cobblemere {
namespace {

std::string today() {
    // Local time and not UTC: the default table name is expected to carry the local day.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

// An empty table name asks for the default one, made from the source's name and the date.
DataImportCSVSettings settingsFor(DataImportSource source, std::shared_ptr<CMDatabaseProtocol> database,
                                  std::string tableName = "", std::optional<std::int64_t> columnCount = std::nullopt) {
    // The bare booleans are, in order, transpose off, header on and, at the end, truncate off.
    return DataImportCSVSettings(std::move(source), false, true, columnCount, CSVDelimiter::comma, std::move(tableName),
                                 std::move(database), false);
}

TEST(DataImportCSVSettings, ColumnCountBelowOneIsNone) {
    const std::vector<std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>> cases = {
        {0, std::nullopt}, {-3, std::nullopt}, {1, 1}, {7, 7}, {std::nullopt, std::nullopt}};
    for (const auto& [given, stored] : cases) {
        // No database is given: the column count is settled without one.
        EXPECT_EQ(settingsFor(DataImportSource::fromText("a"), nullptr, "t", given).columnCount, stored);
    }
}

TEST(DataImportCSVSettings, SettlesTheTableAgainstLoadedTables) {
    const auto dir = testing::makeTempDir();
    {
        // The inner scope closes this connection before the database object is made on the same
        // file.
        testing::Connection c((dir / "d.db").string());
        // The second table takes the very name the default would choose for orders.csv, which
        // forces the step to "_2" once the tables are loaded.
        const std::string sql = "CREATE TABLE people(a); CREATE TABLE \"_orders_" + today() + "\"(a);";
        ASSERT_EQ(testing::execError(c.db, sql), "");
    }
    auto database = std::make_shared<CMLocalDatabase>(dir / "d.db");
    // Never loaded: every name counts as new, and the default is the candidate itself.
    auto unloaded = settingsFor(DataImportSource::fromFile(dir / "orders.csv"), database);
    EXPECT_EQ(unloaded.tableName, "_orders_" + today());
    EXPECT_TRUE(unloaded.isCreatingNewTable);

    std::optional<SQLiteError> error;
    database->reloadTablesAndViews(error);
    ASSERT_FALSE(error) << error->description();
    // This file is never written: settling the name needs its path alone.
    const auto ordersFile = DataImportSource::fromFile(dir / "orders.csv");
    EXPECT_EQ(settingsFor(ordersFile, database).tableName, "_orders_" + today() + "_2");
    EXPECT_TRUE(settingsFor(ordersFile, database).isCreatingNewTable);
    EXPECT_FALSE(settingsFor(ordersFile, database, "people").isCreatingNewTable);
    // SQLite's names ignore ASCII case: "People" is the table people.
    EXPECT_FALSE(settingsFor(ordersFile, database, "People").isCreatingNewTable);
    // The existing table's spelling replaces the one given.
    EXPECT_EQ(settingsFor(ordersFile, database, "People").tableName, "people");
    // Text without a path uses "csv" as its base name; text that comes with a path uses that
    // path's name, as the next check shows.
    EXPECT_EQ(settingsFor(DataImportSource::fromText("a,b"), database).tableName, "_csv_" + today());
    EXPECT_EQ(settingsFor(DataImportSource::fromText("a,b", dir / "noext"), database).tableName, "_noext_" + today());
    // For a directory the dot starts no extension, so "data.d" stays whole where "orders.csv"
    // loses its ending.
    std::filesystem::create_directory(dir / "data.d");
    EXPECT_EQ(settingsFor(DataImportSource::fromFile(dir / "data.d"), database).tableName, "_data.d_" + today());
}

TEST(DataImportSource, NamesLabelsAndKinds) {
    EXPECT_EQ(DataImportSource::fromText("abcde").displayName(), "abcde");
    // Names are cut to 20 characters: of these 30 the ten capitals fall away.
    EXPECT_EQ(DataImportSource::fromText("0123456789abcdefghijKLMNOPQRST").displayName(), "0123456789abcdefghij");
    // Characters as perceived: an accented letter made of two code points counts once.
    EXPECT_EQ(DataImportSource::fromText("e\xCC\x81"
                                         "123456789abcdefghijXYZ")
                  .displayName(),
              "e\xCC\x81"
              "123456789abcdefghij");
    EXPECT_EQ(DataImportSource::fromFile(std::nullopt).displayName(), "");
    EXPECT_EQ(DataImportSource::fromFile("/x/orders.csv").displayName(), "orders.csv");

    // The source picker lists the file kind first; a label picks its kind, empty, and that source
    // shows the same label; any other label picks empty text.
    const auto& labels = DataImportSource::allKindLabels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_NE(labels[0], labels[1]);
    // Same order as the labels, so a swap in the picker's list fails below.
    const DataImportSource::Kind kinds[] = {DataImportSource::Kind::file, DataImportSource::Kind::text};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_FALSE(labels[i].empty());
        const auto source = DataImportSource::fromKindLabel(labels[i]);
        EXPECT_EQ(source.kind, kinds[i]) << labels[i];
        EXPECT_EQ(source.kindLabel(), labels[i]);
        EXPECT_EQ(source.text, "");
        EXPECT_EQ(source.url, std::nullopt);
    }
    for (const char* label : {"other", ""}) {
        const auto source = DataImportSource::fromKindLabel(label);
        EXPECT_EQ(source.kind, DataImportSource::Kind::text);
        EXPECT_EQ(source.text, "");
    }
    // A raw value that fits no delimiter gives nothing. The two lookups further down are
    // dereferenced, so 0 and 2 must give one.
    EXPECT_EQ(csvDelimiterFromRawValue(3), std::nullopt);
    EXPECT_EQ(csvDelimiterFromRawValue(-1), std::nullopt);
    EXPECT_EQ(csvDelimiterCharacter(*csvDelimiterFromRawValue(0)), '\t');
    EXPECT_EQ(csvDelimiterCharacter(*csvDelimiterFromRawValue(2)), ';');
}

TEST(DataImportSource, ReadsTextAndBytes) {
    const auto dir = testing::makeTempDir();
    testing::writeFile(dir / "empty.csv", "");
    // E9 is é in ISO-8859-1, but in UTF-8 it would have to be followed by continuation bytes, so
    // this file has to be decoded.
    testing::writeFile(dir / "latin1.csv", "caf\xE9,1\n");
    for (const auto& source : {DataImportSource::fromText(""), DataImportSource::fromFile(std::nullopt),
                               DataImportSource::fromFile(dir / "empty.csv")}) {
        for (bool asText : {true, false}) {
            try {
                // Empty text, no chosen file and an empty file must all give the same error, from
                // both ways of reading. The next line is reached only when nothing was thrown.
                asText ? source.readText() : source.readData();
                ADD_FAILURE() << "no error";
            } catch (const SQLiteError& error) {
                EXPECT_EQ(error, csvImportMissingDataError());
                EXPECT_EQ(error.code, 1001);
            }
        }
    }
    const auto latin1 = DataImportSource::fromFile(dir / "latin1.csv");
    // As text the one byte E9 becomes the UTF-8 pair C3 A9; as data it stays as it is.
    EXPECT_EQ(latin1.readText(), "caf\xC3\xA9,1\n");
    EXPECT_EQ(latin1.readData(), "caf\xE9,1\n");
    try {
        DataImportSource::fromFile(dir / "missing.csv").readText();
        ADD_FAILURE() << "no error";
    } catch (const SQLiteError& error) {
        // A file that cannot be read is told apart from one without data: code -1 and the file's
        // name, not 1001.
        EXPECT_EQ(error.code, -1);
        EXPECT_NE(error.errorDescription.find("missing.csv"), std::string::npos);
    }
}

}  // namespace
}  // namespace cobblemere
