#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QMenu>
#include <QMimeData>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ShownControls.h"
#include "TestEnvironment.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileSystemCalls.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ShareSheet.h"
#include "TestFiles.h"

namespace cobblemere {
namespace {

TEST(ShareSheet, OffersCopyAndSaveAsOnly) {
    QWidget parent;
    QMenu* menu = ShareSheet::makeMenu(&parent, ShareItem{"x", {}, "text/plain", "x.txt"});
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Copy");
    EXPECT_EQ(menu->actions()[1]->text(), "Save As...");
    bool done = false;
    delete menu;
    menu = ShareSheet::makeMenu(&parent, ShareItem{"copied text", {}, "text/plain", "x.txt"},
                                [&](std::optional<std::string> error) { done = !error; });
    menu->actions()[0]->trigger();
    EXPECT_TRUE(done);
    EXPECT_EQ(QApplication::clipboard()->text(), "copied text");
    delete menu;

    ShareSheet::copy(ShareItem{std::nullopt, QByteArray("\x00\x01", 2), "application/x-test", "b.bin"});
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data("application/x-test"), QByteArray("\x00\x01", 2));
}

TEST(ShareSheet, SaveAsReplacesTheWholeFileOrLeavesItAlone) {
    const auto dir = cobblemere::testing::makeTempDir("share");
    const auto target = dir / "out.csv";
    std::ofstream(target) << "old contents that are longer than the new ones";
    std::string error;
    ASSERT_TRUE(ShareSheet::saveAs(ShareItem{"a,b\n", {}, "text/csv", "out.csv"}, target, error)) << error;
    EXPECT_EQ(testing::readFile(target), "a,b\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temporary left

    // A target that cannot be replaced: an error naming it, and nothing changed.
    const auto folder = dir / "folder.csv";
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(ShareSheet::saveAs(ShareItem{"new", {}, "text/csv", "folder.csv"}, folder, error));
    EXPECT_NE(error.find("folder.csv"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(testing::readFile(target), "a,b\n");

    EXPECT_FALSE(ShareSheet::saveAs(ShareItem{"x", {}, "text/plain", ""}, dir / "missing" / "f.txt", error));
}

// Save As writes as every other save does: while the new file is written nothing but the old
// file is visible beside it, and the folder is flushed after the rename.
TEST(ShareSheet, SaveAsShowsNoPartialFileAndFlushesTheFolder) {
    const auto dir = cobblemere::testing::makeTempDir("share-careful");
    const auto target = dir / "report.csv";
    testing::writeFile(target, "old report");
    ::chmod(target.c_str(), 0640);
    auto steps = std::make_shared<std::vector<std::string>>();
    auto calls = FileSystemCalls::system();
    calls.fsync = [steps](int fd) {
        struct stat info {};
        ::fstat(fd, &info);
        steps->push_back(S_ISDIR(info.st_mode) ? "fsync folder" : "fsync file");
        return ::fsync(fd);
    };
    calls.rename = [steps, dir](const char* from, const char* to) {
        // What a kill at the rename would leave: names other than the report are hidden
        // temporaries of the program, which the browser does not list.
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name != "report.csv" && !(name.front() == '.' && parseSaveTemporaryName(name)))
                steps->push_back("visible " + name);
        }
        steps->push_back("rename");
        return ::rename(from, to);
    };
    std::string error;
    {
        ScopedFileSystemCalls recording(calls);
        const std::string big(1 << 20, 'r');
        ASSERT_TRUE(ShareSheet::saveAs(
            ShareItem{std::nullopt, QByteArray::fromStdString(big), "text/csv", "report.csv"}, target, error))
            << error;
    }
    EXPECT_EQ(*steps, (std::vector<std::string>{"fsync file", "rename", "fsync folder"}));
    EXPECT_EQ(testing::readFile(target), std::string(1 << 20, 'r'));
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// Save As from the share menu, as a person uses it: the dialog opens in the documents folder,
// then in the folder saved to last; what was saved is what was shared.
TEST(ShareSheet, SaveAsOpensInTheDocumentsFolderThenWhereTheLastCopyWent) {
    UserDefaults::standard().set("DocumentPickerSaveFolder", std::nullopt);  // as on a first start
    const std::filesystem::path documents = Folders::documents();
    const std::filesystem::path elsewhere = testing::makeTempDir("share-elsewhere");
    QWidget window;
    window.resize(400, 300);
    auto* button = new QPushButton("Share", &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case {
        std::string fileName;  // the suggested name
        QString typed;         // what is typed over it (empty: kept)
        std::filesystem::path opensIn;
        std::filesystem::path savedAs;
    };
    for (const Case& c : {Case{"first.csv", {}, documents, documents / "first.csv"},
                          Case{"second.csv", QString::fromStdString((elsewhere / "second.csv").string()), documents,
                               elsewhere / "second.csv"},
                          Case{"third.csv", {}, elsewhere, elsewhere / "third.csv"}}) {
        const std::string contents = "a,b\n" + c.fileName + "\n";
        std::optional<std::string> failure = "not finished";
        ShareSheet::present(&window, button->mapToGlobal(QPoint(0, button->height())),
                            ShareItem{contents, {}, "text/csv", c.fileName},
                            [&](std::optional<std::string> error) { failure = error; });
        ASSERT_TRUE(testing::clickMenuItem("Save As..."));
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(testing::waitFor(
            [&] { return (dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) != nullptr; }));
        EXPECT_EQ(std::filesystem::path(dialog->directory().absolutePath().toStdString()), c.opensIn) << c.fileName;
        // The name field, known by the label beside it.
        auto* label = qobject_cast<QLabel*>(testing::findShown("File &name:", dialog));
        ASSERT_NE(label, nullptr);
        auto* name = qobject_cast<QLineEdit*>(label->buddy());
        ASSERT_TRUE(name && name->isVisible() && name->isEnabled());
        EXPECT_EQ(name->text().toStdString(), c.fileName);
        if (!c.typed.isEmpty()) {
            // Pasted over the name, as a path copied from elsewhere: typed a key at a time, the
            // dialog would select each folder of the path as it is completed.
            QApplication::clipboard()->setText(c.typed);
            name->setFocus();
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
            ASSERT_EQ(name->text(), c.typed);
        }
        // The dialog's list of matching names, when it offers one, goes first.
        if (QWidget* suggestions = QApplication::activePopupWidget()) QTest::keyClick(suggestions, Qt::Key_Escape);
        QTest::keyClick(name, Qt::Key_Return);
        ASSERT_TRUE(testing::waitFor([&] { return !failure || *failure != "not finished"; })) << c.fileName;
        EXPECT_FALSE(failure) << *failure;
        EXPECT_EQ(testing::readFile(c.savedAs), contents);
    }
    UserDefaults::standard().set("DocumentPickerSaveFolder", std::nullopt);
}

}  // namespace
}  // namespace cobblemere
