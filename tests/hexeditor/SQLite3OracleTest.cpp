// Compares the file models with the SQLite tools' own readings of generated files.
#include "InspectorTestSupport.h"
#include "TestEnvironment.h"
#include "hexeditor/inspector/SQLite3BTreePage.h"
#include "hexeditor/inspector/SQLite3DummyPage.h"
#include "hexeditor/inspector/SQLite3JournalFile.h"
#include "hexeditor/inspector/SQLite3MainFile.h"
#include "hexeditor/inspector/SQLite3OverflowPages.h"
#include "hexeditor/inspector/SQLite3SHMFile.h"
#include "hexeditor/inspector/SQLite3WALFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// Reads the pipe until fread returns 0 and hands back everything the command wrote to standard
// output. A pipe that cannot be opened gives an empty string and the exit status is dropped, so
// callers have to check that the text held as many lines as they need.
std::string run(const std::string& command) {
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The shell's "command -v" prints a path or name for a tool it can find and nothing otherwise, so
// any output at all counts as found.
bool haveTool(const char* name) { return !run(std::string("command -v ") + name + " 2>/dev/null").empty(); }

// Single quotes keep spaces and other shell characters in a path from being interpreted. The path
// itself must not contain a single quote, which would end the quoting early.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs SQL through the sqlite3 shell; the script may copy companion files with .shell.
void sqlite(const fs::path& db, const std::string& script) {
    // The script reaches the shell through a file on standard input, so the quotes inside the SQL
    // need no escaping on the command line.
    fs::path file = db.string() + ".sql";
    // The stream is a temporary, destroyed at the end of this statement, so the script is flushed
    // and closed before sqlite3 reads it.
    std::ofstream(file) << script;
    int rc = std::system(("sqlite3 " + quoted(db) + " < " + quoted(file) + " > /dev/null").c_str());
    // A fatal assertion in a helper returns from the helper only; the calling test carries on with
    // its next statement.
    ASSERT_EQ(rc, 0) << script;
}

// Each statement is here for a page kind: the index and the WITHOUT ROWID table give index trees,
// the 3000- and 2500-byte blobs cannot fit in a 1024-byte page and spill to overflow pages, and
// deleting rows 50 to 200 empties whole pages. The page size is left to the caller, who must set
// it before this text runs.
const char* const tablesScript = R"(
create table t(a integer primary key, b, c);
create index ti on t(c);
create table w(k text primary key, v) without rowid;
with recursive n(i) as (select 1 union all select i+1 from n where i<300)
  insert into t select i, randomblob(i%50), 'v'||i from n;
insert into t values(1000, randomblob(3000), 'big');
insert into w select 'k'||i, zeroblob(20) from (select 1 i union select 2);
insert into w values('long', randomblob(2500));
delete from t where a between 50 and 200;
)";

// A log or journal described one piece at a time gives each piece the fields it gives when
// asked for them one by one, and every field holds the file's bytes at its range.
template <typename File>
void expectDescribedOneAtATime(const File& file, const fs::path& path) {
    // The file is read again here, apart from the model, so the fields are checked against bytes
    // the model had no part in loading.
    std::ifstream in(path, std::ios::binary);
    const SQLite3ByteBuffer bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto rangesOf = [](const std::vector<SQLite3Bytes>& fields) {
        std::vector<SQLite3Range> out;
        for (const auto& f : fields) out.push_back(f.range());
        return out;
    };
    // Counts the callbacks, because a model that called back for no page would otherwise pass all
    // the checks inside the lambda.
    std::size_t visited = 0;
    file.describeEveryPage([&](const SQLite3PageProtocol& page, const std::vector<SQLite3Bytes>& fields) {
        SCOPED_TRACE(page.pageBriefInfo());
        EXPECT_EQ(testing::labelsOf(fields), testing::labelsOf(page.sqlite3BytesArray()));
        EXPECT_EQ(rangesOf(fields), rangesOf(page.sqlite3BytesArray()));
        EXPECT_TRUE(testing::fieldsHoldFileBytes(fields, bytes));
        ++visited;
    });
    EXPECT_EQ(visited, file.pages().size());
}

class SQLite3OracleTest : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so the temporary
    // directory is made only once all four tools have been found.
    void SetUp() override {
        for (const char* tool : {"sqlite3", "showdb", "showwal", "showjournal"})
            if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        dir = cobblemere::testing::makeTempDir("oracle");
    }
    fs::path dir;
};

// One line of "showdb FILE pgidx" as our model reads it.
std::string describeLikePgidx(const SQLite3PageProtocol& page) {
    // The casts pick the wording by the page's dynamic type. The strings have to equal showdb's
    // text character for character, since the caller compares them whole.
    if (auto b = dynamic_cast<const SQLite3BTreePage*>(&page)) {
        bool leaf = b->bTreePageType() == SQLite3BTreePage::PageType::tableLeaf ||
                    b->bTreePageType() == SQLite3BTreePage::PageType::indexLeaf;
        bool table = b->bTreePageType() == SQLite3BTreePage::PageType::tableLeaf ||
                     b->bTreePageType() == SQLite3BTreePage::PageType::tableInterior;
        // A parent of 0 marks a root, so a root leaf of table t reads "root leaf of table [t]",
        // while a page with a parent drops "root" and gets the ", child N of page P" ending below.
        std::string s = std::string(b->parentPage() == 0 ? "root " : "") + (leaf ? "leaf" : "interior node") + " of " +
                        (table ? "table" : "index") + " [" + b->name() + "]";
        if (b->parentPage() != 0)
            s += ", child " + std::to_string(b->indexAtParentPage()) + " of page " + std::to_string(b->parentPage());
        return s;
    }
    if (auto o = dynamic_cast<const SQLite3CellPayloadOverflowPage*>(&page))
        return "overflow " + std::to_string(o->overflowPageIndex()) + " from cell " +
               std::to_string(o->overflowFromCellIndex()) + " of page " + std::to_string(o->overflowFromCellInPage());
    // The model counts trunk pages from 0 and showdb from 1, hence the added 1: index 0 is printed
    // as "#1".
    if (auto t = dynamic_cast<const SQLite3FreelistTrunkPage*>(&page))
        return "freelist trunk #" + std::to_string(t->trunkPageIndex() + 1) + " child of " +
               std::to_string(t->parentPage());
    if (auto l = dynamic_cast<const SQLite3FreelistLeafPage*>(&page))
        return "freelist leaf, child " + std::to_string(l->indexAtParentPage()) + " of trunk page " +
               std::to_string(l->parentPage());
    // A pointer map describes the pages that follow it. On page 2 with a capacity of 204 entries
    // the text is "PTRMAP page covering 3..206".
    if (auto m = dynamic_cast<const SQLite3PtrmapPage*>(&page))
        return "PTRMAP page covering " + std::to_string(m->pageNumber() + 1) + ".." +
               std::to_string(m->pageNumber() + m->perPageEntryCapacity());
    return "unknown";
}

// Opens the database once and holds the model against three showdb readings in turn: the file
// header, the page index, and every B-tree page on its own. The model must report no problems, as
// the files come straight from sqlite3.
void expectPagesMatchShowdb(const fs::path& db) {
    std::string error;
    auto file = SQLite3MainFile::open(db, error);
    ASSERT_TRUE(file) << error;
    EXPECT_TRUE(file->problems().empty()) << file->problems().front();

    // Header fields: every decoded line of showdb's dbheader.
    std::istringstream header(run("showdb " + quoted(db) + " dbheader"));
    // Captures the hexadecimal offset, the decimal value and the label. A line such as " 010: 04
    // 00   1024  Database page size" gives offset 16 and value 1024.
    std::regex decoded(R"(^ ([0-9a-f]{3}): (?:[0-9a-f]{2} )+\s*(\d+)  (.+)$)");
    int compared = 0;
    // Stays false until the "Decoded:" line, so nothing in the hex dump before it is taken for a
    // field.
    bool inDecoded = false;
    for (std::string line; std::getline(header, line);) {
        if (line == "Decoded:") inDecoded = true;
        std::smatch m;
        if (!inDecoded || !std::regex_match(line, m, decoded)) continue;
        std::int64_t offset = std::stoll(m[1], nullptr, 16);
        const SQLite3Bytes* field = nullptr;
        // Fields are paired by start offset, not by label, so the two sides may name a field
        // differently. If several start at the same offset, the last one is compared.
        for (const auto& f : file->databaseHeader().sqlite3BytesArray())
            if (f.range().start == offset) field = &f;
        ASSERT_TRUE(field) << line;
        EXPECT_EQ(field->valueDescription(), m[2].str()) << line;
        ++compared;
    }
    // Without this floor, empty output or a changed line format would match nothing and the loop
    // above would pass without comparing a field.
    EXPECT_GE(compared, 20);

    // Page kinds, names, parents and chains: showdb pgidx.
    std::istringstream index(run("showdb " + quoted(db) + " pgidx"));
    // The middle group is lazy so that a trailing ", 5 rows" falls into the optional last group;
    // the model's text carries no row count.
    std::regex entry(R"(^\s*(\d+): (.*?)(, \d+ rows?)?$)");
    std::map<std::int64_t, std::string> expected;
    for (std::string line; std::getline(index, line);) {
        std::smatch m;
        if (std::regex_match(line, m, entry)) expected[std::stoll(m[1])] = m[2];
    }
    // Equal counts show that no page is missing from either side before the page numbers read from
    // the text are used to look up pages.
    ASSERT_EQ(static_cast<std::int64_t>(expected.size()), file->maxPageNumber());
    for (const auto& [n, text] : expected) EXPECT_EQ(describeLikePgidx(*file->page(n)), text) << "page " << n;

    // Each B-tree page's header and cells: showdb NNNb.
    std::regex headerLine(R"(^ ([0-9a-f]{3}): (?:[0-9a-f]{2} )+\s*(\d+)  .*$)");
    std::regex cellLine(R"(^ ([0-9a-f]{3}): cell\[(\d+)\] (.*)$)");
    for (const auto& page : file->pages()) {
        auto b = dynamic_cast<const SQLite3BTreePage*>(page.get());
        if (!b) continue;
        // The suffix "b" asks showdb to decode the page as a B-tree page, so the tool is started
        // once for each such page.
        std::istringstream out(run("showdb " + quoted(db) + " " + std::to_string(b->pageNumber()) + "b"));
        std::vector<std::string> headerValues, ours;
        std::int64_t cellIndex = 0;
        for (std::string line; std::getline(out, line);) {
            std::smatch m;
            if (std::regex_match(line, m, cellLine)) {
                // Guards the indexing below: if showdb lists more cells than the model has, the
                // check stops here. The opposite case is caught by the count after the loop.
                ASSERT_LT(cellIndex, static_cast<std::int64_t>(b->cells().size()));
                const auto& fields = b->cells()[cellIndex]->sqlite3BytesArray();
                // Field ranges are file offsets while showdb prints offsets within the page. A
                // cell at 2032 on a page starting at 1024 becomes 1008, printed as 3f0.
                std::int64_t pageRelative = fields.front().range().start - b->pageOffset();
                EXPECT_EQ(pageRelative, std::stoll(m[1], nullptr, 16)) << line;
                std::string expectedKeys = m[3];
                std::string keys;
                // Rewrites the model's labels as showdb's short keys. Fields with other labels,
                // such as the columns, add nothing, because the cell line is compared on these
                // keys alone.
                for (const auto& f : fields) {
                    const auto& l = f.bytesDescription();
                    if (l == "Left Child Pointer")
                        keys += "lx: " + f.valueDescription() + " ";
                    else if (l == "Payload Size")
                        keys += "n: " + f.valueDescription() + " ";
                    else if (l == "RowID")
                        keys += "r: " + f.valueDescription() + " ";
                    else if (l == "First Overflow Page")
                        keys += "ov: " + f.valueDescription() + " ";
                }
                // showdb writes lx, n, r, then ov; compare as sets of key/value words.
                auto words = [](std::string s) {
                    // Splits on white space and sorts, so "n: 5 r: 1" and "r: 1 n: 5" both become
                    // "1", "5", "n:", "r:". Repeated words are kept and count in the comparison.
                    std::istringstream in(s);
                    std::vector<std::string> w{std::istream_iterator<std::string>(in), {}};
                    std::sort(w.begin(), w.end());
                    return w;
                };
                EXPECT_EQ(words(keys), words(expectedKeys)) << "page " << b->pageNumber() << " " << line;
                ++cellIndex;
            } else if (std::regex_match(line, m, headerLine)) {
                headerValues.push_back(m[2]);
            }
        }
        EXPECT_EQ(cellIndex, static_cast<std::int64_t>(b->cells().size())) << "page " << b->pageNumber();
        // The order must be that of the bytes in the page header, because headerValues was filled
        // in the order showdb printed them. Interior pages have a sixth value, the right-most
        // pointer.
        ours = {b->pageType().valueDescription(), b->firstFreeBlockOffset().valueDescription(),
                b->numberOfCells().valueDescription(), b->cellContentOffset().valueDescription(),
                b->numberOfFragmentedFreeBytes().valueDescription()};
        if (b->rightMostPointer()) ours.push_back(b->rightMostPointer()->valueDescription());
        EXPECT_EQ(ours, headerValues) << "page " << b->pageNumber();
        EXPECT_TRUE(b->problems().empty()) << "page " << b->pageNumber();
    }
}

TEST_F(SQLite3OracleTest, TablesIndexesOverflowAndFreelistMatchShowdb) {
    fs::path db = dir / "plain.db";
    // The page size has to come before the first table, as it can't take effect on a database that
    // already has content without a VACUUM.
    sqlite(db, std::string("pragma page_size=1024;\n") + tablesScript);
    expectPagesMatchShowdb(db);
    std::string error;
    auto file = SQLite3MainFile::open(db, error);
    // These flags prove that the script really produced freelist and overflow pages; without them
    // the comparison could pass on a file that has neither.
    bool sawFreelist = false, sawOverflow = false;
    for (const auto& p : file->pages()) {
        sawFreelist |= dynamic_cast<const SQLite3FreelistLeafPage*>(p.get()) != nullptr;
        sawOverflow |= dynamic_cast<const SQLite3CellPayloadOverflowPage*>(p.get()) != nullptr;
    }
    EXPECT_TRUE(sawFreelist);
    EXPECT_TRUE(sawOverflow);

    // Described one page at a time (and forgotten after each), the fields are those of the
    // pages described and kept, and a second pass describes them again alike.
    auto kept = SQLite3MainFile::open(db, error);
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t index = 0;
        file->describeEveryPage([&](const SQLite3PageProtocol& page, const std::vector<SQLite3Bytes>& fields) {
            // Relies on the callback running in the order of pages(). The page number check shows
            // a slip in that order before the field texts are compared.
            const auto& other = *kept->pages()[index++];
            EXPECT_EQ(page.pageNumber(), other.pageNumber());
            EXPECT_EQ(describeFields(fields), describeFields(other.sqlite3BytesArray()))
                << "page " << page.pageNumber();
        });
        EXPECT_EQ(index, kept->pages().size());
    }
}

TEST_F(SQLite3OracleTest, AutoVacuumPointerMapsMatchShowdb) {
    fs::path db = dir / "av.db";
    // Auto-vacuum, like the page size, must be chosen before any table exists. It puts a pointer
    // map on page 2, and full mode gives freed pages back at commit.
    sqlite(db, std::string("pragma page_size=1024; pragma auto_vacuum=full;\n") + tablesScript);
    expectPagesMatchShowdb(db);
    std::string error;
    auto file = SQLite3MainFile::open(db, error);
    auto map = dynamic_cast<const SQLite3PtrmapPage*>(file->page(2));
    ASSERT_TRUE(map);
    // Entry k of the map describes page 3 + k: compare with showdb's ptrmap reading.
    std::istringstream out(run("showdb " + quoted(db) + " 2"));
    const auto& fields = map->sqlite3BytesArray();
    // Each entry yields three fields and the map starts with page 3, so a 10-page file gives 3 * 8
    // = 24. This holds as long as one map page covers the whole file.
    EXPECT_EQ(static_cast<std::int64_t>(fields.size()), 3 * (file->maxPageNumber() - 2));
    const auto& data = file->data();
    for (std::int64_t n = 3; n <= file->maxPageNumber(); ++n) {
        // The type is the second of an entry's three fields. For page 4 that is field 4, at offset
        // 1024 + 5 = 1029, since an entry is one type byte and a four-byte page number.
        const auto& type = fields[static_cast<std::size_t>(3 * (n - 3) + 1)];
        EXPECT_EQ(type.range().start, 1024 + 5 * (n - 3));
        EXPECT_EQ(*type.unsignedValue(), data[static_cast<std::size_t>(1024 + 5 * (n - 3))]);
    }
}

TEST_F(SQLite3OracleTest, WriteAheadLogFramesMatchShowwal) {
    fs::path db = dir / "w.db";
    fs::path copy = dir / "copy.db-wal";
    // The copy is made from inside the shell because closing the last connection checkpoints the
    // log and deletes it. Turning the automatic checkpoint off keeps all frames in one run from
    // the start of the log.
    sqlite(db, std::string("pragma page_size=1024; pragma journal_mode=wal; pragma wal_autocheckpoint=0;\n") +
                   tablesScript + ".shell cp " + quoted(dir / "w.db-wal") + " " + quoted(copy) + "\n");
    std::string error;
    auto wal = SQLite3WALFile::open(copy, error);
    ASSERT_TRUE(wal) << error;
    EXPECT_TRUE(wal->problems().empty());
    std::istringstream out(run("showwal " + quoted(copy)));
    std::regex frameLine(R"(^Frame\s+(\d+):\s+(\d+)\s+(\d+) .*$)");
    std::int64_t frames = 0;
    for (std::string line; std::getline(out, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, frameLine)) continue;
        std::int64_t k = std::stoll(m[1]);
        ASSERT_LT(k, static_cast<std::int64_t>(wal->pages().size()));
        // Frame numbers start at 1 and entry 0 of pages() is the log header, so frame k is found
        // at index k with no adjustment.
        auto frame = dynamic_cast<const SQLite3WALFileFrame*>(wal->pages()[static_cast<std::size_t>(k)].get());
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->pageNumberInHeader().valueDescription(), m[2].str());
        EXPECT_EQ(testing::findField(frame->sqlite3BytesArray(), "Size in Page")->valueDescription(), m[3].str());
        // A 32-byte log header comes first, then frames of 24 header bytes and one page. Frame 3
        // therefore starts at 32 + 2 * 1048 = 2128.
        EXPECT_EQ(frame->sqlite3BytesArray()[0].range().start, 32 + (k - 1) * (24 + 1024));
        ++frames;
    }
    // Shows that the pattern matched real frames, so the equality that follows isn't zero against
    // zero.
    EXPECT_GT(frames, 10);
    EXPECT_EQ(frames, wal->maxFrameNumber());
    EXPECT_EQ(*wal->header().pageSizeInHeader().unsignedValue(), 1024u);
    // Frame 1 carries page 1 in a fresh log: its title is the schema page's.
    EXPECT_EQ(wal->pages()[1]->pageBriefInfo(), "Page1, Table Leaf");
    expectDescribedOneAtATime(*wal, copy);
}

// A log with a damaged frame checksum (showwal marks that frame and the next "cksum-fail") and a
// last frame cut short: every frame showwal lists is listed, with the page number, database size,
// salts and checksums it reads from the file.
TEST_F(SQLite3OracleTest, DamagedLogFramesMatchShowwal) {
    fs::path db = dir / "d.db";
    fs::path copy = dir / "copy.db-wal";
    sqlite(db, std::string("pragma page_size=1024; pragma journal_mode=wal; pragma wal_autocheckpoint=0;\n") +
                   tablesScript + ".shell cp " + quoted(dir / "d.db-wal") + " " + quoted(copy) + "\n");
    {
        // Opening for both input and output keeps the existing contents, where output alone would
        // truncate the log. The enclosing block closes the stream before the file is appended to
        // and read.
        std::fstream damage(copy, std::ios::in | std::ios::out | std::ios::binary);
        damage.seekp(32 + 2 * (24 + 1024) + 16);  // frame 3's Checksum-1
        damage.write("\xde\xad", 2);
    }
    // A whole frame takes 1048 bytes, so these 100 can only be the beginning of one.
    std::ofstream(copy, std::ios::app | std::ios::binary) << std::string(100, 'x');
    std::string error;
    auto wal = SQLite3WALFile::open(copy, error);
    ASSERT_TRUE(wal) << error;
    EXPECT_EQ(wal->problems().size(), 1u);
    // Brings the model's hex text into showwal's form by dropping spaces and lowering the case:
    // "DE AD" becomes "dead".
    auto hex = [](const SQLite3Bytes* field) {
        std::string out;
        for (char c : field->hexBytesString())
            if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    std::istringstream out(run("showwal " + quoted(copy)));
    // Groups 1 to 3 are frame, page and database size, 4 and 5 the salts, 6 and 7 the checksums.
    // Group 8 takes part only on frames marked as failing, which is what the failure count adds
    // up.
    std::regex frameLine(
        R"(^Frame\s+(\d+):\s+(\d+)\s+(\d+) 0x([0-9a-f]{8}),([0-9a-f]{8}) 0x([0-9a-f]{8}),([0-9a-f]{8}) ?(cksum-fail)?\s*$)");
    std::int64_t frames = 0, failed = 0;
    for (std::string line; std::getline(out, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, frameLine)) continue;
        const auto k = static_cast<std::size_t>(std::stoll(m[1]));
        ASSERT_LT(k, wal->pages().size()) << line;
        const auto& fields = wal->pages()[k]->sqlite3BytesArray();
        EXPECT_EQ(testing::findField(fields, "Page Number")->valueDescription(), m[2].str()) << line;
        EXPECT_EQ(testing::findField(fields, "Size in Page")->valueDescription(), m[3].str()) << line;
        EXPECT_EQ(hex(testing::findField(fields, "Salt-1")) + hex(testing::findField(fields, "Salt-2")),
                  m[4].str() + m[5].str())
            << line;
        EXPECT_EQ(hex(testing::findField(fields, "Checksum-1")) + hex(testing::findField(fields, "Checksum-2")),
                  m[6].str() + m[7].str())
            << line;
        failed += m[8].matched;
        ++frames;
    }
    // Each frame's checksum continues from the stored one before it. Frame 3 fails on its own
    // altered value and frame 4 because it starts from that value; frame 5 starts from frame 4's
    // intact one.
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(frames, wal->maxFrameNumber());
    // One entry for the log header and one for each frame showwal lists, with nothing further for
    // the leftover bytes.
    EXPECT_EQ(static_cast<std::int64_t>(wal->pages().size()), frames + 1);
}

TEST_F(SQLite3OracleTest, RollbackJournalRecordsMatchShowjournal) {
    fs::path db = dir / "j.db";
    fs::path copy = dir / "copy.db-journal";
    sqlite(db, std::string("pragma page_size=1024;\n") + tablesScript);
    // The journal exists only while the transaction is open, so it is copied between the changes
    // and the rollback. The tables were committed by the earlier call, which gives the update
    // existing pages to save.
    sqlite(db, "begin; update t set b = zeroblob(10); delete from w;\n.shell cp " + quoted(dir / "j.db-journal") + " " +
                   quoted(copy) + "\nrollback;\n");
    std::string error;
    auto journal = SQLite3JournalFile::open(copy, error);
    ASSERT_TRUE(journal) << error;
    std::istringstream out(run("showjournal " + quoted(copy)));
    std::regex recordLine(R"(^ [0-9a-f]+: [0-9a-f ]+\s+(\d+)  page number for page at offset (\d+)$)");
    std::vector<std::pair<std::string, std::int64_t>> expected, ours;
    for (std::string line; std::getline(out, line);) {
        std::smatch m;
        if (std::regex_match(line, m, recordLine)) expected.emplace_back(m[1], std::stoll(m[2]));
    }
    // The list also holds journal headers, which the cast passes over. Records are compared as
    // ordered pairs of page number and file offset, so a swapped pair of records fails as well.
    for (const auto& page : journal->pages())
        if (auto r = dynamic_cast<const SQLite3JournalPageRecord*>(page.get()))
            ours.emplace_back(r->pageNumberInRecord().valueDescription(), r->pageOffset());
    // Two empty lists would compare equal, so showjournal must have listed at least one record.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(ours, expected);
    auto header = dynamic_cast<const SQLite3JournalHeader*>(journal->pages().front().get());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->pageBriefInfo(), "Journal Header");
    EXPECT_EQ(header->pageSizeInHeader().valueDescription(), "1024");
    expectDescribedOneAtATime(*journal, copy);
}

TEST_F(SQLite3OracleTest, WalIndexHeaderReadsTheLogState) {
    fs::path db = dir / "s.db";
    fs::path copy = dir / "copy.db-shm";
    // Both companion files are copied in the same session with no write in between, so the index
    // and the log describe the same state. Both would be gone once the shell closed the database.
    sqlite(db, std::string("pragma page_size=1024; pragma journal_mode=wal; pragma wal_autocheckpoint=0;\n") +
                   tablesScript + ".shell cp " + quoted(dir / "s.db-shm") + " " + quoted(copy) + "\n" + ".shell cp " +
                   quoted(dir / "s.db-wal") + " " + quoted(dir / "s2.db-wal") + "\n");
    std::string error;
    auto shm = SQLite3SHMFile::open(copy, error);
    auto wal = SQLite3WALFile::open(dir / "s2.db-wal", error);
    ASSERT_TRUE(shm && wal) << error;
    EXPECT_TRUE(shm->problems().empty());
    const auto& fields = shm->pages().front()->sqlite3BytesArray();
    EXPECT_EQ(fields.size(), 37u);
    auto maxFrame = testing::findField(fields, "Max Frame");
    ASSERT_TRUE(maxFrame);
    // The script's statements have all committed by the time of the copy, so the last valid frame
    // in the index is the last frame of the log.
    EXPECT_EQ(*maxFrame->unsignedValue(), static_cast<std::uint32_t>(wal->maxFrameNumber()));
    EXPECT_EQ(testing::findField(fields, "Database Page Size")->valueDescription(), "1024");
}

}  // namespace
}  // namespace cobblemere
