/*
 * Runs scripts on the query screen and saves the window as a picture once the screen has reached
 * the wanted state. Each test shows a database with a script, waits for the run, and asserts the
 * segment and its rows or message before it grabs, so a run that went wrong stops the test with no
 * new picture.
 */
#include <QDir>
#include <QPixmap>
#include <QTest>

#include "QueryScreenTestSupport.h"
#include "ScreenShot.h"
#include "editor/ui/AutoCompletionPopView.h"

namespace cobblemere {
namespace {

// Renders the query screen to PNG files beside the test binary, for a person to look at.
class QueryScreenshotTest : public testing::QueryScreenTest {
protected:
    static QString outputFile(const char* name) {
        QDir dir(QCoreApplication::applicationDirPath());
        // QPixmap::save does not create folders, so the folder has to exist first; mkpath also
        // succeeds when it is already there.
        dir.mkpath("screenshots");
        return dir.filePath(QString("screenshots/") + name);
    }
    void dismissAlerts() {
        while (auto* shown = dynamic_cast<AlertController*>(screen->presentedViewController())) {
            shown->choose(0);
            testing::drain();  // an alert queued behind it comes up now
        }
    }
};

TEST_F(QueryScreenshotTest, EditorWithCompletionAndResults) {
    auto database = testing::makeDatabaseFile(dir / "people.db",
                                              "CREATE TABLE people(name TEXT, age INTEGER, score REAL);"
                                              "INSERT INTO people VALUES ('Ada', 36, 9.5), ('Bob', 41, 7.25), "
                                              "('Cleo', 29, 8.0), ('Dan', 52, 6.75);");
    show(database,
         "-- people over thirty\nSELECT name, age, score\nFROM people\nWHERE age > 30 AND name <> 'Bob'\n"
         "ORDER BY 2;\n");
    runAndWait([&] { screen->runQuery(); });
    ASSERT_EQ(pane()->selectedSegment(), 1);
    // Ada (36) and Dan (52) pass both conditions; Bob is 41 but excluded by name, and Cleo is 29.
    ASSERT_EQ(pane()->numberOfRows(*pane()->spreadsheetView()), 2);

    textView()->setFocus();
    textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(textView(), "SELECT na");
    ASSERT_TRUE(testing::waitUntil([&] { return textView()->autoCompletionPopupView()->isVisible(); }));
    ASSERT_TRUE(testing::waitUntilQuiet());
    const QPixmap shot = testing::windowShot(window.get());  // the list is a window of its own
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(outputFile("query_screen_results.png")));
}

TEST_F(QueryScreenshotTest, MessageWithAnError) {
    show(std::make_shared<CMMemoryDatabase>(),
         "CREATE TABLE t(a INTEGER);\nINSERT INTO t VALUES (1), (2);\nSELECT * FROM missing; -- fails\n");
    runAndWait([&] { screen->runQuery(); });
    dismissAlerts();
    ASSERT_EQ(pane()->selectedSegment(), 0);
    // The summary has one row per statement: CREATE is row 0, INSERT row 1 and the failing SELECT
    // row 2.
    ASSERT_EQ(pane()->value(*pane()->spreadsheetView(), 1, 2).textValue(), "no such table: missing");
    ASSERT_TRUE(testing::waitUntilQuiet());
    // No completion list is open here, so a grab of the window widget and its children is enough.
    const QPixmap shot = window->grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(outputFile("query_screen_message_error.png")));
}

}  // namespace
}  // namespace cobblemere
