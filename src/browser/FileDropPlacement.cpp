/*
 * Settles the name a dropped item gets in the receiving folder, then moves or copies it there.
 * placedName tries the item's own extension first, then those its type declares; when it gives
 * none, extensionChoices supplies what to offer and nameWithExtension builds a name from the
 * choice. place takes the final name and does not check its extension against the allowed list.
 */
#include "browser/FileDropPlacement.h"

#include <algorithm>

#include "browser/CompanionFileOperations.h"
#include "browser/FileNameRules.h"
#include "foundation/FileTypeDetection.h"
#include "foundation/FileUtilities.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

namespace fs = std::filesystem;

std::string FileDropPlacement::extension() const {
    if (urlIsDirectory(sourceURL)) return {};
    const std::string extension = sourceURL.extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

std::vector<std::string> FileDropPlacement::expectedExtensions() const {
    std::vector<std::string> expected;
    if (typeIdentifier.empty()) return expected;
    for (const std::string& declared : filenameExtensions({typeIdentifier})) {
        // Compared exactly and without a dot: "DB" does not match an allowed "db".
        if (std::find(allowedPathExtensions.begin(), allowedPathExtensions.end(), declared) !=
            allowedPathExtensions.end())
            expected.push_back(declared);
    }
    std::sort(expected.begin(), expected.end());
    return expected;
}

std::optional<std::string> FileDropPlacement::placedName() const {
    const std::string name = sourceURL.filename().string();
    const std::string own = extension();
    if (std::find(allowedPathExtensions.begin(), allowedPathExtensions.end(), own) != allowedPathExtensions.end())
        return name;
    const std::vector<std::string> expected = expectedExtensions();
    // A single candidate leaves nothing to ask. With none or several, a folder keeps its name and
    // anything else yields no name.
    if (expected.size() == 1) return nameWithExtension(expected.front());
    if (urlIsDirectory(sourceURL)) return name;
    return std::nullopt;
}

std::vector<std::string> FileDropPlacement::extensionChoices() const {
    std::vector<std::string> expected = expectedExtensions();
    return expected.empty() ? allowedPathExtensions : expected;
}

std::string FileDropPlacement::nameWithExtension(const std::string& newExtension) const {
    // Only the last extension is replaced: "a.tar.gz" with "db" gives "a.tar.db".
    return sourceURL.filename().replace_extension(newExtension).string();
}

FileDropPlacement::Result FileDropPlacement::place(const std::string& name, bool move) const {
    Result result;
    std::optional<fs::path> wanted = FileNameRules::childURL(folder, name);
    if (!wanted) {
        result.error = FileError::withMessage(FileNameRules::problemWithName(name).value_or(""));
        return result;
    }
    // The destination stays set even when the move or copy fails, so success is told by the error
    // alone.
    result.destination = CompanionFileOperations::uniqueDestination(sourceURL, *wanted);
    result.error = move ? CompanionFileOperations::moveItem(sourceURL, result.destination)
                        : CompanionFileOperations::copyItem(sourceURL, result.destination);
    return result;
}

}  // namespace cobblemere
