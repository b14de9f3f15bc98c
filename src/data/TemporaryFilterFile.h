#pragma once

#include <filesystem>

namespace cobblemere {

// True when `file` lies inside `folder` by whole path components, after resolving "." and
// ".." and symbolic links of the parts that exist ("TempFilterX/a" is not inside "TempFilter").
bool isInsideFolder(const std::filesystem::path& file, const std::filesystem::path& folder);

// Removes a data screen's filter file when it is one of the application's own unsaved filters
// (inside the "TempFilter" folder, or `folder` when given). Anything else is left alone; a
// failed removal is ignored. True when a file was removed.
bool removeTemporaryFilterFile(const std::filesystem::path& file, const std::filesystem::path& folder = {});

}  // namespace cobblemere
