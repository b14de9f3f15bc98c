/*
 * Remembers for each browsing goal where the browser was last shown, and turns that into the
 * folders to reopen. Saves are queued, each a read, change and write of one dictionary shared by
 * the goals, while loading reads on the caller's thread. Restoring resolves the bookmark, finds
 * the base it lies under and walks up to that base; when no base holds it, a save clears the
 * entry.
 */
#include "browser/BrowseLastLocation.h"

#include <algorithm>

#include "browser/BrowserPathRules.h"
#include "browser/CMExternalFilesManager.h"
#include "browser/CMRecentsManager.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

UserDefaults& storeOrStandard(UserDefaults* store) { return store ? *store : UserDefaults::standard(); }

}  // namespace

DispatchQueue& BrowseLastLocation::queue() {
    static DispatchQueue* queue = new DispatchQueue("LastLocationQueue");  // kept for the process
    return *queue;
}

void BrowseLastLocation::save(BrowseLastLocation location, UserDefaults* store) {
    // The raw store pointer travels into the queued block, so a store passed here must outlive it;
    // null picks the standard store when the block runs.
    queue().async([location = std::move(location), store] {
        auto& defaults = storeOrStandard(store);
        PropertyValue::Dictionary all;
        if (auto stored = defaults.dictionaryValue(storageKey)) {
            // One entry that is not a dictionary discards the whole stored value, and the write
            // then starts afresh with this goal's entry alone.
            bool valid = std::all_of(stored->begin(), stored->end(),
                                     [](const auto& entry) { return entry.second.dictionaryValue().has_value(); });
            if (valid) all = std::move(*stored);
        }
        PropertyValue::Dictionary entry;
        entry.insert_or_assign("BrowseType", PropertyValue(rawValue(location.browseType)));
        entry.insert_or_assign("FileBookmark", PropertyValue(location.fileBookmark));
        all.insert_or_assign(std::to_string(rawValue(location.browseGoal)), PropertyValue(std::move(entry)));
        defaults.set(storageKey, PropertyValue(std::move(all)));
    });
}

BrowseLastLocation BrowseLastLocation::load(BrowseGoal goal, UserDefaults* store) {
    BrowseLastLocation location;
    location.browseGoal = goal;
    auto all = storeOrStandard(store).dictionaryValue(storageKey);
    if (!all) return location;
    auto found = all->find(std::to_string(rawValue(goal)));
    if (found == all->end()) return location;
    auto entry = found->second.dictionaryValue();
    if (!entry) return location;
    // Each field falls back by itself: an unknown raw type such as 7 reads as localFile, and the
    // bookmark beside it is still used.
    if (auto type = entry->find("BrowseType"); type != entry->end()) {
        if (auto raw = type->second.integerValue())
            location.browseType = browseTypeFromRaw(*raw).value_or(BrowseType::localFile);
    }
    if (auto bookmark = entry->find("FileBookmark"); bookmark != entry->end()) {
        if (auto bytes = bookmark->second.bytesValue()) location.fileBookmark = std::move(*bytes);
    }
    return location;
}

BrowseLastLocation::Sources BrowseLastLocation::Sources::current() {
    Sources sources;
    sources.documentsFolder = CobblemereConstants::documentsDirectoryURL();
    sources.recentDocumentURLs = CMRecentsManager::shared().recentDocumentURLs();
    sources.externalItems = CMExternalFilesManager::shared().fileItems();
    return sources;
}

std::vector<fs::path> BrowseLastLocation::foldersToRestore(const Sources& sources, UserDefaults* store) const {
    std::vector<fs::path> chain;
    if (fileBookmark.empty()) return chain;
    auto resolved = FileBookmark::resolve(fileBookmark);
    if (!resolved) return chain;

    std::optional<fs::path> base;
    switch (browseType) {
    case BrowseType::localFile:
        if (pathIsInsideFolder(*resolved, sources.documentsFolder)) base = sources.documentsFolder;
        break;
    case BrowseType::recents:
        for (const auto& url : sources.recentDocumentURLs) {
            if (pathIsInsideFolder(*resolved, url)) {
                base = url;
                break;
            }
        }
        break;
    case BrowseType::externalFile:
        for (const auto& item : sources.externalItems) {
            if (pathIsInsideFolder(*resolved, item->fileURL())) {
                base = item->fileURL();
                break;
            }
        }
        break;
    }
    // The item resolved but no base holds it, so the entry is cleared; an unresolved bookmark has
    // already returned with the entry untouched.
    if (!base) {
        save(BrowseLastLocation{browseGoal, browseType, {}}, store);
        return chain;
    }

    // The walk starts at a folder: with base /d, a saved /d/a/b/x.csv collects /d/a/b, then /d/a,
    // and stops at /d. The reversal below gives /d/a, /d/a/b; for types other than localFile, /d
    // itself comes first.
    fs::path current = *resolved;
    if (!urlIsDirectory(current)) current = current.parent_path();
    // Walk up, whole component by component, until the base is reached.
    while (!current.empty()) {
        // Containment both ways means the same place, even when the spellings differ because of a
        // link.
        bool atBase = pathIsInsideFolder(current, *base) && pathIsInsideFolder(*base, current);
        if (atBase) {
            if (browseType != BrowseType::localFile) chain.push_back(current);
            break;
        }
        // A base that is itself a file ends the walk here at once: its parent lies outside it, so
        // the chain stays empty.
        if (!pathIsInsideFolder(current, *base)) break;
        chain.push_back(current);
        if (current == current.parent_path()) break;
        current = current.parent_path();
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

}  // namespace cobblemere
