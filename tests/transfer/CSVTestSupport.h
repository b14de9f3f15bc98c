#pragma once

#include <sqlite3.h>

#include "TransferTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>
#include "TestFiles.h"

namespace cobblemere::testing {

// A row as texts, NULL written as "<null>".
using TextRows = std::vector<std::vector<std::string>>;

inline std::string cellText(sqlite3_stmt* statement, int i) {
    if (sqlite3_column_type(statement, i) == SQLITE_NULL) return "<null>";
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
}

// Every row of a query, or the error message as the single cell of a single row "error: …".
inline TextRows queryRows(sqlite3* db, const std::string& sql) {
    TextRows rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        return {{"error: " + std::string(sqlite3_errmsg(db))}};
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) row.push_back(cellText(statement, i));
        rows.push_back(row);
    }
    if (rc != SQLITE_DONE) rows = {{"error: " + std::string(sqlite3_errmsg(db))}};
    sqlite3_finalize(statement);
    return rows;
}

// The error message of a statement, or empty when it ran.
inline std::string execError(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    std::string text = rc == SQLITE_OK ? "" : (message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return text;
}

struct Connection {
    sqlite3* db = nullptr;
    explicit Connection(const std::string& path = ":memory:") { sqlite3_open(path.c_str(), &db); }
    ~Connection() { sqlite3_close_v2(db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

}  // namespace cobblemere::testing
