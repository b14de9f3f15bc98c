/*
 * Takes two text screens through a save that finds the file changed from outside, and checks which
 * text ends up on disk and on screen. Each test starts with conflict(): the screen has loaded
 * "base", "mine" is typed, the file becomes "theirs", and save() raises the alert. The tests then
 * answer with Keep Mine or Reload, or cancel and close the window. Every test runs once for each
 * file name listed at the end.
 */
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "ShownControls.h"
#include "TestEnvironment.h"
#include "editor/ui/CMTextDocumentViewController.h"
#include "editor/ui/CMTextView.h"
#include "editor/ui/CSVTextViewController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "TestFiles.h"

namespace cobblemere {
namespace {

using namespace std::chrono_literals;
using testing::clickShown;
using testing::isTextShown;
using testing::waitFor;

const QString conflictTitle = "The file was changed elsewhere";

// A SQL script in the plain text screen and a CSV file in its own screen, each edited while the
// file is changed elsewhere.
class TextScreenConflictTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        installQtMainExecutor();
        // With an hour's delay no autosave comes between the steps, and the saves are those the
        // tests ask for. The setting is static, so TearDown puts one second back.
        CMTextDocument::setAutosaveDelay(1h);
        dir = testing::makeTempDir("conflict");
        file = dir / GetParam();
        // The temporary stream closes at the end of the statement, so "base" is on disk before
        // open() reads it.
        std::ofstream(file) << "base";
        open();
    }
    void TearDown() override {
        // The closing test has already destroyed the window and its screen; the QPointer is then
        // null and there is nothing to dismiss.
        if (screen) testing::dismissPresented(QPointer<ViewController>(screen));
        window.reset();
        CMTextDocument::setAutosaveDelay(1000ms);
    }
    void open() {
        // The extension of the test's parameter picks the screen; both share the base type through
        // which the tests work.
        screen = file.extension() == ".csv" ? new CSVTextViewController : new CMTextDocumentViewController;
        screen->setTextDocument(CMTextDocument::make(file));
        window = std::make_unique<Window>();
        window->setRootViewController(new NavigationController(screen));
        window->resize(700, 500);
        window->show();
        ASSERT_TRUE(waitFor([&] { return screen->editorView()->plainText() == "base"; }));
        waitFor([&] { return screen->editorView()->isEditable(); });
    }
    // Types into the text as a person does, so the document records an edit.
    void typeMine(const QString& text) {
        CMTextView* view = screen->editorView();
        view->setFocus();
        // Selecting everything first makes the typed text replace "base" instead of joining it.
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(view, text);
    }
    // The file changes elsewhere after my edit; the save finds it and asks.
    void conflict() {
        // The order matters: the edit has to be pending when the file changes, or there would be
        // nothing of mine to lose.
        typeMine("mine");
        testing::writeFileElsewhere(file, "theirs");
        screen->textDocument()->save();
        ASSERT_TRUE(waitFor([&] { return isTextShown(conflictTitle); })) << "no conflict alert";
    }
    std::filesystem::path file, dir;
    std::unique_ptr<Window> window;
    // Clears itself when the window takes the screen down.
    QPointer<CMTextDocumentViewController> screen;
};

TEST_P(TextScreenConflictTest, KeepMineWritesMyTextAndCancelWritesNothing) {
    conflict();
    ASSERT_TRUE(clickShown("Cancel"));
    EXPECT_EQ(testing::readFile(file), "theirs");
    EXPECT_TRUE(screen->textDocument()->isInConflict());
    // Cancel settles nothing, so save() returns false and raises the alert again.
    EXPECT_FALSE(screen->textDocument()->save()) << "still in conflict: the next save asks again";
    ASSERT_TRUE(waitFor([&] { return isTextShown(conflictTitle); }));
    ASSERT_TRUE(clickShown("Keep Mine"));
    EXPECT_EQ(testing::readFile(file), "mine");
    EXPECT_FALSE(screen->textDocument()->isInConflict());
}

TEST_P(TextScreenConflictTest, ReloadAsksFirstThenShowsTheFilesText) {
    conflict();
    ASSERT_TRUE(clickShown("Reload"));
    ASSERT_TRUE(waitFor([&] { return isTextShown("Discard your changes?"); }));
    ASSERT_TRUE(clickShown("Cancel"));  // declined: my text stays
    EXPECT_EQ(screen->editorView()->plainText(), "mine");
    EXPECT_EQ(testing::readFile(file), "theirs");

    screen->textDocument()->save();
    ASSERT_TRUE(waitFor([&] { return isTextShown(conflictTitle); }));
    ASSERT_TRUE(clickShown("Reload"));
    // Both alerts have a Reload button. Waiting for the second one's message, which names the
    // file, makes sure the next click answers that one.
    ASSERT_TRUE(waitFor([&] {
        return isTextShown(QString("Your unsaved changes to “%1” will be lost.")
                               .arg(QString::fromStdString(file.filename().string())));
    }));
    ASSERT_TRUE(clickShown("Reload"));
    EXPECT_TRUE(waitFor([&] { return screen->editorView()->plainText() == "theirs"; }));
    EXPECT_FALSE(screen->textDocument()->isInConflict());
    EXPECT_FALSE(screen->textDocument()->hasUnsavedChanges());
    EXPECT_EQ(testing::readFile(file), "theirs");
}

TEST_P(TextScreenConflictTest, ClosingInConflictKeepsBothVersions) {
    conflict();
    ASSERT_TRUE(clickShown("Cancel"));
    // Fetched now because the screen, and the way to its document, is gone after the reset.
    auto document = screen->textDocument();
    const std::string stem = file.stem().string(), extension = file.extension().string();
    // With the plain name taken, script.sql must give "script (conflicted copy 2).sql" and leave
    // the earlier copy alone.
    std::ofstream(dir / (stem + " (conflicted copy)" + extension)) << "an earlier copy";
    window.reset();  // the screen goes and closes its document
    EXPECT_EQ(testing::readFile(file), "theirs");
    EXPECT_EQ(testing::readFile(dir / (stem + " (conflicted copy)" + extension)), "an earlier copy");
    EXPECT_EQ(testing::readFile(dir / (stem + " (conflicted copy 2)" + extension)), "mine");
    ASSERT_TRUE(document->conflictedCopy());
    EXPECT_EQ(document->conflictedCopy()->filename(), stem + " (conflicted copy 2)" + extension);
}

// Test names may not hold a dot, so the first six letters are used, "script" and "people"; a
// further file needs six different ones.
INSTANTIATE_TEST_SUITE_P(Screens, TextScreenConflictTest, ::testing::Values("script.sql", "people.csv"),
                         [](const auto& info) { return std::string(info.param).substr(0, 6); });

}  // namespace
}  // namespace cobblemere
