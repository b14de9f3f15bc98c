#pragma once

#include <filesystem>
#include <string>

namespace cobblemere {

// The name a database window shows for a file: the last path component without its extension
// ("a.b.db" → "a.b"). A folder keeps its whole name ("Archive.db"); when the folder test cannot
// read the item, it counts as a file.
std::string databaseDisplayName(const std::filesystem::path& url);

}  // namespace cobblemere
