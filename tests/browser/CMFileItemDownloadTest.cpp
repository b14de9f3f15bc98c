/*
 * Drives a file item's download status and its download publisher with a fake cloud provider and a
 * fake network monitor. The fixture installs the fake provider before each of its tests and
 * removes it afterwards. A test sets the provider's values, tells the item that its attributes
 * changed, and then reads the item's attribute or what a subscriber recorded. The provider keeps a
 * pointer to the monitor it handed out, so the test can also play the network. Subscribing has to
 * come before reporting, and the checks follow each report directly because nothing here waits.
 */
#include <gtest/gtest.h>

#include <map>

#include "TestFiles.h"
#include "Wait.h"
#include "TestEnvironment.h"
#include "browser/CMFileItem.h"

namespace cobblemere {
namespace {

using testing::makeTempDir;
using testing::writeFile;
using Status = UbiquitousDownloadingStatus;
namespace fs = std::filesystem;

// A network that tests switch on and off by hand.
class FakeMonitor : public NetworkPathMonitor {
public:
    // The queue is ignored: report() calls the handler on the caller's thread, so a test sees the
    // effect as soon as report() returns.
    void start(DispatchQueue&) override {
        running = true;
        ++starts;
    }
    void cancel() override { running = false; }
    NetworkPathStatus currentStatus() const override { return status; }
    bool isRunning() const override { return running; }
    void report(NetworkPathStatus newStatus) {
        status = newStatus;
        // The new status is stored in any case, but the handler hears of it only between start()
        // and cancel(). A test that reports before the publisher has subscribed to the network
        // would change nothing but currentStatus().
        if (running && pathUpdateHandler) pathUpdateHandler(newStatus);
    }
    NetworkPathStatus status = NetworkPathStatus::satisfied;
    bool running = false;
    int starts = 0;
};

class FakeProvider : public CloudStatusProvider {
public:
    // Fills in just the fields whose keys were asked for and leaves the rest empty, which is what
    // lets a test tell a partial read from a full one. An empty result as a whole stands for
    // values that cannot be read.
    std::optional<UbiquityResourceValues> readValues(const fs::path&, const std::set<UbiquityKey>& keys) override {
        if (!readable) return std::nullopt;
        UbiquityResourceValues result;
        if (keys.count(UbiquityKey::downloadRequested)) result.downloadRequested = values.downloadRequested;
        if (keys.count(UbiquityKey::isDownloading)) result.isDownloading = values.isDownloading;
        if (keys.count(UbiquityKey::downloadingStatus)) result.downloadingStatus = values.downloadingStatus;
        if (keys.count(UbiquityKey::downloadingError)) result.downloadingError = values.downloadingError;
        return result;
    }
    // The URL is recorded even when startFailure is set, so started lists attempts, not successes.
    // An empty return value means the download was started.
    std::optional<FileError> startDownloading(const fs::path& url) override {
        started.push_back(url);
        return startFailure;
    }
    std::unique_ptr<NetworkPathMonitor> makeNetworkPathMonitor() override {
        auto monitor = std::make_unique<FakeMonitor>();
        // Ownership goes to the caller, so this pointer is good only while the caller keeps the
        // monitor. A second call replaces it, and tests then reach the newest monitor.
        lastMonitor = monitor.get();
        return monitor;
    }
    UbiquityResourceValues values;
    bool readable = true;
    std::optional<FileError> startFailure;
    std::vector<fs::path> started;
    FakeMonitor* lastMonitor = nullptr;
};

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        provider = std::make_shared<FakeProvider>();
        CloudStatusProvider::install(provider);
        folder = makeTempDir();
    }
    // The provider is installed for the whole process, so it is taken out again to keep it from
    // serving tests outside this fixture.
    void TearDown() override { CloudStatusProvider::install(nullptr); }

    // Subscribes and records what arrives.
    struct Recorder {
        std::vector<CMFileItem::UbiquitousItemDownloadAttribute> values;
        bool finished = false;
        std::optional<FileError> error;
    };
    // Both callbacks share the recorder with the test, so it outlives whichever goes first.
    // Nothing here keeps the publisher alive; a test that wants further values must hold it.
    // Success is finished without an error, failure is finished with one.
    std::shared_ptr<Recorder> subscribe(const std::shared_ptr<CMFileItem::DownloadPublisher>& publisher) {
        auto recorder = std::make_shared<Recorder>();
        publisher->subscribe([recorder](const auto& value) { recorder->values.push_back(value); },
                             [recorder](const std::optional<FileError>& error) {
                                 recorder->finished = true;
                                 recorder->error = error;
                             });
        return recorder;
    }
    // The order is requested, then downloading, the reverse of downloadStatusText(). Two bare
    // booleans are easily swapped between the two.
    void report(CMFileItem& item, std::optional<bool> requested, std::optional<bool> downloading,
                std::optional<Status> status, std::optional<FileError> error = std::nullopt) {
        // The braces fill the fields by position, so this line depends on the order in which
        // UbiquityResourceValues takes them.
        provider->values = {requested, downloading, status, std::move(error)};
        item.presentedItemDidChangeUbiquityAttributes(CMFileItem::observedPresentedItemUbiquityAttributes());
    }

    std::shared_ptr<FakeProvider> provider;
    fs::path folder;
};

TEST_F(Download, StatusTextFollowsTheFirstRuleThatApplies) {
    FileError error = FileError::withMessage("boom");
    // Each row shows which rule wins. Current gives an empty text even with both flags set. A
    // request on a downloaded file gives "Download requested" and not "Update available", so the
    // flag goes before the status. The last row carries an error, yet the text stays "Not
    // downloaded".
    struct Case {
        bool downloading, requested;
        Status status;
        bool withError;
        const char* text;
    } cases[] = {
        {true, true, Status::current, false, ""},
        {true, false, Status::notDownloaded, false, "Downloading..."},
        {false, true, Status::downloaded, false, "Download requested"},
        {false, false, Status::downloaded, false, "Update available"},
        {false, false, Status::notDownloaded, false, "Not downloaded"},
        {false, false, Status::notDownloaded, true, "Not downloaded"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMFileItem::downloadStatusText(c.downloading, c.requested, c.status,
                                                 c.withError ? std::optional(error) : std::nullopt),
                  c.text);
}

TEST_F(Download, LocalDatabaseNeedsNothing) {
    writeFile(folder / "a.db");
    auto item = CMFileItem::make(folder / "a.db");
    EXPECT_TRUE(item->companionFileURLs().empty());
    EXPECT_TRUE(item->urlsToDownload().empty());
    EXPECT_FALSE(item->startDownloadingUbiquitousItems());
    // With nothing to fetch, the publisher completes inside subscribe(), without a value and
    // without an error.
    auto recorder = subscribe(item->downloadPublisher());
    EXPECT_TRUE(recorder->finished);
    EXPECT_FALSE(recorder->error);
    EXPECT_TRUE(recorder->values.empty());
    // A late subscriber still hears the completion.
    auto publisher = item->downloadPublisher();
    auto late = subscribe(publisher);
    EXPECT_TRUE(late->finished);
}

// A companion counts when its placeholder is on disk: ".a.db-wal.icloud" yields "a.db-wal". The
// journal is already there in full, so it is left out, and the placeholder beside s.sql is ignored
// because s.sql is no database. Asking from the database's own placeholder gives the same answer
// as asking from its real name.
TEST_F(Download, CompanionsAreOnlyThoseWaitingAsPlaceholdersOfADatabase) {
    writeFile(folder / ".a.db.icloud");
    writeFile(folder / ".a.db-wal.icloud");
    writeFile(folder / "a.db-journal");
    writeFile(folder / ".s.sql-wal.icloud");
    EXPECT_EQ(CMFileItem::make(folder / ".a.db.icloud")->companionFileURLs(),
              std::vector<fs::path>{folder / "a.db-wal"});
    EXPECT_EQ(CMFileItem::make(folder / "a.db")->companionFileURLs(), std::vector<fs::path>{folder / "a.db-wal"});
    EXPECT_TRUE(CMFileItem::make(folder / "s.sql")->companionFileURLs().empty());

    auto item = CMFileItem::make(folder / "a.db");
    // Once the database itself is reported as not downloaded, it heads the list and its companion
    // follows. The provider is then asked in that same order.
    report(*item, false, false, Status::notDownloaded);
    EXPECT_EQ(item->urlsToDownload(), (std::vector<fs::path>{folder / "a.db", folder / "a.db-wal"}));
    EXPECT_TRUE(item->startDownloadingUbiquitousItems());
    EXPECT_EQ(provider->started, item->urlsToDownload());
}

TEST_F(Download, AChangeOfOnlySomeKeysResetsTheOthers) {
    auto item = CMFileItem::make(folder / "a.db");
    report(*item, true, true, Status::notDownloaded, FileError::withMessage("old"));
    // The provider holds true for both flags, but the next call asks for the status alone. The
    // attribute is rebuilt from that answer and not merged with the earlier one, so both flags
    // fall back to false and the error "old" disappears.
    provider->values = {true, true, Status::downloaded, std::nullopt};
    item->presentedItemDidChangeUbiquityAttributes({UbiquityKey::downloadingStatus});
    auto attribute = item->ubiquitousItemDownloadAttribute();
    ASSERT_TRUE(attribute);
    EXPECT_FALSE(attribute->isRequested);
    EXPECT_FALSE(attribute->isDownloading);
    EXPECT_EQ(attribute->downloadingStatus, Status::downloaded);
    EXPECT_FALSE(attribute->downloadingError);

    // Unreadable values leave the attribute as it was.
    provider->readable = false;
    item->presentedItemDidChangeUbiquityAttributes(CMFileItem::observedPresentedItemUbiquityAttributes());
    EXPECT_EQ(item->ubiquitousItemDownloadAttribute()->downloadingStatus, Status::downloaded);
}

TEST_F(Download, PublisherWaitsForAPlaceholderAndCompletesWhenCurrent) {
    // The placeholder on disk is what makes the publisher wait; a file that is present in full
    // completes it at once.
    writeFile(folder / ".a.db.icloud");
    auto item = CMFileItem::make(folder / "a.db");
    auto publisher = item->downloadPublisher();
    auto recorder = subscribe(publisher);
    EXPECT_FALSE(recorder->finished);
    ASSERT_TRUE(provider->lastMonitor->running);

    // The monitor reports a reachable network: the download is started.
    provider->lastMonitor->report(NetworkPathStatus::satisfied);
    EXPECT_EQ(provider->started, std::vector<fs::path>{folder / "a.db"});

    report(*item, true, true, Status::notDownloaded);
    EXPECT_FALSE(recorder->finished);
    report(*item, false, false, Status::current);
    EXPECT_TRUE(recorder->finished);
    EXPECT_FALSE(recorder->error);
    // Two reports give two values, so the one that completes the publisher is passed on as well.
    EXPECT_EQ(recorder->values.size(), 2u);
    EXPECT_FALSE(provider->lastMonitor->running);
}

TEST_F(Download, PublisherFailsWhenTheNetworkGoesAwayDuringADownload) {
    writeFile(folder / ".a.db.icloud");
    auto item = CMFileItem::make(folder / "a.db");
    auto publisher = item->downloadPublisher();
    auto recorder = subscribe(publisher);
    // The download has to be under way before the network goes. The failure then carries the
    // publisher's own message, as the provider supplied no error.
    report(*item, true, true, Status::notDownloaded);
    provider->lastMonitor->report(NetworkPathStatus::unsatisfied);
    ASSERT_TRUE(recorder->finished);
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->message, "Failed to download file.");
}

TEST_F(Download, PublisherFailsWithThePlatformsErrors) {
    writeFile(folder / ".a.db.icloud");
    {
        // A download error while nothing is requested or running.
        auto item = CMFileItem::make(folder / "a.db");
        auto publisher = item->downloadPublisher();
        auto recorder = subscribe(publisher);
        report(*item, false, false, Status::notDownloaded);
        EXPECT_FALSE(recorder->finished);  // nothing to go on yet: keep waiting
        // The flags and the status are the same as in the report before; the error alone turns
        // waiting into failure, and its message arrives unchanged.
        report(*item, false, false, Status::notDownloaded, FileError::withMessage("quota"));
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->message, "quota");
    }
    {
        // Starting the download fails once the network is there.
        provider->startFailure = FileError::withMessage("denied");
        auto item = CMFileItem::make(folder / "a.db");
        auto publisher = item->downloadPublisher();
        auto recorder = subscribe(publisher);
        provider->lastMonitor->report(NetworkPathStatus::satisfied);
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->message, "denied");
    }
}

TEST_F(Download, ReportsStopOnceTheLastSubscriberIsGone) {
    writeFile(folder / ".a.db.icloud");
    auto item = CMFileItem::make(folder / "a.db");
    auto recorder = subscribe(item->downloadPublisher());  // the publisher itself is dropped here
    // A current status would complete a publisher that is still held, as shown above. Neither the
    // item nor the recorder holds this one, so the report reaches nobody.
    report(*item, false, false, Status::current);
    EXPECT_FALSE(recorder->finished);
}

// Runs without the fixture and so without the fake provider. A plain local file is reported as
// current, whose description is empty, like the first row of the status table.
TEST(DownloadLocal, InstalledProviderReportsLocalFilesAsCurrent) {
    auto folder = makeTempDir();
    writeFile(folder / "a.db");
    auto item = CMFileItem::make(folder / "a.db");
    item->presentedItemDidChangeUbiquityAttributes(CMFileItem::observedPresentedItemUbiquityAttributes());
    ASSERT_TRUE(item->ubiquitousItemDownloadAttribute());
    EXPECT_EQ(item->ubiquitousItemDownloadAttribute()->downloadingStatus, Status::current);
    EXPECT_EQ(item->ubiquitousItemDownloadAttribute()->description(), "");
}

}  // namespace
}  // namespace cobblemere
