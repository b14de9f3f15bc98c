// A script whose changes cannot be written (a full disk) is never closed without a question:
// Done and closing the window keep it open and ask to keep editing, discard or save elsewhere.
// The file's bytes judge each answer.
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

#include "QueryScreenTestSupport.h"
#include "ShownControls.h"
#include "SmallFileSystem.h"
#include "browser/ui/CMFileOpener.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "editor/CMTextDocument.h"
#include "foundation/CobblemereConstants.h"
#include "platform/UserDefaults.h"
#include "query/ui/QueryDocumentOpener.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// Writes into `folder` until the file system refuses another byte.
void fillUp(const fs::path& folder) {
    // O_TRUNC starts the filler afresh. The helper returns void because ASSERT_GE can only be used
    // in such a function.
    const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    // A write that fits only in part returns a smaller positive count, so the loop goes round
    // again and takes what is left. It ends when write reports an error, or writes nothing.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

// Gives each test a window with a plain presenter in a navigation stack, standing for the browser.
// The script's screen then becomes the window's top controller in place of root, which is how the
// tests tell open from closed.
class QueryDocumentFullDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        // The helpers look at the window's top controller right after opening a script, so no
        // transition should be in the way.
        CMOpenFileTransitioningDelegate::setAnimationsEnabled(false);
        // No save before Done: the question is about what the person typed.
        CMTextDocument::setAutosaveDelay(std::chrono::hours(1));
        registerQueryDocumentOpener();
        window = std::make_unique<Window>();
        window->resize(1000, 700);
        presenter = new ViewController();
        root = new NavigationController(presenter);
        window->setRootViewController(root);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override {
        // The window goes first and its remaining work is drained while the executor is installed.
        // The opener, the autosave delay and the picker's folder are shared by the whole process,
        // so they are set again for the tests that follow.
        window.reset();
        testing::drain();
        CMFileOpener::registerOpener(CobblemereConstants::sqlScriptTypeIdentifier(), {});
        CMTextDocument::setAutosaveDelay(std::chrono::seconds(1));
        UserDefaults::standard().set("DocumentPickerSaveFolder", std::nullopt);
        removeQtMainExecutor();
    }
    // Opens the script as the browser does and types at its end.
    QueryResultViewController* openAndType(const fs::path& script, const QString& typed) {
        // EXPECT is used because this function returns a value, which ASSERT does not allow. If
        // the expected screen is not on top the result is null, and the callers assert on it.
        EXPECT_TRUE(CMFileOpener::open(CobblemereConstants::sqlScriptTypeIdentifier(), *presenter, script));
        auto* navigation = dynamic_cast<NavigationController*>(window->topViewController());
        auto* screen = navigation ? dynamic_cast<QueryResultViewController*>(navigation->firstContentViewController())
                                  : nullptr;
        if (!screen) return nullptr;
        // The progress display goes away when the script has loaded. Typing before that could miss
        // the end of its text.
        EXPECT_TRUE(testing::waitUntil([&] { return !ProgressHUD::of(screen->progressHUDHost()); }));
        QWidget* text = screen->queryEditor()->editorView();
        text->setFocus();
        // Ctrl+End puts the cursor after the last character, so the expected text is exactly the
        // original followed by what was typed.
        QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(text, typed);
        return screen;
    }
    // The script's screen still covers the browser.
    bool screenShown() { return window->topViewController() != root; }
    // Looks through every shown window, as the question need not be inside the main one, and
    // accepts a label that merely contains the text.
    static bool shownTextContains(const QString& part) {
        for (QWidget* shown : testing::shownWindows())
            for (QLabel* label : shown->findChildren<QLabel*>())
                if (label->isVisible() && label->text().contains(part)) return true;
        return false;
    }
    // The question can come only after the write has failed, so it is waited for and not checked
    // at once.
    static bool asked() {
        return testing::waitFor([] { return testing::isTextShown("Unsaved Changes"); });
    }

    std::unique_ptr<Window> window;
    ViewController* presenter = nullptr;
    ViewController* root = nullptr;
};

TEST_F(QueryDocumentFullDiskTest, DoneOnAnUnwritableScriptAsksAndEachAnswerKeepsTheText) {
    const fs::path elsewhere = testing::makeTempDir("elsewhere");
    // What each answer should lead to. Discard has both flags false: the screen closes and no
    // other file is written.
    struct Case {
        QString answer;
        bool screenStays;
        bool savedElsewhere;
    };
    for (const Case& c : {Case{"Keep Editing", true, false}, Case{"Discard", false, false},
                          Case{QString::fromUtf8("Save As…"), false, true}}) {
        SCOPED_TRACE(c.answer.toStdString());
        // A new 1 MiB disk for each answer, so one round's filler and script do not reach the
        // next. Where it cannot be mounted, the skip leaves the whole test and not just this
        // round.
        testing::SmallFileSystem disk(1 << 20);
        if (!disk.mounted()) {
            GTEST_SKIP() << disk.reason();
        }
        const fs::path script = disk.path() / "s.sql";
        // The line is 50 bytes long, so the loop stops at 8000 lines, exactly 400,000 bytes. By
        // size alone a second copy also fits on the disk once the filler is removed.
        std::string original;
        while (original.size() < 400 * 1000) original += "INSERT INTO t VALUES (1, 'a line of the script');\n";
        testing::writeFile(script, original);
        // The disk is filled after the script is written; the other way round the script itself
        // would not fit.
        fillUp(disk.path());

        QPointer<QueryResultViewController> screen = openAndType(script, "-- typed");
        ASSERT_TRUE(screen);
        ASSERT_TRUE(testing::clickShown("Done"));
        ASSERT_TRUE(asked()) << "Done closed an unwritten script without a question";
        EXPECT_TRUE(shownTextContains("No space left on device")) << "the question says why";
        ASSERT_TRUE(testing::clickShown(c.answer));
        if (c.savedElsewhere) {
            QFileDialog* dialog = nullptr;
            ASSERT_TRUE(testing::waitFor(
                [&] { return (dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) != nullptr; }));
            // "File &name:" is the label in Qt's own file dialog, and its buddy is the line edit
            // it belongs to.
            auto* label = qobject_cast<QLabel*>(testing::findShown("File &name:", dialog));
            ASSERT_NE(label, nullptr);
            auto* name = qobject_cast<QLineEdit*>(label->buddy());
            ASSERT_TRUE(name);
            // The path is pasted in one step, so the dialog's suggestions do not react to every
            // letter. Any list that still opens is closed with Escape, since it would otherwise
            // receive the Return meant for the dialog.
            QApplication::clipboard()->setText(QString::fromStdString((elsewhere / "kept.sql").string()));
            name->setFocus();
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
            if (QWidget* suggestions = QApplication::activePopupWidget()) QTest::keyClick(suggestions, Qt::Key_Escape);
            QTest::keyClick(name, Qt::Key_Return);
        }
        if (c.screenStays) {
            // Nothing visible changes when the screen stays, so the test waits for all work to
            // settle before it checks that the screen is still there.
            ASSERT_TRUE(testing::waitUntilQuiet());
            EXPECT_TRUE(screenShown());
        } else {
            EXPECT_TRUE(testing::waitFor([&] { return !screenShown(); }, testing::slowMachineBound));
        }
        testing::drain();
        // Checked after all three answers: the failed write must not have shortened or emptied the
        // script.
        EXPECT_EQ(testing::readFile(script), original) << "the full disk's file is left as it was";
        if (c.savedElsewhere) {
            EXPECT_EQ(testing::readFile(elsewhere / "kept.sql"), original + "-- typed");
        }

        if (c.screenStays) {
            // Once there is room, Done writes the text and closes without a word.
            fs::remove(disk.path() / "filler");
            // The typed text has to have survived the failed attempt, as it is now written from
            // the same open screen.
            ASSERT_TRUE(testing::clickShown("Done"));
            ASSERT_TRUE(testing::waitFor([&] { return !screenShown(); }));
            EXPECT_FALSE(testing::isTextShown("Unsaved Changes"));
            EXPECT_EQ(testing::readFile(script), original + "-- typed");
        }
        testing::drain();
    }
}

TEST_F(QueryDocumentFullDiskTest, ClosingTheWindowOnAnUnwritableScriptAsksAndKeepEditingKeepsIt) {
    testing::SmallFileSystem disk(1 << 20);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.reason();
    }
    const fs::path script = disk.path() / "s.sql";
    testing::writeFile(script, "SELECT 1;\n");
    fillUp(disk.path());
    ASSERT_TRUE(openAndType(script, "-- typed"));

    // close() returns false when the window refuses to close. The question follows, and it is
    // answered while the window is still there.
    EXPECT_FALSE(window->close());
    ASSERT_TRUE(asked());
    ASSERT_TRUE(testing::clickShown("Keep Editing"));
    testing::drain();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(screenShown());
    // The typed text is still only in the editor; the file keeps the bytes it had before the disk
    // was filled.
    EXPECT_EQ(testing::readFile(script), "SELECT 1;\n");
}

}  // namespace
}  // namespace cobblemere
