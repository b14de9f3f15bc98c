#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/IntentDefinitions.h"
#include "browser/CMFileItem.h"

namespace cobblemere {

// The bookmarked folders, one IntentFolder per item that is a folder (in the set's order);
// files and unreadable items are skipped.
std::vector<IntentFolder> filterFolderFileItems(const CMFileItemSet& items);

// Common base of the command handlers: both name their database by a bookmarked folder and a
// file name in it. The folder is looked up in the bookmarks every time, so a folder removed
// from the bookmarks stops working at once.
class DatabaseSelectingIntentHandler {
public:
    using BookmarkedItems = std::function<CMFileItemSet()>;

    // Reads the bookmarks of the shared external-files manager.
    DatabaseSelectingIntentHandler();
    explicit DatabaseSelectingIntentHandler(BookmarkedItems bookmarkedItems);
    virtual ~DatabaseSelectingIntentHandler() = default;

    std::vector<IntentFolder> bookmarkedFolders() const;

    // The URL of the bookmarked folder whose URL has exactly this text; none otherwise.
    virtual std::optional<std::filesystem::path> resolveExternalFolderURL(
        const std::optional<std::filesystem::path>& folderURL) const;
    // The file's URL inside that bookmarked folder. A name with "/" names a file in a
    // sub-folder; a name that is empty, absolute or has an empty, "." or ".." component would
    // leave the folder and gives none.
    virtual std::optional<std::filesystem::path> databaseURL(const std::optional<std::filesystem::path>& folderURL,
                                                             const std::optional<std::string>& name) const;
    // The names of the folder's files of the allowed types (not descending into sub-folders),
    // sorted case-insensitively; empty when the folder is not bookmarked.
    std::vector<std::string> provideDatabaseOptions(const std::optional<IntentFolder>& folder,
                                                    const std::vector<std::string>& allowedTypeIdentifiers) const;

private:
    BookmarkedItems bookmarkedItems_;
};

// A folder as a person writes it (with a trailing "/", "." or "..", or relative to the current
// folder) becomes the bookmarked folder with that path. A folder that is not bookmarked is
// passed on unchanged, and the handlers refuse it.
IntentFolder folderSpelled(const std::string& text, const DatabaseSelectingIntentHandler& handler);

// folder + name for a name relative to the folder that stays inside it (see databaseURL).
std::optional<std::filesystem::path> urlInsideFolder(const std::filesystem::path& folder, std::string_view name);

}  // namespace cobblemere
