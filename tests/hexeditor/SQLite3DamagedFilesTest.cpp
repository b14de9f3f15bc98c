/*
 * Feeds damaged files to the loaders for databases, write-ahead logs, rollback journals and
 * WAL-indexes. Each loader has two ways to report trouble: it returns null and sets an error when
 * the file cannot be laid out at all, or it opens the file and lists problems. The tests build a
 * plain image in memory, overwrite a few header bytes, and check which of the two happens. They
 * also check that the fields produced stay within the bytes that exist.
 */
#include "InspectorTestSupport.h"
#include "hexeditor/inspector/SQLite3JournalFile.h"
#include "hexeditor/inspector/SQLite3MainFile.h"
#include "hexeditor/inspector/SQLite3SHMFile.h"
#include "hexeditor/inspector/SQLite3WALFile.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores v with its high byte first, the order of SQLite's on-disk integers. There is no bounds
// check, so b must already hold at + 4 bytes.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = v >> 24;
    b[at + 1] = v >> 16;
    b[at + 2] = v >> 8;
    b[at + 3] = v;
}

// A two-page database of 512-byte pages: page 1 an empty schema leaf, page 2 free.
Bytes smallDatabase() {
    Bytes b(1024, 0);
    const char magic[] = "SQLite format 3";
    // Sixteen bytes are copied: the 15 characters and the terminating NUL, which belongs to the
    // signature.
    std::copy(magic, magic + 16, b.begin());
    b[16] = 0x02;
    b[17] = 0x00;  // 512
    b[18] = b[19] = 1;
    b[21] = 64;
    b[22] = 32;
    b[23] = 32;
    // The change counter at 24 and the copy at 92 must match for the page count at 28 to count as
    // valid.
    put32(b, 24, 1);
    put32(b, 28, 2);
    put32(b, 56, 1);
    put32(b, 92, 1);
    // Page 1's b-tree header follows the 100-byte file header. Type 13 is a table leaf, and a
    // content start of 0x0200 = 512, the end of the page, means that no cell is stored.
    b[100] = 13;
    b[105] = 0x02;
    b[106] = 0x00;
    return b;
}

// Building each page's description is part of the test even though the text is dropped: it runs
// the formatting code over damaged data.
template <class Visit>
void visitAllFields(const std::vector<std::unique_ptr<SQLite3PageProtocol>>& pages, Visit v) {
    for (const auto& p : pages) {
        for (const auto& f : p->sqlite3BytesArray()) v(f);
        (void)p->description();
    }
}

TEST(SQLite3MainFile, DamagedDatabasesGiveErrorsOrProblemsNeverOutOfRangeFields) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        bool opens;
    };
    std::vector<Case> cases{
        {"sound", [](Bytes&) {}, true},
        {"short file", [](Bytes& b) { b.resize(99); }, false},
        {"page size 0",
         [](Bytes& b) {
             b[16] = 0;
             b[17] = 0;
         },
         false},
        {"page size 1 is 65536 (file too short)",
         [](Bytes& b) {
             // The stored value 1 stands for 65536, which does not fit in two bytes. The size is
             // valid, so the file opens, but its 1024 bytes do not fill one page.
             b[16] = 0;
             b[17] = 1;
         },
         true},
        {"page size 3",
         [](Bytes& b) {
             b[16] = 0;
             b[17] = 3;
         },
         false},
        {"truncated in page 2", [](Bytes& b) { b.resize(700); }, true},
        {"freelist loop",
         [](Bytes& b) {
             // The header names page 2 as the first freelist trunk, and page 2, at offset 512,
             // names itself as the next one. The walk must notice the repeat to end.
             put32(b, 32, 2);
             put32(b, 36, 1);
             put32(b, 512, 2);
         },
         true},
        {"freelist leaf count too large",
         [](Bytes& b) {
             // The leaf count is the second integer of the trunk page, at 512 + 4; believing it
             // would send the reader far past the page.
             put32(b, 32, 2);
             put32(b, 516, 0xFFFFFFFF);
         },
         true},
        {"freelist points past the file", [](Bytes& b) { put32(b, 32, 99); }, true},
        {"schema child loop",
         [](Bytes& b) {
             // Type 5 makes page 1 an interior page, and the right-most child pointer at 100 + 8
             // leads back to page 1.
             b[100] = 5;
             put32(b, 108, 1);
         },
         true},
        {"overstated page count", [](Bytes& b) { put32(b, 28, 0xFFFFFFFF); }, true},
        {"reserved bytes leave no usable page", [](Bytes& b) { b[20] = 255; }, true},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh image, so damage does not add up.
        Bytes b = smallDatabase();
        c.damage(b);
        // Taken after the damage, since some cases shorten the file and the ranges must fit what
        // remains.
        auto size = static_cast<std::int64_t>(b.size());
        std::string error;
        auto file = SQLite3MainFile::load(makeSharedBuffer(b), error);
        ASSERT_EQ(file != nullptr, c.opens) << c.what << ": " << error;
        if (!file) {
            EXPECT_FALSE(error.empty()) << c.what;
            continue;
        }
        if (std::string(c.what) != "sound") {
            EXPECT_FALSE(file->problems().empty()) << c.what;
        } else {
            // The message is built only when the expectation fails, so front() is not called on an
            // empty list.
            EXPECT_TRUE(file->problems().empty()) << file->problems().front();
            EXPECT_EQ(file->pages().size(), 2u);
            EXPECT_EQ(file->pages()[1]->pageBriefInfo(), "Page2");
        }
        visitAllFields(file->pages(), [&](const SQLite3Bytes& f) {
            EXPECT_TRUE(testing::rangesAreSound({f}, size)) << c.what << " " << f.description();
        });
    }
}

TEST(SQLite3CompanionFiles, DamagedLogsJournalsAndIndexes) {
    std::string error;
    // Log: shorter than its header; bad page size; a frame cut short.
    EXPECT_FALSE(SQLite3WALFile::load(makeSharedBuffer(Bytes(31, 0)), error));
    Bytes wal(32, 0);
    put32(wal, 8, 3);
    EXPECT_FALSE(SQLite3WALFile::load(makeSharedBuffer(wal), error));
    put32(wal, 8, 512);
    // One whole frame of 24 + 512 = 536 bytes follows the 32-byte header, then 100 bytes of a
    // second. Only the whole frame is counted; the rest becomes a problem.
    wal.resize(32 + 536 + 100, 0);
    auto log = SQLite3WALFile::load(makeSharedBuffer(wal), error);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->maxFrameNumber(), 1);
    EXPECT_FALSE(log->problems().empty());
    auto frame = log->pages()[1]->sqlite3BytesArray();
    EXPECT_EQ(frame.back().bytesDescription(), "Content");
    // Index 0 is the log header, so index 1 is frame 1. Its content starts at 32 + 24 = 56 and
    // ends at 568.
    EXPECT_EQ(frame.back().range(), (SQLite3Range{56, 568}));

    // Journal: sector size 0; a count of 0xFFFFFFFF runs to the end of the file.
    Bytes j(512 + 2 * 520, 0);
    put32(j, 8, 0xFFFFFFFF);
    put32(j, 24, 512);
    EXPECT_FALSE(SQLite3JournalFile::load(makeSharedBuffer(j), error));
    EXPECT_NE(error.find("sector size 0"), std::string::npos);
    put32(j, 20, 512);
    put32(j, 512, 3);
    auto journal = SQLite3JournalFile::load(makeSharedBuffer(j), error);
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->pages().size(), 3u);
    EXPECT_EQ(journal->pages()[1]->pageBriefInfo(), "Page3, Page3");
    auto record = journal->pages()[1]->sqlite3BytesArray();
    // The checksum closes the record: 512 + 4 + 512 = 1028.
    EXPECT_EQ(record.back().range(), (SQLite3Range{1028, 1032}));
    EXPECT_EQ(record.back().valueDescription(), "4 bytes");
    put32(j, 8, 1000);  // more records than the file holds
    journal = SQLite3JournalFile::load(makeSharedBuffer(j), error);
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->pages().size(), 3u);
    EXPECT_FALSE(journal->problems().empty());

    // WAL-index: empty, shorter than its header, and both byte orders.
    EXPECT_FALSE(SQLite3SHMFile::load(makeSharedBuffer({}), error));
    auto shortIndex = SQLite3SHMFile::load(makeSharedBuffer(Bytes(100, 1)), error);
    ASSERT_TRUE(shortIndex);
    EXPECT_FALSE(shortIndex->problems().empty());
    EXPECT_EQ(testing::labelsOf(shortIndex->pages()[0]->sqlite3BytesArray()),
              (std::vector<std::string>{"Hash Table", "Content"}));
    // The total is 40000 bytes: a full 32768-byte block and a second one cut to 7232.
    Bytes shm(32768 + 40000 - 32768, 0);
    // The byte order is told from the version number, so writing it high byte first marks the
    // whole index as big-endian. The page size below must then read 0x1000 = 4096.
    put32(shm, 0, 3007000);  // big-endian writer
    shm[14] = 0x10;
    shm[15] = 0x00;
    auto index = SQLite3SHMFile::load(makeSharedBuffer(shm), error);
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->isBigEndian());
    ASSERT_EQ(index->pages().size(), 2u);
    const auto& first = index->pages()[0]->sqlite3BytesArray();
    EXPECT_EQ(testing::findField(first, "Database Page Size")->valueDescription(), "4096");
    EXPECT_EQ(first[2 + 6].range(), (SQLite3Range{16, 20}));  // first copy's Max Frame
    std::string described = index->pages()[0]->description();
    EXPECT_EQ(std::count(described.begin(), described.end(), '\n'), 36);  // 37 lines
    const auto& second = index->pages()[1]->sqlite3BytesArray();
    EXPECT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].range(), (SQLite3Range{32768, 40000}));
    // Reversing just the version's four bytes is enough to switch the detected byte order.
    std::reverse(shm.begin(), shm.begin() + 4);
    EXPECT_FALSE(SQLite3SHMFile::load(makeSharedBuffer(shm), error)->isBigEndian());
}

}  // namespace
}  // namespace cobblemere
