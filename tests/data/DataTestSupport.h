#pragma once

#include "TestEnvironment.h"
#include "database/CMLocalDatabase.h"
#include "database/CMLocalDatabaseTable.h"
#include "database/SQLiteResult.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace cobblemere::testing {

// A database file with a script already run, and helpers to load a table and its rows the way
// the table data screen does.
struct EditFixture {
    explicit EditFixture(const std::string& script) : db(newFile()) { run(script); }

    static std::filesystem::path newFile() {
        auto path = makeTempDir("edit") / "test.db";
        std::optional<SQLiteError> error;
        CMLocalDatabase::createNewDatabase(path, CMLocalDatabase::JournalMode::delete_, nullptr, error);
        EXPECT_FALSE(error);
        return path;
    }

    std::vector<std::shared_ptr<SQLiteResult>> run(const std::string& script) {
        std::optional<SQLiteError> error;
        auto results = db.executeSQLWithoutPrepare(script, error);
        EXPECT_FALSE(error) << error->description() << "\n" << script;
        return results ? *results : std::vector<std::shared_ptr<SQLiteResult>>{};
    }

    std::shared_ptr<CMLocalDatabaseTable> table(const std::string& name) {
        std::optional<SQLiteError> error;
        auto t = CMLocalDatabaseTable::makeForLocalDatabase(db, name, error);
        EXPECT_FALSE(error) << error->description();
        return t;
    }

    // The table's rows through its select-all statement, in row-id or key order.
    std::shared_ptr<SQLiteResult> load(const CMDatabaseTableKindProtocol& t) {
        auto results = run(t.selectAllSQL());
        return results.empty() ? std::make_shared<SQLiteResult>() : results.front();
    }

    // Every row of a query as SQL literals, one text per row ("1|'a'|NULL").
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        auto results = run(sql);
        if (results.empty() || !results.front()->typedData) return out;
        for (const auto& row : *results.front()->typedData) out.push_back(literals(row));
        return out;
    }

    static std::string literals(const SQLiteResult::Row& row) {
        std::string text;
        for (std::size_t i = 0; i < row.size(); ++i) text += (i ? "|" : "") + row[i].sqlLiteral();
        return text;
    }

    CMLocalDatabase db;
};

}  // namespace cobblemere::testing
