// The registry's folders on shares and at the kernel's limit: a share folder (one reached through
// a link, or mounted while the program runs, included) has its watch set up off the registry's
// lock; a move into one whose setting up is held is followed once, however many unpaired move
// halves come meanwhile; presenting many folders of a share that does not answer waits two
// patiences in all, while each folder of a share that answers is waited for; a watch the kernel
// refused at its limit is set up once the limit allows.
#include <sys/inotify.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "StoppableShare.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "Wait.h"
#include "platform/DispatchQueue.h"
#include "platform/FolderWatcher.h"
#include "platform/PresenterRegistry.h"

namespace cobblemere {
namespace {
namespace registry_shares {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HangCatch;
using testing::StoppableShare;

// What presenting a stopped share's items may take in all: two patiences (one folder may hang
// alone; a second one tells the share does not answer), and a margin that only a wait per item
// (or a hang, which the catch ends by resuming the share) outlasts.
constexpr auto twoPatiencesAndAMargin = 2 * PresenterRegistry::watchPatience + 3s;

class Shown : public FilePresenter {
public:
    explicit Shown(fs::path url) : url_(std::move(url)) {}
    fs::path presentedItemURL() const override {
        std::lock_guard lock(mutex_);
        return url_;
    }
    void presentedItemDidMove(const fs::path& url) override {
        std::lock_guard lock(mutex_);
        url_ = url;
        ++moves;
    }
    void presentedItemDidChange() override { ++changes; }
    std::atomic<int> moves{0};
    std::atomic<int> changes{0};

private:
    mutable std::mutex mutex_;
    fs::path url_;
};

int systemAddWatch(int fd, const std::string& folder, std::uint32_t mask) {
    const int wd = ::inotify_add_watch(fd, folder.c_str(), mask);
    return wd >= 0 ? wd : -errno;
}

// Holds the setting up of one folder's watch right after the kernel made it (the time a slow
// share takes to answer the next look), until released.
class HeldSetUp {
public:
    explicit HeldSetUp(const fs::path& folder) : state_(std::make_shared<State>()) {
        state_->folder = folder.string();
        FolderWatcher::setAddWatchCallForTesting([state = state_](int fd, const std::string& path, std::uint32_t mask) {
            const int result = systemAddWatch(fd, path, mask);
            if (path != state->folder) return result;
            std::unique_lock lock(state->mutex);
            state->reached = true;
            state->changed.notify_all();
            state->changed.wait_for(lock, testing::personWaitBound, [&] { return state->released; });
            return result;
        });
    }
    ~HeldSetUp() {
        release();
        FolderWatcher::setAddWatchCallForTesting({});
    }
    bool reached() {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, testing::personWaitBound, [&] { return state_->reached; });
    }
    void release() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::string folder;
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false, released = false;
    };
    std::shared_ptr<State> state_;
};

void append(const fs::path& file) { std::ofstream(file, std::ios::app) << "x"; }

// Mounts a share at dir/share of dir/source; the test is skipped when none can be mounted.
#define MOUNT_SHARE_OR_SKIP(name, dir)               \
    fs::create_directories((dir) / "source");        \
    fs::create_directories((dir) / "share");         \
    std::optional<StoppableShare> name;              \
    name.emplace((dir) / "source", (dir) / "share"); \
    if (!name->mounted()) GTEST_SKIP() << name->reason();

// Another program moves a presented file from a share folder into another one whose watch is
// being set up (held after the kernel made it), then moves 0 to 1,000 other files out of a
// watched folder, local or on the share, to folders nobody watches, while another folder's watch
// ends or not. The presenter follows its file once, to where it went.
TEST(PresenterRegistryShareTest, AMoveIntoAFolderWhoseWatchIsBeingSetUpIsFollowedOnce) {
    const fs::path dir = testing::makeTempDir("move-into-setup");
    MOUNT_SHARE_OR_SKIP(share, dir);
    auto& watcher = FolderWatcher::shared();
    int round = 0;
    for (const int others : {0, 255, 256, 257, 1000})
        for (const bool fromShare : {false, true})
            for (const bool anotherEnds : {false, true}) {
                const std::string what = std::to_string(others) + " others from a " + (fromShare ? "share" : "local") +
                                         " folder" + (anotherEnds ? ", another watch ending" : "");
                SCOPED_TRACE(what);
                const std::string r = "r" + std::to_string(++round);
                const fs::path from = share->path() / r / "from", into = share->path() / r / "into",
                               shareAway = share->path() / r / "away", local = dir / "local" / r / "from",
                               localAway = dir / "local" / r / "away", ending = dir / "local" / r / "ending";
                for (const fs::path& folder : {from, into, shareAway, local, localAway, ending})
                    fs::create_directories(folder);
                const fs::path othersFrom = fromShare ? from : local, othersTo = fromShare ? shareAway : localAway;
                testing::writeFile(from / "f");
                testing::writeFile(into / "probe");
                testing::writeFile(local / "kept");
                testing::writeFile(ending / "kept");
                for (int i = 0; i < others; ++i) testing::writeFile(othersFrom / ("o" + std::to_string(i)));
                for (int i = 0; i < 10; ++i) testing::writeFile(ending / ("e" + std::to_string(i)));
                const auto before = watcher.watchCount();

                PresenterRegistry registry;
                auto moved = std::make_shared<Shown>(from / "f");
                auto inLocal = std::make_shared<Shown>(local / "kept");
                auto inEnding = std::make_shared<Shown>(ending / "kept");
                auto probe = std::make_shared<Shown>(into / "probe");
                for (const auto& presenter : {moved, inLocal, inEnding}) registry.addFilePresenter(presenter);

                std::optional<HeldSetUp> held(std::in_place, into);
                std::thread registering([&] { registry.addFilePresenter(probe); });
                struct Joined {
                    std::optional<HeldSetUp>& held;
                    std::thread& thread;
                    ~Joined() {
                        if (held) held->release();
                        if (thread.joinable()) thread.join();
                    }
                } joined{held, registering};
                ASSERT_TRUE(held->reached());
                fs::rename(from / "f", into / "f");  // as another program would
                for (int i = 0; i < others; ++i) {
                    const std::string name = "o" + std::to_string(i);
                    fs::rename(othersFrom / name, othersTo / name);
                }
                if (anotherEnds) {
                    for (int i = 0; i < 10; ++i) {
                        const std::string name = "e" + std::to_string(i);
                        fs::rename(ending / name, localAway / name);
                    }
                    registry.removeFilePresenter(inEnding.get());
                }
                // Every departure is handed to the registry before the watch comes in place.
                ASSERT_TRUE(testing::drainFolderEvents());
                held->release();
                registering.join();
                held.reset();
                // The arrival was read before anything written into the folder from now on.
                ASSERT_TRUE(testing::waitFor([&] {
                    append(into / "probe");
                    return probe->changes.load() > 0;
                }));
                ASSERT_TRUE(testing::drainFolderEvents());
                ASSERT_TRUE(testing::drain());
                EXPECT_EQ(moved->moves.load(), 1);
                EXPECT_EQ(moved->presentedItemURL(), into / "f");
                EXPECT_EQ(inLocal->moves.load(), 0);

                for (const auto& presenter : {moved, inLocal, inEnding, probe})
                    registry.removeFilePresenter(presenter.get());
                EXPECT_TRUE(testing::waitFor([&] { return watcher.watchCount() == before; }));
            }
}

// Ten folders of a stopped share registered one after another, and then a presenter more in each
// of them, return within two patiences in all; once the share answers, their watches come in
// place, and a folder of the share registered then is waited for again.
TEST(PresenterRegistryShareTest, FoldersOfAStoppedShareWaitTwoPatiencesInAll) {
    const fs::path dir = testing::makeTempDir("stopped-folders");
    MOUNT_SHARE_OR_SKIP(share, dir);
    auto& watcher = FolderWatcher::shared();
    const auto before = watcher.watchCount();
    std::vector<std::shared_ptr<Shown>> shown;
    for (int i = 0; i < 11; ++i) {
        const fs::path folder = share->path() / ("f" + std::to_string(i));
        fs::create_directories(folder);
        testing::writeFile(folder / "a");
        shown.push_back(std::make_shared<Shown>(folder / "a"));
    }
    std::vector<std::shared_ptr<Shown>> beside;
    for (int i = 0; i < 10; ++i)
        beside.push_back(std::make_shared<Shown>(share->path() / ("f" + std::to_string(i)) / "b"));
    PresenterRegistry registry;

    share->stop();
    {
        HangCatch hang([&] { share->resume(); }, twoPatiencesAndAMargin);
        for (int i = 0; i < 10; ++i) registry.addFilePresenter(shown[static_cast<std::size_t>(i)]);
        for (const auto& presenter : beside) registry.addFilePresenter(presenter);
        EXPECT_FALSE(hang.end()) << "each folder waited a patience of its own";
    }
    share->resume();

    // Each watch comes in place once the share answers: a rename in the first folder is followed.
    const fs::path first = share->path() / "f0";
    EXPECT_TRUE(testing::waitFor([&] { return watcher.watchCount() == before + 10; }));
    fs::rename(first / "a", first / "a2");
    EXPECT_TRUE(testing::waitFor([&] { return shown[0]->moves.load() == 1; }));
    // The share answers: the next new folder's registration waits for its watch again, so a
    // rename right after it is followed.
    registry.addFilePresenter(shown[10]);
    fs::rename(share->path() / "f10" / "a", share->path() / "f10" / "a2");
    EXPECT_TRUE(testing::waitFor([&] { return shown[10]->moves.load() == 1; }));

    for (const auto& presenter : shown) registry.removeFilePresenter(presenter.get());
    for (const auto& presenter : beside) registry.removeFilePresenter(presenter.get());
    EXPECT_TRUE(testing::waitFor([&] { return watcher.watchCount() == before; }));
}

// One folder of a share hangs (a share mounted inside it stopped), its other folders answer at
// once. Each presenter registered in an answering folder after the hanging one has its folder
// watched when its registration returns: another program's rename right after is followed. A
// registration that itself ran past the patience (a starved machine) tells nothing of the ones
// after it, which the share may then rightly take as not answering.
TEST(PresenterRegistryShareTest, FoldersOfAShareThatAnswerAreWaitedForWhileOneOfItsFoldersHangs) {
    const fs::path dir = testing::makeTempDir("one-folder-hangs");
    const fs::path source = dir / "source";
    constexpr int rounds = 20;
    fs::create_directories(source / "x" / "stuck");
    for (int i = 0; i < rounds; ++i) {
        fs::create_directories(source / "y" / ("answers" + std::to_string(i)));
        testing::writeFile(source / "y" / ("answers" + std::to_string(i)) / "a");
    }
    fs::create_directories(dir / "inner");
    fs::create_directories(dir / "share");
    std::optional<StoppableShare> inner;
    inner.emplace(dir / "inner", source / "x" / "stuck");
    if (!inner->mounted()) GTEST_SKIP() << inner->reason();
    std::optional<StoppableShare> share;
    share.emplace(source, dir / "share", true);
    if (!share->mounted()) GTEST_SKIP() << share->reason();
    PresenterRegistry registry;

    inner->stop();
    HangCatch hang([&] { inner->resume(); }, testing::personWaitBound);
    auto stuck = std::make_shared<Shown>(dir / "share" / "x" / "stuck" / "a");
    registry.addFilePresenter(stuck);  // waits a patience, then goes on
    std::vector<std::shared_ptr<Shown>> shown;
    int judged = 0;
    for (int i = 0; i < rounds; ++i) {
        const fs::path folder = dir / "share" / "y" / ("answers" + std::to_string(i));
        shown.push_back(std::make_shared<Shown>(folder / "a"));
        const auto began = std::chrono::steady_clock::now();
        registry.addFilePresenter(shown.back());
        const bool overran = std::chrono::steady_clock::now() - began >= PresenterRegistry::watchPatience;
        fs::rename(folder / "a", folder / "b");
        if (overran) break;
        judged = i + 1;
    }
    EXPECT_FALSE(hang.end()) << "the hanging folder held the others up";
    if (judged == 0) GTEST_SKIP() << "no registration returned within the patience on this machine";
    for (int i = 0; i < judged; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(testing::waitFor([&] { return shown[static_cast<std::size_t>(i)]->moves.load() == 1; }, 2000))
            << "a rename right after the registration was not followed";
    }
    inner->resume();
    registry.removeFilePresenter(stuck.get());
    for (const auto& presenter : shown) registry.removeFilePresenter(presenter.get());
    share.reset();
    inner.reset();
}

// Where a folder really lies decides: one reached through a link onto a share, and one on a share
// mounted after the registry had looked at the mount table, are set up off the lock (a stopped
// share holds their registration no longer than the patience), and followed once it answers; the
// folder left once the share is unmounted is a local one.
TEST(PresenterRegistryShareTest, AFolderIsTakenForWhatItReallyLiesOn) {
    const fs::path dir = testing::makeTempDir("really-lies");
    fs::create_directories(dir / "local");
    testing::writeFile(dir / "local" / "a");
    PresenterRegistry registry;
    auto local = std::make_shared<Shown>(dir / "local" / "a");
    registry.addFilePresenter(local);  // the mount table is read before the share is mounted

    MOUNT_SHARE_OR_SKIP(share, dir);
    for (const char* folder : {"linked", "named", "nested/deeper", "itself"}) {
        fs::create_directories(share->path() / folder);
        testing::writeFile(share->path() / folder / "a");
    }
    fs::create_directory_symlink(share->path(), dir / "link");
    fs::create_directory_symlink("../share/nested", dir / "local" / "relative");
    fs::create_directory_symlink(share->path() / "itself", dir / "local" / "itself");  // the folder a link
    auto throughLink = std::make_shared<Shown>(dir / "link" / "linked" / "a");
    auto byName = std::make_shared<Shown>(share->path() / "named" / "a");
    auto throughRelative = std::make_shared<Shown>(dir / "local" / "relative" / "deeper" / "a");
    auto linkItself = std::make_shared<Shown>(dir / "local" / "itself" / "a");

    auto& watcher = FolderWatcher::shared();
    const auto before = watcher.watchCount();
    share->stop();
    for (const auto& presenter : {throughLink, byName, throughRelative, linkItself}) {
        SCOPED_TRACE(presenter->presentedItemURL());
        HangCatch hang([&] { share->resume(); }, twoPatiencesAndAMargin);
        registry.addFilePresenter(presenter);
        EXPECT_FALSE(hang.end()) << "the registration waited for the stopped share";
    }
    share->resume();
    // Followed once the share answers and the watches are in place: renamed under the name the
    // share gives it.
    ASSERT_TRUE(testing::waitFor([&] { return watcher.watchCount() == before + 4; }));
    fs::rename(share->path() / "linked" / "a", share->path() / "linked" / "b");
    EXPECT_TRUE(testing::waitFor([&] { return throughLink->moves.load() == 1; }));
    EXPECT_EQ(throughLink->presentedItemURL(), dir / "link" / "linked" / "b");
    fs::rename(share->path() / "itself" / "a", share->path() / "itself" / "b");
    EXPECT_TRUE(testing::waitFor([&] { return linkItself->moves.load() == 1; }));
    for (const auto& presenter : {throughLink, byName, throughRelative, linkItself})
        registry.removeFilePresenter(presenter.get());

    share.reset();  // unmounted: what lies there now is the local folder below
    fs::create_directories(dir / "share" / "after");
    testing::writeFile(dir / "share" / "after" / "a");
    auto after = std::make_shared<Shown>(dir / "share" / "after" / "a");
    registry.addFilePresenter(after);
    fs::rename(dir / "share" / "after" / "a", dir / "share" / "after" / "b");
    EXPECT_TRUE(testing::waitFor([&] { return after->moves.load() == 1; }));
    registry.removeFilePresenter(after.get());
    registry.removeFilePresenter(local.get());
}

// A limit of watches for the test's folders alone: the kernel's answer when it is reached.
class WatchLimit {
public:
    WatchLimit(const fs::path& root, std::size_t allowed) : state_(std::make_shared<State>()) {
        state_->root = root.string() + "/";
        state_->allowed = allowed;
        state_->base = FolderWatcher::shared().watchCount();
        FolderWatcher::setAddWatchCallForTesting([state = state_](int fd, const std::string& path, std::uint32_t mask) {
            if (path.rfind(state->root, 0) == 0) {
                std::lock_guard lock(state->mutex);
                ++state->asked[path];
                if (FolderWatcher::shared().watchCount() >= state->base + state->allowed) return -ENOSPC;
            }
            return systemAddWatch(fd, path, mask);
        });
    }
    ~WatchLimit() { FolderWatcher::setAddWatchCallForTesting({}); }
    void allow(std::size_t allowed) {
        std::lock_guard lock(state_->mutex);
        state_->allowed = allowed;
    }

private:
    struct State {
        std::string root;
        std::mutex mutex;
        std::size_t allowed = 0, base = 0;
        std::map<std::string, int> asked;
    };
    std::shared_ptr<State> state_;
};

// Folders registered below, at and above a limit of watches, local or on a share; meanwhile the
// folders refused are left, deleted, or another folder's watch is let go, or nothing happens.
// Once the limit allows, every folder still presented has its watch (a rename in it is followed),
// and none is left behind.
TEST(PresenterRegistryShareTest, AWatchRefusedAtTheLimitIsSetUpOnceTheLimitAllows) {
    enum class Meanwhile { nothing, refusedLeft, refusedDeleted, anotherLetGo };
    const std::pair<Meanwhile, const char*> meanwhiles[] = {{Meanwhile::nothing, "nothing"},
                                                            {Meanwhile::refusedLeft, "a refused folder left"},
                                                            {Meanwhile::refusedDeleted, "a refused folder deleted"},
                                                            {Meanwhile::anotherLetGo, "another folder let go"}};
    const fs::path dir = testing::makeTempDir("limit");
    MOUNT_SHARE_OR_SKIP(share, dir);
    auto& watcher = FolderWatcher::shared();
    constexpr std::size_t folders = 4;
    int round = 0;
    for (const bool onShare : {false, true})
        for (const std::size_t allowed : {folders + 1, folders, folders - 2})
            for (const auto& [meanwhile, meanwhileName] : meanwhiles) {
                const std::size_t refused = allowed >= folders ? 0 : folders - allowed;
                if (refused == 0 && meanwhile != Meanwhile::nothing) continue;
                const std::string what = std::string(onShare ? "on a share, " : "local, ") + std::to_string(allowed) +
                                         " allowed for " + std::to_string(folders) + ", " + meanwhileName;
                SCOPED_TRACE(what);
                const fs::path root = (onShare ? share->path() : dir / "local") / ("r" + std::to_string(++round));
                std::vector<fs::path> paths;
                for (std::size_t i = 0; i < folders; ++i) {
                    paths.push_back(root / ("f" + std::to_string(i)));
                    fs::create_directories(paths.back());
                    testing::writeFile(paths.back() / "a");
                }
                const auto before = watcher.watchCount();
                PresenterRegistry registry;
                std::vector<std::shared_ptr<Shown>> shown;
                std::optional<WatchLimit> limit(std::in_place, root, allowed);
                for (const auto& path : paths) {
                    shown.push_back(std::make_shared<Shown>(path / "a"));
                    registry.addFilePresenter(shown.back());
                }
                EXPECT_EQ(watcher.watchCount(), before + folders - refused);

                // The last folders were refused; the first of them is left or deleted, or the
                // first folder (which has its watch) is let go.
                std::vector<bool> presented(folders, true), exists(folders, true);
                switch (meanwhile) {
                case Meanwhile::nothing:
                    break;
                case Meanwhile::refusedLeft:
                    registry.removeFilePresenter(shown[allowed].get());
                    presented[allowed] = false;
                    break;
                case Meanwhile::refusedDeleted:
                    fs::remove_all(paths[allowed]);
                    exists[allowed] = false;
                    break;
                case Meanwhile::anotherLetGo:
                    registry.removeFilePresenter(shown[0].get());
                    presented[0] = false;
                    break;
                }
                // Another folder let go makes room for one refused; otherwise the limit is raised.
                if (meanwhile != Meanwhile::anotherLetGo) limit->allow(folders + 1);
                std::vector<std::size_t> watched;
                for (std::size_t i = 0; i < folders; ++i) {
                    if (!presented[i] || !exists[i]) continue;
                    if (meanwhile == Meanwhile::anotherLetGo && i > allowed) continue;  // no room for it
                    watched.push_back(i);
                }
                EXPECT_TRUE(testing::waitFor([&] { return watcher.watchCount() == before + watched.size(); }));
                for (const auto i : watched) {
                    fs::rename(paths[i] / "a", paths[i] / "b");
                    EXPECT_TRUE(testing::waitFor([&] { return shown[i]->moves.load() == 1; })) << "folder " << i;
                }
                ASSERT_TRUE(testing::drainFolderEvents());
                EXPECT_EQ(watcher.watchCount(), before + watched.size());
                limit.reset();
                for (const auto& presenter : shown) registry.removeFilePresenter(presenter.get());
                EXPECT_TRUE(testing::waitFor([&] { return watcher.watchCount() == before; }));
            }
}

}  // namespace registry_shares
}  // namespace
}  // namespace cobblemere
