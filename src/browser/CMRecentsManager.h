#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browser/CMFileItem.h"
#include "browser/FileBookmark.h"
#include "browser/QueuedRecheck.h"
#include "platform/DispatchQueue.h"

namespace cobblemere {

class UserDefaults;

// The recent documents: at most 50 bookmarks, newest first, under "RecentDocuments" in the
// standard store. An entry stays while its document resolves, is outside any trash, exists and
// is readable, and lies in the documents folder or inside a bookmarked external item (shown, or
// kept while its file system could not be judged); one whose file system does not answer in time
// stays in the store, unlisted, and is checked again as soon as a look at it answers. Nothing here
// waits on a file system longer than a look's patience (FileBookmark::lookUp).
// Posts "RecentDocumentsDidChangeNotificationName" (object: the manager) after every save.
class CMRecentsManager : public std::enable_shared_from_this<CMRecentsManager> {
public:
    static constexpr const char* didChangeNotificationName = "RecentDocumentsDidChangeNotificationName";
    static constexpr const char* storageKey = "RecentDocuments";
    static constexpr std::size_t maxRecentItemCount = 50;
    // The bookmarked external items an entry outside the documents folder must lie in.
    using ExternalItemsSource = std::function<CMFileItemSet()>;
    // The recorded paths of external items kept in their store but not shown (their file system
    // could not be judged at their last save): each covers what lies in it by name. By default,
    // those of every external items' manager alive.
    using UnshownExternalSource = std::function<std::vector<std::filesystem::path>()>;

    static CMRecentsManager& shared();
    // A manager over `store` (loads and checks the stored list now, without rewriting it).
    static std::shared_ptr<CMRecentsManager> make(UserDefaults& store, ExternalItemsSource externalItems,
                                                  UnshownExternalSource unshownExternal = {});
    ~CMRecentsManager();

    // Records that the document was opened; returns at once, silent on failure.
    // `unlessFolder`: nothing is recorded when the path turns out to be a folder.
    void addRecentDocument(const std::filesystem::path& url, bool unlessFolder = false);
    // Takes out the entries of the given documents (an empty list re-examines every entry);
    // the completion runs on the manager's queue once the store is saved.
    void removeRecentDocuments(std::vector<std::filesystem::path> urls, std::function<void()> completion = {});
    std::vector<std::filesystem::path> recentDocumentURLs() const;
    // The listed documents, in the same order, each with a bookmark of it as the last check found
    // it, and whether it lies in the documents folder (links resolved).
    struct RecentDocument {
        std::filesystem::path url;
        FileBookmark::Data bookmark;
        bool insideDocuments = false;
    };
    std::vector<RecentDocument> recentDocuments() const;

    DispatchQueue& execQueue() { return *execQueue_; }
    // Runs on the manager's queue only. `seenNow`: what an add has just seen (see
    // FileBookmark::lookUp).
    void save(const std::vector<FileBookmark::Data>& bookmarks, const FileBookmark::Seen& seenNow = {});
    // The save of a re-check that follows an answer: it takes what the looks since the last check
    // found, and leaves no look behind.
    void recheck();
    void postDidChange();
    std::vector<FileBookmark::Data> load() const;

private:
    CMRecentsManager(UserDefaults& store, ExternalItemsSource externalItems, UnshownExternalSource unshownExternal);
    // The entries that pass the check, and the listed ones; entries whose look gave no answer in
    // time are kept unlisted. Every look at the disk is bounded (FileBookmark::lookUp).
    // `recheck`: see recheck().
    void check(const std::vector<FileBookmark::Data>& bookmarks, std::vector<FileBookmark::Data>& kept,
               std::vector<RecentDocument>& listed, const FileBookmark::Seen& seenNow = {}, bool recheck = false);
    void store(const std::vector<FileBookmark::Data>& bookmarks, const FileBookmark::Seen& seenNow, bool recheck);
    // A look this manager waits for has answered: one re-check is queued (at most one at a time).
    void lookAnswered(const std::string& path);
    void scheduleRecheck();

    UserDefaults& store_;
    ExternalItemsSource externalItems_;
    UnshownExternalSource unshownExternal_;
    std::shared_ptr<DispatchQueue> execQueue_;
    mutable std::mutex mutex_;
    std::vector<RecentDocument> recentDocuments_;
    // The normalised paths the last check got no (full) answer for, and those whose looks have
    // answered since the last check began.
    std::set<std::string> waitingFor_, heard_;
    // When the last check that looked for itself began (the queue's, or make's).
    std::optional<std::chrono::steady_clock::time_point> lastLooked_;
    QueuedRecheck recheck_;
    std::shared_ptr<const FileBookmark::AnswerObserver> answers_;
};

}  // namespace cobblemere
