/*
 * Feeds hand-written bytes to the record decoder and the B-tree page model and checks the labels,
 * values and ranges that come back. Record tests go through decode(), which wraps the bytes in a
 * fake file and checks the field ranges before the test sees them. Page tests fill page 2 of a
 * HandPage, build a fake file from it and then the page with SQLite3BTreePage::make, so the bytes
 * must be in place before the fake file is made. Damaged input must still give fields that stay
 * inside the data, and damaged pages must report problems as well.
 */
#include "InspectorTestSupport.h"
#include "hexeditor/inspector/SQLite3BTreePage.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

using testing::FakeMainFile;
using testing::labelsOf;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> valuesOf(const std::vector<SQLite3Bytes>& fields) {
    std::vector<std::string> out;
    for (const auto& f : fields) out.push_back(f.valueDescription());
    return out;
}

// The record sits at offset 0 of the fake file. With the default sizes of -1 the whole payload is
// local; passing nPayload larger than nLocal imitates a cell whose remainder lies on overflow
// pages.
std::vector<SQLite3Bytes> decode(const Bytes& record, int encoding = 1, std::int64_t nPayload = -1,
                                 std::int64_t nLocal = -1) {
    FakeMainFile file(record, 4096, encoding);
    auto size = static_cast<std::int64_t>(record.size());
    SQLite3BTreePageCellPayload payload(file, 0, nPayload < 0 ? size : nPayload, nLocal < 0 ? size : nLocal);
    auto fields = payload.sqlite3BytesArray();
    EXPECT_TRUE(testing::rangesAreSound(fields, size));
    return fields;
}

TEST(SQLite3RecordPayload, TypesAndValues) {
    // The header is 4 bytes long, counting its own size byte. Type 0x11 is 17, so the text has (17
    // - 13) / 2 = 2 bytes. The NULL in column 0 takes no content and gets no value field, which is
    // why the values start at Column[1].
    auto fields = decode({0x04, 0x00, 0x01, 0x11, 0x01, 'a', 'b'});
    EXPECT_EQ(labelsOf(fields), (std::vector<std::string>{"Size of Column Type", "Column Type", "Column Type",
                                                          "Column Type", "Column[1]", "Column[2]"}));
    EXPECT_EQ(valuesOf(fields), (std::vector<std::string>{"4", "NULL", "int8", "text(2)", "1", "ab"}));
}

TEST(SQLite3RecordPayload, ValueRenderings) {
    struct Case {
        std::uint8_t type;
        Bytes content;
        std::string value;
        std::string hex;
    };
    for (const auto& c : std::vector<Case>{
             {1, {0x7F}, "127", "127"},
             {1, {0xFF}, "-1", "-1"},
             {2, {0xFF, 0xFE}, "-2", "-2"},
             {3, {0x01, 0x00, 0x00}, "65536", "65536"},
             {5, Bytes(6, 0xFF), "-1", "-1"},
             {6, Bytes(8, 0xFF), "-1", "-1"},
             {7, {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, "1.5", "1.5"},
             {7, {0x40, 0x08, 0, 0, 0, 0, 0, 0}, "3.0", "3.0"},
             {7, {0x7F, 0xF0, 0, 0, 0, 0, 0, 0}, "Inf", "Inf"},
             {16, {0x01, 0xAB}, "01 AB", "2 bytes"},
         }) {
        // A two-byte header, the size byte and one type, leaves exactly one column. That gives the
        // three fields asserted below, with the value at index 2. Type 16 is a blob of (16 - 12) /
        // 2 = 2 bytes.
        Bytes record{0x02, c.type};
        record.insert(record.end(), c.content.begin(), c.content.end());
        auto fields = decode(record);
        ASSERT_EQ(fields.size(), 3u) << int(c.type);
        EXPECT_EQ(fields[2].valueDescription(), c.value);
        EXPECT_EQ(fields[2].hexValueDescription(), c.hex);
    }
    // Types 8 and 9 stand for the constants 0 and 1 and need no content bytes, so only the three
    // header bytes yield fields.
    auto constants = decode({0x03, 0x08, 0x09});
    EXPECT_EQ(valuesOf(constants), (std::vector<std::string>{"3", "zero", "one"}));
    // Types 10 and 11 are reserved by the file format and should not occur in a database file;
    // they are shown as errors and take no content.
    auto errors = decode({0x03, 0x0A, 0x0B});
    EXPECT_EQ(valuesOf(errors), (std::vector<std::string>{"3", "error", "error"}));
}

TEST(SQLite3RecordPayload, TextFollowsTheDatabaseEncoding) {
    // The same two bytes, 61 00, are "a" in little-endian UTF-16 (encoding 2) and U+6100 in
    // big-endian (encoding 3).
    Bytes record{0x02, 0x11, 'a', 0x00};
    EXPECT_EQ(decode(record, 2).back().valueDescription(), "a");
    EXPECT_EQ(decode(record, 3).back().valueDescription(), "\xE6\x84\x80");  // U+6100
    // The length is given explicitly because a string built from the bare literal would stop at
    // the zero byte and lose the second character.
    EXPECT_EQ(decode(record, 0).back().valueDescription(), std::string("a\0", 2));
    EXPECT_EQ(decode({0x02, 0x11, 0xC3, 0x28}, 1).back().valueDescription(), "");
}

TEST(SQLite3RecordPayload, OverflowingValuesEndInATailField) {
    // 5000-byte payload, 1000 local: header 03 (size), 0x9C 0x27 (text of 4997 bytes).
    Bytes local(1000, 'x');
    local[0] = 0x03;
    // The high bit of 0xCE says another byte follows: 0x4E * 128 + 0x17 = 9984 + 23 = 10007. With
    // the size byte the header is 3 bytes, so 1000 - 3 = 997 bytes of the text are local.
    local[1] = 0xCE;
    local[2] = 0x17;  // (4997 * 2 + 13) = 10007 = 0x2717 -> varint CE 17
    auto fields = decode(local, 1, 5000, 1000);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[1].valueDescription(), "text(4997)");
    EXPECT_EQ(fields[2].bytesDescription(), "Column[0] - 997 bytes local");
    EXPECT_EQ(fields[2].range(), (SQLite3Range{3, 1000}));

    Bytes second(100, 'y');
    // Here a NULL column comes first and the header grows to 4 bytes. The text is then column 1,
    // with 100 - 4 = 96 local bytes.
    second[0] = 0x04;
    second[1] = 0x00;
    second[2] = 0xCE;
    second[3] = 0x17;
    EXPECT_EQ(decode(second, 1, 5000, 100).back().bytesDescription(), "Column[1] - 96 bytes local");
}

TEST(SQLite3RecordPayload, DamagedHeadersNeverReachOutside) {
    std::vector<Bytes> records{
        // serial type 2^63 (nine-byte varint), then a normal column
        {0x0B, 0xC0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x01, 0x05},
        // two huge blobs whose sizes would overflow when added
        {0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7E,
         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7E, 0x01},
        // header size larger than the payload
        {0x7F, 0x01, 0x01},
        // header size 1: no serial types, the rest is a tail
        {0x01, 0xAA, 0xBB},
        // header-size varint running off the end
        {0x81},
        // serial type varint running off the end of the header
        {0x05, 0x81},
    };
    for (const auto& r : records) {
        // The range check inside decode() does the main work for these records; this loop adds
        // only that some field is always returned.
        auto fields = decode(r);
        EXPECT_FALSE(fields.empty());
    }
    // Two bytes remain after the one-byte header and no type describes them, so they are shown as
    // the local part of column 0.
    auto tail = decode({0x01, 0xAA, 0xBB});
    EXPECT_EQ(tail.back().bytesDescription(), "Column[0] - 2 bytes local");
    auto huge = decode(records[0]);
    // An even type of 12 or more is a blob of (type - 12) / 2 bytes: (2^63 - 12) / 2 = 2^62 - 6.
    // The type has to be treated as unsigned to get this number.
    EXPECT_EQ(huge[1].valueDescription(), "blob(4611686018427387898)");
    EXPECT_TRUE(decode({}, 1, 0, 0).empty());
}

// A 1024-byte page 2 of a file, built by hand.
struct HandPage {
    // Page 1 stays all zero. Only page 2 is used, as it has no 100-byte database header in front
    // of its page header, so offsets in the page start at 0.
    Bytes file = Bytes(2048, 0);
    std::uint8_t* page() { return file.data() + 1024; }
};

TEST(SQLite3BTreePage, LeafPageFieldsAndCells) {
    HandPage h;
    auto* p = h.page();
    p[0] = 13;  // table leaf
    p[3] = 0;
    p[4] = 1;  // one cell
    // Two-byte numbers are big-endian: 0x03F0 is 1008. The pointer array starts at byte 8,
    // directly after the leaf header.
    p[5] = 0x03;
    p[6] = 0xF0;  // content at 1008
    p[8] = 0x03;
    p[9] = 0xF0;  // cell pointer
    // freeblock at 900, 8 bytes, no next
    p[1] = 0x03;
    // 0x0384 is 900. A freeblock begins with two bytes for the next block, where 0 ends the chain,
    // and two for its size including these four bytes.
    p[2] = 0x84;
    p[900] = 0;
    p[901] = 0;
    p[902] = 0;
    p[903] = 8;
    // Payload size 7, rowid 5, then the seven-byte record from the first record test: nine bytes
    // in all, hence the cell range 2032 to 2041.
    const std::uint8_t cell[] = {0x07, 0x05, 0x04, 0x00, 0x01, 0x11, 0x01, 'a', 'b'};
    std::copy(std::begin(cell), std::end(cell), p + 1008);
    FakeMainFile file(h.file, 1024);
    auto page = SQLite3BTreePage::make(file, 2, 1024, 0, 0, "t1");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageBriefInfo(), "Root Table Leaf, t1");
    const auto& fields = page->sqlite3BytesArray();
    auto labels = labelsOf(fields);
    std::vector<std::string> head(labels.begin(), labels.begin() + 12);
    EXPECT_EQ(head, (std::vector<std::string>{"Page Header", "B-tree Page Type", "Offset to First Freeblock",
                                              "Number of Cells", "Offset to Cell Content Area", "Fragmented Free Bytes",
                                              "Cell Pointers", "Cell Pointer[0]", "Unallocated Region",
                                              "Unallocated Space", "Free Blocks", "Free Block"}));
    EXPECT_EQ(fields[0].range(), (SQLite3Range{1024, 1032}));
    // The gap runs from the end of the pointer array, 1024 + 8 + 2 = 1034, to the start of the
    // cell content, 1024 + 1008 = 2032.
    EXPECT_EQ(fields[8].range(), (SQLite3Range{1034, 2032}));
    EXPECT_EQ(fields[10].range(), (SQLite3Range{0, 0}));
    EXPECT_EQ(fields[11].range(), (SQLite3Range{1924, 1932}));
    EXPECT_EQ(labels[12], "Cell[0]");
    EXPECT_EQ(fields[12].range(), (SQLite3Range{2032, 2041}));
    EXPECT_EQ(labels.back(), "Column[2]");
    EXPECT_EQ(fields.back().valueDescription(), "ab");
    EXPECT_TRUE(page->problems().empty());
}

TEST(SQLite3BTreePage, TitlesAndTypes) {
    HandPage h;
    h.page()[0] = 5;
    h.page()[5] = 0x04;  // content area at 1024: empty
    FakeMainFile file(h.file, 1024);
    struct Case {
        std::int64_t parent, index;
        std::string name, title, brief;
    };
    // Parent 0 alone does not make a title say "Root"; the page also needs a name. With a parent,
    // the short text adds the page and child index it hangs from.
    for (const auto& c : std::vector<Case>{{0, 0, "", "Table Interior", "Table Interior"},
                                           {3, 0, "", "Table Interior", "Table Interior, Page3.Child[0]"},
                                           {0, 0, "t1", "Root Table Interior", "Root Table Interior, t1"},
                                           {2, 0, "t1", "Table Interior", "Table Interior, t1, Page2.Child[0]"}}) {
        auto page = SQLite3BTreePage::make(file, 2, 1024, c.parent, c.index, c.name);
        EXPECT_EQ(page->pageTitle(), c.title);
        EXPECT_EQ(page->pageBriefInfo(), c.brief);
    }
    auto page = SQLite3BTreePage::make(file, 2, 1024);
    auto labels = labelsOf(page->sqlite3BytesArray());
    EXPECT_EQ(labels[6], "Right-most Pointer");
    EXPECT_EQ(page->sqlite3BytesArray()[0].range().length(), 8);  // the section leaves the pointer out
    for (std::uint8_t raw : {0, 1, 255}) EXPECT_FALSE(SQLite3BTreePage::pageTypeFromRaw(raw));
    EXPECT_EQ(SQLite3BTreePage::pageTypeFromRaw(13), SQLite3BTreePage::PageType::tableLeaf);
}

TEST(SQLite3BTreePage, DamagedPagesStayInsideTheirBounds) {
    struct Case {
        const char* what;
        std::function<void(std::uint8_t*)> damage;
    };
    std::vector<Case> cases{
        {"freeblock loop",
         [](std::uint8_t* p) {
             // The first freeblock is at 0x200 and its next pointer is 0x200 again, so following
             // the chain without a check would never end.
             p[1] = 0x02;
             p[2] = 0x00;
             p[0x200] = 0x02;
             p[0x201] = 0x00;
             p[0x203] = 8;
         }},
        {"freeblock past the page",
         [](std::uint8_t* p) {
             // 0x03FE is 1022, which leaves two bytes in the page, too few for a freeblock's
             // four-byte header.
             p[1] = 0x03;
             p[2] = 0xFE;
         }},
        {"cell count beyond the page",
         [](std::uint8_t* p) {
             // 65535 cells would need a pointer array of 131070 bytes in a page of 1024.
             p[3] = 0xFF;
             p[4] = 0xFF;
         }},
        {"cell pointer into the header",
         [](std::uint8_t* p) {
             p[4] = 1;
             p[8] = 0;
             p[9] = 2;
         }},
        {"cell varint at the page end",
         [](std::uint8_t* p) {
             // The cell starts at 1023, the last byte of the page, and 0xFF there says the varint
             // goes on past the end.
             p[4] = 1;
             p[8] = 0x03;
             p[9] = 0xFF;
             p[1023] = 0xFF;
         }},
        {"payload larger than the page",
         [](std::uint8_t* p) {
             // The cell at 1008 declares 0x87 0x68 = 7 * 128 + 104 = 1000 bytes of payload, but
             // only 13 bytes are left in the page after the rowid.
             p[4] = 1;
             p[8] = 0x03;
             p[9] = 0xF0;
             p[1008] = 0x87;
             p[1009] = 0x68;
             p[1010] = 1;
         }},
        {"content offset inside the pointers",
         [](std::uint8_t* p) {
             p[4] = 1;
             p[5] = 0;
             p[6] = 4;
             p[8] = 0x03;
             p[9] = 0xF0;
         }},
    };
    for (const auto& c : cases) {
        HandPage h;
        // Each case starts from a fresh, empty table leaf whose content area begins at the page
        // end; the damage is applied afterwards so that it can overwrite these bytes.
        h.page()[0] = 13;
        h.page()[5] = 0x04;
        c.damage(h.page());
        FakeMainFile file(h.file, 1024);
        auto page = SQLite3BTreePage::make(file, 2, 1024);
        ASSERT_TRUE(page) << c.what;
        const auto& fields = page->sqlite3BytesArray();
        EXPECT_TRUE(testing::rangesAreSound(fields, 2048)) << c.what;
        for (const auto& f : fields) {
            // Fields that carry no bytes, such as a heading with an empty range, are left out of
            // the end check.
            if (!f.bytes().empty()) {
                EXPECT_LE(f.range().end, 2048) << c.what;
            }
        }
        // Damage is reported through problems() while the page is still built, so a damaged page
        // can be displayed.
        EXPECT_FALSE(page->problems().empty()) << c.what;
        EXPECT_FALSE(page->description().empty());
    }
}

TEST(SQLite3BTreePage, CellKindsOfInteriorPages) {
    HandPage h;
    auto* p = h.page();
    p[0] = 2;  // index interior
    p[4] = 1;
    p[5] = 0x03;
    p[6] = 0xF0;
    // Interior pages keep the four-byte right-most pointer at offset 8, so their cell pointers
    // start at 12 instead of 8.
    p[12] = 0x03;
    p[13] = 0xF0;
    // Left child 7, payload size 3, then the record 02 01 09: a two-byte header and the one-byte
    // integer 9. Index cells have no rowid.
    const std::uint8_t cell[] = {0, 0, 0, 7, 0x03, 0x02, 0x01, 0x09};
    std::copy(std::begin(cell), std::end(cell), p + 1008);
    FakeMainFile file(h.file, 1024);
    auto page = SQLite3BTreePage::make(file, 2, 1024);
    const auto& c = page->cells().at(0)->sqlite3BytesArray();
    EXPECT_EQ(labelsOf(c), (std::vector<std::string>{"Left Child Pointer", "Payload Size", "Size of Column Type",
                                                     "Column Type", "Column[0]"}));
    EXPECT_EQ(c[0].valueDescription(), "7");

    p[0] = 5;  // table interior: left child pointer and rowid
    // The rowid varint 0x81 0x00 is 1 * 128 + 0 = 128. A table interior cell ends there, without a
    // payload.
    const std::uint8_t tcell[] = {0, 0, 0, 9, 0x81, 0x00};
    std::copy(std::begin(tcell), std::end(tcell), p + 1008);
    FakeMainFile tableFile(h.file, 1024);
    auto table = SQLite3BTreePage::make(tableFile, 2, 1024);
    const auto& tc = table->cells().at(0)->sqlite3BytesArray();
    EXPECT_EQ(labelsOf(tc), (std::vector<std::string>{"Left Child Pointer", "RowID"}));
    EXPECT_EQ(tc[1].valueDescription(), "128");
    // The cells' left children come first and the right-most pointer last. That pointer was not
    // set in the hand-built page, so it is listed as 0.
    EXPECT_EQ(table->links().children, (std::vector<std::int64_t>{9, 0}));
}

}  // namespace
}  // namespace cobblemere
