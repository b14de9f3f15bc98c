/*
 * Drives the text editing screen in shown windows and compares what the user sees with what lies
 * on disk: the text, the title, whether typing is accepted, and the file after the screen has
 * gone. Most tests make a screen, give it preset text or a document before its view is shown, then
 * act through the editor with simulated keys. The event loop has to run between steps, because
 * editing is switched on and off and screens are deleted through posted events. The last test
 * needs no screen and measures tab stops on a bare text view.
 */
#include "editor/ui/CMTextDocumentViewController.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sstream>

#include "TestEnvironment.h"
#include "editor/TextDocumentRegistry.h"
#include "editor/ui/CMTextView.h"
#include "foundation/preferences/Preferences.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "TestFiles.h"
#include "WithoutFilePrivileges.h"

namespace cobblemere {
namespace {

using namespace std::chrono_literals;

class TextScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        // With autosave an hour away, text read back from disk comes from closing a document and
        // not from a timer. The setting is static and outlives the test, so TearDown puts one
        // second back.
        CMTextDocument::setAutosaveDelay(1h);
        dir = testing::makeTempDir("textscreen");
    }
    void TearDown() override { CMTextDocument::setAutosaveDelay(1000ms); }

    // The screen as the root of a navigation stack in a shown window.
    NavigationController* show(Window& window, ViewController* screen) {
        auto* navigation = new NavigationController(screen);
        window.setRootViewController(navigation);
        window.show();
        return navigation;
    }
    std::filesystem::path dir;
};

TEST_F(TextScreenTest, PresetTextIsShownWithoutTitleOrPosts) {
    int posted = 0;
    // The handler counts without looking at the sender. A count still at 0 after the typing below
    // shows that a screen with preset text announces neither that text nor edits to it.
    auto token = NotificationCenter::defaultCenter().addObserver(CMTextDocument::contentUpdatedNotificationName,
                                                                 [&](const Notification&) { ++posted; });
    Window window;
    auto* screen = new CMTextDocumentViewController;
    screen->setPresetText("select 1;");
    auto* navigation = show(window, screen);
    EXPECT_EQ(screen->editorView()->plainText(), "select 1;");
    EXPECT_EQ(screen->title(), "");
    // A progress display could hang on the screen's own host or on the navigation view, so both
    // are checked.
    EXPECT_EQ(ProgressHUD::of(screen->progressHUDHost()), nullptr);
    EXPECT_EQ(ProgressHUD::of(navigation->view()), nullptr);
    screen->editorView()->setFocus();
    QTest::keyClicks(screen->editorView(), " -- more");
    EXPECT_EQ(posted, 0);
}

TEST_F(TextScreenTest, TwoScreensOnOneFileFollowEachOtherAndTheLastTextIsSaved) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a document opens it.
    std::ofstream(dir / "script.sql") << "select 1;";
    Window window1, window2;
    auto* first = new CMTextDocumentViewController;
    // Each screen gets its own document object for the same path. What links them is the registry,
    // which groups documents by a key made from the file's URL.
    first->setTextDocument(CMTextDocument::make(dir / "script.sql"));
    auto* second = new CMTextDocumentViewController;
    second->setTextDocument(CMTextDocument::make(dir / "script.sql"));
    show(window1, first);
    show(window2, second);
    EXPECT_EQ(first->title(), "script.sql");
    EXPECT_EQ(second->editorView()->plainText(), "select 1;");
    // The text is there as soon as the window is shown, but editing may come later. Keys sent to
    // an editor that is still read-only would be lost.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->editorView()->isEditable(); }));

    first->editorView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(first->editorView(), " select 2;");
    EXPECT_EQ(second->editorView()->plainText(), "select 1; select 2;");
    // Only the document typed into owes a save; the other one merely took over the text.
    EXPECT_TRUE(first->textDocument()->hasUnsavedChanges());
    EXPECT_FALSE(second->textDocument()->hasUnsavedChanges());

    // A change of the text that did not go through typing reaches the document when the screen
    // goes away; destroying the screen closes the document and writes the file.
    first->editorView()->QPlainTextEdit::setPlainText("select 3;");
    window1.setRootViewController(nullptr);
    EXPECT_EQ(second->editorView()->plainText(), "select 3;");
    // Delivers the pending deferred deletes now. Without this the first screen could still be
    // alive and its document open when the file is read in the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(testing::readFile(dir / "script.sql"), "select 3;");
    // The first document left the registry when it closed, so only the second screen's remains
    // under this key.
    EXPECT_EQ(TextDocumentRegistry::shared().documents(TextDocumentRegistry::keyForURL(dir / "script.sql")).size(), 1u);
}

TEST_F(TextScreenTest, DeferredLoadShowsNothingUntilAsked) {
    std::ofstream(dir / "later.sql") << "later";
    Window window;
    auto* screen = new CMTextDocumentViewController;
    // Has to come before show(), which loads the view and would otherwise start the load.
    screen->setStartLoadDataAtViewDidLoad(false);
    screen->setTextDocument(CMTextDocument::make(dir / "later.sql"));
    show(window, screen);
    EXPECT_EQ(screen->editorView()->plainText(), "");
    EXPECT_EQ(screen->title(), "");
    // The state is a set of flags, so the closed bit is tested with a mask rather than by
    // equality.
    EXPECT_TRUE(screen->textDocument()->documentState() & CMTextDocument::closed);
    screen->loadData();
    EXPECT_EQ(screen->editorView()->plainText(), "later");
    EXPECT_EQ(screen->title(), "later.sql");
}

TEST_F(TextScreenTest, DocumentStateSwitchesEditingAndAFailedOpenStaysReadOnly) {
    std::ofstream(dir / "state.sql") << "x";
    // The explicit length of 5 keeps the NUL byte and what follows it; built from the literal
    // alone, the string would end at "ab".
    std::ofstream(dir / "binary.sql", std::ios::binary) << std::string("ab\0cd", 5);
    Window window;
    auto* screen = new CMTextDocumentViewController;
    screen->setTextDocument(CMTextDocument::make(dir / "state.sql"));
    show(window, screen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->editorView()->isEditable(); }));
    screen->textDocument()->setDocumentState(CMTextDocument::editingDisabled);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->editorView()->isEditable(); }));
    screen->textDocument()->setDocumentState(CMTextDocument::normal);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->editorView()->isEditable(); }));

    Window other;
    auto* failing = new CMTextDocumentViewController;
    failing->setTextDocument(CMTextDocument::make(dir / "binary.sql"));
    auto* navigation = show(other, failing);
    EXPECT_FALSE(failing->editorView()->isEditable());
    EXPECT_EQ(ProgressHUD::of(navigation->view()), nullptr);
    // All five bytes are compared, so a failed open must not have rewritten or shortened the file.
    EXPECT_EQ(testing::readFile(dir / "binary.sql"), std::string("ab\0cd", 5));
}

TEST_F(TextScreenTest, AFileTheUserMayNotWriteIsShownReadOnlyAndSaysSo) {
    std::ofstream(dir / "locked.sql") << "SELECT 'mine';";
    std::ofstream(dir / "open.sql") << "SELECT 1;";
    ::chmod((dir / "locked.sql").c_str(), 0444);
    // Root may write a file whatever its mode bits say, so 0444 alone would not lock it. Declared
    // before the windows, this object outlives them and anything they do while closing.
    testing::WithoutFilePrivileges ordinary;
    if (!ordinary.active()) GTEST_SKIP() << "cannot set root's file capabilities aside";
    Window window, other;
    auto* screen = new CMTextDocumentViewController;
    screen->setTextDocument(CMTextDocument::make(dir / "locked.sql"));
    show(window, screen);
    auto* writable = new CMTextDocumentViewController;
    writable->setTextDocument(CMTextDocument::make(dir / "open.sql"));
    show(other, writable);
    EXPECT_EQ(screen->title(), "locked.sql (Read-only)");
    EXPECT_EQ(writable->title(), "open.sql");
    EXPECT_EQ(screen->editorView()->plainText(), "SELECT 'mine';");
    // A screen is read-only until its document has opened, so checking the locked one at once
    // would prove nothing. Waiting until the writable one accepts typing gives both the same
    // chance.
    ASSERT_TRUE(QTest::qWaitFor([&] { return writable->editorView()->isEditable(); }));
    EXPECT_FALSE(screen->editorView()->isEditable());
    QTest::keyClicks(screen->editorView(), "typed");
    window.setRootViewController(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(testing::readFile(dir / "locked.sql"), "SELECT 'mine';");
}

TEST_F(TextScreenTest, FindBarFindsTheNextMatchAndWraps) {
    Window window;
    auto* screen = new CMTextDocumentViewController;
    screen->setPresetText("one two one three one");
    show(window, screen);
    screen->showFindBar();
    screen->findField()->setText("one");
    std::vector<int> starts;
    // The matches start at 0, 8 and 18. The fourth search finds nothing after 18 and wraps round
    // to 0.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(screen->findNext());
        starts.push_back(screen->editorView()->textCursor().selectionStart());
    }
    EXPECT_EQ(starts, (std::vector<int>{0, 8, 18, 0}));
    // Passing true searches backwards: from the match at 0 there is nothing earlier, so it wraps
    // to the last one at 18.
    ASSERT_TRUE(screen->findNext(true));
    EXPECT_EQ(screen->editorView()->textCursor().selectionStart(), 18);
    screen->findField()->setText("four");
    EXPECT_FALSE(screen->findNext());
}

TEST_F(TextScreenTest, CodingStyleTabsUseThePreferredWidth) {
    CMTextView view;
    // Tab stops are measured in widths of one space in the view's own font, so the expected values
    // hold for whatever font is installed.
    const double blank = QFontMetricsF(view.font()).horizontalAdvance(QLatin1Char(' '));
    Preferences::textEditing().setTabWidth(4);
    const double before = view.tabStopDistance();
    view.updateTabStops();
    EXPECT_EQ(view.tabStopDistance(), before) << "off until switched on";
    view.setEnableCodingStyleTab(true);
    EXPECT_DOUBLE_EQ(view.tabStopDistance(), blank * 4);
    // A changed preference reaches an existing view through updateTabStops(), whereas switching
    // the feature on above applied the width by itself.
    Preferences::textEditing().setTabWidth(2);
    view.updateTabStops();
    EXPECT_DOUBLE_EQ(view.tabStopDistance(), blank * 2);
}

}  // namespace
}  // namespace cobblemere
