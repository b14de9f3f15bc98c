/*
 * Checks how preview contents turn into files: which extension each kind of data reports, what
 * bytes its write leaves on disk, and how a preview item names and holds its file. The data tests
 * work in temporary folders of their own, writing through the shared base pointer or directly on a
 * concrete type. The item tests go from data to an item with a path, then to a written file and
 * its removal. That last path uses one folder shared by the whole process, so its test deletes the
 * folder only at the end.
 */
#include "browser/PreviewData.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "TestEnvironment.h"
#include "TestFiles.h"

namespace cobblemere {
namespace {

TEST(PreviewData, ExtensionsAndWrites) {
    auto dir = testing::makeTempDir("preview");
    std::ofstream(dir / "b.sqlite") << "db";
    std::filesystem::create_directory(dir / "folder.d");
    // Twelve bytes: the eight-byte PNG signature, then four filler bytes. The extension comes from
    // the content, as no name is given.
    const std::string png("\x89PNG\r\n\x1A\n....", 12);

    struct Case {
        const char* name;
        std::shared_ptr<QuickLookPreviewData> data;
        const char* extension;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"png bytes", std::make_shared<BytesPreviewData>(png), "png", png},
        {"unknown bytes", std::make_shared<BytesPreviewData>(std::string("\x01\x02", 2)), "",
         std::string("\x01\x02", 2)},
        {"empty text", std::make_shared<TextPreviewData>(""), "txt", ""},
        {"text", std::make_shared<TextPreviewData>("caf\xC3\xA9"), "txt", "caf\xC3\xA9"},
        {"file", std::make_shared<FilePreviewData>(dir / "b.sqlite"), "sqlite", "db"},
        {"folder", std::make_shared<FilePreviewData>(dir / "folder.d"), "", ""},
        {"csv text", std::make_shared<ConcreateQuickLookPreviewData>(std::make_shared<TextPreviewData>("a,b\n"), "csv"),
         "csv", "a,b\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(c.data->fileTypeExtension(), c.extension) << c.name;
        // A folder reports no extension although its name ends in ".d", and only that is checked.
        // Skipping before n++ keeps the outputs numbered out0 to out5 for the six cases written.
        if (std::string(c.name) == "folder") continue;
        auto target = dir / ("out" + std::to_string(n++));
        std::string error;
        ASSERT_TRUE(c.data->write(target, error)) << c.name << ": " << error;
        EXPECT_EQ(testing::readFile(target), c.written) << c.name;
    }
    std::string error;
    // A missing source must both return false and fill in the error text.
    EXPECT_FALSE(FilePreviewData(dir / "missing.db").write(dir / "copy.db", error));
    EXPECT_FALSE(error.empty());
}

TEST(PreviewData, SaveAsKeepsTheReplacedFilesModeAndLinks) {
    auto dir = testing::makeTempDir("previewsave");
    testing::writeFile(dir / "private.txt", "old");
    ::chmod((dir / "private.txt").c_str(), 0600);
    testing::writeFile(dir / "notes" / "today.txt", "old");
    // The target is relative, so it resolves against the folder holding the link.
    std::filesystem::create_symlink("notes/today.txt", dir / "today.txt");
    std::string error;
    ASSERT_TRUE(TextPreviewData("private").write(dir / "private.txt", error)) << error;
    ASSERT_TRUE(BytesPreviewData("linked").write(dir / "today.txt", error)) << error;

    struct stat info {};
    ASSERT_EQ(::stat((dir / "private.txt").c_str(), &info), 0);
    // The mask drops the file type bits, leaving just the permissions to compare.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(testing::readFile(dir / "private.txt"), "private");
    // symlink_status does not follow the link, so this fails if the save put a regular file in the
    // link's place.
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(dir / "today.txt")));
    EXPECT_EQ(testing::readFile(dir / "notes" / "today.txt"), "linked");
    // The three are private.txt, notes and today.txt. The iterator does not descend, and a
    // temporary file left beside them would make it four.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3);
}

TEST(PreviewItem, TitlesAndExtensions) {
    CMQLPreviewItem none(std::nullopt);
    EXPECT_EQ(none.previewItemTitle, "");
    EXPECT_FALSE(none.hasPathExtension());
    EXPECT_EQ(none.displayTitle(), "Preview");

    CMQLPreviewItem csv(std::filesystem::path("/x/ABC.csv"));
    EXPECT_TRUE(csv.hasPathExtension());
    EXPECT_FALSE(csv.previewItemTitle.empty());
    EXPECT_EQ(csv.displayTitle(), "Preview (" + csv.previewItemTitle + ")");

    // Without an extension the title stays out of the display title, even though the path has a
    // file name.
    CMQLPreviewItem bare(std::filesystem::path("/x/ABC"));
    EXPECT_FALSE(bare.hasPathExtension());
    EXPECT_EQ(bare.displayTitle(), "Preview");
}

TEST(PreviewItem, FilesLiveInThisProcessFolderAndAreReplaced) {
    TextPreviewData text("hello");
    auto first = makeQuickLookPreviewItem(text);
    ASSERT_TRUE(first.previewItemURL);
    EXPECT_EQ(first.previewItemURL->parent_path(), quickLookPreviewFolder());
    EXPECT_EQ(first.previewItemURL->extension(), ".txt");
    EXPECT_EQ(first.previewItemURL->stem().string().size(), 36u);
    std::string error;
    ASSERT_TRUE(writePreviewFile(first, text, error)) << error;
    ASSERT_TRUE(writePreviewFile(first, TextPreviewData("again"), error)) << error;  // replaces the file
    EXPECT_EQ(testing::readFile(*first.previewItemURL), "again");

    // One unrecognised byte gives a path without an extension.
    auto second = makeQuickLookPreviewItem(BytesPreviewData("\x01"));
    EXPECT_NE(second.previewItemURL, first.previewItemURL);
    EXPECT_EQ(second.previewItemURL->extension(), "");
    // Removal deletes the file but leaves the item's path set, which the next line relies on.
    removePreviewItemFile(first);
    EXPECT_FALSE(std::filesystem::exists(*first.previewItemURL));
    EXPECT_TRUE(writePreviewFile(CMQLPreviewItem(std::nullopt), text, error));  // nothing to write

    removeQuickLookPreviewFolder();
    EXPECT_FALSE(std::filesystem::exists(quickLookPreviewFolder()));
}

}  // namespace
}  // namespace cobblemere
