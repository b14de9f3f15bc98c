#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "browser/BrowseGoal.h"
#include "browser/CMFileItem.h"
#include "browser/FileBookmark.h"

namespace cobblemere {

class DispatchQueue;
class UserDefaults;

// Where the browser was last shown for one goal: the location's kind and a bookmark of the
// folder (or item) shown, kept under "LastLocation" in the standard store.
struct BrowseLastLocation {
    static constexpr const char* storageKey = "LastLocation";

    BrowseGoal browseGoal = BrowseGoal::browse;
    BrowseType browseType = BrowseType::localFile;
    FileBookmark::Data fileBookmark;

    // The one queue through which the key is read and written ("LastLocationQueue").
    static DispatchQueue& queue();
    // Queues the write and returns at once; replaces only this goal's entry.
    static void save(BrowseLastLocation location, UserDefaults* store = nullptr);
    // Reads on the calling thread (run it on queue() to see every earlier save). A missing or
    // malformed entry reads as this device with nothing saved.
    static BrowseLastLocation load(BrowseGoal goal, UserDefaults* store = nullptr);

    // The folders to open, from the one next to the location's base down to the saved folder.
    // The base is the documents folder, a recent document or a bookmarked external item, and a
    // folder matches it by whole path components. Nothing when the bookmark does not resolve;
    // when the base is gone, the goal's entry is reset to an empty bookmark.
    struct Sources {
        std::filesystem::path documentsFolder;
        std::vector<std::filesystem::path> recentDocumentURLs;
        CMFileItemSet externalItems;
        static Sources current();
    };
    std::vector<std::filesystem::path> foldersToRestore(const Sources& sources, UserDefaults* store = nullptr) const;
};

}  // namespace cobblemere
