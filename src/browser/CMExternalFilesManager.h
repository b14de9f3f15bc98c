#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "browser/CMFileItem.h"
#include "browser/CMFileListProtocol.h"
#include "browser/FileBookmark.h"
#include "browser/QueuedRecheck.h"
#include "platform/DispatchQueue.h"

namespace cobblemere {

class CMRecentsManager;
class UserDefaults;

// The bookmarked external folders and files, kept as bookmarks under "ExternalFiles" in the
// application-group store, in the order they were added. Holds one presented item per reachable
// bookmark and posts "ExternalFileListDidChangeNotificationName" (object: the manager) after
// every save. Nothing here waits on a file system longer than a look's patience
// (FileBookmark::lookUp): an item that cannot be looked at in time keeps its place, unshown, and
// is checked again as soon as a look at it answers.
class CMExternalFilesManager : public CMFileItemsSetOpenCloseStateProtocol,
                               public std::enable_shared_from_this<CMExternalFilesManager> {
public:
    static constexpr const char* didChangeNotificationName = "ExternalFileListDidChangeNotificationName";
    static constexpr const char* storageKey = "ExternalFiles";

    static CMExternalFilesManager& shared();
    // `appGroupStore` may be absent: then nothing is stored and every load is empty. `recents`
    // is told about removed items and records files added as recent documents.
    static std::shared_ptr<CMExternalFilesManager> make(UserDefaults& standardStore, UserDefaults* appGroupStore,
                                                        std::function<CMRecentsManager*()> recents);
    ~CMExternalFilesManager() override;

    // Bookmarks the URL (synchronously) and, when asked and it is not a folder, records it as a
    // recent document.
    void addExternalURL(const std::filesystem::path& url, bool addToRecents);
    // Bookmarks the URL unless a stored bookmark already leads to it, then saves.
    void addFileItem(const std::filesystem::path& url);
    // Removes the bookmarks of exactly the given items (an empty array re-examines every
    // bookmark), then takes their URLs out of the recents.
    void removeFileItems(const std::vector<CMFileItemPtr>& items);
    // A consistent snapshot of the current items.
    CMFileItemSet fileItems() const;
    // The recorded paths of the entries the last save kept without showing them (their file
    // system could not be judged): what lies in them may be theirs.
    std::vector<std::filesystem::path> unshownPaths() const;
    // The same of every manager alive in this process (each window's).
    static std::vector<std::filesystem::path> unshownPathsOfEveryManager();

    void save(const std::vector<FileBookmark::Data>& bookmarks);
    // The save of a re-check that follows an answer: it takes what the looks since the last save
    // found, and leaves no look behind; after a mount or unmount, a save that looks afresh.
    void recheck();
    void postDidChange();
    std::vector<FileBookmark::Data> loadBookmarks();
    void migrateLegacyBookmarks();

private:
    CMExternalFilesManager(UserDefaults& standardStore, UserDefaults* appGroupStore,
                           std::function<CMRecentsManager*()> recents);
    void runOnQueue(const std::function<void()>& work);
    // addFileItem, telling what the look made for the bookmark saw; false when nothing was added.
    bool add(const std::filesystem::path& url, FileBookmark::Lookup& look);
    // save, with the normalised paths of items the user removed: their entries leave the store
    // even when their file system cannot be reached now; and the path an add has just found its
    // item at (see FileBookmark::lookUp).
    void store(const std::vector<FileBookmark::Data>& bookmarks, const std::unordered_set<std::string>& removedPaths,
               const FileBookmark::Seen& seenNow = {}, bool recheck = false);
    // A look this manager waits for has answered: one re-check is queued (at most one at a time).
    void lookAnswered(const std::string& path);
    // `looks`: the re-check looks at every entry afresh.
    void scheduleRecheck(bool looks);

public:
    // How an item is presented (see CMFileItem::startPresenting).
    struct Presented {
        FileBookmark::Data bookmark;
        bool insideDocuments = false;
    };

private:
    // The items to show, each presented as its save's look found it (by normalised path).
    void assignFileItems(CMFileItemSet items, const std::map<std::string, Presented>& bookmarks);

    UserDefaults& standardStore_;
    UserDefaults* appGroupStore_;
    std::function<CMRecentsManager*()> recents_;
    std::shared_ptr<DispatchQueue> execQueue_;
    mutable std::mutex mutex_;
    CMFileItemSet fileItems_;
    std::vector<std::filesystem::path> unshown_;
    // The normalised paths the last save got no answer for, and those whose looks have answered
    // since the last save began (and whether the mounts changed meanwhile).
    std::set<std::string> waitingFor_, heard_;
    bool heardMounts_ = false;
    // When the last save that looked for itself began.
    std::optional<std::chrono::steady_clock::time_point> lastLooked_;
    // The queued re-check looks at every entry afresh (the mounts changed).
    std::atomic<bool> recheckLooks_{false};
    QueuedRecheck recheck_;
    std::shared_ptr<const FileBookmark::AnswerObserver> answers_;
};

}  // namespace cobblemere
