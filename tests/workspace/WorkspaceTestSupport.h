#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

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

inline std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// Standard output of a shell command; throws when it cannot run or exits non-zero.
inline std::string commandOutput(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string out;
    std::array<char, 4096> buffer;
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), got);
    const int status = pclose(pipe);
    if (status != 0) throw std::runtime_error(command + " failed: " + out);
    return out;
}

// The reference tool's change script (or summary) from `a` to `b`.
inline std::string sqldiffOutput(const std::filesystem::path& a, const std::filesystem::path& b,
                                 const std::string& options = "") {
    return commandOutput("sqldiff " + options + " " + shellQuoted(a.string()) + " " + shellQuoted(b.string()));
}

}  // namespace cobblemere::testing
