#include "editor/LargeTextFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "TestEnvironment.h"
#include "TestFiles.h"

namespace cobblemere {
namespace {

using Lines = std::vector<std::string>;

std::unique_ptr<LargeTextFile> openIndexed(const std::filesystem::path& path, std::size_t slice) {
    std::string error;
    auto file = LargeTextFile::open(path, error);
    EXPECT_TRUE(file) << error;
    if (!file) return nullptr;
    int slices = 0;
    while (!file->indexSome(slice)) ++slices;
    // Slices of the given size: an indexed file took as many turns as it has slices.
    EXPECT_EQ(static_cast<std::uintmax_t>(slices), file->size() == 0 ? 0 : (file->size() - 1) / slice);
    return file;
}

// Lines are found a slice at a time whatever the slice cuts through (a CRLF, a multi-byte
// character, a checkpoint), and any run of lines reads back as the file holds it.
TEST(LargeTextFile, LinesReadBackAsTheFileHoldsThemWhateverTheSlices) {
    const auto dir = testing::makeTempDir("largetext");
    std::string content;
    Lines expected;
    for (int i = 0; i < 300; ++i) {
        std::string line = "line " + std::to_string(i) + (i % 7 == 0 ? " Zürich €" : "") + std::string(i % 13, 'x');
        if (i % 50 == 0) line.clear();
        expected.push_back(line);
        content += line + (i % 3 == 0 ? "\r\n" : "\n");
    }
    expected.push_back("");  // after the last line break, as an editor shows it
    testing::writeFile(dir / "lines.sql", content);

    for (std::size_t slice : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        auto file = openIndexed(dir / "lines.sql", slice);
        ASSERT_TRUE(file);
        ASSERT_EQ(file->lineCount(), expected.size()) << slice;
        for (std::size_t first : {0, 1, 63, 64, 65, 128, 250, 299, 300}) {
            const Lines got = file->lines(first, 40);
            const std::size_t last = std::min(expected.size(), first + 40);
            EXPECT_EQ(got,
                      Lines(expected.begin() + static_cast<long>(first), expected.begin() + static_cast<long>(last)))
                << "slice " << slice << " first " << first;
        }
        EXPECT_TRUE(file->lines(301, 5).empty());
    }
}

// While the lines are still being found, only the complete ones are offered; a file without a
// final line break ends with its last line; long lines are cut at a character boundary; a line
// that is not UTF-8 is decoded.
TEST(LargeTextFile, PartialIndexLongLinesAndOtherEncodings) {
    const auto dir = testing::makeTempDir("largetext");
    testing::writeFile(dir / "a.csv", "a,b\n1,2\n3,4");
    std::string error;
    auto file = LargeTextFile::open(dir / "a.csv", error);
    ASSERT_TRUE(file) << error;
    EXPECT_FALSE(file->indexSome(6));
    EXPECT_EQ(file->lineCount(), 1u);
    EXPECT_EQ(file->lines(0, 10), (Lines{"a,b"}));
    EXPECT_TRUE(file->indexSome(100));
    EXPECT_EQ(file->lines(0, 10), (Lines{"a,b", "1,2", "3,4"}));

    testing::writeFile(dir / "long.sql", "ab€€€cd\nnext\ncaf\xE9\n");
    file = openIndexed(dir / "long.sql", 1 << 16);
    ASSERT_TRUE(file);
    // Cut after 6 bytes: "ab" and the first "€" (3 bytes) fit; the second "€" is dropped whole.
    EXPECT_EQ(file->lines(0, 4, 6), (Lines{"ab€", "next", "caf\xC3\xA9", ""}));
}

// What cannot be shown as lines is said, not shown: binary bytes (found while indexing),
// UTF-16, a folder or a FIFO.
TEST(LargeTextFile, BinaryUTF16AndSpecialFilesAreRefused) {
    const auto dir = testing::makeTempDir("largetext");
    testing::writeFile(dir / "bin.csv", std::string("a,b\n") + std::string(70000, 'x') + std::string(1, '\0'));
    testing::writeFile(dir / "utf16.sql", std::string("\xFF\xFE"
                                                      "a\0b\0",
                                                      6));
    ASSERT_EQ(::mkfifo((dir / "fifo.csv").c_str(), 0600), 0);

    std::string error;
    auto file = LargeTextFile::open(dir / "bin.csv", error);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->indexSome(1 << 16));
    EXPECT_TRUE(file->indexSome(1 << 16));
    ASSERT_TRUE(file->failure());
    EXPECT_EQ(*file->failure(), "Unable to parse text.");

    struct Case {
        const char* name;
        const char* message;
    } cases[] = {{"utf16.sql", "Unable to parse text."},
                 {"fifo.csv", "is not a regular file"},
                 {"missing.csv", "couldn’t be opened"}};
    for (const auto& c : cases) {
        error.clear();
        EXPECT_FALSE(LargeTextFile::open(dir / c.name, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
}  // namespace cobblemere
