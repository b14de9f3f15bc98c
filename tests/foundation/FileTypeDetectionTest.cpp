/*
 * Checks how a file's type is worked out from its name and first bytes, and how types and filename
 * extensions convert into each other. The tests write small files into a temporary directory and
 * pass their paths to the functions under test. The kind check goes by the header bytes, while the
 * identifier check lets the name decide where it can and turns to the header otherwise.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileTypeDetection.h"
#include "platform/TypeRegistry.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using C = CobblemereConstants;

// The length is given because the text ends in a zero byte; built from the plain literal, the
// string would stop there at 15 bytes.
const std::string kDatabaseHeader("SQLite format 3\0", 16);
const std::string kJournalHeader("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
const std::string kWalHeader("\x37\x7f\x06\x82", 4);
// Starts with a zero byte, so without the length the string would be empty. The first test also
// has these leading four bytes reversed, and both orders count as shm.
const std::string kShmHeaderBig("\x00\x2d\xe2\x18\x00\x00\x00\x00", 8);

// The stream is a temporary destroyed at the end of its statement, so the file is flushed and
// closed before the path is returned.
fs::path write(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

TEST(FileTypeDetectionTest, KindFromHeaderBytes) {
    auto dir = testing::makeTempDir();
    // Each kind has its own least length: a database needs more than its 16 header bytes and a
    // journal all 8, but 7 bytes are enough for a WAL, so short files cannot be refused up front.
    struct Case {
        std::string content;
        SQLiteFileKind kind;
    } cases[] = {
        {kDatabaseHeader, SQLiteFileKind::unknown},  // exactly 16 bytes is never a database
        {kDatabaseHeader + "x", SQLiteFileKind::database},
        {kJournalHeader, SQLiteFileKind::journal},
        {kJournalHeader.substr(0, 7), SQLiteFileKind::unknown},
        {kShmHeaderBig, SQLiteFileKind::shm},
        {std::string("\x18\xe2\x2d\x00\x00\x00\x00\x00", 8), SQLiteFileKind::shm},
        {kWalHeader + "abc", SQLiteFileKind::wal},  // 7 bytes can still be a WAL
        {"\x37\x7f\x06\x83", SQLiteFileKind::wal},
        {"", SQLiteFileKind::unknown},
        {"plain text here", SQLiteFileKind::unknown},
    };
    int n = 0;
    for (auto& c : cases) {
        auto path = write(dir / ("f" + std::to_string(n++)), c.content);
        // The counter has already been raised, so a failure in file f0 is reported as 1.
        EXPECT_EQ(urlSQLiteFileKind(path), c.kind) << n;
    }
    EXPECT_EQ(urlSQLiteFileKind(dir / "missing"), SQLiteFileKind::unknown);
    EXPECT_EQ(urlSQLiteFileKind(dir), SQLiteFileKind::unknown);
}

TEST(FileTypeDetectionTest, IdentifierByExtensionCompanionSuffixAndHeader) {
    auto dir = testing::makeTempDir();
    // A folder with a database extension, to show that being a folder outweighs the name.
    fs::create_directory(dir / "x.db");
    // A known extension decides without regard to the content. A suffix such as -journal after an
    // unknown extension, or the extension sqlitedb, needs a matching header or an empty file;
    // other content gives public.data.
    struct Case {
        const char* name;
        std::string content;
        std::optional<std::string> identifier;
    } cases[] = {
        {"a.db", "not even a database", C::databaseTypeIdentifier()},  // extension alone decides
        {"a.sqlite3-wal", "", C::walTypeIdentifier()},
        {"a.sql", "select 1;", C::sqlScriptTypeIdentifier()},
        {"a.csv", "a,b", C::commaSeparatedTextTypeIdentifier()},
        {"a.cmfilter", "{}", C::filterTypeIdentifier()},
        {"x.tmp-journal", kJournalHeader, C::journalTypeIdentifier()},
        {"y.tmp-journal", "", C::journalTypeIdentifier()},
        {"z.tmp-journal", "some text", std::string("public.data")},
        {"w.tmp-wal", kWalHeader + "rest", C::walTypeIdentifier()},
        {"s.tmp-shm", kShmHeaderBig, C::shmTypeIdentifier()},
        {"notes.sqlitedb", kDatabaseHeader + "more", C::databaseTypeIdentifier()},
        {"notes2.sqlitedb", "", C::databaseTypeIdentifier()},
        {"notes3.sqlitedb", "hello", std::string("public.data")},
        {"notes.txt", "hello", std::string("public.plain-text")},
        // Names no type claims: the header decides; a declared type keeps its own.
        {"data.bin", kDatabaseHeader + "more", C::databaseTypeIdentifier()},
        {"noextension", kDatabaseHeader + "more", C::databaseTypeIdentifier()},
        {"short.bin", kDatabaseHeader, std::string("public.data")},
        {"picture.png", kDatabaseHeader + "more", std::string("public.png")},
        // Capitals miss the application's exact rules and reach the registry, which compares
        // extensions without regard to case.
        {"UPPER.CSV", "a,b", C::commaSeparatedTextTypeIdentifier()},
        {"UPPER.DB", "text", C::databaseTypeIdentifier()},
    };
    for (auto& c : cases) {
        auto path = write(dir / c.name, c.content);
        EXPECT_EQ(urlFileTypeIdentifier(path), c.identifier) << c.name;
    }
    EXPECT_EQ(urlFileTypeIdentifier(dir / "x.db"), C::folderTypeIdentifier());
    // A missing file has no type, even though its extension would name one, and its size below is
    // 0, the same as an empty file's.
    EXPECT_EQ(urlFileTypeIdentifier(dir / "gone.txt"), std::nullopt);
    // Relies on the loop above having written the five bytes of hello.
    EXPECT_EQ(urlFileSize(dir / "notes3.sqlitedb"), 5u);
    EXPECT_EQ(urlFileSize(dir / "gone.txt"), 0u);
}

TEST(FileTypeDetectionTest, ConversionsBetweenTypesAndExtensions) {
    EXPECT_EQ(localizedTypeDescription("zzz-unknown"), "");
    // A known extension, in any letter case, is described by the declaration of the type claiming it.
    const auto* csv = TypeRegistry::shared().declaration(C::commaSeparatedTextTypeIdentifier());
    ASSERT_NE(csv, nullptr);
    // An unknown extension is described by an empty text, so matching an empty declaration would
    // prove nothing.
    EXPECT_FALSE(csv->description.empty());
    for (const char* extension : {"csv", "CSV"}) EXPECT_EQ(localizedTypeDescription(extension), csv->description);
    // The repeated type gives its four extensions once, and the empty and unknown types add
    // nothing. The order is not fixed, hence the sort.
    auto extensions = filenameExtensions({C::walTypeIdentifier(), "", "no.such.type", C::walTypeIdentifier()});
    std::sort(extensions.begin(), extensions.end());
    EXPECT_EQ(extensions, (std::vector<std::string>{"db-wal", "db3-wal", "sqlite-wal", "sqlite3-wal"}));
    // Here inputs that name no type do leave a trace: the four extensions give the database type
    // once and a single empty identifier.
    auto identifiers = typeIdentifiers({"db", "sqlite", "", "zzz"});
    std::sort(identifiers.begin(), identifiers.end());
    EXPECT_EQ(identifiers, (std::vector<std::string>{"", C::databaseTypeIdentifier()}));
}

}  // namespace
}  // namespace cobblemere
