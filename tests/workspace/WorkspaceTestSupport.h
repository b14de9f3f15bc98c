#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "ShellCommand.h"

namespace cobblemere::testing {

// Runs a script on a database file (created when missing); throws with SQLite's message.
inline void execOn(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error("open " + file.string() + ": " + message);
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("exec on " + file.string() + ": " + message);
}

// Standard output of a shell command; throws when it cannot run or exits non-zero.
inline std::string commandOutput(const std::string& command) {
    CommandOutput out = runCommand(command);
    if (out.status < 0) throw std::runtime_error("cannot run " + command);
    if (out.status != 0) throw std::runtime_error(command + " failed: " + out.output);
    return out.output;
}

// The reference tool's change script (or summary) from `a` to `b`.
inline std::string sqldiffOutput(const std::filesystem::path& a, const std::filesystem::path& b,
                                 const std::string& options = "") {
    return commandOutput("sqldiff " + options + " " + shellQuoted(a.string()) + " " + shellQuoted(b.string()));
}

}  // namespace cobblemere::testing
