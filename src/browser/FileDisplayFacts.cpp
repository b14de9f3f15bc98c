#include "browser/FileDisplayFacts.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "browser/CMFileItem.h"
#include "browser/FileBookmark.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileTypeDetection.h"
#include "foundation/FileUtilities.h"
#include "platform/MountTable.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> lookCounter{0};
std::atomic<std::size_t> looksUnfinished{0};  // queued or running, until their rows are told

// Where the folders of one list's rows lie, each asked once: the containment test resolves every
// component of a path, and a list's rows mostly share a few folders.
class FolderPlaces {
public:
    bool insideDocuments(const fs::path& folder) {
        auto [place, added] = inside_.try_emplace(folder.native(), false);
        if (added) place->second = pathComponentsStartWith(resolved(folder), documents());
        return place->second;
    }
    // The last name of the documents folder, links resolved; empty when it has none.
    const std::string& documentsName() {
        if (!documentsName_) {
            documentsName_.emplace();
            for (const auto& component : documents())
                if (!component.empty()) *documentsName_ = component.string();
        }
        return *documentsName_;
    }

    const fs::path& documents() {
        if (!documents_) documents_ = canonicalPath(CobblemereConstants::documentsDirectoryURL());
        return *documents_;
    }

private:
    // The folder's canonical path (see canonicalPath). A folder that is there and no link lies
    // where the folder above it lies, under its own name: the way to a list's folders is followed
    // once for what they share, and each folder costs one status call of its own.
    const fs::path& resolved(const fs::path& folder) {
        auto known = resolved_.find(folder.native());
        if (known != resolved_.end()) return known->second;
        fs::path place;
        const fs::path above = folder.parent_path();
        const fs::path name = folder.filename();
        struct stat info {};
        if (folder.is_absolute() && above != folder && !name.empty() && name != "." && name != ".." &&
            ::lstat(folder.c_str(), &info) == 0 && !S_ISLNK(info.st_mode))
            place = resolved(above) / name;
        else
            place = canonicalPath(folder);
        return resolved_.emplace(folder.native(), std::move(place)).first->second;
    }
    std::unordered_map<std::string, fs::path> resolved_;
    std::unordered_map<std::string, bool> inside_;
    std::optional<fs::path> documents_;
    std::optional<std::string> documentsName_;
};

std::string linkIndicatorFor(const fs::path& url, FolderPlaces& places, std::optional<bool> isLink) {
    const fs::path folder = url.parent_path();
    const std::string name = url.filename().string();
    const auto linked = [&] {
        if (isLink) return *isLink;
        std::error_code error;
        return fs::is_symlink(fs::symlink_status(url, error));
    };
    if (!folder.empty() && !name.empty() && name != "." && name != ".." && !linked()) {
        // No link: it lies in the documents folder when its folder does, or when it is the
        // documents folder itself.
        if (places.insideDocuments(folder)) return {};
        const bool mayBeDocuments = places.documentsName().empty() || name == places.documentsName();
        if (mayBeDocuments && pathIsInsideCanonicalFolder(url, places.documents())) return {};
    } else if (pathIsInsideCanonicalFolder(url, places.documents())) {
        return {};
    }
    if (urlIsInsideAppGroupContainer(url)) return "iDevice";
    return "FileLinkIndicator";
}

// `isLink`: whether the item is a link, when the caller has just looked; `seen`: the item's status
// when the caller has just taken it and it is no link (it is what the status call would tell).
FileDisplayFacts readFacts(const fs::path& url, FolderPlaces& places, std::optional<bool> isLink = std::nullopt,
                           const struct stat* seen = nullptr);

using Clock = std::chrono::steady_clock;

// A look hung on a share holds its thread until the share answers; the rest of a list are looked
// at beside it by this many threads at most, so a long list on a stopped share does not become
// as many threads.
constexpr std::size_t mostLooksSideBySide = 16;

struct Gathering;

// An item waiting for the look at its path, and the gathering that asked for it.
struct Receiver {
    std::weak_ptr<CMFileItem> item;
    std::shared_ptr<Gathering> gathering;
};

// The looks running or queued, by normalised path: while one looks at a path, nobody starts
// another; its facts reach every item that asked meanwhile.
struct Claims {
    struct Claim {
        std::vector<Receiver> receivers;
        std::optional<Clock::time_point> began;  // once its look has begun
    };
    std::mutex mutex;
    std::unordered_map<std::string, Claim> claims;

    static Claims& shared() {
        static Claims* claims = new Claims();  // never destroyed: looks may outlive statics
        return *claims;
    }
    void begin(const std::string& key) {
        std::lock_guard lock(mutex);
        if (auto it = claims.find(key); it != claims.end()) it->second.began = Clock::now();
    }
    std::vector<Receiver> take(const std::string& key) {
        std::lock_guard lock(mutex);
        std::vector<Receiver> receivers;
        if (auto it = claims.find(key); it != claims.end()) {
            receivers = std::move(it->second.receivers);
            claims.erase(it);
        }
        return receivers;
    }
};

// One call's looks, made in order by one thread and side by side once one runs over, and what
// the call waits for: every item it asked about handed facts, its own looks' or others'.
struct Gathering {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> keys;
    std::vector<fs::path> urls;
    std::vector<Clock::time_point> began;
    std::vector<char> started, done;
    std::size_t next = 0;
    std::size_t expected = 0, handed = 0;
    bool waited = true;  // the caller still waits: what arrives meanwhile it shows itself

    // Hands the facts to the receiver; true when its gathering no longer waits for them.
    static bool hand(const Receiver& receiver, const CMFileItemPtr& item, const FileDisplayFacts& facts) {
        item->setDisplayFacts(facts);
        Gathering& gathering = *receiver.gathering;
        bool late = false;
        {
            std::lock_guard lock(gathering.mutex);
            ++gathering.handed;
            late = !gathering.waited;
        }
        gathering.changed.notify_all();
        return late;
    }
};

void work(const std::shared_ptr<Gathering>& gathering) {
    for (;;) {
        std::size_t index = 0;
        {
            std::lock_guard lock(gathering->mutex);
            if (gathering->next == gathering->urls.size()) return;
            index = gathering->next++;
            gathering->started[index] = 1;
            gathering->began[index] = Clock::now();
        }
        gathering->changed.notify_all();
        Claims::shared().begin(gathering->keys[index]);
        const FileDisplayFacts facts = FileDisplayFacts::read(gathering->urls[index]);
        std::vector<CMFileItemPtr> late;
        for (const Receiver& receiver : Claims::shared().take(gathering->keys[index])) {
            auto item = receiver.item.lock();
            if (!item) {
                std::lock_guard lock(receiver.gathering->mutex);
                ++receiver.gathering->handed;  // nothing to wait for
            } else if (Gathering::hand(receiver, item, facts)) {
                late.push_back(item);
            }
        }
        {
            std::lock_guard lock(gathering->mutex);
            gathering->done[index] = 1;
        }
        gathering->changed.notify_all();
        // The row of an item no longer waited for is shown again with what arrived.
        for (const auto& item : late) item->displayFactsDidArrive();
        --looksUnfinished;
    }
}

// Whether the item really lies on a share. The way to its folder is followed once for a run of
// items in one folder; the item itself is looked at only when that folder is local (so the look
// waits on no share), to tell whether it is a link that leads elsewhere.
// `isLink`: whether the item itself is a link, when it was looked at; `info` what that look told.
bool liesOnShare(const fs::path& url, std::optional<bool>& isLink, struct stat& info) {
    auto mount = mountWhereUnlessLinked(url);
    if (!mount || isShareFileSystemType(mount->type)) return true;
    if (::lstat(url.c_str(), &info) != 0) return false;
    isLink = S_ISLNK(info.st_mode);
    return *isLink && mayStopAnswering(url);
}

// False when no thread can be had.
bool startWorker(const std::shared_ptr<Gathering>& gathering) {
    try {
        std::thread([gathering] { work(gathering); }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

std::uint64_t FileDisplayFacts::nextLook() { return ++lookCounter; }

FileDisplayFacts FileDisplayFacts::read(const fs::path& url) {
    FolderPlaces places;
    return readFacts(url, places);
}

namespace {

FileDisplayFacts readFacts(const fs::path& url, FolderPlaces& places, std::optional<bool> isLink,
                           const struct stat* seen) {
    FileDisplayFacts facts;
    facts.look = FileDisplayFacts::nextLook();
    facts.url = url;
    const fs::path shownURL = urlRemovingICloudPlaceholderName(url);
    struct stat attributes {};
    if (seen) attributes = *seen;
    if (seen || (!url.empty() && ::stat(url.c_str(), &attributes) == 0)) {
        facts.attributesRead = true;
        facts.modified = attributes.st_mtim.tv_sec;
        facts.size = S_ISREG(attributes.st_mode) ? static_cast<std::uint64_t>(attributes.st_size) : 0;
        facts.isDirectory = S_ISDIR(attributes.st_mode);
    }
    // The look above tells the item's own path whether it is a folder; a placeholder's shown
    // path is looked at for itself.
    facts.shownType = shownURL == url ? urlFileTypeIdentifier(url, facts.isDirectory) : urlFileTypeIdentifier(shownURL);
    facts.linkIndicator = linkIndicatorFor(shownURL, places, shownURL == url ? isLink : std::nullopt);
    facts.itemType =
        shownURL == url ? facts.shownType.value_or("") : urlFileTypeIdentifier(url, facts.isDirectory).value_or("");
    return facts;
}

}  // namespace

std::vector<bool> gatherDisplayFacts(const std::vector<CMFileItemPtr>& items) {
    return gatherDisplayFacts(items, FileBookmark::lookUpPatience);
}

std::vector<bool> gatherDisplayFacts(const std::vector<CMFileItemPtr>& items, std::chrono::milliseconds patience) {
    const Clock::time_point start = Clock::now();
    std::vector<std::uint64_t> before;  // the look each item's facts came from
    for (const auto& item : items) {
        const auto facts = item ? item->displayFacts() : std::nullopt;
        before.push_back(facts ? facts->look : 0);
    }
    // Local items are read here, in order: a local look takes microseconds, and handing it to
    // another thread would cost more than the look. Only items on a share (told by the mount
    // table: nothing on the share is looked at to tell) are read by the bounded looks below.
    std::vector<CMFileItemPtr> onShares;
    FolderPlaces places;
    for (const auto& item : items) {
        if (!item) continue;
        std::optional<bool> isLink;
        struct stat info {};
        if (liesOnShare(item->fileURL(), isLink, info))
            onShares.push_back(item);
        else
            item->setDisplayFacts(readFacts(item->fileURL(), places, isLink, isLink == false ? &info : nullptr));
    }
    auto gathering = std::make_shared<Gathering>();
    // Looks another call runs are waited for until their own patience ends, no longer.
    Clock::time_point othersEnd = start;
    {
        auto& claims = Claims::shared();
        std::lock_guard lock(claims.mutex);
        for (const auto& item : onShares) {
            std::string key = item->normalisedPath();
            auto [claim, unclaimed] = claims.claims.try_emplace(key);
            claim->second.receivers.push_back({item, gathering});
            ++gathering->expected;
            if (!unclaimed) {
                othersEnd = std::max(othersEnd, claim->second.began.value_or(start) + patience);
                continue;
            }
            gathering->keys.push_back(std::move(key));
            gathering->urls.push_back(item->fileURL());
        }
    }
    const std::size_t count = gathering->urls.size();
    looksUnfinished += count;
    gathering->began.resize(count);
    gathering->started.resize(count, 0);
    gathering->done.resize(count, 0);
    if (count > 0 && !startWorker(gathering)) {
        for (const auto& key : gathering->keys) Claims::shared().take(key);  // nothing will look
        looksUnfinished -= count;
    } else {
        std::unique_lock lock(gathering->mutex);
        for (std::size_t i = 0; i < count; ++i) {
            // One thread makes the looks in order: the next one begins as this one ends.
            gathering->changed.wait(lock, [&] { return gathering->started[i] != 0; });
            if (gathering->changed.wait_until(lock, gathering->began[i] + patience,
                                              [&] { return gathering->done[i] != 0; }))
                continue;
            // Hung (a share that does not answer): the rest may lie on it too, so they are looked
            // at side by side, each within a patience from now.
            const std::size_t left = std::min(count - gathering->next, mostLooksSideBySide);
            lock.unlock();
            for (std::size_t started = 0; started < left && startWorker(gathering);) ++started;
            lock.lock();
            othersEnd = std::max(othersEnd, Clock::now() + patience);
            break;
        }
        gathering->changed.wait_until(lock, othersEnd, [&] { return gathering->handed == gathering->expected; });
        gathering->waited = false;
    }
    std::vector<bool> answered;
    answered.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto facts = items[i] ? items[i]->displayFacts() : std::nullopt;
        answered.push_back(facts && facts->look > before[i]);
    }
    return answered;
}

std::size_t displayFactLooksUnfinishedForTesting() { return looksUnfinished.load(); }

}  // namespace cobblemere
