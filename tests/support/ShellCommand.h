#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace cobblemere::testing {

// The text as one single-quoted word for /bin/sh.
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

struct CommandOutput {
    int status = -1;
    std::string output;  // stdout and stderr together
};

inline CommandOutput runCommand(const std::string& command) {
    CommandOutput result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    result.status = pclose(pipe);
    return result;
}

// What the sqlite3 shell prints for the SQL on the database (list mode, "|" between columns);
// a failure comes back as the shell's message after "error: ".
inline std::string sqlite3Output(const std::filesystem::path& db, const std::string& sql) {
    CommandOutput out = runCommand("sqlite3 -bail " + shellQuoted(db.string()) + " " + shellQuoted(sql));
    return out.status == 0 ? out.output : "error: " + out.output;
}

}  // namespace cobblemere::testing
