/*
 * Implements one browser entry and the text helpers for comparing, searching and showing entry
 * names. While an item is presented, a Presenter held by the registry forwards moves and changes
 * to it; the item then updates its URL, bookmark, access flag and folder watch and calls the
 * owner's handlers. Download state comes in through ubiquity attributes and network path updates,
 * and both end in reportDownloadProgress, which feeds the current download subject. One
 * non-recursive mutex guards the shared fields, so state is copied out under the lock, while
 * handlers, registry calls and disk looks run after it is released.
 */
#include "browser/CMFileItem.h"

#include <algorithm>
#include <utility>
#include <sstream>

#include "browser/BrowserPathRules.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileTypeDetection.h"
#include "foundation/FileUtilities.h"
#include "foundation/UTF16Text.h"
#include "platform/FolderWatcher.h"
#include "platform/PresenterRegistry.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

namespace {

// Pure ASCII text takes the byte loop: 'Q' (81) becomes 81 - 65 + 97 = 113, 'q'. A single byte
// with the high bit set sends the whole text through UTF-16 folding instead, so letters beyond
// ASCII are folded as well.
std::string foldCase(const std::string& text) {
    bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
    std::string folded;
    if (ascii) {
        folded = text;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return folded;
    }
    return utf8FromUTF16(foldedCase(utf16FromUTF8(text)));
}

// The hidden file that stands for `name` while it waits in the cloud: ".name.icloud".
std::string placeholderNameFor(const std::string& name) {
    std::string placeholder(".");
    placeholder.append(name).append(".icloud");
    return placeholder;
}

}  // namespace

// Negative, zero or positive like std::string::compare, on the folded texts: "README" and "readme"
// give 0, and "B" sorts after "a" although its byte value is lower.
int compareCaseInsensitive(const std::string& a, const std::string& b) { return foldCase(a).compare(foldCase(b)); }

bool containsCaseInsensitive(const std::string& text, const std::string& part) {
    // An empty part is in every text, so neither string needs folding. Otherwise both sides are
    // folded: "NOTE" is found in "Footnotes.txt".
    if (part.empty()) return true;
    return foldCase(text).find(foldCase(part)) != std::string::npos;
}

std::string placeholderAwareName(const std::filesystem::path& url) {
    return urlRemovingICloudPlaceholderName(url).filename().string();
}

// Hands the registry's callbacks to the item while it lives.
class CMFileItem::Presenter : public FilePresenter {
public:
    Presenter(std::weak_ptr<CMFileItem> item, std::filesystem::path url)
        : item_(std::move(item)), url_(std::move(url)) {}
    std::filesystem::path presentedItemURL() const override {
        // The live item's URL wins, so after a move the registry is told the new place; the stored
        // copy answers only once the item is gone.
        if (auto item = item_.lock()) return item->fileURL();
        return url_;
    }
    // Only the item's current presenter speaks for it: one being replaced, still registered for a
    // moment beside its successor, tells it nothing twice.
    void presentedItemDidMove(const std::filesystem::path& newURL) override {
        if (auto item = item_.lock(); item && speaksFor(*item)) item->presentedItemDidMove(newURL);
    }
    void presentedItemDidChange() override {
        if (auto item = item_.lock(); item && speaksFor(*item)) item->presentedItemDidChange();
    }

private:
    // Takes the item's mutex only for the comparison. It is free again before the callback is
    // forwarded, which locks the same mutex itself.
    bool speaksFor(const CMFileItem& item) const {
        std::lock_guard lock(item.mutex_);
        return item.presenter_.get() == this;
    }
    std::weak_ptr<CMFileItem> item_;
    std::filesystem::path url_;
};

std::string CMFileItem::UbiquitousItemDownloadAttribute::description() const {
    return downloadStatusText(isDownloading, isRequested, downloadingStatus, downloadingError);
}

// The path handler is set here rather than in the constructor because a weak pointer to the item
// exists only once a shared_ptr owns it. It must stay weak: the item owns the monitor that holds
// this handler, so a strong capture would keep the item alive for good.
std::shared_ptr<CMFileItem> CMFileItem::make(std::filesystem::path url) {
    std::shared_ptr<CMFileItem> item(new CMFileItem(std::move(url)));
    std::weak_ptr<CMFileItem> weak = item;
    item->networkPathMonitor_->pathUpdateHandler = [weak](NetworkPathStatus status) {
        if (auto self = weak.lock()) self->networkPathDidUpdate(status);
    };
    return item;
}

CMFileItem::CMFileItem(std::filesystem::path url)
    : provider_(CloudStatusProvider::installed()), networkPathMonitor_(provider_->makeNetworkPathMonitor()) {
    setFileURL(std::move(url));
}

CMFileItem::~CMFileItem() {
    // Owners unregister their items; a registration left behind must not outlive the item.
    if (presenter_) PresenterRegistry::shared().removeFilePresenter(presenter_.get());
    subitemWatch_.remove();
    if (networkPathMonitor_) networkPathMonitor_->cancel();
}

// The normalised path is worked out before locking, then both fields change under one lock, so no
// reader meets a new URL beside an old identity.
void CMFileItem::setFileURL(std::filesystem::path url) {
    std::string normal = normalisedItemPath(url);
    std::lock_guard lock(mutex_);
    fileURL_ = std::move(url);
    normalisedPath_ = std::move(normal);
}

std::filesystem::path CMFileItem::fileURL() const {
    std::lock_guard lock(mutex_);
    return fileURL_;
}

std::optional<FileBookmark::Data> CMFileItem::bookmarkData() const {
    std::lock_guard lock(mutex_);
    return bookmarkData_;
}

bool CMFileItem::isRespondsForExternalFileAccessingControl() const {
    std::lock_guard lock(mutex_);
    return responsible_;
}

bool CMFileItem::isAccessingExternalResource() const {
    std::lock_guard lock(mutex_);
    return accessing_;
}

bool CMFileItem::isPresenting() const {
    std::lock_guard lock(mutex_);
    return presenter_ != nullptr;
}

void CMFileItem::setFileItemDidChange(Handler handler) {
    std::lock_guard lock(mutex_);
    fileItemDidChange_ = std::move(handler);
}
void CMFileItem::setFileItemDidChangeForCellDisplaying(Handler handler) {
    std::lock_guard lock(mutex_);
    fileItemDidChangeForCellDisplaying_ = std::move(handler);
}
void CMFileItem::setFileItemDidLoseAccessPermisson(Handler handler) {
    std::lock_guard lock(mutex_);
    fileItemDidLoseAccessPermisson_ = std::move(handler);
}
// The watch depends on whether this handler is set, so it is re-evaluated after each change. The
// inner scope releases the mutex first, since updateSubitemWatch locks it again.
void CMFileItem::setSubitemDidChange(Handler handler) {
    {
        std::lock_guard lock(mutex_);
        subitemDidChange_ = std::move(handler);
    }
    updateSubitemWatch();
}

// Takes a member pointer so that the field itself is read under the lock, and returns a copy for
// the caller to run unlocked. A handler may therefore call back into the item, even to replace
// itself, without deadlock. The copy is empty when none is installed.
CMFileItem::Handler CMFileItem::handler(const Handler CMFileItem::*member) const {
    std::lock_guard lock(mutex_);
    return this->*member;
}

// Finds out for itself what the other overload is given: where the item lies and, only outside the
// documents folder, a bookmark for it.
void CMFileItem::startPresenting(bool responsible) {
    const auto url = fileURL();
    const bool insideDocuments = urlIsInsideDocumentsDirectory(url);
    std::optional<FileBookmark::Data> bookmark;
    if (!insideDocuments) bookmark = FileBookmark::create(url);
    startPresenting(responsible, std::move(bookmark), insideDocuments);
}

void CMFileItem::startPresenting(bool responsible, std::optional<FileBookmark::Data> bookmark, bool insideDocuments) {
    {
        std::lock_guard lock(mutex_);
        responsible_ = responsible;
        // Inside the documents folder the access flag and the bookmark are left as they were.
        // Outside it the bookmark is always replaced, so passing none drops an earlier one, and
        // presentedItemDidMove then treats the item as one without a bookmark.
        if (!insideDocuments) {
            if (responsible) accessing_ = true;
            bookmarkData_ = std::move(bookmark);
        }
    }
    registerPresenter();
}

void CMFileItem::stopPresenting() {
    unregisterPresenter();
    // Access is only ever started outside the documents folder: ending it needs no look at where
    // the item lies (a share that does not answer would hold the owner up).
    std::lock_guard lock(mutex_);
    if (responsible_) accessing_ = false;
}

void stopPresentingFileItems(const std::vector<CMFileItemPtr>& items) {
    for (const auto& item : items)
        if (item) item->stopPresenting();
}

void stopPresentingFileItems(const CMFileItemSet& items) {
    for (const auto& item : items)
        if (item) item->stopPresenting();
}

// Safe to repeat while already presenting: the new presenter takes the old one's place, and the
// old one is then removed.
void CMFileItem::registerPresenter() {
    auto presenter = std::make_shared<Presenter>(weak_from_this(), fileURL());
    std::shared_ptr<Presenter> previous;
    {
        std::lock_guard lock(mutex_);
        // From this swap on, speaksFor rejects the previous presenter, even before the registry
        // has let it go.
        previous = std::exchange(presenter_, presenter);
    }
    // The new one first: presented again in the same folder, the item keeps the folder's watch
    // rather than ending it and waiting for a new one (on a share that does not answer, a patience).
    PresenterRegistry::shared().addFilePresenter(presenter);
    if (previous) PresenterRegistry::shared().removeFilePresenter(previous.get());
    updateSubitemWatch();
}

void CMFileItem::unregisterPresenter() {
    std::shared_ptr<Presenter> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(presenter_, nullptr);
    }
    if (previous) PresenterRegistry::shared().removeFilePresenter(previous.get());
    updateSubitemWatch();
}

// Ends the current watch and starts another only if the item is presented, has a subitem listener
// and is a directory. To be called without the mutex held, after any change to one of these or to
// the URL.
void CMFileItem::updateSubitemWatch() {
    bool wanted;
    std::filesystem::path url;
    {
        std::lock_guard lock(mutex_);
        wanted = presenter_ && subitemDidChange_;
        url = fileURL_;
    }
    subitemWatch_.remove();
    if (!wanted || !urlIsDirectory(url)) return;
    // Shared by the watch callback and the block it queues, so it outlives whichever of them ends
    // first. Each new watch gets its own flag.
    auto pending = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<CMFileItem> weak = weak_from_this();
    subitemWatch_ = FolderWatcher::shared().watch(url, [weak, pending](const FolderEvent& event) {
        // The application's own write to a file leaves the folder's entries as they were; the
        // file's item hears of it through its own presenter.
        using Kind = FolderEvent::Kind;
        if (event.ownWrite && (event.kind == Kind::modified || event.kind == Kind::attributes)) return;
        // Many changes in a burst make one notification: the listener re-reads the folder anyway.
        if (pending->exchange(true)) return;
        auto changed = event.path();
        DispatchQueue::main().async([weak, pending, changed] {
            // Cleared before the listener is told: a change that comes while it re-reads the
            // folder then queues another notification instead of being lost.
            pending->store(false);
            if (auto self = weak.lock()) self->presentedSubitemDidChange(changed);
        });
    });
}

void CMFileItem::callChangeHandlers() {
    // Each handler is fetched just before its call, so the first one may replace or clear the
    // second.
    if (auto h = handler(&CMFileItem::fileItemDidChange_)) h();
    if (auto h = handler(&CMFileItem::fileItemDidChangeForCellDisplaying_)) h();
}

std::optional<FileDisplayFacts> CMFileItem::displayFacts() const {
    std::lock_guard lock(mutex_);
    return displayFacts_;
}

void CMFileItem::setDisplayFacts(FileDisplayFacts facts) {
    std::lock_guard lock(mutex_);
    // Only a strictly later look replaces the facts: with look 12 kept, 9 and 12 are dropped and
    // 13 is taken. Loads may thus finish in any order without older facts covering newer ones.
    if (!displayFacts_ || facts.look > displayFacts_->look) displayFacts_ = std::move(facts);
}

// False while there are no facts. If a change took look 7, facts of look 6 are stale and those of
// look 8 are current.
bool CMFileItem::displayFactsAreCurrent() const {
    std::lock_guard lock(mutex_);
    return displayFacts_ && displayFacts_->look > changedAtLook_;
}

void CMFileItem::displayFactsDidArrive() {
    std::weak_ptr<CMFileItem> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        // The handler is fetched when the block runs, so one installed after queuing is the one
        // called, and an item released meanwhile is skipped.
        if (auto self = weak.lock())
            if (auto h = self->handler(&CMFileItem::fileItemDidChangeForCellDisplaying_)) h();
    });
}

void CMFileItem::presentedItemDidChange() {
    {
        std::lock_guard lock(mutex_);
        // Stamped before the handlers run, so a row that asks displayFactsAreCurrent from its
        // handler already sees its old facts as stale.
        changedAtLook_ = FileDisplayFacts::nextLook();
    }
    callChangeHandlers();
    reportDownloadProgress();
}

// An item with a bookmark is taken off the registry, resolved at its new place and presented
// again; one without just takes the new URL. Where the item cannot be resolved or has landed in
// the trash, it stays unregistered and the lost-access handler is called in place of the change
// handlers.
void CMFileItem::presentedItemDidMove(const std::filesystem::path& newURL) {
    {
        std::lock_guard lock(mutex_);
        changedAtLook_ = FileDisplayFacts::nextLook();
    }
    auto bookmark = bookmarkData();
    if (bookmark) {
        auto oldURL = fileURL();
        unregisterPresenter();
        {
            std::lock_guard lock(mutex_);
            if (!pathIsInsideDocumentsFolderByName(oldURL) && responsible_) accessing_ = false;
        }
        auto resolved = FileBookmark::resolve(*bookmark, &newURL);
        if (!resolved) {
            // The URL is updated even on failure, so the owner's handler sees where the item went.
            setFileURL(newURL);
            if (auto h = handler(&CMFileItem::fileItemDidLoseAccessPermisson_)) h();
            return;
        }
        setFileURL(*resolved);
        if (isInTrashFolder(*resolved)) {
            if (auto h = handler(&CMFileItem::fileItemDidLoseAccessPermisson_)) h();
            return;
        }
        // Makes a fresh bookmark for the new place and, if the item is responsible and still
        // outside the documents folder, marks access as held again.
        startPresenting(isRespondsForExternalFileAccessingControl());
    } else {
        setFileURL(newURL);
        // The presenter stays registered here, and only the folder watch has to follow to the new
        // URL.
        updateSubitemWatch();
    }
    callChangeHandlers();
    reportDownloadProgress();
}

void CMFileItem::presentedSubitemDidChange(const std::filesystem::path&) {
    if (auto h = handler(&CMFileItem::subitemDidChange_)) h();
}

std::set<UbiquityKey> CMFileItem::observedPresentedItemUbiquityAttributes() {
    return {UbiquityKey::downloadRequested, UbiquityKey::isDownloading, UbiquityKey::downloadingStatus,
            UbiquityKey::downloadingError};
}

void CMFileItem::presentedItemDidChangeUbiquityAttributes(const std::set<UbiquityKey>& keys) {
    auto url = fileURL();
    auto values = provider_->readValues(url, keys);
    // Unreadable values leave the last known download state in place, and nobody is notified.
    if (!values) return;
    UbiquitousItemDownloadAttribute attribute;
    attribute.isRequested = values->downloadRequested.value_or(false);
    attribute.isDownloading = values->isDownloading.value_or(false);
    if (values->downloadingStatus) {
        attribute.downloadingStatus = *values->downloadingStatus;
    } else {
        // With no status reported, a file in the app group container counts as current and one
        // elsewhere as not downloaded.
        attribute.downloadingStatus = browserPathRules()->isInsideAppGroupContainer(url)
                                          ? UbiquitousDownloadingStatus::current
                                          : UbiquitousDownloadingStatus::notDownloaded;
    }
    attribute.downloadingError = values->downloadingError;
    {
        std::lock_guard lock(mutex_);
        downloadAttribute_ = attribute;
    }
    callChangeHandlers();
    reportDownloadProgress();
}

std::string CMFileItem::normalisedPath() const {
    std::lock_guard lock(mutex_);
    return normalisedPath_;
}

// Built from the same normalised path as isEqual, as hashed sets require. A move changes it, so a
// set filled before the move cannot be relied on to find the item afterwards.
std::size_t CMFileItem::hash() const { return std::hash<std::string>()(normalisedPath()); }

bool CMFileItem::isEqual(const CMFileItem& other) const {
    if (this == &other) return true;
    return normalisedPath() == other.normalisedPath();
}

std::string CMFileItem::description() const {
    std::ostringstream text;
    text << "<CMFileItem: " << static_cast<const void*>(this) << "> " << fileURL().string();
    return text.str();
}

std::optional<CMFileItem::UbiquitousItemDownloadAttribute> CMFileItem::ubiquitousItemDownloadAttribute() const {
    std::lock_guard lock(mutex_);
    return downloadAttribute_;
}

// The order of the tests decides: an item both requested and downloading reads "Downloading...",
// and "Update available" appears only when neither flag is set.
std::string CMFileItem::downloadStatusText(bool isDownloading, bool isRequested, UbiquitousDownloadingStatus status,
                                           const std::optional<FileError>& error) {
    if (status == UbiquitousDownloadingStatus::current) return localizedString("");
    if (isDownloading) return localizedString("Downloading...");
    if (isRequested) return localizedString("Download requested");
    if (status == UbiquitousDownloadingStatus::downloaded) return localizedString("Update available");
    if (status == UbiquitousDownloadingStatus::notDownloaded) return localizedString("Not downloaded");
    if (error) return localizedString("Download error");
    return std::string();
}

// Finds the sidecar files of a database that still wait in the cloud; other types have none. For
// "a.db" and a suffix "-x", a placeholder ".a.db-x.icloud" yields "a.db-x" in the same folder, the
// real name rather than the placeholder's.
std::vector<std::filesystem::path> CMFileItem::companionFileURLs() const {
    auto url = urlRemovingICloudPlaceholderName(fileURL());
    std::vector<std::filesystem::path> companions;
    auto type = urlFileTypeIdentifier(url);
    if (!type || *type != CobblemereConstants::databaseTypeIdentifier()) return companions;
    auto folder = url.parent_path();
    auto name = url.filename().string();
    for (const auto& suffix : CobblemereConstants::sidecarFileSuffixes()) {
        std::error_code error;
        auto placeholder = folder / placeholderNameFor(name + suffix);
        // A status that could not be read is also different from not_found, so the error check is
        // what keeps such files out.
        if (std::filesystem::symlink_status(placeholder, error).type() != std::filesystem::file_type::not_found &&
            !error)
            companions.push_back(folder / (name + suffix));
    }
    return companions;
}

std::vector<std::filesystem::path> CMFileItem::urlsToDownload() const {
    std::vector<std::filesystem::path> urls;
    auto attribute = ubiquitousItemDownloadAttribute();
    // Until attributes have been received there is no state to judge by, and only companions are
    // listed.
    if (attribute && attribute->downloadingStatus == UbiquitousDownloadingStatus::notDownloaded)
        urls.push_back(fileURL());
    auto companions = companionFileURLs();
    urls.insert(urls.end(), companions.begin(), companions.end());
    return urls;
}

bool CMFileItem::startDownloadingUbiquitousItems() { return startDownloadingUbiquitousItems(true); }

bool CMFileItem::startDownloadingUbiquitousItems(bool mayHaveCompanions) {
    std::vector<std::filesystem::path> urls;
    if (mayHaveCompanions) {
        urls = urlsToDownload();
    } else if (auto attribute = ubiquitousItemDownloadAttribute();
               attribute && attribute->downloadingStatus == UbiquitousDownloadingStatus::notDownloaded) {
        urls.push_back(fileURL());
    }
    for (const auto& url : urls) (void)provider_->startDownloading(url);
    // True means there was something to ask for; it does not tell whether the provider accepted
    // the requests.
    return !urls.empty();
}

// The item keeps only a weak reference, so the caller must hold the result for as long as it wants
// progress. A second call replaces the subject, and the earlier one hears nothing more from this
// item.
std::shared_ptr<CMFileItem::DownloadPublisher> CMFileItem::downloadPublisher() {
    auto subject = std::make_shared<DownloadPublisher>();
    {
        std::lock_guard lock(mutex_);
        downloadSubject_ = subject;
    }
    auto url = fileURL();
    std::error_code error;
    bool fileExists = std::filesystem::symlink_status(url, error).type() != std::filesystem::file_type::not_found;
    auto placeholder = url.parent_path() / placeholderNameFor(url.filename().string());
    bool placeholderExists =
        std::filesystem::symlink_status(placeholder, error).type() != std::filesystem::file_type::not_found;
    // Waiting makes sense only when the file is missing and its placeholder is there: no "a.db"
    // but an ".a.db.icloud". In the other cases the subject completes at once.
    if (fileExists || !placeholderExists) {
        networkPathMonitor_->cancel();
        subject->complete();
    } else {
        networkPathMonitor_->start(DispatchQueue::main());
    }
    return subject;
}

void CMFileItem::networkPathDidUpdate(NetworkPathStatus status) {
    if (status == NetworkPathStatus::satisfied) {
        // startDownloading returns an error on failure. The monitor is cancelled first so that no
        // further path update retries, then the subject fails.
        if (auto failure = provider_->startDownloading(fileURL())) {
            networkPathMonitor_->cancel();
            std::shared_ptr<DownloadPublisher> subject;
            {
                std::lock_guard lock(mutex_);
                subject = downloadSubject_.lock();
            }
            if (subject) subject->fail(*failure);
            return;
        }
    }
    reportDownloadProgress();
}

// Does nothing without both a living subject and a known state. Otherwise it sends the state and
// then decides whether the download is finished, failed or still going.
void CMFileItem::reportDownloadProgress() {
    std::shared_ptr<DownloadPublisher> subject;
    std::optional<UbiquitousItemDownloadAttribute> attribute;
    {
        std::lock_guard lock(mutex_);
        subject = downloadSubject_.lock();
        attribute = downloadAttribute_;
    }
    if (!subject || !attribute) return;
    // Sent before any ending, so the subscriber receives the final state ahead of completion or
    // failure.
    subject->send(*attribute);
    if (attribute->downloadingStatus == UbiquitousDownloadingStatus::current) {
        networkPathMonitor_->cancel();
        subject->complete();
        return;
    }
    // Nothing is under way yet: only a reported error ends the wait, otherwise the subject stays
    // open for later attributes.
    if (!attribute->isRequested && !attribute->isDownloading &&
        attribute->downloadingStatus != UbiquitousDownloadingStatus::downloaded) {
        if (attribute->downloadingError) {
            networkPathMonitor_->cancel();
            subject->fail(*attribute->downloadingError);
        }
        return;
    }
    // A requested or running download goes on while the network is reachable; without it the wait
    // ends in failure.
    if (networkPathMonitor_->currentStatus() == NetworkPathStatus::satisfied) return;
    networkPathMonitor_->cancel();
    subject->fail(FileError::withMessage(localizedString("Failed to download file.")));
}

}  // namespace cobblemere
