/*
 * Checks how asyncExec runs work away from the UI thread while a ProgressHUD overlay covers the
 * host view, and how showing and hiding the overlay are counted. The fixture nests a screen in a
 * NavigationController in a TabBarController in a shown Window, so the overlay lands on the
 * outermost controller's view. Most tests hold the work at a Gate, look at the state meanwhile,
 * open the gate and wait for the callbacks to come back to the UI thread.
 */
#include <QPointer>
#include <QPushButton>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "UiTestSupport.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

using ::testing::ElementsAre;

// Lets a test decide when background work may finish.
class Gate {
public:
    // The gate stays open once opened, so each run that is to be held separately needs its own.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // The predicate lets a caller through at once if the gate was opened earlier, and sends it
    // back to sleep after a spurious wake-up.
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

class BackgroundWorkTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        screen = new ViewController();
        auto* button = new QPushButton("Go", screen->view());
        (void)button;
        navigation = new NavigationController(screen);
        tabs = new TabBarController();
        tabs->setViewControllers({navigation});
        window.setRootViewController(tabs);
        window.show();
    }
    // Runs before the fixture's members are destroyed, so the window still exists when the
    // executor is removed.
    void TearDown() override { removeQtMainExecutor(); }

    Window window;
    ViewController* screen = nullptr;
    NavigationController* navigation = nullptr;
    TabBarController* tabs = nullptr;
};

TEST_F(BackgroundWorkTest, OverlayCoversTheTabBarControllerAndCallbacksRunInOrder) {
    EXPECT_EQ(screen->progressHUDHost(), tabs->view());
    std::vector<std::string> log;
    // Starts as true so that work which never ran would fail the check at the end.
    std::atomic<bool> workOnUiThread{true};
    const std::thread::id uiThread = std::this_thread::get_id();
    Gate gate;
    // The two callbacks note whether the overlay is still up: the first must find it, the second
    // must not. The log is a plain vector without a lock, so it relies on both running on the UI
    // thread.
    screen->asyncExec(
        "Counting...",
        [&] {
            gate.wait();
            workOnUiThread = std::this_thread::get_id() == uiThread;
        },
        [&] { log.push_back(ProgressHUD::of(tabs->view()) ? "before:shown" : "before:hidden"); },
        [&] { log.push_back(ProgressHUD::of(tabs->view()) ? "after:shown" : "after:hidden"); });

    // The gate is still closed, so the overlay must already be there when asyncExec returns.
    ProgressHUD* hud = ProgressHUD::of(tabs->view());
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->text(), "Counting...");
    EXPECT_FALSE(navigation->view()->isEnabled());  // the host takes no input under the overlay
    gate.open();
    ASSERT_TRUE(testing::waitFor([&] { return log.size() == 2; }));
    EXPECT_THAT(log, ElementsAre("before:shown", "after:hidden"));
    EXPECT_FALSE(workOnUiThread);
    EXPECT_TRUE(navigation->view()->isEnabled());
}

TEST_F(BackgroundWorkTest, TwoRunsRunSideBySideAndTheOverlayStaysUntilTheLastEnds) {
    Gate first;
    Gate second;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    int finished = 0;
    // Builds a job that counts itself in, notes the highest count, blocks at its gate and counts
    // itself out. Gate and counters are captured by reference and must outlive the job.
    auto work = [&](Gate& gate) {
        return [&] {
            maxRunning = std::max(maxRunning.load(), ++running);
            gate.wait();
            --running;
        };
    };
    screen->asyncExec(std::nullopt, work(first), {}, [&] { ++finished; });
    // The shared worker pool can leave a second task submitted in the same instant waiting
    // behind the first (reported to the platform layer); start the second once the first runs.
    ASSERT_TRUE(testing::waitFor([&] { return running == 1; }));
    screen->asyncExec(std::nullopt, work(second), {}, [&] { ++finished; });
    // Neither run gave a text, so the default one shows.
    EXPECT_EQ(ProgressHUD::of(tabs->view())->text(), "Loading...");
    ASSERT_TRUE(testing::waitFor([&] { return running == 2; }));  // each run has its own queue

    // The run started last ends first; with one of two still going, the overlay and the disabled
    // host must stay.
    second.open();
    ASSERT_TRUE(testing::waitFor([&] { return finished == 1; }));
    EXPECT_NE(ProgressHUD::of(tabs->view()), nullptr);
    EXPECT_FALSE(navigation->view()->isEnabled());

    first.open();
    ASSERT_TRUE(testing::waitFor([&] { return finished == 2; }));
    EXPECT_EQ(ProgressHUD::of(tabs->view()), nullptr);
    EXPECT_TRUE(navigation->view()->isEnabled());
    EXPECT_EQ(maxRunning, 2);
}

TEST_F(BackgroundWorkTest, CallbacksAreSkippedWhenTheScreenIsGone) {
    Gate gate;
    bool called = false;
    auto* doomed = new ViewController();
    QPointer<QWidget> host = doomed->view();
    // The work holds a token: once it is gone, the background step has ended, having queued its
    // main-queue step.
    auto token = std::make_shared<int>(0);
    // Watches the token without keeping it alive. The token is moved into the work below, so this
    // expires only when the work object itself has been destroyed.
    std::weak_ptr<int> workHeld = token;
    doomed->asyncExec(
        std::nullopt, [&gate, token = std::move(token)] { gate.wait(); }, [&] { called = true; },
        [&] { called = true; });
    // The work is still held at the gate, so both callbacks fall due only after the screen is
    // gone.
    delete doomed;
    gate.open();
    // The main-queue step runs (and finds nothing to do) before a marker queued after it.
    ASSERT_TRUE(testing::waitFor([&] { return workHeld.expired(); }, testing::slowMachineBound));
    ASSERT_TRUE(testing::drain());
    EXPECT_FALSE(called);
}

TEST_F(BackgroundWorkTest, ExplicitShowAndHideOnAGivenViewAreCounted) {
    QWidget* own = screen->view();
    screen->showProgressHUD("One", own);
    screen->showProgressHUD("Two", own);
    EXPECT_EQ(ProgressHUD::of(own)->text(), "Two");
    EXPECT_EQ(ProgressHUD::of(tabs->view()), nullptr);
    // Two shows need two hides: the count goes from 2 to 1 and the overlay stays, then to 0 and it
    // goes.
    screen->hideProgressHUD(own);
    EXPECT_NE(ProgressHUD::of(own), nullptr);
    screen->hideProgressHUD(own);
    EXPECT_EQ(ProgressHUD::of(own), nullptr);
    screen->hideProgressHUD(own);  // an unmatched hide is harmless
}

}  // namespace
}  // namespace cobblemere
