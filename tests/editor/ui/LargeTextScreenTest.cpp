/*
 * Opens oversized CSV files through the opener registered for their type and checks the read-only
 * screen that comes up. The fixture builds a window with a navigation controller around a plain
 * presenter; openCSV sends a file through CMFileOpener and waits for the screen presented over
 * that presenter. One test follows a file from opening through indexing and scrolling to closing,
 * the other a still larger file to its alert. Loading goes on after open returns, so the tests
 * wait for each state before they check it.
 */
#include "editor/ui/LargeTextViewController.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "ShownControls.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "UiWait.h"
#include "browser/ui/CMFileOpener.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "editor/LargeTextFile.h"
#include "editor/TextDocumentLimits.h"
#include "editor/ui/CMTextView.h"
#include "editor/ui/CSVTextViewController.h"
#include "platform/TypeRegistry.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

class LargeTextScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        CMOpenFileTransitioningDelegate::setAnimationsEnabled(false);
        dir = testing::makeTempDir("largescreen");
        window = std::make_unique<Window>();
        window->resize(900, 700);
        presenter = new ViewController();
        // The window tree takes the presenter; the fixture never deletes it and must not use the
        // pointer once the window is reset.
        window->setRootViewController(new NavigationController(presenter));
        window->show();
        CSVTextViewController::registerFileOpener();
    }
    void TearDown() override {
        // The opener registry outlives the fixture, so an empty opener replaces the CSV one and
        // later tests do not inherit it. What is presented goes while the presenter still lives,
        // then the window, then pending events are drained before the executor they may need is
        // removed.
        CMFileOpener::registerOpener(TypeRegistry::commaSeparatedTextType, {});
        testing::dismissPresented(QPointer<ViewController>(presenter));
        window.reset();
        testing::drain();
        removeQtMainExecutor();
    }
    // The expectations here do not stop the test, and the result is null if no large text screen
    // came up in time, so callers assert on it before use. The casts are repeated at each poll
    // because the presentation may not be there on the first.
    LargeTextViewController* openCSV(const fs::path& file) {
        EXPECT_TRUE(CMFileOpener::open(TypeRegistry::commaSeparatedTextType, *presenter, file));
        LargeTextViewController* screen = nullptr;
        EXPECT_TRUE(testing::waitFor([&] {
            auto* navigation = dynamic_cast<NavigationController*>(presenter->presentedViewController());
            screen =
                navigation ? dynamic_cast<LargeTextViewController*>(navigation->firstContentViewController()) : nullptr;
            return screen != nullptr && screen->isViewLoaded();
        }));
        return screen;
    }

    fs::path dir;
    std::unique_ptr<Window> window;
    ViewController* presenter = nullptr;
};

// A CSV file larger than the text screens take opens read-only at once: its first lines are
// shown with a line saying why it cannot be edited, the window answers while the rest of its
// lines are found, the keyboard scrolls to its end, Done closes it, and the file is untouched.
TEST_F(LargeTextScreenTest, ACSVFileTooLargeToEditIsShownReadOnlyAtOnce) {
    const fs::path file = dir / "big.csv";
    std::string content;
    // Larger than the text screens take, and than a few slices of lines.
    const std::size_t least =
        std::max<std::size_t>(TextDocumentLimits::maximumTextFileSize, 5 * LargeTextViewController::bytesPerSlice);
    // The loop overshoots by less than one row, so the extra 1 << 20 bytes spare a reallocation of
    // the whole text.
    content.reserve(least + (1 << 20));
    int rows = 0;
    while (content.size() <= least) content += "row " + std::to_string(rows++) + ",Zürich,3.14\n";
    testing::writeFile(file, content);
    content.clear();
    // Size and time are taken before the file is opened and compared after Done, to show that
    // viewing wrote nothing.
    const auto stamp = fs::last_write_time(file);
    const auto size = fs::file_size(file);
    ASSERT_GT(size, 4 * LargeTextViewController::bytesPerSlice);

    LargeTextViewController* screen = openCSV(file);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->file());
    // The window answers before every line is found.
    bool answered = false, stillIndexing = false;
    // A zero timer fires when control returns to the event loop. If the lines were all found in
    // one go on this thread, it would run only afterwards and see the file indexed; the file's
    // more than four slices leave work to be seen.
    QTimer::singleShot(0, screen, [&] {
        answered = true;
        stillIndexing = !screen->file()->isIndexed();
    });
    ASSERT_TRUE(testing::waitFor([&] { return answered; }));
    EXPECT_TRUE(stillIndexing);

    LargeTextView* view = nullptr;
    ASSERT_TRUE(testing::waitFor(
        [&] { return (view = testing::findShownOf<LargeTextView>(QStringLiteral("big.csv"))) != nullptr; }));
    ASSERT_TRUE(view);
    EXPECT_TRUE(testing::isShownInsideWindow(view));
    ASSERT_FALSE(view->visibleLines().empty());
    EXPECT_EQ(view->visibleLines().front(), "row 0,Zürich,3.14");
    const QLabel* notice = nullptr;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisible() && label->text().contains(QStringLiteral("shown read-only"))) notice = label;
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->text().contains(QStringLiteral("too large to edit")));

    ASSERT_TRUE(testing::waitFor([&] { return screen->file()->isIndexed(); }));
    // The final line break opens one more, empty line: two rows ending in a break count as three
    // lines.
    EXPECT_EQ(screen->file()->lineCount(), static_cast<std::size_t>(rows) + 1);
    testing::clickWidget(view->viewport());
    QTest::keyClick(view, Qt::Key_PageDown);
    EXPECT_GT(view->firstVisibleLine(), 0);
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    const auto last = view->visibleLines();
    // The last shown line is the empty one and the last row stands before it; with fewer than two
    // lines, size() - 2 would wrap around.
    ASSERT_GE(last.size(), 2u);
    EXPECT_EQ(last[last.size() - 2], "row " + std::to_string(rows - 1) + ",Zürich,3.14");
    EXPECT_EQ(last.back(), "");

    ASSERT_TRUE(testing::clickShown(QStringLiteral("Done")));
    ASSERT_TRUE(testing::waitFor([&] { return !testing::findShownOf<LargeTextView>(QStringLiteral("big.csv")); }));
    EXPECT_EQ(fs::file_size(file), size);
    EXPECT_EQ(fs::last_write_time(file), stamp);
}

// Beyond what even the read-only view takes, the file is refused before it is read, naming it,
// its size and the limit.
TEST_F(LargeTextScreenTest, AFileBeyondTheReadOnlyLimitIsRefusedUnread) {
    const fs::path file = dir / "huge.csv";
    testing::writeFile(file, "a,b\n");
    // Growing the file to one byte past the limit avoids writing that much text.
    fs::resize_file(file, TextDocumentLimits::maximumReadOnlyTextFileSize + 1);
    LargeTextViewController* screen = openCSV(file);
    ASSERT_TRUE(screen);
    AlertController* alert = nullptr;
    ASSERT_TRUE(testing::waitFor(
        [&] { return (alert = dynamic_cast<AlertController*>(screen->presentedViewController())) != nullptr; }));
    ASSERT_TRUE(alert->message());
    EXPECT_NE(alert->message()->find("“huge.csv” is too large to open as text"), std::string::npos)
        << *alert->message();
    // No file object and no lines show that the refusal came before the content was taken in,
    // while the screen itself stays to carry the alert.
    EXPECT_FALSE(screen->file());
    EXPECT_TRUE(screen->textView()->visibleLines().empty());
    alert->choose(0);
}

}  // namespace
}  // namespace cobblemere
