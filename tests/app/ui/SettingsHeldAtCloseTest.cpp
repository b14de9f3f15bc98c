// Another program holds the settings folder's lock and is stopped there (Ctrl+Z, a debugger):
// the window stays live, and a change it made (the recent entry of a database it opened) reaches
// the store once the holder ends, also when the window was closed meanwhile: it says what it
// waits for and closes once the change is written.
#include <QApplication>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "AppWindowTestSupport.h"
#include "StoppedLockHolder.h"
#include "ShownControls.h"
#include "UiWait.h"
#include "browser/BrowserPathRules.h"
#include "browser/CMRecentsManager.h"
#include "platform/SettingsSaveWaiter.h"
#include "platform/UserDefaults.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class SettingsHeldAtCloseTest : public LaunchedWindowTest {
protected:
    void SetUp() override {
        LaunchedWindowTest::SetUp();
        if (stopped()) return;
        launch();
        if (stopped()) return;
        window->resize(1100, 700);
        activate();
    }
    // Whether the store on disk lists the file among the recent documents, read afresh.
    static bool listsAsRecent(const fs::path& file) {
        UserDefaults store(UserDefaults::standard().path());
        for (const fs::path& url : CMRecentsManager::make(store, {})->recentDocumentURLs())
            if (normalisedItemPath(url) == normalisedItemPath(file)) return true;
        return false;
    }
};

TEST_F(SettingsHeldAtCloseTest, TheWindowStaysLiveAndClosesOnceItsChangeIsWritten) {
    const fs::path folder = UserDefaults::standard().path().parent_path();
    fs::create_directories(folder);
    // A database no test of this process opened: its recent entry is a change.
    const fs::path harvest = docs / "harvest.db";
    ASSERT_EQ(sqlite3Output(harvest, "CREATE TABLE crops(name TEXT); INSERT INTO crops VALUES ('rye');"), "");
    StoppedLockHolder holder(folder);
    ASSERT_TRUE(holder.stopped());

    // The database opens, and its recent entry waits for the lock; the window goes on working.
    openDatabaseFromBrowser(window, harvest, "crops");
    ASSERT_TRUE(waitUntil([] { return !SettingsSaveWaiter::waitingFor().empty(); }));
    openTableFromSidebar(window, "crops");
    EXPECT_FALSE(listsAsRecent(harvest));

    // Closed, the window says what it waits for, and only then offers to quit without it.
    EXPECT_FALSE(window->windowHandle()->close());
    ASSERT_TRUE(waitFor([] { return isTextShown("Waiting for Settings"); }));
    const std::string holderName = "process " + std::to_string(holder.pid()) + " (tests_ui_app)";
    EXPECT_TRUE(isTextShown(QString::fromStdString("Settings changed here wait for " + holderName +
                                                   ", which holds them. They are saved as soon as it lets go, "
                                                   "and the window then closes.")));
    EXPECT_NE(findShown("Quit Without Them"), nullptr);
    EXPECT_TRUE(window->isVisible());

    // The holder ends: the entry is written by itself and the window closes.
    holder.end();
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    EXPECT_TRUE(listsAsRecent(harvest));
}

// The person may choose not to wait: the window closes while the holder still stops.
TEST_F(SettingsHeldAtCloseTest, QuitWithoutThemClosesTheWindowWhileTheHolderStops) {
    const fs::path folder = UserDefaults::standard().path().parent_path();
    fs::create_directories(folder);
    // A database not opened before in this process: its recent entry is a change.
    const fs::path orchard = docs / "orchard.db";
    ASSERT_EQ(sqlite3Output(orchard, "CREATE TABLE trees(name TEXT);"), "");
    StoppedLockHolder holder(folder);
    ASSERT_TRUE(holder.stopped());
    openDatabaseFromBrowser(window, orchard, "trees");
    ASSERT_TRUE(waitUntil([] { return !SettingsSaveWaiter::waitingFor().empty(); }));

    EXPECT_FALSE(window->windowHandle()->close());
    ASSERT_TRUE(waitFor([] { return isTextShown("Waiting for Settings"); }));
    ASSERT_TRUE(clickShown("Quit Without Them"));
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    EXPECT_TRUE(window->quitWithoutSettingsAgreed());
    EXPECT_FALSE(listsAsRecent(orchard));
}

}  // namespace
}  // namespace cobblemere
