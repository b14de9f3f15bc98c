#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "app/DatabaseSelectingIntentHandler.h"
#include "browser/CMFileItem.h"
#include "FixtureDatabase.h"

namespace cobblemere::testing {

// Every row of a table as one line of "|"-joined texts ("<null>" for NULL).
inline std::vector<std::string> quotedRows(const std::filesystem::path& db, const std::string& table) {
    sqlite3* handle = nullptr;
    sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_prepare_v2(handle, ("SELECT * FROM \"" + table + "\"").c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string line;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                if (i) line += "|";
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                line += text ? text : "<null>";
            }
            rows.push_back(line);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return rows;
}

// The output of a shell command (the arguments must need no quoting beyond single quotes).
inline std::string commandOutput(const std::string& command, int* status = nullptr) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int rc = ::pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

inline bool haveSQLiteShell() { return std::system("command -v sqlite3 >/dev/null 2>&1") == 0; }

// Bookmarks exactly the given folders (and files), as the external-files manager would.
inline DatabaseSelectingIntentHandler::BookmarkedItems bookmarks(std::vector<std::filesystem::path> urls) {
    return [urls] {
        CMFileItemSet items;
        for (const auto& url : urls) items.insert(CMFileItem::make(url));
        return items;
    };
}

}  // namespace cobblemere::testing
