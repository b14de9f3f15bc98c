#include "workspace/DatabaseDisplayName.h"

#include <system_error>

namespace cobblemere {

std::string databaseDisplayName(const std::filesystem::path& url) {
    std::filesystem::path path = url;
    // "/x/y/" names y.
    if (!path.empty() && !path.has_filename()) path = path.parent_path();
    std::error_code error;
    const bool directory = std::filesystem::is_directory(path, error) && !error;
    if (directory) return path.filename().string();
    // stem() keeps a leading-dot name (".db") whole, as removing an extension should.
    return path.stem().string();
}

}  // namespace cobblemere
