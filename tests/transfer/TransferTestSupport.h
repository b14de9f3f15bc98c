#pragma once

#include "database/CMLocalDatabase.h"
#include "database/SQLiteResult.h"

#include <gtest/gtest.h>

#include "ShellCommand.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include "TestFiles.h"

namespace cobblemere::testing {

// Runs an SQL script with the sqlite3 shell on the database; fails the test on any error.
inline void runShellScript(const std::filesystem::path& db, const std::string& script) {
    const auto file = db.parent_path() / "script.sql";
    writeFile(file, script);
    const auto out = runCommand("sqlite3 -bail " + shellQuoted(db.string()) + " < " + shellQuoted(file.string()));
    ASSERT_EQ(out.status, 0) << out.output << "\n--- script:\n" << script;
    ASSERT_EQ(out.output, "") << script;
}

// The first result of a query, read through the application's own connection layer.
inline std::shared_ptr<SQLiteResult> queryResult(const std::filesystem::path& db, const std::string& sql) {
    CMLocalDatabase database(db);
    std::optional<SQLiteError> error;
    auto results = database.executeSQLWithoutPrepare(sql, error);
    EXPECT_FALSE(error) << error->description();
    if (!results || results->empty()) return std::make_shared<SQLiteResult>();
    return results->front();
}

}  // namespace cobblemere::testing
