// SIGTERM (as at logout) and SIGINT (Ctrl+C) are each one request to quit: the first asks what a
// close asks, shown whole and answerable, with the program idle while it waits; a further one
// ends the program at once. A settings change that waits for a stopped holder of the settings
// folder's lock is written when the holder goes on while the question is up. Tried in the
// window of this process (its signal handling as the program installs it) and in the program
// itself, whose processor time /proc tells.
#include <QApplication>
#include <QTest>
#include <QEventLoop>
#include <QLabel>
#include <QSet>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "AppWindowTestSupport.h"
#include "ProcessTestSupport.h"
#include "ShownControls.h"
#include "StoppedLockHolder.h"
#include "UiWait.h"
#include "app/ui/TerminateSignals.h"
#include "browser/BrowserPathRules.h"
#include "browser/CMRecentsManager.h"
#include "foundation/preferences/PreferencesTextEditing.h"
#include "foundation/preferences/Preferences.h"
#include "platform/SettingsSaveWaiter.h"
#include "platform/UserDefaults.h"
#include "query/ui/ScriptRunsInProgress.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The processor time this process used while its event loop ran, idle unless something spins,
// for `ms` milliseconds; in clock ticks.
long ticksWhileTheLoopRuns(int ms) {
    const long before = cpuTicks(::getpid());
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return cpuTicks(::getpid()) - before;
}

// A waiting loop uses a few ticks a second; one that spins uses most of them.
constexpr int idleWaitMs = 2000;
bool isIdle(long ticks) { return ticks >= 0 && ticks < ::sysconf(_SC_CLK_TCK) * idleWaitMs / 1000 / 5; }

// How many shown windows show this text: a question presented twice counts two.
int timesShown(const QString& text) {
    QSet<QWidget*> showing;
    for (QWidget* window : shownWindows())
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text) showing.insert(label->window());
    return static_cast<int>(showing.size());
}

// The tab width the settings file on disk holds, read afresh.
std::optional<std::int64_t> storedTabWidth() {
    UserDefaults store(UserDefaults::standard().path());
    return store.integerValue(PreferencesTextEditingKey::tabWidth);
}

class TerminateSignalTest : public LaunchedWindowTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        LaunchedWindowTest::SetUp();
        if (stopped()) return;
        ASSERT_EQ(sqlite3Output(db,
                                "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT);"
                                "INSERT INTO items(name) VALUES ('apple'), ('pear');"),
                  "");
        launch();
        if (stopped()) return;
        window->resize(1100, 700);
        activate();
        // As the program installs it, but closing as the desktop does and ending as noted.
        signals_ = std::make_unique<TerminateSignals>(
            *window, TerminateSignals::Actions{[this] { window->windowHandle()->close(); }, [this] { ++ends; }});
        ASSERT_TRUE(signals_->installed());
    }
    void TearDown() override {
        signals_.reset();
        LaunchedWindowTest::TearDown();
    }
    void send(int signal) {
        ::kill(::getpid(), signal);
        // Read by the event loop, once it runs.
        deliverPosted();
    }
    // Settings › Text Editing › Tab Width typed as a person types it.
    std::int64_t changeTabWidth() {
        const std::int64_t width = Preferences::textEditing().tabWidth() == 7 ? 6 : 7;
        EXPECT_TRUE(waitUntilQuiet());
        EXPECT_TRUE(waitFor([&] {
            QWidget* settings = findShown("Settings", window);
            return settings && settings->isEnabled();
        }));
        EXPECT_TRUE(clickShown("Settings", window));
        EXPECT_TRUE(clickLastRowNamed("Text Editing"));
        QLineEdit* field = nullptr;
        EXPECT_TRUE(waitFor([&] { return (field = shownField("Tab Width (spaces)")) != nullptr; }));
        if (!field) return width;
        typeInto(field, QString::number(width));
        QTest::keyClick(field, Qt::Key_Return);
        // The settings stay open: a person at logout leaves the window as it is.
        return width;
    }
    static bool clickLastRowNamed(const QString& text) {
        QAbstractItemView* view = nullptr;
        if (!waitFor([&] { return (view = viewShowingRow(text)) != nullptr; })) return false;
        clickWidget(view->viewport(), 1, view->visualRect(shownRow(view, text)).center());
        return true;
    }
    // The question about waiting for the settings, whole: its title, its message and its button.
    static void expectSettingsQuestionWhole(pid_t holder) {
        EXPECT_EQ(timesShown("Waiting for Settings"), 1);
        const std::string holderName = "process " + std::to_string(holder) + " (tests_ui_app)";
        EXPECT_TRUE(isTextShown(QString::fromStdString("Settings changed here wait for " + holderName +
                                                       ", which holds them. They are saved as soon as it lets go, "
                                                       "and the window then closes.")));
        QWidget* quit = findShown("Quit Without Them");
        EXPECT_TRUE(quit && quit->isEnabled());
    }

    std::unique_ptr<TerminateSignals> signals_;
    int ends = 0;
};

INSTANTIATE_TEST_SUITE_P(Signals, TerminateSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

TEST_P(TerminateSignalTest, TheFirstSignalWaitsForTheSettingsIdleAndTheHolderGoingOnClosesWithTheChangeWritten) {
    const fs::path folder = UserDefaults::standard().path().parent_path();
    fs::create_directories(folder);
    StoppedLockHolder holder(folder);
    ASSERT_TRUE(holder.stopped());
    const std::int64_t width = changeTabWidth();
    ASSERT_TRUE(waitUntil([] { return !SettingsSaveWaiter::waitingFor().empty(); }));
    ASSERT_NE(storedTabWidth(), width);

    ::testing::internal::CaptureStderr();
    send(GetParam());
    // No ASSERT while standard error is captured: the capture must end.
    EXPECT_TRUE(waitFor([] { return isTextShown("Waiting for Settings"); }));
    const long ticks = ticksWhileTheLoopRuns(idleWaitMs);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(isIdle(ticks)) << ticks << " ticks in " << idleWaitMs << " ms";
    expectSettingsQuestionWhole(holder.pid());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(ends, 0);
    EXPECT_NE(said.find("; interrupt again (Ctrl+C) to quit without them"), std::string::npos) << said;

    // The holder goes on: the change is written and the window closes by itself.
    holder.end();
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(storedTabWidth(), width);
    EXPECT_EQ(ends, 0);
}

TEST_P(TerminateSignalTest, ASecondSignalWhileTheWindowWaitsEndsAtOnceWithoutTheSettings) {
    const fs::path folder = UserDefaults::standard().path().parent_path();
    fs::create_directories(folder);
    StoppedLockHolder holder(folder);
    ASSERT_TRUE(holder.stopped());
    const std::int64_t width = changeTabWidth();
    ASSERT_TRUE(waitUntil([] { return !SettingsSaveWaiter::waitingFor().empty(); }));

    send(GetParam());
    ASSERT_TRUE(waitFor([] { return isTextShown("Waiting for Settings"); }));
    ::testing::internal::CaptureStderr();
    send(GetParam());
    EXPECT_TRUE(waitFor([&] { return ends == 1; }));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cobblemere: quit without the settings that waited\n"), std::string::npos) << said;
    EXPECT_EQ(timesShown("Waiting for Settings"), 1) << "asked once";
    EXPECT_NE(storedTabWidth(), width);
}

TEST_P(TerminateSignalTest, ATypedRowIsAskedAboutOnceIdleAndAFurtherSignalEndsWithoutIt) {
    openDatabaseFromBrowser(window, db, "items");
    openTableFromSidebar(window, "items");
    ASSERT_TRUE(clickShown("Add", window));
    SpreadsheetView* grid = shownGrid(window);
    ASSERT_TRUE(waitFor([&] { return grid->editingIndexPath().has_value(); }));
    typeIntoGridCell(window, {2, grid->editingIndexPath()->section}, "kiwi");

    ::testing::internal::CaptureStderr();
    send(GetParam());
    EXPECT_TRUE(waitFor([] { return isTextShown("Unsaved Changes"); }));
    const long ticks = ticksWhileTheLoopRuns(idleWaitMs);
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(isIdle(ticks)) << ticks << " ticks in " << idleWaitMs << " ms";
    EXPECT_EQ(timesShown("Unsaved Changes"), 1);
    EXPECT_NE(findShown("Save"), nullptr);
    EXPECT_NE(said.find("cobblemere: the window asks \"Unsaved Changes\" before it quits; interrupt again (Ctrl+C) "
                        "to quit without answering\n"),
              std::string::npos)
        << said;

    // Cancel keeps the window; a later signal asks again rather than ending.
    ASSERT_TRUE(clickShown("Cancel"));
    ASSERT_TRUE(waitFor([] { return !isTextShown("Unsaved Changes"); }));
    send(GetParam());
    ASSERT_TRUE(waitFor([] { return isTextShown("Unsaved Changes"); }));
    ticksWhileTheLoopRuns(200);
    EXPECT_EQ(timesShown("Unsaved Changes"), 1);
    EXPECT_EQ(ends, 0);

    send(GetParam());
    EXPECT_TRUE(waitFor([&] { return ends == 1; }));
    EXPECT_EQ(sqlite3Output(db, "SELECT count(*) FROM items;"), "2\n");
}

// A signal while the person's own close already asks is the request of that question: no second
// one, and a further signal ends.
TEST_P(TerminateSignalTest, ASignalMeetingTheQuestionOfAClickAsksNothingMore) {
    auto going = ScriptRunsInProgress::shared().begin("fill.sql");
    EXPECT_FALSE(window->windowHandle()->close());
    ASSERT_TRUE(waitFor([] { return isTextShown("A script is still running"); }));
    send(GetParam());
    ticksWhileTheLoopRuns(200);
    EXPECT_EQ(timesShown("A script is still running"), 1);
    EXPECT_EQ(ends, 0);
    send(GetParam());
    EXPECT_TRUE(waitFor([&] { return ends == 1; }));
    EXPECT_EQ(timesShown("A script is still running"), 1);
    going.reset();
}

// The program itself, with a database opened at its start whose recent entry waits for a stopped
// holder: the first signal leaves it idle and waiting; the holder going on ends it with the
// entry written; a second signal ends it at once without.
class TerminateSignalProcessTest : public ::testing::Test, public ::testing::WithParamInterface<int> {
protected:
    static bool listsAsRecent(const fs::path& file) {
        UserDefaults store(UserDefaults::standard().path());
        for (const fs::path& url : CMRecentsManager::make(store, {})->recentDocumentURLs())
            if (normalisedItemPath(url) == normalisedItemPath(file)) return true;
        return false;
    }
    // Starts the program on the file and returns once its change waits for the holder.
    pid_t startWaiting(const fs::path& file, const fs::path& errors) {
        const pid_t window = spawnProcessWritingErrorsTo({cobblemereBinary(), file.string()}, errors);
        EXPECT_GT(window, 0);
        EXPECT_TRUE(waitFor([&] { return waitsForFlock(window); }, slowStartMs)) << fileText(errors);
        return window;
    }
    // Ends a process the test left running (never one it reaped already).
    static void endProcess(pid_t pid, bool& ended) {
        if (ended || pid <= 0) return;
        ::kill(pid, SIGKILL);
        waitForExit(pid, slowStartMs);
        ended = true;
    }
};

INSTANTIATE_TEST_SUITE_P(Signals, TerminateSignalProcessTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

TEST_P(TerminateSignalProcessTest, TheProgramWaitsIdleForTheHolderOrEndsOnASecondSignal) {
    if (!fs::exists(cobblemereBinary())) GTEST_SKIP() << "no cobblemere binary at " << cobblemereBinary();
    const fs::path docs = CobblemereConstants::documentsDirectoryURL();
    emptyFolder(docs);
    const fs::path folder = UserDefaults::standard().path().parent_path();
    fs::create_directories(folder);
    const std::string waitSaid = "cobblemere: the window waits for the settings held by ";
    const std::string holderSaid = "; interrupt again (Ctrl+C) to quit without them\n";
    const long idleBound = ::sysconf(_SC_CLK_TCK) * idleWaitMs / 1000 / 5;

    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "a second signal" : "the holder goes on");
        // Named for the signal too: a file listed as recent already is no change.
        const std::string name = std::string(second ? "given-up-" : "kept-") + std::to_string(GetParam());
        const fs::path file = docs / (name + ".db");
        ASSERT_EQ(sqlite3Output(file, "CREATE TABLE t(x);"), "");
        const fs::path errors = docs / (name + ".err");
        StoppedLockHolder holder(folder);
        ASSERT_TRUE(holder.stopped());
        const pid_t window = startWaiting(file, errors);
        bool ended = false;
        if (HasFailure()) {
            endProcess(window, ended);
            return;
        }

        ::kill(window, GetParam());
        EXPECT_TRUE(waitFor([&] { return fileText(errors).find(waitSaid) != std::string::npos; }, slowStartMs))
            << fileText(errors);
        // Idle is judged on a whole wait with the same bound. A burst (the start's last work, or
        // what a busy machine makes a sanitized build spend) may fall into one wait, so it looks
        // again for as long as a start may take; a program that keeps busy is busy in every one.
        std::string waits;
        long used = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(slowStartMs);
        do {
            const long before = cpuTicks(window);
            ended = waitForExit(window, idleWaitMs) != -1;
            used = cpuTicks(window) - before;
            waits += std::to_string(used) + " ";
        } while (!ended && used >= idleBound && std::chrono::steady_clock::now() < until);
        EXPECT_FALSE(ended) << "the window still asks";
        EXPECT_LT(used, idleBound) << "ticks in each " << idleWaitMs << " ms: " << waits;
        EXPECT_NE(fileText(errors).find(holderSaid), std::string::npos) << fileText(errors);

        if (ended) {
            holder.end();
        } else if (second) {
            ::kill(window, GetParam());
            const int status = waitForExit(window, slowStartMs);
            ended = status != -1;
            EXPECT_EQ(status, 0);
            EXPECT_NE(fileText(errors).find("cobblemere: quit without the settings that waited\n"), std::string::npos)
                << fileText(errors);
            holder.end();
            EXPECT_FALSE(listsAsRecent(file));
        } else {
            holder.end();
            const int status = waitForExit(window, slowStartMs);
            ended = status != -1;
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(listsAsRecent(file));
        }
        endProcess(window, ended);
    }
}

}  // namespace
}  // namespace cobblemere
