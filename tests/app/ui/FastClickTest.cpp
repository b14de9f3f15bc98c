// A click is a click however quickly it comes: a press and release 1 ms apart, right after a
// document closed, reaches the control under the mouse.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ShownControls.h"
#include "TestFiles.h"
#include "UiWait.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/MainWindow.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "foundation/CobblemereConstants.h"
#include "platform/ui/MainExecutor.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class FastClickTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        CMOpenFileTransitioningDelegate::setAnimationsEnabled(false);
        const fs::path docs = CobblemereConstants::documentsDirectoryURL();
        emptyFolder(docs);
        std::ofstream(docs / "people.csv") << "name,city\nAda,London\n";
        std::ofstream(docs / "towns.csv") << "town\nYork\n";
        window = new MainWindow();
        delegate.setWindow(window);
        ASSERT_TRUE(delegate.didFinishLaunching());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        delegate.willTerminate();
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        removeQtMainExecutor();
    }

    MainWindow* window = nullptr;
    AppDelegate delegate;
};

TEST_F(FastClickTest, TheFirstClickAfterADocumentClosesCounts) {
    struct Case {
        const char* what;
        std::function<bool()> click;     // with the mouse, press and release 1 ms apart
        std::function<bool()> happened;  // what the click does, soon after
    };
    const Case cases[] = {
        {"a list row", [] { return clickRow("towns.csv"); },
         [] { return findShown("Done") != nullptr && viewShowingRow("towns.csv") == nullptr; }},
        {"a bar button", [] { return clickShown("Settings"); },
         [this] {
             const std::vector<QWidget*> shown = shownWindows();
             return std::any_of(shown.begin(), shown.end(), [this](QWidget* w) { return w != window; });
         }},
    };
    ASSERT_TRUE(clickTab("Browse"));
    for (const Case& c : cases) {
        ASSERT_TRUE(clickRow("people.csv")) << c.what;
        ASSERT_NE(waitForShown("Done"), nullptr) << c.what;
        ASSERT_TRUE(clickShown("Done")) << c.what;
        ASSERT_TRUE(c.click()) << c.what;  // at once, as a quick user does
        EXPECT_TRUE(waitFor(c.happened)) << c.what << ": the click was lost";
        // Back to the list for the next case.
        // (what the click did has happened: a document shows its Done by now, settings none)
        if (QWidget* done = findShown("Done")) clickWidget(done);
        ASSERT_TRUE(waitFor([] { return viewShowingRow("people.csv") != nullptr; })) << c.what;
        ASSERT_TRUE(waitUntilQuiet()) << c.what;
    }
}

}  // namespace
}  // namespace cobblemere
