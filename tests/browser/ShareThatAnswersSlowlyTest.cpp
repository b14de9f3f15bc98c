// A share whose every request is answered late (a far network share without attribute caching)
// lists its recent documents and external items at every check and after a restart, whatever
// their depth and however slow a sibling; nothing stored is ever dropped because the share was
// slow, stopped or away; and once it answers, everything of it is listed again without the user
// doing anything.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <functional>
#include <memory>
#include <optional>

#include "HeldShare.h"
#include "ShellCommand.h"
#include "StoppableShare.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "Wait.h"
#include "browser/BrowserPathRules.h"
#include "browser/CMExternalFilesManager.h"
#include "browser/CMRecentsList.h"
#include "browser/CMRecentsManager.h"
#include "foundation/CobblemereConstants.h"
#include "platform/UserDefaults.h"

namespace cobblemere {
namespace {
namespace share_that_answers_slowly {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HeldShare;

// A wait that only a hang outlasts: what is asserted is what ends up listed, never how soon.
constexpr auto listedBound = testing::personWaitBound;

// What reached the store's file.
std::vector<fs::path> storedPaths(UserDefaults& store, const char* key) {
    EXPECT_TRUE(store.waitUntilSaved(listedBound));
    std::vector<fs::path> paths;
    if (auto array = UserDefaults(store.path()).arrayValue(key))
        for (const auto& entry : *array)
            if (auto bytes = entry.bytesValue()) paths.push_back(FileBookmark::recordedPath(*bytes).value_or(""));
    return paths;
}

// Waits until no look runs any more (looks left behind by a lookup included).
bool looksEnded() {
    return testing::waitFor([] { return FileBookmark::looksRunningForTesting() == 0; }, listedBound);
}

std::vector<fs::path> sorted(std::vector<fs::path> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The recents and external items of one window over a standard and an application-group store,
// made again for a restart.
struct Window {
    UserDefaults& standard;
    UserDefaults& group;
    std::shared_ptr<CMRecentsManager> recents;
    std::shared_ptr<CMExternalFilesManager> external;

    Window(UserDefaults& standardStore, UserDefaults& groupStore) : standard(standardStore), group(groupStore) {
        open();
    }
    ~Window() { close(); }
    // As the application's shared managers are made: the recents' first check finds the
    // external items loaded.
    void open() {
        external = CMExternalFilesManager::make(standard, &group, [this] { return recents.get(); });
        recents =
            CMRecentsManager::make(standard, [this] { return external ? external->fileItems() : CMFileItemSet{}; });
    }
    void close() {
        if (recents) EXPECT_TRUE(testing::drain(recents->execQueue()));
        external.reset();
        recents.reset();
    }
    void restart() {
        close();
        open();
    }
    std::vector<fs::path> listed() const { return recents->recentDocumentURLs(); }
    std::vector<fs::path> shown() const {
        std::vector<fs::path> urls;
        for (const auto& item : external->fileItems()) urls.push_back(item->fileURL());
        return sorted(urls);
    }
    // A check of the recents' entries, run on their queue; returns once it is done.
    void checkRecents() {
        auto done = std::make_shared<std::atomic<bool>>(false);
        recents->removeRecentDocuments({}, [done] { *done = true; });
        EXPECT_TRUE(testing::waitFor([&] { return done->load(); }, listedBound));
    }
    void checkExternal() { external->removeFileItems({}); }
    std::vector<fs::path> storedRecents() const { return storedPaths(standard, CMRecentsManager::storageKey); }
    std::vector<fs::path> storedExternal() const { return storedPaths(group, CMExternalFilesManager::storageKey); }
};

// What a window should list, and what its stores should hold, all along.
struct Expected {
    std::vector<fs::path> recents;   // listed and stored, in order
    std::vector<fs::path> external;  // shown and stored, in order added
};

// Waits, without any action, until the window lists what is expected and its stores hold it (a
// save lists before it writes, and an entry kept unlisted while a look at it is under way goes at
// the re-check that look's answer brings).
void expectListedAndKept(Window& window, const Expected& expected, const std::string& what) {
    auto listed = [&] { return window.listed() == expected.recents && window.shown() == sorted(expected.external); };
    auto stored = [&] {
        return window.storedRecents() == expected.recents && window.storedExternal() == expected.external;
    };
    EXPECT_TRUE(testing::waitFor([&] { return listed() && stored(); }, listedBound))
        << what << ": listed " << ::testing::PrintToString(window.listed()) << ", shown "
        << ::testing::PrintToString(window.shown());
    EXPECT_EQ(window.storedRecents(), expected.recents) << what;
    EXPECT_EQ(window.storedExternal(), expected.external) << what;
}

// One kind of slow share: a held share with every request held `hold`, or sshfs to this
// machine with its caches off.
struct SlowShare {
    const char* name;
    std::chrono::milliseconds hold;
    bool sshfs = false;
};

// Mounts `source` at `at` as the row says; a reason when it cannot be.
class MountedShare {
public:
    MountedShare(const SlowShare& kind, const fs::path& source, const fs::path& at) : at_(at) {
        fs::create_directories(at);
        if (!kind.sshfs) {
            held_.emplace(source, at, kind.hold);
            if (!held_->mounted()) reason_ = held_->reason();
            return;
        }
        // Only where this machine lets its own root in by key, without asking.
        const auto made = testing::runCommand(
            "command -v sshfs >/dev/null && ssh -o BatchMode=yes -o StrictHostKeyChecking=no localhost true && "
            "sshfs -o cache=no,dir_cache=no,BatchMode=yes,StrictHostKeyChecking=no localhost:" +
            testing::shellQuoted(source.string()) + " " + testing::shellQuoted(at.string()));
        if (made.status != 0)
            reason_ = "sshfs to this machine cannot run here (no sshfs, or no ssh server letting root in by key): " +
                      made.output;
        else
            sshfs_ = true;
    }
    ~MountedShare() {
        if (sshfs_ && ::umount2(at_.c_str(), 0) != 0) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return reason_.empty(); }
    const std::string& reason() const { return reason_; }
    // Requests at a path with this component are held `each` (held shares only).
    void holdName(const std::string& name, std::chrono::milliseconds each) {
        if (held_) held_->holdName(name, each);
    }

private:
    fs::path at_;
    std::optional<HeldShare> held_;
    bool sshfs_ = false;
    std::string reason_;
};

class SlowShareLists : public ::testing::TestWithParam<SlowShare> {};

// Documents at the share's root and two folders deeper, a sibling slower than the patience, an
// external file item that is also a recent document, and the share's folder an external item
// holding them: all listed after every check and after a restart, nothing dropped.
TEST_P(SlowShareLists, EverythingItTellsIsListedAtEveryCheckAndAfterARestart) {
    const SlowShare kind = GetParam();
    const fs::path dir = testing::makeTempDir("slow-share");
    const fs::path source = dir / "source", share = dir / "Share";
    for (const char* name : {"root.db", "a/b/deep.db", "slow.db", "item.db"}) testing::writeFile(source / name);
    const fs::path documents = CobblemereConstants::documentsDirectoryURL() / dir.filename();
    const fs::path local = documents / "local.db";
    testing::writeFile(local);

    // Stored while the share answered at once: the documents, newest first, and the share's
    // folder and one of its files as external items.
    UserDefaults standard(dir / "standard.json"), group(dir / "group.json");
    const Expected before{{share / "root.db", share / "a/b/deep.db", share / "slow.db", share / "item.db"},
                          {share, share / "item.db"}};
    {
        MountedShare fast({"answering", 0ms}, source, share);
        if (!fast.mounted()) GTEST_SKIP() << fast.reason();
        PropertyValue::Array recents, external;
        for (const auto& path : before.recents) recents.emplace_back(*FileBookmark::create(path));
        for (const auto& path : before.external) external.emplace_back(*FileBookmark::create(path));
        standard.set(CMRecentsManager::storageKey, PropertyValue(recents));
        group.set(CMExternalFilesManager::storageKey, PropertyValue(external));
    }
    MountedShare slow(kind, source, share);
    if (!slow.mounted()) GTEST_SKIP() << slow.reason();
    // The sibling: each of its requests held past the patience.
    slow.holdName("slow.db", FileBookmark::lookUpPatience + 500ms);

    Window window(standard, group);
    expectListedAndKept(window, before, std::string(kind.name) + ", started");
    window.recents->addRecentDocument(local);
    Expected withLocal = before;
    withLocal.recents.insert(withLocal.recents.begin(), local);
    expectListedAndKept(window, withLocal, std::string(kind.name) + ", a local document opened");
    window.checkExternal();
    expectListedAndKept(window, withLocal, std::string(kind.name) + ", external items checked");
    window.checkRecents();
    expectListedAndKept(window, withLocal, std::string(kind.name) + ", recents checked");
    window.restart();
    expectListedAndKept(window, withLocal, std::string(kind.name) + ", restarted");
    window.close();
    fs::remove_all(documents);
}

INSTANTIATE_TEST_SUITE_P(Shares, SlowShareLists,
                         ::testing::Values(SlowShare{"held 0.1 s", 100ms}, SlowShare{"held 0.25 s", 250ms},
                                           SlowShare{"held 0.4 s", 400ms}, SlowShare{"held 0.7 s", 700ms},
                                           SlowShare{"sshfs", 0ms, true}),
                         [](const ::testing::TestParamInfo<SlowShare>& info) {
                             if (info.param.sshfs) return std::string("SshfsWithoutCaches");
                             return "HeldMs" + std::to_string(info.param.hold.count());
                         });

// The stores as another window (or the last run) left them, recorded while everything answered.
void storeEntries(UserDefaults& standard, UserDefaults& group, const Expected& entries) {
    PropertyValue::Array recents, external;
    for (const auto& path : entries.recents) recents.emplace_back(*FileBookmark::create(path));
    for (const auto& path : entries.external) external.emplace_back(*FileBookmark::create(path));
    standard.set(CMRecentsManager::storageKey, PropertyValue(recents));
    group.set(CMExternalFilesManager::storageKey, PropertyValue(external));
}

// Documents in an external folder on a share that answers slower than the patience for a check,
// while a local folder is added: nothing of the share is dropped, and once it answers at once
// again everything is listed without any action, then after a restart.
TEST(ShareSlowForAWhile, NothingIsDroppedAndAllIsListedOnceItIsFast) {
    const fs::path dir = testing::makeTempDir("slow-for-a-while");
    const fs::path source = dir / "source", share = dir / "Share", local = dir / "Local";
    for (const char* name : {"Box/doc.db", "Box/sub/deep.db"}) testing::writeFile(source / name);
    fs::create_directories(local);
    HeldShare held(source, share);
    if (!held.mounted()) GTEST_SKIP() << held.reason();
    UserDefaults standard(dir / "standard.json"), group(dir / "group.json");
    const Expected before{{share / "Box/doc.db", share / "Box/sub/deep.db"}, {share / "Box"}};
    storeEntries(standard, group, before);
    Window window(standard, group);
    expectListedAndKept(window, before, "answering");

    held.hold(FileBookmark::lookUpPatience + 500ms);
    window.checkRecents();
    // The documents' looks come back, late: the external folder's is still to be made.
    ASSERT_TRUE(looksEnded());
    window.checkExternal();
    EXPECT_EQ(window.storedRecents(), before.recents) << "slow";
    window.external->addExternalURL(local, false);
    Expected after = before;
    after.external.push_back(local);
    EXPECT_EQ(window.storedRecents(), before.recents) << "slow, a local folder added";
    EXPECT_EQ(window.storedExternal(), after.external) << "slow, a local folder added";

    held.hold(0ms);
    expectListedAndKept(window, after, "answering at once again");
    window.checkRecents();
    expectListedAndKept(window, after, "answering at once again, checked");
    window.restart();
    expectListedAndKept(window, after, "restarted");
}

// An external folder added through a link onto a share while the share does not answer: kept
// while the share is away, across a check and a restart, and shown once it is back, without any
// action. Meanwhile the recents' checks and a Recents list's reload do not wait on the share.
TEST(ShareReachedThroughALink, AnItemAddedWhileItDoesNotAnswerIsKeptWhileItIsAwayAndShownWhenBack) {
    const fs::path dir = testing::makeTempDir("linked-share");
    const fs::path source = dir / "source", share = dir / "Share", link = dir / "ToShare";
    testing::writeFile(source / "Folder" / "doc.db");
    HeldShare held(source, share);
    if (!held.mounted()) GTEST_SKIP() << held.reason();
    fs::create_directory_symlink(share, link);
    UserDefaults standard(dir / "standard.json"), group(dir / "group.json");
    Window window(standard, group);
    const fs::path item = link / "Folder";
    // A bound only a hang outlasts: nothing here waits on the share past a look's patience.
    const auto hangBound = FileBookmark::lookUpPatience + testing::personWaitBound;

    held.stop();
    {
        testing::HangCatch hang([&held] { held.resume(); }, hangBound);
        window.external->addExternalURL(item, false);
        window.recents->addRecentDocument(item / "doc.db");
        window.checkRecents();
        auto list = CMRecentsList::make({"unrelated.type"}, window.recents);
        auto loaded = std::make_shared<std::atomic<bool>>(false);
        list->reload([loaded] { *loaded = true; });
        EXPECT_TRUE(testing::waitFor([&] { return loaded->load(); }, hangBound));
        EXPECT_FALSE(hang.end()) << "waited on the stopped share";
        list.reset();
    }
    EXPECT_EQ(window.storedExternal(), std::vector<fs::path>{item});

    // Away: its mount point is an empty folder of the file system above.
    held.unmount();
    window.checkExternal();
    EXPECT_EQ(window.storedExternal(), std::vector<fs::path>{item}) << "away, checked";
    window.restart();
    EXPECT_EQ(window.storedExternal(), std::vector<fs::path>{item}) << "away, restarted";
    EXPECT_TRUE(window.shown().empty());

    ASSERT_TRUE(held.mount());
    EXPECT_TRUE(testing::waitFor([&] { return window.shown() == std::vector<fs::path>{item}; }, listedBound))
        << "not shown once the share was back";
    EXPECT_EQ(window.storedExternal(), std::vector<fs::path>{item});
}

// A look that told where its item is within the patience does not count as late for what it
// gathers after (here its readability check, held past the patience): the next lookup looks
// again, and sees the file deleted meanwhile.
TEST(ShareLooks, ALookThatToldWhereItsItemIsInTimeNeverCountsAsLate) {
    const fs::path dir = testing::makeTempDir("answered");
    const fs::path source = dir / "source", share = dir / "Share";
    testing::writeFile(source / "doc.db");
    HeldShare held(source, share, 50ms);
    if (!held.mounted()) GTEST_SKIP() << held.reason();
    held.holdAccess(FileBookmark::lookUpPatience + 500ms);
    FileBookmark::Options details;
    details.details = true;
    const auto first = FileBookmark::lookUpPaths({share / "doc.db"}, details).at(0);
    EXPECT_TRUE(first.answered);
    EXPECT_EQ(first.whereabouts, FileBookmark::Whereabouts::found);
    ASSERT_TRUE(looksEnded());
    fs::remove(source / "doc.db");
    const auto second = FileBookmark::lookUpPaths({share / "doc.db"}, details).at(0);
    EXPECT_TRUE(second.answered);
    EXPECT_EQ(second.whereabouts, FileBookmark::Whereabouts::gone) << "the last look's answer was taken";
    ASSERT_TRUE(looksEnded());
}

// Many items of one share that answers each request in well under the patience, but serves many
// at once as a network share does: one lookup tells where every one of them is, not only those a
// patience's worth of looks one after the other would reach.
TEST(ShareLooks, ManyItemsOfAShareAnsweringInTimeAreAllToldByOneLookup) {
    const fs::path dir = testing::makeTempDir("many");
    const fs::path source = dir / "source", share = dir / "Share";
    std::vector<fs::path> paths;
    for (int i = 0; i < 10; ++i) {
        testing::writeFile(source / ("d" + std::to_string(i) + ".db"));
        paths.push_back(share / ("d" + std::to_string(i) + ".db"));
    }
    HeldShare held(source, share, FileBookmark::lookUpPatience * 2 / 5);
    if (!held.mounted()) GTEST_SKIP() << held.reason();
    // Seen once before, as the entries of a list are: the kernel then asks the share about each
    // name side by side (a name it never saw is asked about one at a time in this share's folder).
    for (const auto& path : paths) ASSERT_TRUE(fs::exists(path));
    FileBookmark::Options quiet;
    quiet.background = false;
    const auto looks = FileBookmark::lookUpPaths(paths, quiet);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_TRUE(looks[i].answered && !looks[i].earlier) << paths[i];
        EXPECT_EQ(looks[i].whereabouts, FileBookmark::Whereabouts::found) << paths[i];
    }
    ASSERT_TRUE(looksEnded());
}

// A look with its details asks the share no more than a status call and a readability check of
// the same path do, links resolved included.
TEST(ShareLooks, ALookAsksTheShareNoMoreThanAStatusCallAndAReadabilityCheck) {
    const fs::path dir = testing::makeTempDir("asked");
    const fs::path source = dir / "source", share = dir / "Share";
    testing::writeFile(source / "a/b/doc.db");
    HeldShare held(source, share);
    if (!held.mounted()) GTEST_SKIP() << held.reason();
    const fs::path doc = share / "a/b/doc.db";
    auto asked = [&] {
        unsigned long total = 0;
        for (const auto& [kind, count] : held.requests()) total += count;
        return total;
    };
    auto before = asked();
    struct stat info {};
    ASSERT_EQ(::lstat(doc.c_str(), &info), 0);
    ASSERT_EQ(::access(doc.c_str(), R_OK), 0);
    const auto statusAndAccess = asked() - before;
    before = asked();
    FileBookmark::Options details;
    details.details = true;
    const auto look = FileBookmark::lookUpPaths({doc}, details).at(0);
    ASSERT_TRUE(looksEnded());
    EXPECT_TRUE(look.detailsKnown && look.readable && look.resolved == doc);
    EXPECT_LE(asked() - before, statusAndAccess);
}

// A status call that holds a folder's look (an external folder whose file system does not answer
// in time) but answers for what lies in it.
FileBookmark::StatusCall holdingLooksAtOnly(const fs::path& held, std::shared_future<void> release) {
    return [held, release](const std::string& path, bool followLinks, struct stat& info) {
        if (path == held.string()) release.wait();
        const int result = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
        return result == 0 ? 0 : errno;
    };
}

// A document in an external folder that its last save kept unshown (its look gave no answer in
// time) is covered by it: kept, and listed as it answers itself.
TEST(ExternalItemKeptUnshown, CoversTheDocumentsInIt) {
    const fs::path dir = testing::makeTempDir("unshown");
    const fs::path box = dir / "Box";
    testing::writeFile(box / "doc.db");
    UserDefaults standard(dir / "standard.json"), group(dir / "group.json");
    storeEntries(standard, group, {{box / "doc.db"}, {box}});
    std::promise<void> release;
    {
        Window window(standard, group);
        expectListedAndKept(window, {{box / "doc.db"}, {box}}, "answering");
        FileBookmark::setStatusCallForTesting(holdingLooksAtOnly(box, release.get_future().share()));
        window.checkExternal();
        EXPECT_TRUE(window.shown().empty());
        window.checkRecents();
        EXPECT_EQ(window.listed(), std::vector<fs::path>{box / "doc.db"});
        EXPECT_EQ(window.storedRecents(), std::vector<fs::path>{box / "doc.db"});
        window.restart();
        window.checkRecents();
        EXPECT_EQ(window.storedRecents(), std::vector<fs::path>{box / "doc.db"}) << "restarted";
        release.set_value();
        FileBookmark::setStatusCallForTesting({});
        expectListedAndKept(window, {{box / "doc.db"}, {box}}, "answering again");
    }
    ASSERT_TRUE(looksEnded());
}

// Paths whose looks ran past the patience are looked at again one at a time, on a share that
// takes requests in turn: once it answers in time again, their marks clear (each is waited for
// again), and documents deleted there are then dropped as a local one is.
TEST(ShareLooks, MarksOfPathsThatWereLateClearOnceTheShareAnswersInTime) {
    const fs::path dir = testing::makeTempDir("marks");
    const fs::path source = dir / "source";
    const fs::path documents = CobblemereConstants::documentsDirectoryURL() / dir.filename();
    const fs::path share = documents / "Share";
    std::vector<fs::path> docs;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "d" + std::to_string(i) + ".db";
        testing::writeFile(source / name);
        docs.push_back(share / name);
    }
    auto held = std::make_unique<HeldShare>(source, share);
    if (!held->mounted()) GTEST_SKIP() << held->reason();
    UserDefaults standard(dir / "standard.json"), group(dir / "group.json");
    storeEntries(standard, group, {docs, {}});
    {
        Window window(standard, group);
        expectListedAndKept(window, {docs, {}}, "answering");
        // A check while each request takes longer than the patience: every look there runs past it.
        held->hold(FileBookmark::lookUpPatience + 200ms);
        window.checkRecents();
        ASSERT_TRUE(looksEnded());
        // In time again, each request a tenth of the patience, answered in turn: one check looks at
        // each again in the background.
        held->hold(FileBookmark::lookUpPatience / 10);
        held->answerInTurn(true);
        window.checkRecents();
        ASSERT_TRUE(looksEnded());
        FileBookmark::Options quiet;
        quiet.background = false;
        for (const auto& doc : docs) {
            const auto look = FileBookmark::lookUpPaths({doc}, quiet).at(0);
            EXPECT_TRUE(look.answered && !look.earlier) << doc << " still taken as slower than the patience";
        }
        ASSERT_TRUE(looksEnded());
        for (int i = 0; i < 8; ++i) fs::remove(source / ("d" + std::to_string(i) + ".db"));
        window.checkRecents();
        expectListedAndKept(window, {}, "deleted once the share answers in time");
    }
    ASSERT_TRUE(looksEnded());
    held.reset();
    fs::remove_all(documents);
}

// A document deleted on a share that stays slower than the patience: a check lists it as the
// last look saw it, looks again in the background, and drops it once that look answers that it
// is gone, without another action.
TEST(ShareSlowerThanThePatience, ADocumentDeletedThereIsDroppedOnceALookTellsSo) {
    const fs::path dir = testing::makeTempDir("slow-deleted");
    const fs::path source = dir / "source";
    const fs::path documents = CobblemereConstants::documentsDirectoryURL() / dir.filename();
    const fs::path share = documents / "Share";
    for (const char* name : {"kept.db", "deleted.db"}) testing::writeFile(source / name);
    auto held = std::make_unique<HeldShare>(source, share);
    if (!held->mounted()) GTEST_SKIP() << held->reason();
    UserDefaults standard(dir / "standard.json"), group(dir / "group.json");
    storeEntries(standard, group, {{share / "kept.db", share / "deleted.db"}, {}});
    {
        Window window(standard, group);
        held->hold(FileBookmark::lookUpPatience + 200ms);
        window.checkRecents();
        ASSERT_TRUE(looksEnded());
        expectListedAndKept(window, {{share / "kept.db", share / "deleted.db"}, {}}, "slow");
        fs::remove(source / "deleted.db");
        window.checkRecents();
        expectListedAndKept(window, {{share / "kept.db"}, {}}, "slow, one deleted");
    }
    ASSERT_TRUE(looksEnded());
    held.reset();
    fs::remove_all(documents);
}

}  // namespace share_that_answers_slowly
}  // namespace
}  // namespace cobblemere
