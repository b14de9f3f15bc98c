// Logs and journals of a million frames or records (sparse files): a frame far into the file is
// described from its own bytes, without the frames before it being made.
#include "InspectorTestSupport.h"
#include "TestEnvironment.h"
#include "hexeditor/inspector/SQLite3JournalFile.h"
#include "hexeditor/inspector/SQLite3WALFile.h"

#include <gtest/gtest.h>

#include <fstream>

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 24);
    b[at + 1] = static_cast<std::uint8_t>(v >> 16);
    b[at + 2] = static_cast<std::uint8_t>(v >> 8);
    b[at + 3] = static_cast<std::uint8_t>(v);
}

// A 512-byte table leaf page holding one cell: rowid 7, record (text 'hi').
Bytes tableLeafPage() {
    Bytes page(512, 0);
    page[0] = 13;
    page[4] = 1;  // one cell
    page[5] = 0x01;
    page[6] = 0xF8;  // content at 504
    page[8] = 0x01;
    page[9] = 0xF8;                                       // cell pointer -> 504
    const std::uint8_t cell[] = {5, 7, 2, 17, 'h', 'i'};  // payload 5, rowid 7, header 2, text(2)
    std::copy(std::begin(cell), std::end(cell), page.begin() + 504);
    return page;
}

// Writes pieces at their offsets into a file of the given size; the rest is a hole.
void writeSparse(const fs::path& path, std::int64_t size, const std::vector<std::pair<std::int64_t, Bytes>>& pieces) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (const auto& [offset, bytes] : pieces) {
            out.seekp(offset);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    fs::resize_file(path, static_cast<std::uintmax_t>(size));
}

// Labels, values and ranges of a field list, the ranges moved back by distance.
std::vector<std::string> fieldLines(const std::vector<SQLite3Bytes>& fields, std::int64_t distance) {
    std::vector<std::string> out;
    for (const auto& f : fields)
        out.push_back(std::to_string(f.range().start - distance) + ".." + std::to_string(f.range().end - distance) +
                      " " + f.bytesDescription() + " = " + f.valueDescription() + " <" + f.hexBytesString() + ">");
    return out;
}

TEST(SQLite3LargeLogs, AFrameFarIntoAMillionFrameLogIsDescribedAloneAsTheFirstFrameWouldBe) {
    const fs::path dir = testing::makeTempDir("largelog");
    constexpr std::int64_t frameSize = 24 + 512;
    constexpr std::int64_t frames = 1'000'000;
    Bytes header(32, 0);
    put32(header, 0, 0x377f0682);
    put32(header, 4, 3007000);
    put32(header, 8, 512);
    Bytes frame(24, 0);
    put32(frame, 0, 5);  // page 5
    put32(frame, 4, 9);  // a commit frame of a 9-page database
    const Bytes page = tableLeafPage();
    frame.insert(frame.end(), page.begin(), page.end());

    // The same frame as frame 1 of a small log and as frame 987,654 of the large one, whose
    // last frame is cut short by 100 bytes.
    const fs::path small = dir / "small.db-wal";
    const fs::path large = dir / "large.db-wal";
    constexpr std::int64_t far = 987'654;
    writeSparse(small, 32 + frameSize, {{0, header}, {32, frame}});
    writeSparse(large, 32 + frames * frameSize + 100, {{0, header}, {32 + (far - 1) * frameSize, frame}});

    std::string error;
    auto one = SQLite3WALFile::open(small, error);
    auto log = SQLite3WALFile::open(large, error);
    ASSERT_TRUE(one && log) << error;
    EXPECT_EQ(log->maxFrameNumber(), frames);
    EXPECT_EQ(log->pages().size(), static_cast<std::size_t>(frames + 1));
    ASSERT_EQ(log->problems().size(), 1u);
    EXPECT_NE(log->problems().front().find("100 bytes into frame 1000001"), std::string::npos);
    EXPECT_EQ(log->pages().madeCount(), 0u);

    const auto& wanted = *log->pages()[static_cast<std::size_t>(far)];
    EXPECT_EQ(wanted.pageNumber(), far);
    EXPECT_EQ(wanted.pageBriefInfo(), "Page5, Table Leaf");
    const auto& fields = wanted.sqlite3BytesArray();
    EXPECT_EQ(fieldLines(fields, (far - 1) * frameSize), fieldLines(one->pages()[1]->sqlite3BytesArray(), 0));
    EXPECT_EQ(testing::findField(fields, "Size in Page")->valueDescription(), "9");
    EXPECT_EQ(testing::findField(fields, "Column[0]")->valueDescription(), "hi");
    EXPECT_EQ(fields.front().range(), (SQLite3Range{32 + (far - 1) * frameSize, 32 + (far - 1) * frameSize + 24}));
    EXPECT_EQ(log->pages().madeCount(), 1u);

    // The last whole frame and the header are made on their own too.
    const auto& last = *log->pages().back();
    EXPECT_EQ(last.pageNumber(), frames);
    EXPECT_EQ(last.sqlite3BytesArray().back().range().end, 32 + frames * frameSize);
    EXPECT_EQ(*log->header().pageSizeInHeader().unsignedValue(), 512u);
    EXPECT_EQ(log->pages().madeCount(), 3u);
}

TEST(SQLite3LargeLogs, ARecordFarIntoAMillionRecordJournalIsDescribedAlone) {
    const fs::path dir = testing::makeTempDir("largejournal");
    constexpr std::int64_t sector = 512;
    constexpr std::int64_t recordSize = 512 + 8;
    constexpr std::int64_t records = 1'000'000;
    Bytes header(28, 0);
    const std::uint8_t magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    std::copy(std::begin(magic), std::end(magic), header.begin());
    put32(header, 8, 0xFFFFFFFF);  // the records run to the end of the file
    put32(header, 20, sector);
    put32(header, 24, 512);
    Bytes record(4, 0);
    put32(record, 0, 7);
    const Bytes page = tableLeafPage();
    record.insert(record.end(), page.begin(), page.end());
    record.insert(record.end(), {0xAB, 0xCD, 0xEF, 0x01});

    constexpr std::int64_t far = 765'432;  // record index within the part
    const std::int64_t at = sector + far * recordSize;
    const fs::path path = dir / "large.db-journal";
    writeSparse(path, sector + records * recordSize + 7, {{0, header}, {at, record}});

    std::string error;
    auto journal = SQLite3JournalFile::open(path, error);
    ASSERT_TRUE(journal) << error;
    ASSERT_EQ(journal->parts().size(), 1u);
    EXPECT_EQ(journal->parts().front().pageRecordCount(), static_cast<std::size_t>(records));
    EXPECT_EQ(journal->pages().size(), static_cast<std::size_t>(records + 1));
    EXPECT_EQ(journal->pages().madeCount(), 0u);

    const auto& wanted = journal->parts().front().pageRecord(static_cast<std::size_t>(far));
    EXPECT_EQ(&wanted, journal->pages()[static_cast<std::size_t>(far + 1)].get());
    EXPECT_EQ(wanted.pageOffset(), at);
    EXPECT_EQ(wanted.pageBriefInfo(), "Page7, Table Leaf");
    const auto& fields = wanted.sqlite3BytesArray();
    EXPECT_EQ(fields.front().range(), (SQLite3Range{at, at + 4}));
    EXPECT_EQ(fields[1].valueDescription(), "7");
    EXPECT_EQ(testing::findField(fields, "Column[0]")->valueDescription(), "hi");
    EXPECT_EQ(fields.back().range(), (SQLite3Range{at + 516, at + 520}));
    EXPECT_EQ(fields.back().hexBytesString(), "AB CD EF 01");
    EXPECT_EQ(journal->pages().madeCount(), 1u);
    EXPECT_EQ(journal->parts().front().header().pageBriefInfo(), "Journal Header");
    EXPECT_EQ(journal->pages().madeCount(), 2u);
}

}  // namespace
}  // namespace cobblemere
