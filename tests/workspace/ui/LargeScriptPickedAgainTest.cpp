// A script too large to edit, picked again in the sidebar's Queries picker while its run goes on,
// shows that run (its progress, then its end) and starts no second one. The sqlite3 shell judges
// the file.
#include <QTest>

#include <atomic>
#include <fstream>
#include <future>

#include "DatabaseWindowTestSupport.h"
#include "ShellCommand.h"
#include "ShownControls.h"
#include "editor/TextDocumentLimits.h"
#include "editor/ui/LargeTextView.h"
#include "editor/ui/LargeTextViewController.h"
#include "foundation/CobblemereConstants.h"
#include "query/QueryResultsModel.h"
#include "query/ui/LargeScriptViewController.h"
#include "query/ui/ResultsViewController.h"
#include "query/ui/ScriptRunsInProgress.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class LargeScriptPickedAgain : public testing::DatabaseWindowTest {
protected:
    void SetUp() override {
        testing::DatabaseWindowTest::SetUp();
        const fs::path docs = CobblemereConstants::documentsDirectoryURL();
        fs::create_directories(docs);
        // The script makes its own table, so a second run of it fails at once (or waits for the
        // first one's lock); each INSERT is a transaction of its own.
        {
            std::ofstream big(docs / "big.sql");
            big << "PRAGMA synchronous = OFF;\nCREATE TABLE mid(id INTEGER PRIMARY KEY, note TEXT);\n";
            const std::string note(9000, 'n');
            for (int i = 1; i <= rows; ++i) big << "INSERT INTO mid VALUES (" << i << ", '" << note << "');\n";
        }
        EXPECT_GT(fs::file_size(docs / "big.sql"), TextDocumentLimits::maximumTextFileSize);
        file = dir / "shop.db";
        runScript(file, "CREATE TABLE items(id INTEGER PRIMARY KEY);");
        open(file);
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override {
        LargeScriptViewController::runWillReportProgress = nullptr;
        testing::DatabaseWindowTest::TearDown();
    }

    // Queries in the sidebar, then big.sql on the picker's Browse tab: the script's view shown
    // in the detail column, other than `before`.
    LargeScriptViewController* pick(const QPointer<LargeScriptViewController>& before) {
        EXPECT_TRUE(clickRow("Queries", window.get()));
        EXPECT_TRUE(clickTab("Browse"));
        EXPECT_TRUE(waitFor([] { return viewShowingRow("big.sql") != nullptr; }, slowMachineBound));
        EXPECT_TRUE(waitUntilQuiet(slowMachineBound));
        EXPECT_TRUE(clickRow("big.sql"));
        LargeScriptViewController* shown = nullptr;
        EXPECT_TRUE(waitFor(
            [&] {
                shown = dynamic_cast<LargeScriptViewController*>(detail());
                return shown && (before.isNull() || shown != before.data()) && shown->textScreen()->showsFile() &&
                       shown->textScreen()->textView()->isVisible();
            },
            slowMachineBound));
        EXPECT_TRUE(waitUntilQuiet(slowMachineBound));  // its text is read in slices
        return shown;
    }

    static constexpr int rows = 1000;
    fs::path file;
};

TEST_F(LargeScriptPickedAgain, AScriptPickedAgainWhileItRunsShowsThatRunAndStartsNoOther) {
    // The run waits at its first progress (before any statement of the file) until let go.
    auto letGo = std::make_shared<std::promise<void>>();
    std::shared_future<void> go = letGo->get_future().share();
    auto held = std::make_shared<std::atomic<bool>>(false);
    LargeScriptViewController::runWillReportProgress = [go, held](const ScriptFileRunProgress&) {
        if (!held->exchange(true)) go.wait();
    };

    QPointer<LargeScriptViewController> first = pick(nullptr);
    ASSERT_FALSE(first.isNull());
    ASSERT_TRUE(clickShown("Run Query"));
    ASSERT_TRUE(waitFor([&] { return held->load(); }, slowMachineBound));

    LargeScriptViewController* again = pick(first);
    ASSERT_NE(again, nullptr);
    // The run shows: its line, and Run Query is not offered while it goes on.
    const QString running = QString::fromStdString(again->textScreen()->progressText());
    EXPECT_TRUE(running.startsWith("Running:")) << running.toStdString();
    EXPECT_NE(findShown(running, again->view()), nullptr) << "the run's line is not shown";
    QWidget* run = findShown("Run Query");
    ASSERT_NE(run, nullptr);
    EXPECT_FALSE(run->isEnabled());
    // Ctrl+R, the run's key, starts nothing either.
    QWidget* text = again->textScreen()->textView();
    QApplication::setActiveWindow(text->window());
    text->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(text, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(drain(slowMachineBound));
    EXPECT_EQ(ScriptRunsInProgress::shared().names(), std::vector<std::string>{"big.sql"});

    letGo->set_value();
    ASSERT_TRUE(waitFor([&] { return !again->isRunning(); }, slowMachineBound));
    // The view picked again shows the end of the run, every statement of it once.
    EXPECT_NE(again->textScreen()->progressText().find(std::to_string(rows + 2).insert(1, ",") + " statements run"),
              std::string::npos)
        << again->textScreen()->progressText();
    EXPECT_EQ(again->resultsViewController()->model().numberOfRows(0), rows + 2);
    EXPECT_TRUE(run->isEnabled());
    EXPECT_EQ(sqlite3Output(file, "SELECT count(*), min(id), max(id) FROM mid;"), "1000|1|1000\n");
    EXPECT_TRUE(ScriptRunsInProgress::shared().names().empty());
    ASSERT_TRUE(drain(slowMachineBound));
    EXPECT_FALSE(isTextShown("The run of “big.sql” has ended")) << "the end was said over the view showing it";
    EXPECT_EQ(again->presentedViewController(), nullptr) << "an error was said";
}

}  // namespace
}  // namespace cobblemere
