/*
 * Follows the CSV text screen through a navigation stack: text is typed, previewed twice and
 * finally left behind. A recording delegate notes each delivery of the text, and the preview
 * folder is listed to see which temporary files exist at each point. A second, short test checks
 * that the screen registers itself as the opener for comma separated text.
 */
#include "editor/ui/CSVTextViewController.h"

#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

#include "browser/ui/CMFileOpener.h"
#include "browser/ui/QuickLookPreviewViewController.h"
#include "editor/ui/CMTextView.h"
#include "platform/TypeRegistry.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

// Keeps every delivered text in order, so the test can check how often the delegate was called as
// well as what it got.
struct PickRecorder : CSVTextViewControllerDelegate {
    std::vector<std::string> texts;
    void csvTextViewControllerDidPickCSVText(CSVTextViewController&, const std::string& text) override {
        texts.push_back(text);
    }
};

std::vector<std::filesystem::path> previewFiles() {
    std::vector<std::filesystem::path> files;
    // Iterating over a folder that does not exist throws, so a missing folder counts as holding no
    // previews.
    if (std::filesystem::exists(quickLookPreviewFolder()))
        for (const auto& entry : std::filesystem::directory_iterator(quickLookPreviewFolder()))
            files.push_back(entry.path());
    return files;
}

TEST(CSVTextScreen, LeavingDeliversTheTextAndPreviewsKeepOneFile) {
    installQtMainExecutor();
    Window window;
    auto* root = new ViewController;
    // The plain controller at the bottom gives the screen something to be popped back to.
    auto* navigation = new NavigationController(root);
    window.setRootViewController(navigation);
    window.show();

    PickRecorder recorder;
    auto* screen = new CSVTextViewController;
    screen->setPresetText("a,b\n1,2\n");
    screen->setDelegate(&recorder);
    navigation->pushViewController(screen, false);
    EXPECT_EQ(screen->title(), "CSV Text");
    EXPECT_TRUE(screen->editorView()->enableCodingStyleTab());
    EXPECT_EQ(screen->editorView()->plainText(), "a,b\n1,2\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->editorView()->hasFocus(); }));

    screen->editorView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(screen->editorView(), "3,4");

    screen->quickLookButtonPressed();
    // This is a copy, so it still names the first file after the second press has replaced the
    // preview item.
    auto firstFile = screen->tempPreviewItem().previewItemURL;
    ASSERT_TRUE(firstFile);
    EXPECT_EQ(firstFile->extension(), ".csv");
    EXPECT_EQ(screen->tempPreviewItem().previewItemTitle, "Quick Look (CSV Text)");
    auto* preview = dynamic_cast<QuickLookPreviewViewController*>(navigation->topViewController());
    ASSERT_NE(preview, nullptr);
    // Asking for the view makes the preview load it before its kind is read.
    preview->view();
    EXPECT_EQ(preview->kind(), QuickLookPreviewViewController::Kind::text);
    // Covered by the preview: the delegate already has the text.
    ASSERT_EQ(recorder.texts.size(), 1u);
    EXPECT_EQ(recorder.texts[0], "a,b\n1,2\n3,4");
    navigation->popViewController(false);

    screen->quickLookButtonPressed();
    EXPECT_NE(screen->tempPreviewItem().previewItemURL, firstFile);
    // The second press wrote a new file and removed the earlier one, so the folder holds just the
    // current preview.
    EXPECT_EQ(previewFiles(), (std::vector<std::filesystem::path>{*screen->tempPreviewItem().previewItemURL}));
    navigation->popViewController(false);

    navigation->popViewController(false);  // back to the list
    // Three deliveries: one for each of the two previews that covered the screen, and one for
    // leaving it.
    EXPECT_EQ(recorder.texts.size(), 3u);
    // The screen goes on a deferred delete, which removes its preview file.
    EXPECT_TRUE(QTest::qWaitFor([] { return previewFiles().empty(); }));
}

TEST(CSVTextScreen, RegistersAsTheOpenerOfCSVFiles) {
    CSVTextViewController::registerFileOpener();
    EXPECT_TRUE(CMFileOpener::hasOpener(TypeRegistry::commaSeparatedTextType));
}

}  // namespace
}  // namespace cobblemere
