/*
 * Turns bookmarked items into the folders an intent may use, and a folder plus a name into a
 * database path. Bookmarks are read through a replaceable function at every request, so a removed
 * one stops resolving at once. Both the option list and the database path go through
 * resolveExternalFolderURL, which admits bookmarked folders only.
 */
#include "app/DatabaseSelectingIntentHandler.h"

#include "browser/CMExternalFilesManager.h"
#include "browser/CMFileList.h"
#include "browser/FileNameRules.h"

namespace cobblemere {

namespace fs = std::filesystem;

std::vector<IntentFolder> filterFolderFileItems(const CMFileItemSet& items) {
    std::vector<IntentFolder> folders;
    for (const auto& item : items) {
        if (!item) continue;
        const fs::path url = item->fileURL();
        std::error_code error;
        // The error overload does not throw: an item that is gone or unreadable is left out. Links
        // are followed, so a link to a folder counts as one.
        if (!fs::is_directory(url, error) || error) continue;
        folders.push_back(IntentFolder{url.string(), url.filename().string(), url});
    }
    return folders;
}

// Checks and appends the name piece by piece: "sub/b.db" gives "sub", then "b.db". One refused
// piece rejects the whole name.
std::optional<fs::path> urlInsideFolder(const fs::path& folder, std::string_view name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    fs::path url = folder;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        const std::string_view component =
            name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (FileNameRules::problemWithName(component)) return std::nullopt;
        // A component holds no slash, so this can only extend the path; an absolute right side
        // would replace it.
        url /= std::string(component);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return url;
}

// Matches typed text to a bookmark, as spelled or normalized: "/data/x/../docs/" finds
// "/data/docs". Normalizing is textual and resolves no links. Unmatched text still gives a folder,
// which resolveExternalFolderURL then refuses.
IntentFolder folderSpelled(const std::string& text, const DatabaseSelectingIntentHandler& handler) {
    auto normal = [](const fs::path& path) {
        std::error_code error;
        fs::path absolute = fs::absolute(path, error);
        if (error) absolute = path;
        std::string result = absolute.lexically_normal().string();
        while (result.size() > 1 && result.back() == '/') result.pop_back();
        return result;
    };
    const std::string wanted = normal(text);
    for (const auto& folder : handler.bookmarkedFolders()) {
        if (folder.url.string() == text || normal(folder.url) == wanted) return folder;
    }
    return IntentFolder{text, fs::path(text).filename().string(), fs::path(text)};
}

DatabaseSelectingIntentHandler::DatabaseSelectingIntentHandler()
    : DatabaseSelectingIntentHandler([] { return CMExternalFilesManager::shared().fileItems(); }) {}

DatabaseSelectingIntentHandler::DatabaseSelectingIntentHandler(BookmarkedItems bookmarkedItems)
    : bookmarkedItems_(std::move(bookmarkedItems)) {}

std::vector<IntentFolder> DatabaseSelectingIntentHandler::bookmarkedFolders() const {
    return filterFolderFileItems(bookmarkedItems_ ? bookmarkedItems_() : CMFileItemSet{});
}

std::optional<fs::path> DatabaseSelectingIntentHandler::resolveExternalFolderURL(
    const std::optional<fs::path>& folderURL) const {
    if (!folderURL) return std::nullopt;
    for (const auto& folder : bookmarkedFolders()) {
        // Compares the exact characters; path's own == would treat "a//b" and "a/b" as equal.
        if (folder.url.native() == folderURL->native()) return folder.url;
    }
    return std::nullopt;
}

std::optional<fs::path> DatabaseSelectingIntentHandler::databaseURL(const std::optional<fs::path>& folderURL,
                                                                    const std::optional<std::string>& name) const {
    if (!folderURL || !name) return std::nullopt;
    auto folder = resolveExternalFolderURL(folderURL);
    if (!folder) return std::nullopt;
    return urlInsideFolder(*folder, *name);
}

std::vector<std::string> DatabaseSelectingIntentHandler::provideDatabaseOptions(
    const std::optional<IntentFolder>& folder, const std::vector<std::string>& allowedTypeIdentifiers) const {
    // Only the folder's url decides; its other fields are not consulted.
    auto url = resolveExternalFolderURL(folder ? std::optional<fs::path>(folder->url) : std::nullopt);
    if (!url) return {};
    auto list = CMFileList::make(allowedTypeIdentifiers);
    list->allowedFileItems(*url, false);
    std::vector<std::string> names;
    for (const auto& item : list->fileItems()) names.push_back(item->fileURL().filename().string());
    return names;
}

}  // namespace cobblemere
