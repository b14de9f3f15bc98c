#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "ShellCommand.h"
#include "FixtureDatabase.h"

namespace cobblemere::testing {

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
