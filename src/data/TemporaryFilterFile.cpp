/*
 * Deletes a temporary filter file, but only if it is a regular file located below the given folder
 * or, when that is empty, the default one.
 */
#include "data/TemporaryFilterFile.h"

#include "foundation/CobblemereConstants.h"

#include <system_error>

namespace cobblemere {

bool isInsideFolder(const std::filesystem::path& file, const std::filesystem::path& folder) {
    if (file.empty() || folder.empty()) return false;
    std::error_code error;
    // Resolving ".." and links comes before comparing: with folder /a/f, the path /a/f/../x
    // becomes /a/x and is refused.
    const auto resolvedFile = std::filesystem::weakly_canonical(std::filesystem::absolute(file, error), error);
    if (error) return false;
    const auto resolvedFolder = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, error), error);
    if (error) return false;
    auto fileIt = resolvedFile.begin();
    std::size_t folderParts = 0;
    for (auto folderIt = resolvedFolder.begin(); folderIt != resolvedFolder.end(); ++folderIt) {
        if (folderIt->empty()) continue;  // a trailing separator
        // Compares whole path components, so /a/f2/x does not count as inside /a/f.
        if (fileIt == resolvedFile.end() || *fileIt != *folderIt) return false;
        ++fileIt;
        ++folderParts;
    }
    // Something must remain below the folder itself.
    for (; fileIt != resolvedFile.end(); ++fileIt)
        if (!fileIt->empty()) return folderParts > 0;
    return false;
}

bool removeTemporaryFilterFile(const std::filesystem::path& file, const std::filesystem::path& folder) {
    const auto& own = folder.empty() ? CobblemereConstants::tempFilterDirectoryURL() : folder;
    if (!isInsideFolder(file, own)) return false;
    std::error_code error;
    // symlink_status does not follow a link in the last component, so a link is refused even when
    // it points to a regular file.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) return false;
    return std::filesystem::remove(file, error) && !error;
}

}  // namespace cobblemere
