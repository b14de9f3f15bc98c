#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "TestEnvironment.h"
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

}  // namespace
}  // namespace cobblemere
