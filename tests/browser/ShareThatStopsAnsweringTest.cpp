// A network share whose server stops answering at any moment of an action, answers slowly or is
// unmounted holds nothing done on local files, and holds an action on its own files no longer
// than a look's patience; entries it keeps stay in their place, removals stick, and once it
// answers again everything of it is listed without any action.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stop_token>
#include <thread>

#include "ShellCommand.h"
#include "StoppableShare.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "Wait.h"
#include "browser/BrowserPathRules.h"
#include "browser/CMExternalFilesManager.h"
#include "browser/CMRecentsManager.h"
#include "foundation/CobblemereConstants.h"
#include "platform/UserDefaults.h"

namespace cobblemere {
namespace {
namespace share_that_stops {

namespace fs = std::filesystem;
using testing::HangCatch;
using testing::StoppableShare;

// Only a hang outlasts it: an action on a share that does not answer waits a look's patience.
constexpr auto hangBound = FileBookmark::lookUpPatience + testing::personWaitBound;

enum class Action { add, remove, recheck };
enum class Moment {
    stoppedBefore,  // before the action's first look
    stoppedAfter,   // right after the action's `call`-th look at the share returned: 1 is between
                    // an add's look and its save, then during the save; after the last one, while
                    // the shown items are let go
    slow,           // each look at the share held 0.7 s
    unmounted,
};

const char* name(Action action) {
    return action == Action::add ? "add" : action == Action::remove ? "removal" : "re-check";
}

std::string describe(Moment moment, int call) {
    switch (moment) {
    case Moment::stoppedBefore:
        return "stopped before the action";
    case Moment::stoppedAfter:
        return call == 0 ? std::string("answering") : "stopped after look " + std::to_string(call);
    case Moment::slow:
        return "slow";
    case Moment::unmounted:
        return "unmounted";
    }
    return {};
}

int systemStatus(const std::string& path, bool followLinks, struct stat& info) {
    const int result = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    return result == 0 ? 0 : errno;
}

bool isAtOrUnder(const std::string& path, const fs::path& root) {
    return path == root.string() || path.rfind(root.string() + "/", 0) == 0;
}

// One round: a share with its source folder, mounted at `mountPoint`, and the seam that counts the
// looks at it, stops it after a given one, or slows each down.
struct Round {
    fs::path source, mountPoint;
    std::optional<StoppableShare> share;
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);

    bool mount() {
        share.emplace(source, mountPoint);
        return share->mounted();
    }
    void resume() {
        if (share) share->resume();
    }
    // Installs the seam for the moment (before the action).
    void prepare(Moment moment, int call) {
        const fs::path root = mountPoint;
        auto counted = calls;
        auto hasStopped = stopped;
        StoppableShare* served = &*share;
        if (moment == Moment::stoppedBefore) {
            served->stop();
            *hasStopped = true;
        } else if (moment == Moment::unmounted) {
            share.reset();
        }
        const bool slow = moment == Moment::slow;
        const int stopAfter = moment == Moment::stoppedAfter ? call : 0;
        FileBookmark::setStatusCallForTesting([root, counted, hasStopped, served, slow, stopAfter](
                                                  const std::string& path, bool followLinks, struct stat& info) {
            if (!isAtOrUnder(path, root)) return systemStatus(path, followLinks, info);
            if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(700));
            const int error = systemStatus(path, followLinks, info);
            if (++*counted == stopAfter) {
                served->stop();
                *hasStopped = true;
            }
            return error;
        });
    }
    // The share answers again, as it was.
    void answerAgain(Moment moment) {
        FileBookmark::setStatusCallForTesting({});
        if (moment == Moment::unmounted) {
            share.emplace(source, mountPoint);
        } else {
            resume();
        }
    }
};

// Waits for the condition; when it does not hold within the bound, the share is resumed so
// that a wait on it ends, and false is returned.
bool heldNoLongerThanPatience(Round& round, const std::function<bool()>& condition) {
    HangCatch hang([&round] { round.resume(); }, hangBound + std::chrono::seconds(5));
    const bool held = testing::waitFor(condition, hangBound);
    return !hang.end() && held;
}

std::vector<fs::path> recordedPaths(const std::optional<PropertyValue::Array>& array) {
    std::vector<fs::path> paths;
    if (array)
        for (const auto& entry : *array)
            if (auto bytes = entry.bytesValue()) paths.push_back(FileBookmark::recordedPath(*bytes).value_or(""));
    return paths;
}

// Runs on the manager's queue after everything queued before, without waiting for it here.
std::shared_ptr<std::atomic<bool>> queueBarrier(DispatchQueue& queue) {
    auto reached = std::make_shared<std::atomic<bool>>(false);
    queue.async([reached] { *reached = true; });
    return reached;
}

struct RecentsCase {
    Action action;
    bool insideDocuments;  // where the share is mounted
};

class RecentsOnAShare : public ::testing::TestWithParam<RecentsCase> {
protected:
    void TearDown() override { FileBookmark::setStatusCallForTesting({}); }
    // One round of the action at the moment; false when no share could be mounted.
    bool runRound(Moment moment, int call, int* looks = nullptr);
    std::string reason_;
};

bool RecentsOnAShare::runRound(Moment moment, int call, int* looks) {
    const RecentsCase c = GetParam();
    const fs::path dir = testing::makeTempDir("recents-share");
    const fs::path documents = CobblemereConstants::documentsDirectoryURL() / dir.filename();
    fs::create_directories(documents);
    Round round;
    round.source = dir / "source";
    round.mountPoint = (c.insideDocuments ? documents : dir) / "Share";
    fs::create_directories(round.mountPoint);
    for (const char* name : {"s1.db", "s2.db", "new.db"}) testing::writeFile(round.source / name);
    if (!round.mount()) {
        reason_ = round.share->reason();
        return false;
    }
    const fs::path share = round.mountPoint;
    const fs::path a = documents / "a.db", b = documents / "b.db", local = documents / "local.db",
                   deleted = dir / "deleted.db";
    for (const fs::path& file : {a, b, local, deleted}) testing::writeFile(file);

    // Stored, newest first: two local documents and two of the share between them.
    UserDefaults store(dir / "standard.json");
    PropertyValue::Array entries;
    for (const fs::path& file : {a, share / "s1.db", b, share / "s2.db"})
        entries.emplace_back(*FileBookmark::create(file));
    store.set(CMRecentsManager::storageKey, PropertyValue(entries));
    // Outside the documents folder, the share's folder is a bookmarked external item.
    CMFileItemSet external;
    if (!c.insideDocuments) external.insert(CMFileItem::make(share));
    auto recents = CMRecentsManager::make(store, [external] { return external; });
    const std::string what = std::string(name(c.action)) + ", " + describe(moment, call) +
                             (c.insideDocuments ? ", inside" : ", outside") + " the documents folder";

    round.prepare(moment, call);
    std::shared_ptr<std::atomic<bool>> done;
    if (c.action == Action::add) {
        recents->addRecentDocument(share / "new.db");
        done = queueBarrier(recents->execQueue());
    } else {
        done = std::make_shared<std::atomic<bool>>(false);
        std::vector<fs::path> removed;
        if (c.action == Action::remove) removed.push_back(share / "s1.db");
        recents->removeRecentDocuments(removed, [done] { *done = true; });
    }
    EXPECT_TRUE(heldNoLongerThanPatience(round, [&] { return done->load(); })) << what;
    if (looks) *looks = *round.calls;

    // Meanwhile the share may still not answer: a local document is recorded, and a file the
    // browser deletes (after taking it out of the recents, on their queue) is deleted.
    recents->addRecentDocument(local);
    EXPECT_TRUE(heldNoLongerThanPatience(round, [&] {
        const auto urls = recents->recentDocumentURLs();
        return !urls.empty() && urls.front() == local;
    })) << what;
    recents->removeRecentDocuments({deleted}, [deleted] { fs::remove(deleted); });
    EXPECT_TRUE(heldNoLongerThanPatience(round, [&] { return !fs::exists(fs::symlink_status(deleted)); })) << what;

    // Every entry keeps its place and the removed one is gone. An unmounted share's entries are
    // written away (as those of a drive that is away), and a document added there is not there
    // to be recorded.
    std::vector<fs::path> expected{local, a, share / "s1.db", b, share / "s2.db"};
    if (c.action == Action::add) expected.insert(expected.begin() + 1, share / "new.db");
    if (c.action == Action::remove || moment == Moment::unmounted)
        expected.erase(std::find(expected.begin(), expected.end(), share / "s1.db"));
    if (moment == Moment::unmounted)
        expected.erase(std::remove_if(expected.begin(), expected.end(),
                                      [&](const fs::path& path) { return path.parent_path() == share; }),
                       expected.end());
    auto done2 = queueBarrier(recents->execQueue());
    EXPECT_TRUE(heldNoLongerThanPatience(round, [&] { return done2->load(); })) << what;
    EXPECT_EQ(recordedPaths(store.arrayValue(CMRecentsManager::storageKey)), expected) << what;
    // The local documents are listed, in their order.
    std::vector<fs::path> locals;
    for (const auto& url : recents->recentDocumentURLs())
        if (url.parent_path() == documents) locals.push_back(url);
    EXPECT_EQ(locals, (std::vector<fs::path>{local, a, b})) << what;

    // The share answers again: every entry is listed in its place without any action, then after
    // a later check, and the removal stuck.
    round.answerAgain(moment);
    EXPECT_TRUE(testing::waitFor([&] { return recents->recentDocumentURLs() == expected; }, hangBound))
        << what << ": not listed once the share answered";
    EXPECT_TRUE(testing::waitFor(
        [&] {
            auto checked = std::make_shared<std::atomic<bool>>(false);
            recents->removeRecentDocuments({}, [checked] { *checked = true; });
            if (!testing::waitFor([&] { return checked->load(); }, hangBound)) return false;
            return recents->recentDocumentURLs() == expected;
        },
        hangBound))
        << what;
    EXPECT_EQ(recordedPaths(store.arrayValue(CMRecentsManager::storageKey)), expected) << what;
    EXPECT_TRUE(testing::drain(recents->execQueue()));
    // After a restart, the same.
    recents.reset();
    recents = CMRecentsManager::make(store, [external] { return external; });
    EXPECT_TRUE(testing::waitFor([&] { return recents->recentDocumentURLs() == expected; }, hangBound))
        << what << ": not listed after a restart";
    EXPECT_TRUE(testing::drain(recents->execQueue()));
    EXPECT_EQ(recordedPaths(store.arrayValue(CMRecentsManager::storageKey)), expected) << what << ", restarted";
    recents.reset();
    FileBookmark::setStatusCallForTesting({});
    round.share.reset();
    fs::remove_all(documents);
    return true;
}

// Each moment of the action: stopped before it, after each of its looks at the share (the count
// of an unhindered round), slow and unmounted.
TEST_P(RecentsOnAShare, HoldsNothingLocalAndKeepsEveryEntry) {
    int looks = 0;
    if (!runRound(Moment::stoppedAfter, 0, &looks)) GTEST_SKIP() << reason_;
    RecordProperty("looks", looks);
    for (Moment moment : {Moment::stoppedBefore, Moment::slow, Moment::unmounted}) runRound(moment, 0);
    for (int call = 1; call <= looks; ++call) runRound(Moment::stoppedAfter, call);
}

INSTANTIATE_TEST_SUITE_P(Shares, RecentsOnAShare,
                         ::testing::Values(RecentsCase{Action::add, true}, RecentsCase{Action::remove, true},
                                           RecentsCase{Action::recheck, true}, RecentsCase{Action::add, false},
                                           RecentsCase{Action::remove, false}, RecentsCase{Action::recheck, false}),
                         [](const ::testing::TestParamInfo<RecentsCase>& info) {
                             const char* action = info.param.action == Action::add      ? "Add"
                                                  : info.param.action == Action::remove ? "Removal"
                                                                                        : "Recheck";
                             return std::string(action) +
                                    (info.param.insideDocuments ? "InsideDocuments" : "OutsideDocuments");
                         });

class ExternalItemsOnAShare : public ::testing::TestWithParam<Action> {
protected:
    void TearDown() override { FileBookmark::setStatusCallForTesting({}); }
    bool runRound(Moment moment, int call, int* looks = nullptr);
    std::string reason_;
};

bool ExternalItemsOnAShare::runRound(Moment moment, int call, int* looks) {
    const Action action = GetParam();
    const fs::path dir = testing::makeTempDir("external-share");
    Round round;
    round.source = dir / "source";
    round.mountPoint = dir / "Share";
    fs::create_directories(round.mountPoint);
    for (const char* name : {"S1", "S2", "New"}) fs::create_directories(round.source / name);
    if (!round.mount()) {
        reason_ = round.share->reason();
        return false;
    }
    const fs::path share = round.mountPoint;
    const fs::path a = dir / "A", b = dir / "B", local = dir / "Local";
    for (const fs::path& folder : {a, b, local}) fs::create_directories(folder);
    const fs::path documents = CobblemereConstants::documentsDirectoryURL() / dir.filename();
    const fs::path document = documents / "local.db", deleted = documents / "deleted.db";
    for (const fs::path& file : {document, deleted}) testing::writeFile(file);

    // Stored in the order added: local folders and the share's between them.
    UserDefaults standard(dir / "standard.json"), appGroup(dir / "group.json");
    PropertyValue::Array entries;
    for (const fs::path& folder : {a, share / "S1", b, share / "S2"})
        entries.emplace_back(*FileBookmark::create(folder));
    appGroup.set(CMExternalFilesManager::storageKey, PropertyValue(entries));
    std::shared_ptr<CMExternalFilesManager> manager;
    auto recents =
        CMRecentsManager::make(standard, [&manager] { return manager ? manager->fileItems() : CMFileItemSet{}; });
    manager = CMExternalFilesManager::make(standard, &appGroup, [&recents] { return recents.get(); });
    auto shown = [&] {
        std::vector<fs::path> urls;
        for (const auto& item : manager->fileItems()) urls.push_back(item->fileURL());
        std::sort(urls.begin(), urls.end());
        return urls;
    };
    const std::string what = std::string(name(action)) + ", " + describe(moment, call);

    // Each call returns on the caller's thread (the window's, for a Remove) within the bound.
    auto returns = [&](const std::function<void()>& call) {
        HangCatch hang([&round] { round.resume(); }, hangBound);
        call();
        return !hang.end();
    };
    round.prepare(moment, call);
    EXPECT_TRUE(returns([&] {
        if (action == Action::add)
            manager->addExternalURL(share / "New", false);
        else if (action == Action::remove)
            manager->removeFileItems({CMFileItem::make(share / "S1")});
        else
            manager->removeFileItems({});
    })) << what;
    if (looks) *looks = *round.calls;

    // Meanwhile a local folder is added, a local document recorded and a local file deleted.
    EXPECT_TRUE(returns([&] { manager->addExternalURL(local, false); })) << what;
    recents->addRecentDocument(document);
    EXPECT_TRUE(heldNoLongerThanPatience(round, [&] {
        const auto urls = recents->recentDocumentURLs();
        return !urls.empty() && urls.front() == document;
    })) << what;
    recents->removeRecentDocuments({deleted}, [deleted] { fs::remove(deleted); });
    EXPECT_TRUE(heldNoLongerThanPatience(round, [&] { return !fs::exists(fs::symlink_status(deleted)); })) << what;

    // Every entry keeps its place, also on an unmounted share; the removed one is gone; a folder
    // added on an unmounted share is not there to be bookmarked.
    std::vector<fs::path> expected{a, share / "S1", b, share / "S2"};
    if (action == Action::add && moment != Moment::unmounted) expected.push_back(share / "New");
    if (action == Action::remove) expected.erase(std::find(expected.begin(), expected.end(), share / "S1"));
    expected.push_back(local);
    EXPECT_EQ(recordedPaths(appGroup.arrayValue(CMExternalFilesManager::storageKey)), expected) << what;
    const auto nowShown = shown();
    for (const fs::path& folder : {a, b, local})
        EXPECT_TRUE(std::count(nowShown.begin(), nowShown.end(), folder)) << what << ": " << folder;

    // The share answers again: every entry is shown without any action, then after a later save,
    // and the removal stuck.
    round.answerAgain(moment);
    auto all = expected;
    std::sort(all.begin(), all.end());
    EXPECT_TRUE(testing::waitFor([&] { return shown() == all; }, hangBound))
        << what << ": not shown once the share answered";
    EXPECT_TRUE(testing::waitFor(
        [&] {
            manager->removeFileItems({});
            return shown() == all;
        },
        hangBound))
        << what;
    EXPECT_EQ(recordedPaths(appGroup.arrayValue(CMExternalFilesManager::storageKey)), expected) << what;
    EXPECT_TRUE(testing::drain(recents->execQueue()));
    // After a restart, the same.
    manager.reset();
    manager = CMExternalFilesManager::make(standard, &appGroup, [&recents] { return recents.get(); });
    EXPECT_TRUE(testing::waitFor([&] { return shown() == all; }, hangBound)) << what << ": not shown after a restart";
    EXPECT_EQ(recordedPaths(appGroup.arrayValue(CMExternalFilesManager::storageKey)), expected)
        << what << ", restarted";
    EXPECT_TRUE(testing::drain(recents->execQueue()));
    manager.reset();
    recents.reset();
    FileBookmark::setStatusCallForTesting({});
    round.share.reset();
    fs::remove_all(documents);
    return true;
}

TEST_P(ExternalItemsOnAShare, HoldNothingLocalAndKeepEveryEntry) {
    int looks = 0;
    if (!runRound(Moment::stoppedAfter, 0, &looks)) GTEST_SKIP() << reason_;
    RecordProperty("looks", looks);
    for (Moment moment : {Moment::stoppedBefore, Moment::slow, Moment::unmounted}) runRound(moment, 0);
    for (int call = 1; call <= looks; ++call) runRound(Moment::stoppedAfter, call);
}

INSTANTIATE_TEST_SUITE_P(Shares, ExternalItemsOnAShare, ::testing::Values(Action::add, Action::remove, Action::recheck),
                         [](const ::testing::TestParamInfo<Action>& info) {
                             return info.param == Action::add      ? "Add"
                                    : info.param == Action::remove ? "Removal"
                                                                   : "Recheck";
                         });

// Whether the process runs (a zombie, or a process whose files went as they were read, does not).
bool runs(pid_t pid) {
    const std::string name = "/proc/" + std::to_string(pid) + "/stat";
    const int file = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    char text[512];
    const ssize_t n = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (n <= 0) return false;
    const std::string stat(text, static_cast<std::size_t>(n));
    const auto state = stat.rfind(')');
    return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'Z' && stat[state + 2] != 'X';
}

// Set in the second program of the case below: the share's folder and mount point, on two lines.
constexpr const char* killedWithAShare = "CM_TEST_KILLED_WITH_A_SHARE";

// However the share ends, while processes start and end beside it, making it never throws and
// leaves no mount and no server behind: let go answering, stopped, stopped with a folder of it
// open, and the process that made it killed (kill -9) while it is stopped; one that cannot be
// mounted says why and leaves nothing either.
TEST(StoppableShareTest, LeavesNoMountOrServerBehindHoweverItEnds) {
    if (const char* paths = std::getenv(killedWithAShare)) {  // the second program
        const std::string both = paths;
        const auto newline = both.find('\n');
        StoppableShare share(both.substr(0, newline), both.substr(newline + 1));
        if (!share.mounted()) std::cout << "not mounted: " << share.reason() << std::endl;
        share.stop();
        std::cout << "server " << share.server() << std::endl;
        ::kill(::getpid(), SIGKILL);
    }
    {
        StoppableShare probe(testing::makeTempDir("source"), testing::makeTempDir("share"));
        if (!probe.mounted()) GTEST_SKIP() << probe.reason();
    }
    const fs::path dir = testing::makeTempDir("stoppable");
    // Processes that start and end beside the share all along, each living a few milliseconds.
    std::jthread churn([](std::stop_token stop) {
        while (!stop.stop_requested()) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::usleep(2000);
                ::_exit(0);
            }
            if (child > 0) ::waitpid(child, nullptr, 0);
        }
    });
    enum class End { answering, stopped, busy, killed };
    for (End end : {End::answering, End::stopped, End::busy, End::killed}) {
        const std::string what = end == End::answering ? "let go answering"
                                 : end == End::stopped ? "let go stopped"
                                 : end == End::busy    ? "let go stopped with a folder of it open"
                                                       : "its process killed while stopped";
        const fs::path source = testing::makeTempDir("source"), at = testing::makeTempDir("share");
        testing::writeFile(source / "a.db", "kept");
        pid_t server = -1;
        // A folder of the share, open as the share is let go. Not a file: each close of a file of
        // a share, in every process forked meanwhile too, waits for its server.
        int held = -1;
        if (end == End::killed) {
            // The second program's own temporary folders are made in ours, which go with it.
            ::setenv(killedWithAShare, (source.string() + "\n" + at.string()).c_str(), 1);
            const auto killed =
                testing::runCommand("TMPDIR=" + testing::shellQuoted(dir.string()) + " " +
                                    testing::shellQuoted(fs::read_symlink("/proc/self/exe").string()) +
                                    " --gtest_filter=StoppableShareTest.LeavesNoMountOrServerBehindHoweverItEnds");
            ::unsetenv(killedWithAShare);
            const auto said = killed.output.find("server ");
            ASSERT_NE(said, std::string::npos) << what << ": " << killed.output;
            server = static_cast<pid_t>(std::stol(killed.output.substr(said + 7)));
            ASSERT_GT(server, 0) << what << ": " << killed.output;
        } else {
            StoppableShare share(source, at);
            ASSERT_TRUE(share.mounted()) << what << ": " << share.reason();
            server = share.server();
            EXPECT_EQ(StoppableShare::fuseMountsAt(at), 1) << what;
            if (end == End::busy) {
                held = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                EXPECT_GE(held, 0) << what;
            }
            if (end != End::answering) share.stop();
        }
        EXPECT_TRUE(testing::waitFor([&] { return StoppableShare::fuseMountsAt(at) == 0 && !runs(server); }))
            << what << ": mounts " << StoppableShare::fuseMountsAt(at) << ", server runs " << runs(server);
        if (runs(server)) ::kill(server, SIGCONT);  // what stayed goes
        if (StoppableShare::fuseMountsAt(at) > 0) ::umount2(at.c_str(), MNT_DETACH);
        if (held >= 0) ::close(held);
        EXPECT_EQ(testing::readFile(source / "a.db"), "kept") << what;
    }
    {
        StoppableShare share(dir, dir / "missing");
        EXPECT_FALSE(share.mounted());
        EXPECT_NE(share.reason(), "");
        EXPECT_EQ(share.server(), -1);
        EXPECT_EQ(StoppableShare::fuseMountsAt(dir / "missing"), 0);
    }
}

}  // namespace share_that_stops
}  // namespace
}  // namespace cobblemere
