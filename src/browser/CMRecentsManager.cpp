#include "browser/CMRecentsManager.h"

#include <algorithm>
#include <unordered_set>

#include "browser/BrowserPathRules.h"
#include "browser/CMExternalFilesManager.h"
#include "browser/StoredBookmarkList.h"
#include "foundation/FileUtilities.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace cobblemere {

namespace fs = std::filesystem;

CMRecentsManager& CMRecentsManager::shared() {
    // Never destroyed: its queue may still run while the process exits.
    static auto* manager = new std::shared_ptr<CMRecentsManager>(make(
        UserDefaults::standard(), [] { return CMExternalFilesManager::shared().fileItems(); },
        [] { return CMExternalFilesManager::shared().unshownPaths(); }));
    return **manager;
}

std::shared_ptr<CMRecentsManager> CMRecentsManager::make(UserDefaults& store, ExternalItemsSource externalItems,
                                                         UnshownExternalSource unshownExternal) {
    std::shared_ptr<CMRecentsManager> manager(
        new CMRecentsManager(store, std::move(externalItems), std::move(unshownExternal)));
    // Another window may record documents meanwhile: each save keeps what it added.
    store.mergeListByElement(storageKey);
    std::weak_ptr<CMRecentsManager> weak = manager;
    manager->answers_ = FileBookmark::observeAnswers([weak](const std::string& path) {
        if (auto self = weak.lock()) self->lookAnswered(path);
    });
    std::vector<FileBookmark::Data> kept;
    std::vector<RecentDocument> listed;
    manager->check(manager->load(), kept, listed);
    {
        std::lock_guard lock(manager->mutex_);
        manager->recentDocuments_ = std::move(listed);
    }
    return manager;
}

CMRecentsManager::CMRecentsManager(UserDefaults& store, ExternalItemsSource externalItems,
                                   UnshownExternalSource unshownExternal)
    : store_(store),
      externalItems_(std::move(externalItems)),
      unshownExternal_(unshownExternal ? std::move(unshownExternal)
                                       : [] { return CMExternalFilesManager::unshownPathsOfEveryManager(); }),
      execQueue_(std::make_shared<DispatchQueue>("Recents Manager Queue")) {}

CMRecentsManager::~CMRecentsManager() { recheck_.waitForRunning(); }

void CMRecentsManager::lookAnswered(const std::string& path) {
    const auto answered = normalisedItemPath(path);
    {
        std::lock_guard lock(mutex_);
        // Heard during a check, it is weighed when the check ends.
        heard_.insert(answered);
        if (!waitingFor_.count(answered)) return;
    }
    scheduleRecheck();
}

void CMRecentsManager::scheduleRecheck() {
    recheck_.schedule(weak_from_this(), *execQueue_, &CMRecentsManager::recheck);
}

void CMRecentsManager::recheck() { store(load(), {}, true); }

std::vector<FileBookmark::Data> CMRecentsManager::load() const {
    return StoredBookmarkList::read(store_, storageKey).bookmarks;
}

void CMRecentsManager::check(const std::vector<FileBookmark::Data>& bookmarks, std::vector<FileBookmark::Data>& kept,
                             std::vector<RecentDocument>& listed, const FileBookmark::Seen& seenNow, bool recheck) {
    const auto begun = std::chrono::steady_clock::now();
    FileBookmark::Options options;
    options.details = true;
    options.background = !recheck;
    {
        std::lock_guard lock(mutex_);
        if (recheck) options.answersSince = lastLooked_;
        heard_.clear();
    }
    // What a look will answer later: a re-check is queued when it does.
    std::set<std::string> waiting;
    std::optional<CMFileItemSet> external;  // read once per check, only when needed
    // The recorded paths of external items kept unshown: read once per check, only when needed.
    std::optional<std::vector<fs::path>> unshown;
    // The external items' own paths with their links resolved, looked up once per check and only
    // for a document that lies in none of them by name; `unjudged` when one gave no answer in time.
    std::optional<std::vector<fs::path>> externalResolved;
    bool unjudged = false;
    // Looked up at once, with readability and resolved paths: a file system that does not answer
    // holds the save up once, at most.
    FileBookmark::Options entries = options;
    entries.seenNow = seenNow;
    const auto lookups = FileBookmark::lookUp(bookmarks, entries);
    for (std::size_t i = 0; i < bookmarks.size(); ++i) {
        const auto& bookmark = bookmarks[i];
        const auto& lookup = lookups[i];
        auto waitFor = [&] {
            if (auto recorded = FileBookmark::recordedPath(bookmark)) waiting.insert(normalisedItemPath(*recorded));
        };
        // A look that gave no answer in time (a slow or hung file system, a starved machine)
        // tells nothing: the entry stays in its place, listed again once a look at it answers.
        if (!lookup.answered) {
            kept.push_back(bookmark);
            waitFor();
            continue;
        }
        if (lookup.earlier) waitFor();
        if (lookup.whereabouts != FileBookmark::Whereabouts::found) continue;
        const fs::path& url = lookup.url;
        if (isInTrashFolder(url)) continue;
        // Details the look could not tell in time are told by a later one, and so is what an
        // earlier look told of a path slower than the patience.
        const bool told = lookup.detailsKnown || lookup.assumed;
        if (!told || lookup.earlier) waitFor();
        // A document is kept only while it is there and can be read.
        if (told && !lookup.readable) continue;
        // One recorded while its file system did not answer turned out to be a folder, which is
        // never a recent document.
        if (lookup.isDirectory && FileBookmark::recordsPathAlone(bookmark)) continue;
        // Where it lies is told by its path with links resolved, as the look found it (by the path
        // as spelled when nothing was looked at), without another look.
        const fs::path& where = lookup.resolved.empty() ? url : lookup.resolved;
        auto inside = [&](const fs::path& folder) { return pathIsInsideFolderByName(where, folder); };
        const bool inDocuments = pathIsInsideDocumentsFolderByName(where);
        bool keep = inDocuments;
        if (!keep) {
            if (!external) external = externalItems_ ? externalItems_() : CMFileItemSet{};
            if (!unshown) unshown = unshownExternal_ ? unshownExternal_() : std::vector<fs::path>{};
            // Only a folder has something below it: a file item covers its own path alone. An item
            // kept unshown (its file system could not be judged) covers by its recorded path.
            keep = std::any_of(external->begin(), external->end(),
                               [&](const CMFileItemPtr& item) { return inside(item->fileURL()); }) ||
                   std::any_of(unshown->begin(), unshown->end(), inside);
        }
        if (!keep && (!external->empty() || !unshown->empty())) {
            // An external item may be recorded through a link: they are compared with their links
            // resolved too.
            if (!externalResolved) {
                std::vector<fs::path> paths;
                for (const auto& item : *external) paths.push_back(item->fileURL());
                paths.insert(paths.end(), unshown->begin(), unshown->end());
                externalResolved.emplace();
                const auto itemLookups = FileBookmark::lookUpPaths(paths, options);
                for (std::size_t j = 0; j < paths.size(); ++j) {
                    const auto& itemLookup = itemLookups[j];
                    if (!itemLookup.answered || itemLookup.earlier ||
                        (itemLookup.whereabouts == FileBookmark::Whereabouts::found && !itemLookup.detailsKnown)) {
                        unjudged = true;
                        waiting.insert(normalisedItemPath(paths[j]));
                    }
                    if (itemLookup.whereabouts == FileBookmark::Whereabouts::found && !itemLookup.resolved.empty())
                        externalResolved->push_back(itemLookup.resolved);
                }
            }
            keep = std::any_of(externalResolved->begin(), externalResolved->end(),
                               [&](const fs::path& folder) { return inside(folder); });
        }
        // An item that could not be looked at in time may cover it, and one just added on a file
        // system that did not answer, or whose links could not be followed in time, may lie in
        // either through its own links: kept, unlisted, until a check can tell.
        if (!keep && (unjudged || !told || lookup.assumed)) {
            kept.push_back(bookmark);
            continue;
        }
        if (!keep) continue;
        kept.push_back(bookmark);
        listed.push_back({url, FileBookmark::current(bookmark, lookup), inDocuments});
    }
    bool answeredMeanwhile = false;
    {
        std::lock_guard lock(mutex_);
        waitingFor_ = std::move(waiting);
        if (!recheck) lastLooked_ = begun;
        // A look this check gave up on may have answered before the check was through.
        answeredMeanwhile = std::any_of(waitingFor_.begin(), waitingFor_.end(),
                                        [&](const std::string& path) { return heard_.count(path) > 0; });
    }
    if (answeredMeanwhile) scheduleRecheck();
}

void CMRecentsManager::addRecentDocument(const fs::path& url, bool unlessFolder) {
    std::weak_ptr<CMRecentsManager> weak = weak_from_this();
    // The bookmark is made on the manager's queue, within a look's patience, so that neither the
    // window nor the removals queued after the add wait on a file system that does not answer.
    execQueue_->async([weak, url, unlessFolder] {
        auto self = weak.lock();
        if (!self) return;
        FileBookmark::Lookup look;
        // Opened a moment ago: when its file system does not answer in time, the path alone is
        // recorded, and completed by the first check that finds it.
        auto bookmark = FileBookmark::createWithin(url, look);
        if (!bookmark || (unlessFolder && look.answered && look.isDirectory)) return;
        auto list = self->load();
        auto wanted = normalisedItemPath(url);
        // Matched by the recorded path, without waiting on any file system; the save's check
        // then drops what cannot be reached.
        auto found = std::find_if(list.begin(), list.end(), [&](const FileBookmark::Data& entry) {
            auto recorded = FileBookmark::recordedPath(entry);
            return recorded && normalisedItemPath(*recorded) == wanted;
        });
        FileBookmark::Data entry = *bookmark;
        if (found != list.end()) {
            entry = std::move(*found);
            list.erase(found);
        }
        list.insert(list.begin(), std::move(entry));
        if (list.size() > maxRecentItemCount) list.resize(maxRecentItemCount);
        // Making the bookmark looked at the document a moment ago: the save's check takes what it
        // found rather than looking again.
        self->save(list, {FileBookmark::recordedPath(*bookmark).value_or(fs::path{}), look});
    });
}

void CMRecentsManager::removeRecentDocuments(std::vector<fs::path> urls, std::function<void()> completion) {
    std::weak_ptr<CMRecentsManager> weak = weak_from_this();
    execQueue_->async([weak, urls = std::move(urls), completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) return;
        std::unordered_set<std::string> removed;
        for (const auto& url : urls) removed.insert(normalisedItemPath(url));
        std::vector<FileBookmark::Data> kept;
        for (auto& entry : self->load()) {
            auto recorded = FileBookmark::recordedPath(entry);
            if (recorded && !removed.count(normalisedItemPath(*recorded))) kept.push_back(std::move(entry));
        }
        self->save(kept);
        if (completion) completion();
    });
}

std::vector<fs::path> CMRecentsManager::recentDocumentURLs() const {
    std::lock_guard lock(mutex_);
    std::vector<fs::path> urls;
    for (const auto& document : recentDocuments_) urls.push_back(document.url);
    return urls;
}

std::vector<CMRecentsManager::RecentDocument> CMRecentsManager::recentDocuments() const {
    std::lock_guard lock(mutex_);
    return recentDocuments_;
}

void CMRecentsManager::save(const std::vector<FileBookmark::Data>& bookmarks, const FileBookmark::Seen& seenNow) {
    store(bookmarks, seenNow, false);
}

void CMRecentsManager::store(const std::vector<FileBookmark::Data>& bookmarks, const FileBookmark::Seen& seenNow,
                             bool recheck) {
    std::vector<FileBookmark::Data> kept;
    std::vector<RecentDocument> listed;
    check(bookmarks, kept, listed, seenNow, recheck);
    {
        std::lock_guard lock(mutex_);
        recentDocuments_ = std::move(listed);
    }
    // Entries this build cannot read are carried along, never written away.
    StoredBookmarkList::read(store_, storageKey).save(store_, storageKey, kept);
    postDidChange();
}

void CMRecentsManager::postDidChange() {
    std::weak_ptr<CMRecentsManager> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        if (auto self = weak.lock()) NotificationCenter::defaultCenter().post(didChangeNotificationName, self.get());
    });
}

}  // namespace cobblemere
