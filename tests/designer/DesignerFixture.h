/*
 * Gives designer tests a temporary SQLite file built from a schema script, with helpers that run
 * SQL, return rows as text and load table models. The constructor has to create the file before it
 * opens it, and the script and later statements then go through that one database object. Loaded
 * models are built on a raw pointer to it, so a DesignerDatabase must stay alive while they are in
 * use.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestEnvironment.h"
#include "database/CMLocalDatabase.h"
#include "database/CMLocalDatabaseTable.h"
#include "designer/CMAlterTable.h"

namespace cobblemere::testing {

// A database file made from a schema script, with the two designer models of a table.
class DesignerDatabase {
public:
    explicit DesignerDatabase(const std::string& script) : path_(makeTempDir("designer") / "d.db") {
        std::optional<SQLiteError> error;
        CMLocalDatabase::createNewDatabase(path_, CMLocalDatabase::JournalMode::delete_, nullptr, error);
        // EXPECT, because googletest's ASSERT macros return from the function and do not compile
        // in a constructor.
        EXPECT_FALSE(error);
        database_ = std::make_unique<CMLocalDatabase>(path_);
        exec(script);
    }

    CMLocalDatabase& database() { return *database_; }
    const std::filesystem::path& path() const { return path_; }

    void exec(const std::string& sql) {
        std::optional<SQLiteError> error;
        database_->executeSQLWithoutPrepare(sql, error);
        ASSERT_FALSE(error) << error->errorDescription << "\n" << sql;
    }

    // Runs a script the way the review screen does: one connection, stop at the first error.
    std::optional<SQLiteError> run(const std::string& script) {
        std::optional<SQLiteError> error;
        database_->executeSQLWithoutPrepare(script, error);
        return error;
    }

    // Every row of a query, cells quoted by the query itself and joined by "|".
    std::vector<std::string> rows(const std::string& sql) {
        std::optional<SQLiteError> error;
        auto results = database_->executeSQLWithoutPrepare(sql, error);
        std::vector<std::string> lines;
        EXPECT_FALSE(error) << (error ? error->errorDescription : "") << "\n" << sql;
        if (error || !results || results->empty()) return lines;
        // Only the last result is read, so a script of several statements gives the rows of its
        // final result.
        for (const auto& row : *results->back()->typedData) {
            std::string line;
            for (std::size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + row[i].displayText();
            lines.push_back(std::move(line));
        }
        return lines;
    }

    std::string value(const std::string& sql) {
        auto lines = rows(sql);
        // No row gives an empty string, which a caller cannot tell from an empty cell. A row of
        // several columns arrives joined by "|".
        return lines.empty() ? std::string() : lines.front();
    }

    std::vector<std::string> schema() {
        return rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    }

    std::unique_ptr<CMAlterTable> load(const std::string& table) {
        auto model = std::make_unique<CMAlterTable>(std::make_shared<CMLocalDatabaseTable>(database_.get(), table));
        std::optional<SQLiteError> error;
        model->load(error);
        EXPECT_FALSE(error) << (error ? error->errorDescription : "");
        return model;
    }

    // The edited and the unedited model; they share the table object as in the designer.
    std::pair<std::unique_ptr<CMAlterTable>, std::unique_ptr<CMAlterTable>> models(const std::string& table) {
        auto edited = load(table);
        auto original = std::make_unique<CMAlterTable>(edited->table);
        std::optional<SQLiteError> error;
        // Loading again gives this model records of its own, so edits to the other one do not show
        // here.
        original->load(error);
        EXPECT_FALSE(error);
        return {std::move(edited), std::move(original)};
    }

private:
    std::filesystem::path path_;
    std::unique_ptr<CMLocalDatabase> database_;
};

// Makes a field with name and type only. isNewField tells it apart from loaded columns, where it
// is false.
inline std::shared_ptr<CMAlterTable::FieldInfo> newField(const std::string& name, const std::string& type) {
    auto field = std::make_shared<CMAlterTable::FieldInfo>();
    field->name = name;
    field->type = type;
    field->isNewField = true;
    return field;
}

}  // namespace cobblemere::testing
