/*
 * Drives a whole query screen through runs on in-memory and file databases, then checks the result
 * segments, the alerts and the screen's completion callback. A test calls show first, since the
 * screen, editor and pane accessors depend on the screen it builds. Where the callback matters,
 * listen follows show, because it hooks the screen that exists at that moment. Runs then pass
 * through the event loop, and their outcomes gather in one list that the tests index by run.
 */
#include <QTest>
#include <cmath>

#include "QueryScreenTestSupport.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

namespace cobblemere {
namespace {

using testing::QueryScreenTest;

class QueryScreenTestF : public QueryScreenTest {
protected:
    // Records the creator's callback.
    void listen() {
        // The lambda keeps a bare pointer to the fixture. That holds because TearDown destroys the
        // window and drains the queue while the fixture's members still exist.
        screen->runQueryFinished = [this](QueryResultViewController&, const std::optional<SQLiteError>& error) {
            finished.push_back(error);
        };
    }
    // One entry per callback, in run order. An empty optional means the run ended without an
    // error, so the size tells how many runs have reported.
    std::vector<std::optional<SQLiteError>> finished;
};

TEST_F(QueryScreenTestF, ARunClearsThePaneFirstEvenWithoutADatabase) {
    show(nullptr, "SELECT 1");
    listen();
    CMMemoryDatabase scratch;
    std::optional<SQLiteError> error;
    // Puts two results into the pane without a run, so there is something to clear: Message plus
    // two results gives three segments.
    screen->showResults(*scratch.executeSQLWithoutPrepare("SELECT 1; SELECT 2;", error));
    ASSERT_EQ(segmentTitles().size(), 3u);

    runAndWait([&] { screen->runQuery(); });
    EXPECT_EQ(segmentTitles(), std::vector<std::string>{"Message"});
    EXPECT_TRUE(pane()->sqliteResults().empty());
    EXPECT_TRUE(finished.empty());  // nothing ran
}

TEST_F(QueryScreenTestF, AFailingLastStatementOpensOnMessageWithOneAlert) {
    show(std::make_shared<CMMemoryDatabase>(), "SELECT 1 AS a;\nSELECT * FROM missing;");
    listen();
    runAndWait([&] { screen->runQuery(); });
    ASSERT_EQ(finished.size(), 1u);
    ASSERT_TRUE(finished[0]);
    EXPECT_EQ(finished[0]->errorDescription, "no such table: missing");
    // The first statement's result survives the failure of the second, yet segment 0, Message, is
    // the one selected.
    EXPECT_EQ(segmentTitles(), (std::vector<std::string>{"Message", "Result 1"}));
    EXPECT_EQ(pane()->selectedSegment(), 0);
    AlertController* shown = alert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title(), "Error");
    EXPECT_EQ(shown->message(), "no such table: missing");
    shown->choose(0);
    // Lets queued work finish after the dismissal, so a second alert would show up in the next
    // check.
    ASSERT_TRUE(testing::drain());
    EXPECT_FALSE(screen->presentedViewController());

    // Success: the callback hears no error and the first result opens.
    textView()->setPlainText(std::string("SELECT 1 AS a;"));
    runAndWait([&] { screen->runQuery(); });
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_FALSE(finished[1]);
    EXPECT_EQ(pane()->selectedSegment(), 1);
    ASSERT_TRUE(testing::drain());
    EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(QueryScreenTestF, NoAlertWhileASheetIsShown) {
    show(std::make_shared<CMMemoryDatabase>(), "SELECT * FROM missing;");
    listen();
    // Started without waiting, because the sheet must already be up when the error of this run
    // arrives.
    screen->runQuery();
    // The results pane presents the export sheet.
    auto* sheet = new ViewController();
    static_cast<ViewController*>(pane())->present(sheet, false);
    ASSERT_TRUE(testing::waitUntil([&] { return finished.size() == 1; }));
    ASSERT_TRUE(testing::waitUntilQuiet());  // an alert would be up by now
    EXPECT_EQ(pane()->presentedViewController(), sheet);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(pane()->model().results().size(), 1u);
}

TEST_F(QueryScreenTestF, CtrlRRunsTheWholeTextDespiteASelection) {
    show(std::make_shared<CMMemoryDatabase>(), "SELECT 1;\nSELECT 2;");
    listen();
    QTextCursor cursor = textView()->textCursor();
    // Positions 10 to 18 cover "SELECT 2": the first statement takes 0 to 8 and the line break is
    // 9. Running only the selection would give one result instead of two.
    cursor.setPosition(10);
    cursor.setPosition(18, QTextCursor::KeepAnchor);
    textView()->setTextCursor(cursor);
    textView()->setFocus();
    QTest::keyClick(textView(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(testing::waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(pane()->sqliteResults().size(), 2u);
    EXPECT_EQ(segmentTitles(), (std::vector<std::string>{"Message", "Result 1", "Result 2"}));
}

TEST_F(QueryScreenTestF, ADatabaseThatCannotOpenShowsTheRunnersError) {
    // The parent folder does not exist, so SQLite cannot create the file either.
    show(std::make_shared<CMLocalDatabase>(dir / "no such folder" / "x.db"), "SELECT 1;");
    listen();
    runAndWait([&] { screen->runQuery(); });
    // This alert is presented by the editor, not by the screen, so the fixture's alert helper
    // would not find it. The completion callback stays silent too.
    ASSERT_TRUE(testing::waitUntil([&] { return editor()->presentedViewController() != nullptr; }));
    auto* shown = dynamic_cast<AlertController*>(editor()->presentedViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title(), "Error");
    EXPECT_FALSE(shown->message().value_or("").empty());
    EXPECT_TRUE(finished.empty());
    shown->choose(0);
}

TEST_F(QueryScreenTestF, EveryRunOnMemStartsFromAnEmptyDatabase) {
    show(std::make_shared<CMMemoryDatabase>(), "CREATE TABLE t(a); INSERT INTO t VALUES (7); SELECT a FROM t;");
    listen();
    runAndWait([&] { screen->runQuery(); });
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(finished[0]);
    EXPECT_EQ(pane()->model().value(1, 0, 0).textValue(), "7");

    // The editor still holds the same database object, so a missing table here shows that the
    // first run's contents were not carried over.
    textView()->setPlainText(std::string("SELECT a FROM t;"));
    runAndWait([&] { screen->runQuery(); });
    ASSERT_EQ(finished.size(), 2u);
    ASSERT_TRUE(finished[1]);
    EXPECT_EQ(finished[1]->errorDescription, "no such table: t");
    ASSERT_TRUE(testing::waitUntilQuiet());
    if (auto* shown = dynamic_cast<AlertController*>(screen->presentedViewController())) shown->choose(0);
}

TEST_F(QueryScreenTestF, SplitButtonsAndMenu) {
    show(std::make_shared<CMMemoryDatabase>(), "select 1");
    testing::waitFor([&] {  // laid out
        return screen->view()->height() > 200 &&
               std::abs(screen->bottomWrapper()->view()->height() - 0.35 * screen->view()->height()) <= 2.0;
    });
    const double height = screen->view()->height();
    ASSERT_GT(height, 200);
    EXPECT_NEAR(screen->bottomWrapper()->view()->height(), 0.35 * height, 2.0);
    // Dragging to 5 above the bottom edge would leave the lower pane almost nothing; it stops at
    // 80 instead.
    screen->handlePan(CMVerticalSplitViewController::DragPhase::changed, height - 5);
    EXPECT_EQ(screen->bottomWrapper()->view()->height(), 80);

    const auto& items = screen->navigationItem().rightBarButtonItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->title(), "▶︎");

    screen->showMoreMenu();
    auto* menu = alert();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 3u);
    EXPECT_EQ(menu->actions()[0].title, "Find");
    EXPECT_EQ(menu->actions()[1].title, "Format Query");
    EXPECT_EQ(menu->actions()[2].title, "Cancel");
    // Choices go by position, so the title checks above also pin what indexes 0 and 1 mean here.
    menu->choose(1);
    ASSERT_TRUE(testing::waitUntil([&] { return textView()->plainText() != "select 1"; }));
    EXPECT_NE(textView()->plainText().find("SELECT"), std::string::npos);

    // The first choice used up the menu, so it is opened again for Find.
    screen->showMoreMenu();
    menu = alert();
    ASSERT_TRUE(menu);
    menu->choose(0);
    ASSERT_TRUE(testing::waitUntil([&] { return editor()->findField()->isVisible(); }));
}

}  // namespace
}  // namespace cobblemere
