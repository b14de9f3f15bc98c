#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "browser/CloudStatusProvider.h"
#include "browser/DownloadSubject.h"
#include "browser/FileBookmark.h"
#include "browser/FileDisplayFacts.h"
#include "platform/FolderWatcher.h"

namespace cobblemere {

// One file or folder of the browser. Registered as a presenter of its URL while an owner
// presents it, so it hears about changes, moves and changes inside a folder; keeps a bookmark
// of URLs outside the documents folder so it can follow them; carries the download state.
// Two items are the same item when their normalised paths are equal.
class CMFileItem : public std::enable_shared_from_this<CMFileItem> {
public:
    struct UbiquitousItemDownloadAttribute {
        bool isRequested = false;
        bool isDownloading = false;
        UbiquitousDownloadingStatus downloadingStatus = UbiquitousDownloadingStatus::notDownloaded;
        std::optional<FileError> downloadingError;
        std::string description() const;
    };
    using Handler = std::function<void()>;
    using DownloadPublisher = DownloadSubject<UbiquitousItemDownloadAttribute>;

    // Makes an item; reads nothing from disk and registers nothing.
    static std::shared_ptr<CMFileItem> make(std::filesystem::path url);
    ~CMFileItem();
    CMFileItem(const CMFileItem&) = delete;
    CMFileItem& operator=(const CMFileItem&) = delete;

    std::filesystem::path fileURL() const;
    std::optional<FileBookmark::Data> bookmarkData() const;
    bool isRespondsForExternalFileAccessingControl() const;
    // Whether this item currently holds access to its external URL (started by startPresenting
    // when responsible, ended by stopPresenting).
    bool isAccessingExternalResource() const;
    bool isPresenting() const;

    // Handlers installed by owners; they must hold their owners weakly.
    void setFileItemDidChange(Handler handler);
    void setFileItemDidChangeForCellDisplaying(Handler handler);
    void setFileItemDidLoseAccessPermisson(Handler handler);
    void setSubitemDidChange(Handler handler);

    // Stores the flag; outside the documents folder starts access (when responsible) and
    // makes a bookmark; then registers the item as presenter of its URL.
    void startPresenting(bool isRespondsForExternalFileAccessingControl);
    // The same with what the owner's look found: the item's bookmark (none: none is kept) and
    // whether it lies in the documents folder. Nothing is looked at on the disk.
    void startPresenting(bool isRespondsForExternalFileAccessingControl, std::optional<FileBookmark::Data> bookmark,
                         bool insideDocuments);
    // Unregisters the item and ends its external access when it was responsible for it.
    void stopPresenting();

    // Presenter callbacks (main thread).
    void presentedItemDidChange();
    void presentedItemDidMove(const std::filesystem::path& newURL);
    void presentedSubitemDidChange(const std::filesystem::path& subitemURL);
    void presentedItemDidChangeUbiquityAttributes(const std::set<UbiquityKey>& keys);
    static std::set<UbiquityKey> observedPresentedItemUbiquityAttributes();

    // What its row shows, as the list's loading last read it; none until then. Facts of a look
    // begun before those kept are dropped.
    std::optional<FileDisplayFacts> displayFacts() const;
    void setDisplayFacts(FileDisplayFacts facts);
    // Whether the facts kept were read after the item last changed or moved.
    bool displayFactsAreCurrent() const;
    // Tells the row (the cell-displaying handler, on the main queue) that facts arrived after its
    // list stopped waiting for them.
    void displayFactsDidArrive();

    // Identity.
    std::string normalisedPath() const;
    std::size_t hash() const;
    bool isEqual(const CMFileItem& other) const;
    std::string description() const;

    // Download state.
    std::optional<UbiquitousItemDownloadAttribute> ubiquitousItemDownloadAttribute() const;
    std::vector<std::filesystem::path> companionFileURLs() const;
    std::vector<std::filesystem::path> urlsToDownload() const;
    bool startDownloadingUbiquitousItems();
    // The same when the caller knows the item is no database: its companions are not looked for.
    bool startDownloadingUbiquitousItems(bool mayHaveCompanions);
    std::shared_ptr<DownloadPublisher> downloadPublisher();
    void reportDownloadProgress();
    void networkPathDidUpdate(NetworkPathStatus status);
    static std::string downloadStatusText(bool isDownloading, bool isRequested, UbiquitousDownloadingStatus status,
                                          const std::optional<FileError>& error);

private:
    explicit CMFileItem(std::filesystem::path url);
    void setFileURL(std::filesystem::path url);
    void callChangeHandlers();
    Handler handler(const Handler CMFileItem::*member) const;
    void registerPresenter();
    void unregisterPresenter();
    void updateSubitemWatch();
    class Presenter;

    mutable std::mutex mutex_;
    std::filesystem::path fileURL_;
    std::string normalisedPath_;
    std::optional<FileBookmark::Data> bookmarkData_;
    bool responsible_ = true;
    bool accessing_ = false;
    Handler fileItemDidChange_;
    Handler fileItemDidChangeForCellDisplaying_;
    Handler fileItemDidLoseAccessPermisson_;
    Handler subitemDidChange_;
    std::optional<UbiquitousItemDownloadAttribute> downloadAttribute_;
    std::optional<FileDisplayFacts> displayFacts_;
    std::uint64_t changedAtLook_ = 0;  // the facts are current when read by a later look
    std::weak_ptr<DownloadPublisher> downloadSubject_;
    std::shared_ptr<CloudStatusProvider> provider_;
    std::unique_ptr<NetworkPathMonitor> networkPathMonitor_;
    std::shared_ptr<Presenter> presenter_;
    // Watch of a presented folder's entries, kept only while someone listens for them.
    FolderWatch subitemWatch_;
    std::shared_ptr<std::atomic<bool>> subitemChangePending_;
};

using CMFileItemPtr = std::shared_ptr<CMFileItem>;

struct CMFileItemPtrHash {
    std::size_t operator()(const CMFileItemPtr& item) const { return item ? item->hash() : 0; }
};
struct CMFileItemPtrEqual {
    bool operator()(const CMFileItemPtr& a, const CMFileItemPtr& b) const {
        if (!a || !b) return a == b;
        return a->isEqual(*b);
    }
};
// A hashed set of items under item equality.
using CMFileItemSet = std::unordered_set<CMFileItemPtr, CMFileItemPtrHash, CMFileItemPtrEqual>;

// Releases items an owner drops: each is unregistered, and ends its external access when it
// lies outside the documents folder and is responsible for it.
void stopPresentingFileItems(const std::vector<CMFileItemPtr>& items);
void stopPresentingFileItems(const CMFileItemSet& items);

// The display name used for sorting: the last path component, with a cloud placeholder
// (".name.icloud") shown as the name it stands for.
std::string placeholderAwareName(const std::filesystem::path& url);

// Case-insensitive comparison without locale (ASCII folding, bytewise otherwise).
int compareCaseInsensitive(const std::string& a, const std::string& b);
// Case-insensitive substring test without locale.
bool containsCaseInsensitive(const std::string& text, const std::string& part);

}  // namespace cobblemere
