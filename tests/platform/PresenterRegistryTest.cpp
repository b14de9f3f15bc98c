#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "platform/DispatchQueue.h"
#include "platform/PresenterRegistry.h"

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
    int moves = 0;
    int deletions = 0;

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
    ASSERT_TRUE(RunLoop::runUntil([&] { return file->moves == 1; }, 2s));
    EXPECT_EQ(file->presentedItemURL(), dir / "C" / "x.db");
    EXPECT_EQ(other->moves, 0);

    registry.itemWasDeleted(dir / "C" / "x.db");
    ASSERT_TRUE(RunLoop::runUntil([&] { return file->deletions == 1; }, 2s));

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
    ASSERT_TRUE(RunLoop::runUntil([&] { return main->moves == 1; }, 5s));
    EXPECT_EQ(main->presentedItemURL(), dir / "y.db");
    EXPECT_EQ(wal->moves, 0);

    fs::remove(dir / "y.db");
    ASSERT_TRUE(RunLoop::runUntil([&] { return main->deletions == 1; }, 5s));

    // A presenter that dies is forgotten together with its folder's watch.
    std::weak_ptr<TestPresenter> gone = main;
    main.reset();
    wal.reset();
    ASSERT_TRUE(RunLoop::runUntil([&] { return gone.expired(); }, 5s));
    registry.removeFilePresenter(nullptr);
    EXPECT_EQ(registry.watchedFolderCount(), 0u);
}

}  // namespace
}  // namespace cobblemere
