#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestFiles.h"

namespace cobblemere::testing {

// The expected outputs of the text engines (formatter, dump, exports) are files under
// tests/golden/, so a change of output reads as a diff of a .sql or .csv file. With
// CM_REGENERATE_GOLDEN=1 the tests write what they produced instead of comparing
// (scripts/regenerate-golden); review the result with git diff before committing it.
inline ::testing::AssertionResult matchesGolden(const std::string& relativePath, const std::string& actual) {
    const std::filesystem::path path = std::filesystem::path(CM_GOLDEN_DIR) / relativePath;
    if (const char* regenerate = std::getenv("CM_REGENERATE_GOLDEN"); regenerate && std::string(regenerate) == "1") {
        writeFile(path, actual);
        return ::testing::AssertionSuccess();
    }
    if (!std::filesystem::exists(path))
        return ::testing::AssertionFailure() << path << " is missing (scripts/regenerate-golden writes it)";
    const std::string expected = readFile(path);
    if (expected == actual) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "output differs from " << relativePath << "\n--- expected\n"
                                         << expected << "\n--- actual\n"
                                         << actual;
}

}  // namespace cobblemere::testing
