#pragma once

#include <filesystem>

namespace cobblemere::testing {

// Points HOME and the XDG folders at a fresh private folder, so a test never touches the
// user's files. Called once by the test main before any test runs.
void setUpPrivateHome();

// The private folder made by setUpPrivateHome().
const std::filesystem::path& privateHome();

// A new empty folder inside the private home.
std::filesystem::path makeTempDir(const char* prefix = "t");

}  // namespace cobblemere::testing
