#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "platform/DispatchQueue.h"
#include "platform/FolderWatcher.h"
#include "platform/PresenterRegistry.h"
#include "StoppableShare.h"
#include "Wait.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TestPresenter : public FilePresenter {
public:
    explicit TestPresenter(fs::path url) : url_(std::move(url)) {}
    fs::path presentedItemURL() const override {
        std::lock_guard lock(mutex_);
        return url_;
    }
    void presentedItemDidMove(const fs::path& url) override {
        EXPECT_TRUE(DispatchQueue::main().isCurrent());
        std::lock_guard lock(mutex_);
        url_ = url;
        ++moves;
    }
    void accommodatePresentedItemDeletion() override { ++deletions; }
    void presentedItemDidChange() override { ++changes; }
    int moves = 0;
    int deletions = 0;
    int changes = 0;

private:
    mutable std::mutex mutex_;
    fs::path url_;
};

TEST(PresenterRegistryTest, AnnouncedMovesReachPresentersAtAndBelowThePath) {
    PresenterRegistry registry;
    auto dir = testing::makeTempDir();
    fs::create_directories(dir / "A");
    auto file = std::make_shared<TestPresenter>(dir / "A" / "x.db");
    auto other = std::make_shared<TestPresenter>(dir / "AB" / "y.db");
    registry.addFilePresenter(file);
    registry.addFilePresenter(other);

    registry.itemDidMove(dir / "A", dir / "C");  // a folder move carries the file along
    ASSERT_TRUE(RunLoop::runUntil([&] { return file->moves == 1; }, cobblemere::testing::personWaitBound));
    EXPECT_EQ(file->presentedItemURL(), dir / "C" / "x.db");
    EXPECT_EQ(other->moves, 0);

    registry.itemWasDeleted(dir / "C" / "x.db");
    ASSERT_TRUE(RunLoop::runUntil([&] { return file->deletions == 1; }, cobblemere::testing::personWaitBound));

    registry.removeFilePresenter(file.get());
    registry.itemDidMove(dir / "C" / "x.db", dir / "z.db");
    RunLoop::runUntil([] { return false; }, 50ms);
    EXPECT_EQ(file->moves, 1);
    EXPECT_EQ(registry.filePresenters().size(), 1u);
}

TEST(PresenterRegistryTest, OutsideRenameIsCaughtWithOneWatchPerFolder) {
    PresenterRegistry registry;
    auto dir = testing::makeTempDir();
    std::ofstream(dir / "x.db") << "";
    auto main = std::make_shared<TestPresenter>(dir / "x.db");
    auto wal = std::make_shared<TestPresenter>(dir / "x.db-wal");
    registry.addFilePresenter(main);
    registry.addFilePresenter(wal);
    EXPECT_EQ(registry.watchedFolderCount(), 1u);

    fs::rename(dir / "x.db", dir / "y.db");  // as another process would
    ASSERT_TRUE(RunLoop::runUntil([&] { return main->moves == 1; }, cobblemere::testing::personWaitBound));
    EXPECT_EQ(main->presentedItemURL(), dir / "y.db");
    EXPECT_EQ(wal->moves, 0);

    fs::remove(dir / "y.db");
    ASSERT_TRUE(RunLoop::runUntil([&] { return main->deletions == 1; }, cobblemere::testing::personWaitBound));

    // A presenter that dies is forgotten together with its folder's watch.
    std::weak_ptr<TestPresenter> gone = main;
    main.reset();
    wal.reset();
    ASSERT_TRUE(RunLoop::runUntil([&] { return gone.expired(); }, cobblemere::testing::personWaitBound));
    registry.removeFilePresenter(nullptr);
    EXPECT_EQ(registry.watchedFolderCount(), 0u);
}

// A save that writes a copy and renames it over the file (as the text documents save) changes
// the file its presenter shows: the presenter hears of it, as of a write in place.
TEST(PresenterRegistryTest, ACopyRenamedOverTheFileIsAChangeOfIt) {
    PresenterRegistry registry;
    auto dir = testing::makeTempDir();
    std::ofstream(dir / "make.sql") << "";
    auto script = std::make_shared<TestPresenter>(dir / "make.sql");
    registry.addFilePresenter(script);

    std::ofstream(dir / "make.sql.cm-save-1") << "CREATE TABLE t(a);";
    fs::rename(dir / "make.sql.cm-save-1", dir / "make.sql");
    ASSERT_TRUE(RunLoop::runUntil([&] { return script->changes >= 1; }, cobblemere::testing::personWaitBound));
    EXPECT_EQ(script->presentedItemURL(), dir / "make.sql");
    EXPECT_EQ(script->moves, 0);
    EXPECT_EQ(script->deletions, 0);

    std::ofstream(dir / "make.sql", std::ios::app) << "\n";  // and a write in place
    ASSERT_TRUE(RunLoop::runUntil([&] { return script->changes >= 2; }, cobblemere::testing::personWaitBound));
}

// Announcements reach the presenters at a path or below it and no neighbour whose name merely
// begins the same, among names that sort between them, and follow a presenter moved more than
// once (each move re-files it under its new path).
TEST(PresenterRegistryTest, AnnouncementsReachExactlyThePresentersAtOrBelowAPath) {
    PresenterRegistry registry;
    auto dir = testing::makeTempDir();
    const char* names[] = {"a", "a/x", "a/b/c", "a-b", "a-b/x", "a.b", "a0", "ab", "a b", "b"};
    std::vector<std::shared_ptr<TestPresenter>> shown;
    for (const char* name : names) {
        shown.push_back(std::make_shared<TestPresenter>(dir / name));
        registry.addFilePresenter(shown.back());
    }
    auto inA = [&](std::size_t i) { return i <= 2; };  // "a", "a/x", "a/b/c"

    registry.itemDidChange(dir / "a");
    ASSERT_TRUE(RunLoop::runUntil([&] { return shown[2]->changes == 1; }, cobblemere::testing::personWaitBound));
    registry.itemDidMove(dir / "a", dir / "z");
    ASSERT_TRUE(RunLoop::runUntil([&] { return shown[2]->moves == 1; }, cobblemere::testing::personWaitBound));
    registry.itemDidMove(dir / "z" / "b", dir / "a-b" / "c");  // below a neighbour now
    ASSERT_TRUE(RunLoop::runUntil([&] { return shown[2]->moves == 2; }, cobblemere::testing::personWaitBound));
    registry.itemWasDeleted(dir / "a-b");
    ASSERT_TRUE(RunLoop::runUntil([&] { return shown[2]->deletions == 1; }, cobblemere::testing::personWaitBound));
    RunLoop::runUntil([] { return false; }, 50ms);

    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(shown[i]->changes, inA(i) ? 1 : 0);
        EXPECT_EQ(shown[i]->moves, i == 2 ? 2 : inA(i) ? 1 : 0);
        EXPECT_EQ(shown[i]->deletions, i == 2 || i == 3 || i == 4 ? 1 : 0);
    }
    EXPECT_EQ(shown[0]->presentedItemURL(), dir / "z");
    EXPECT_EQ(shown[1]->presentedItemURL(), dir / "z" / "x");
    EXPECT_EQ(shown[2]->presentedItemURL(), dir / "a-b" / "c" / "c");
    for (const auto& presenter : shown) registry.removeFilePresenter(presenter.get());
}

// A presenter that dies without being removed is forgotten at once, its folder's watch let go
// when it was the folder's last presenter in that registry: wherever it dies (here, or on the
// watcher's thread in another folder's handler), added to two registries, added again after a
// removal, or outliving its registry.
TEST(PresenterRegistryTest, APresenterThatDiesUnremovedLetsItsFoldersWatchGoAtOnce) {
    auto& watcher = FolderWatcher::shared();
    auto dir = testing::makeTempDir("dies");
    for (const char* name : {"A", "B", "held"}) fs::create_directories(dir / name);
    const auto before = watcher.watchCount();
    {
        SCOPED_TRACE("beside another presenter, then the last");
        PresenterRegistry registry;
        auto first = std::make_shared<TestPresenter>(dir / "A" / "x.db");
        auto second = std::make_shared<TestPresenter>(dir / "A" / "y.db");
        registry.addFilePresenter(first);
        registry.addFilePresenter(second);
        EXPECT_EQ(watcher.watchCount(), before + 1);
        first.reset();
        EXPECT_EQ(watcher.watchCount(), before + 1);
        second.reset();
        EXPECT_EQ(watcher.watchCount(), before);
    }
    {
        SCOPED_TRACE("in two registries");
        PresenterRegistry one, two;
        auto shown = std::make_shared<TestPresenter>(dir / "A" / "x.db");
        one.addFilePresenter(shown);
        two.addFilePresenter(shown);
        auto other = std::make_shared<TestPresenter>(dir / "B" / "y.db");
        two.addFilePresenter(other);
        shown.reset();
        EXPECT_EQ(one.filePresenters().size(), 0u);
        EXPECT_EQ(two.filePresenters().size(), 1u);
        EXPECT_EQ(watcher.watchCount(), before + 1);  // two's, of the other's folder
        two.removeFilePresenter(other.get());
        EXPECT_EQ(watcher.watchCount(), before);
    }
    {
        SCOPED_TRACE("added again after a removal");
        PresenterRegistry registry;
        auto shown = std::make_shared<TestPresenter>(dir / "A" / "x.db");
        auto other = std::make_shared<TestPresenter>(dir / "A" / "y.db");
        registry.addFilePresenter(other);
        for (int i = 0; i < 3; ++i) {
            registry.addFilePresenter(shown);
            registry.removeFilePresenter(shown.get());
        }
        registry.addFilePresenter(shown);
        shown.reset();
        EXPECT_EQ(watcher.watchCount(), before + 1);  // the other's
        other.reset();
        EXPECT_EQ(watcher.watchCount(), before);
    }
    {
        SCOPED_TRACE("outliving its registry");
        auto shown = std::make_shared<TestPresenter>(dir / "A" / "x.db");
        {
            PresenterRegistry registry;
            registry.addFilePresenter(shown);
        }
        EXPECT_EQ(watcher.watchCount(), before);
        shown.reset();
    }
    {
        SCOPED_TRACE("on the watcher's thread");
        PresenterRegistry registry;
        auto shown = std::make_shared<TestPresenter>(dir / "A" / "x.db");
        registry.addFilePresenter(shown);
        std::mutex mutex;
        std::shared_ptr<TestPresenter> last = std::exchange(shown, nullptr);
        std::atomic<bool> letGo{false};
        auto held = watcher.watch(dir / "held", [&](const FolderEvent&) {
            std::shared_ptr<TestPresenter> dying;
            {
                std::lock_guard lock(mutex);
                dying = std::move(last);
            }
            dying.reset();
            letGo = true;
        });
        std::ofstream(dir / "held" / "go") << "";
        ASSERT_TRUE(RunLoop::runUntil([&] { return letGo.load(); }, cobblemere::testing::personWaitBound));
        held.remove();
        // Ended on the watcher's thread, the watch is handed to another one to end.
        EXPECT_TRUE(
            RunLoop::runUntil([&] { return watcher.watchCount() == before; }, cobblemere::testing::personWaitBound));
    }
}

// A presented file moved by another program into a folder whose last presenter dies unremoved
// as the move is queued is followed once, wherever that presenter dies: on the watcher's thread
// (in another folder's handler) its folder's watch must still be told the arrival it holds.
TEST(PresenterRegistryTest, AMoveIntoAFolderWhoseLastPresenterDiesIsFollowed) {
    auto& watcher = FolderWatcher::shared();
    for (const bool onWatcherThread : {false, true}) {
        SCOPED_TRACE(onWatcherThread ? "dies on the watcher's thread" : "dies on the main thread");
        auto dir = testing::makeTempDir("dying");
        for (const char* name : {"A", "C", "held"}) fs::create_directories(dir / name);
        for (const char* file : {"A/kept", "A/f", "C/kept"}) std::ofstream(dir / file) << "x";
        const auto before = watcher.watchCount();
        PresenterRegistry registry;
        auto kept = std::make_shared<TestPresenter>(dir / "A" / "kept");
        auto moved = std::make_shared<TestPresenter>(dir / "A" / "f");
        auto onlyInC = std::make_shared<TestPresenter>(dir / "C" / "kept");
        for (const auto& presenter : {kept, moved, onlyInC}) registry.addFilePresenter(presenter);

        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, renamed = false;
        std::shared_ptr<TestPresenter> last = std::exchange(onlyInC, nullptr);
        auto held = watcher.watch(dir / "held", [&](const FolderEvent& event) {
            if (event.name != "go") return;
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [&] { return renamed; });
            std::shared_ptr<TestPresenter> dying;
            if (onWatcherThread) dying = std::move(last);
            lock.unlock();
            dying.reset();
        });
        std::ofstream(dir / "held" / "go") << "";
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, cobblemere::testing::personWaitBound, [&] { return entered; }));
        }
        fs::rename(dir / "A" / "f", dir / "C" / "f");  // queued while the watcher's thread is held
        std::shared_ptr<TestPresenter> dyingHere;
        {
            std::lock_guard lock(mutex);
            if (!onWatcherThread) dyingHere = std::move(last);
            renamed = true;
            changed.notify_all();
        }
        dyingHere.reset();

        ASSERT_TRUE(RunLoop::runUntil([&] { return moved->moves > 0; }, cobblemere::testing::personWaitBound));
        ASSERT_TRUE(testing::drainFolderEvents());
        ASSERT_TRUE(testing::drain());
        EXPECT_EQ(moved->moves, 1);
        EXPECT_EQ(moved->presentedItemURL(), dir / "C" / "f");
        EXPECT_EQ(kept->moves, 0);

        held.remove();
        registry.removeFilePresenter(kept.get());
        registry.removeFilePresenter(moved.get());
        EXPECT_TRUE(
            RunLoop::runUntil([&] { return watcher.watchCount() == before; }, cobblemere::testing::personWaitBound));
    }
}

// Where the folders of the tests below lie: a local folder, or a folder on a share (which sets its
// watch up off the registry's lock); `reason` says why the share could not be had.
struct TestedPlace {
    const char* what;
    fs::path root;
    bool share = false;
};
std::vector<TestedPlace> localAndShared(std::optional<testing::StoppableShare>& share, std::string& reason) {
    std::vector<TestedPlace> places = {{"a local folder", testing::makeTempDir("local")}};
    const auto dir = testing::makeTempDir("shared");
    fs::create_directories(dir / "source");
    fs::create_directories(dir / "share");
    share.emplace(dir / "source", dir / "share");
    if (share->mounted())
        places.push_back({"a folder on a share", dir / "share", true});
    else
        reason = share->reason();
    return places;
}

// Registers the presenter; true when its folder's watch is sure to be in place: always in a local
// folder, and on a share when the registration returned before its patience ran out (on a starved
// machine it may stop waiting first, and the watch comes in place later).
bool registeredWithItsWatch(PresenterRegistry& registry, const std::shared_ptr<FilePresenter>& presenter,
                            const TestedPlace& place) {
    const auto start = std::chrono::steady_clock::now();
    registry.addFilePresenter(presenter);
    return !place.share || std::chrono::steady_clock::now() - start < PresenterRegistry::watchPatience;
}

// Two presenters registered in a new folder at the same moment: whichever returns first or last,
// its folder's watch is in place when it returns, so a rename made right after is followed. On a
// share only a registration that returned within its patience tells it.
TEST(PresenterRegistryTest, APresenterRegisteredBesideAnotherFindsTheFoldersWatchInPlace) {
    std::optional<testing::StoppableShare> share;
    std::string reason;
    for (const TestedPlace& place : localAndShared(share, reason)) {
        SCOPED_TRACE(place.what);
        PresenterRegistry registry;
        const fs::path dir = place.root / "beside";
        constexpr int rounds = 200;
        int missed = 0;  // the round that missed a rename
        int judged = 0;  // registrations that returned sure of the watch
        for (int round = 0; round < rounds; ++round) {
            const fs::path folder = dir / std::to_string(round);
            fs::create_directories(folder);
            for (const char* name : {"a", "b"}) std::ofstream(folder / name) << "";
            auto first = std::make_shared<TestPresenter>(folder / "a");
            auto second = std::make_shared<TestPresenter>(folder / "b");
            std::atomic<int> ready{0};
            bool firstJudged = false, secondJudged = false;
            auto registerAndRename = [&](const std::shared_ptr<TestPresenter>& presenter, const char* to) {
                ++ready;
                while (ready.load() < 2) std::this_thread::yield();
                const bool sure = registeredWithItsWatch(registry, presenter, place);
                fs::rename(presenter->presentedItemURL(), folder / to);  // as another process would
                return sure;
            };
            std::thread one([&] { firstJudged = registerAndRename(first, "a2"); });
            std::thread two([&] { secondJudged = registerAndRename(second, "b2"); });
            one.join();
            two.join();
            judged += int(firstJudged) + int(secondJudged);
            const bool followed = RunLoop::runUntil(
                [&] { return (!firstJudged || first->moves == 1) && (!secondJudged || second->moves == 1); },
                cobblemere::testing::personWaitBound);
            registry.removeFilePresenter(first.get());
            registry.removeFilePresenter(second.get());
            if (!followed) {
                missed = round + 1;
                break;
            }
        }
        EXPECT_EQ(missed, 0) << "a rename missed in round " << missed << " of " << rounds;
        EXPECT_EQ(registry.watchedFolderCount(), 0u);
        if (judged == 0) reason = std::string(place.what) + ": no registration returned within its patience";
    }
    if (!reason.empty()) GTEST_SKIP() << "not checked on a share: " << reason;
}

// A presenter alone in its folder, renamed again and again by another program, is followed to its
// last name: its folder's watch is kept through each rename, also on a share.
TEST(PresenterRegistryTest, APresenterAloneInItsFolderIsFollowedThroughRenamesInARow) {
    std::optional<testing::StoppableShare> share;
    std::string reason;
    for (const TestedPlace& place : localAndShared(share, reason)) {
        SCOPED_TRACE(place.what);
        PresenterRegistry registry;
        const fs::path folder = place.root / "alone";
        fs::create_directories(folder);
        constexpr int renames = 50;
        std::vector<std::string> names;
        for (int i = 0; i <= renames; ++i) names.push_back((folder / ("f" + std::to_string(i))).string());
        std::ofstream(names.front()) << "";
        auto shown = std::make_shared<TestPresenter>(names.front());
        // Registered again until its folder's watch is sure to be in place before the renames.
        const auto until = std::chrono::steady_clock::now() + cobblemere::testing::personWaitBound;
        bool sure = registeredWithItsWatch(registry, shown, place);
        while (!sure && std::chrono::steady_clock::now() < until) {
            registry.removeFilePresenter(shown.get());
            sure = registeredWithItsWatch(registry, shown, place);
        }
        ASSERT_TRUE(sure) << "no registration returned within its patience";
        for (int i = 0; i < renames; ++i) fs::rename(names[i], names[i + 1]);  // as another program would
        EXPECT_TRUE(RunLoop::runUntil([&] { return shown->presentedItemURL() == names.back(); },
                                      cobblemere::testing::personWaitBound))
            << "at " << shown->presentedItemURL();
        ASSERT_TRUE(testing::drainFolderEvents(folder));
        EXPECT_EQ(shown->moves, renames);
        EXPECT_EQ(registry.watchedFolderCount(), 1u);
        registry.removeFilePresenter(shown.get());
        EXPECT_EQ(registry.watchedFolderCount(), 0u);
    }
    if (!reason.empty()) GTEST_SKIP() << "not checked on a share: " << reason;
}

}  // namespace
}  // namespace cobblemere
