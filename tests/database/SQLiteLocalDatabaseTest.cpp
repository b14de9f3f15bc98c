#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

#include "TestEnvironment.h"
#include "database/SQLiteLocalDatabase.h"
#include "database/SQLiteOwnWriteVFS.h"
#include "database/ToSQL.h"
#include "foundation/UTF8Text.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> texts(const SQLiteResult& result) {
    std::vector<std::string> out;
    for (const auto& row : *result.typedData) {
        for (const auto& cell : row) out.push_back(cell.isNull() ? "NULL" : cell.displayText());
    }
    return out;
}

TEST(SQLiteLocalDatabaseTest, ScriptsWithoutStatementsGiveNoResults) {
    SQLiteLocalDatabase db({});
    ASSERT_FALSE(db.open());
    for (const char* script : {"", "  \n\t", "-- only a comment", ";;;", "/* c */ ; -- x\n"}) {
        EXPECT_TRUE(db.execute(script).empty()) << script;
    }
}

TEST(SQLiteLocalDatabaseTest, StatementsRunInOrderWithColumnsRowsAndMessages) {
    SQLiteLocalDatabase db({});
    ASSERT_FALSE(db.open());
    auto results = db.execute(
        "SELECT 1 AS a, 2 AS a; SELECT 'x' -- trailing comment\n;"
        "CREATE TABLE t(i INTEGER, r REAL, s TEXT, b BLOB);"
        "INSERT INTO t VALUES (42, 1.5, 'héllo', x''), (NULL, NULL, NULL, NULL), (7, 0.1, '', x'00ff');"
        "CREATE TABLE u(x);"
        "SELECT * FROM t WHERE 0;"
        "SELECT * FROM t;");
    ASSERT_EQ(results.size(), 7u);
    for (auto& r : results) EXPECT_FALSE(r->error) << r->sql;

    auto& dup = *results[0];
    EXPECT_EQ(dup.columns, (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(dup.columnKeyMap.at("a"), 1);  // the last of duplicate names wins
    EXPECT_EQ(texts(dup), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(dup.sql, "SELECT 1 AS a, 2 AS a;");

    EXPECT_EQ(results[3]->rowsAffected, 3);
    EXPECT_EQ(results[3]->_message, "Affected rows: 3");
    EXPECT_TRUE(results[3]->columns.empty());
    // A statement that changes no row does not repeat the count of the one before it.
    EXPECT_EQ(results[4]->rowsAffected, 0);
    EXPECT_EQ(results[4]->_message, "Affected rows: 0");

    EXPECT_EQ(results[5]->columns.size(), 4u);
    EXPECT_TRUE(results[5]->typedData->empty());
    EXPECT_EQ(results[5]->_message, "Status: OK");
    EXPECT_EQ(results[5]->rowsAffected, 0);

    auto& rows = *results[6]->typedData;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], SQLiteValue::integer("42"));
    EXPECT_EQ(rows[0][1], SQLiteValue::float_("1.5"));
    EXPECT_EQ(rows[0][2], SQLiteValue::text("héllo"));
    EXPECT_TRUE(rows[0][3].isBlob());  // a zero-length blob is a blob, not NULL
    EXPECT_TRUE(rows[0][3].blobValue().empty());
    for (const auto& cell : rows[1]) EXPECT_TRUE(cell.isNull());
    EXPECT_EQ(rows[2][3].blobValue(), (std::vector<std::uint8_t>{0x00, 0xff}));
    EXPECT_GT(results[6]->duration, 0.0);
}

TEST(SQLiteLocalDatabaseTest, CompileFailureEndsTheScript) {
    SQLiteLocalDatabase db({});
    ASSERT_FALSE(db.open());
    auto results = db.execute("CREATE TABLE t(x); SELEC nonsense; CREATE TABLE never(y);");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0]->error);
    ASSERT_TRUE(results[1]->error);
    EXPECT_EQ(results[1]->error->code, SQLITE_ERROR);
    EXPECT_NE(results[1]->error->errorDescription.find("SELEC"), std::string::npos);
    EXPECT_EQ(results[1]->sql, "SELEC nonsense; CREATE TABLE never(y);");
    EXPECT_EQ(results[1]->duration, 0.0);
    EXPECT_TRUE(db.execute("SELECT * FROM never").back()->error);  // the third never ran
}

TEST(SQLiteLocalDatabaseTest, StepFailureAfterRowsDropsTheRows) {
    SQLiteLocalDatabase db({});
    ASSERT_FALSE(db.open());
    // abs() of the smallest integer overflows on the third row, after two good rows.
    auto results = db.execute("WITH v(x) AS (VALUES (1), (2), (-9223372036854775808)) SELECT abs(x) FROM v; SELECT 2;");
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]->error);
    EXPECT_EQ(results[0]->error->errorDescription, "integer overflow");
    EXPECT_TRUE(results[0]->columns.empty());
    EXPECT_TRUE(results[0]->typedData->empty());
    EXPECT_GT(results[0]->duration, 0.0);
}

TEST(SQLiteLocalDatabaseTest, EmbeddedNulReportsTheRemainder) {
    SQLiteLocalDatabase db({});
    ASSERT_FALSE(db.open());
    const std::string script("SELECT 1;\0DROP TABLE x;", 23);
    auto results = db.execute(script);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0]->error);
    ASSERT_TRUE(results[1]->error);
    EXPECT_EQ(results[1]->sql, "DROP TABLE x;");
    // Trailing NULs and blanks are nothing left unrun.
    EXPECT_EQ(db.execute(std::string("SELECT 1;\0 \0", 12)).size(), 1u);
}

TEST(SQLiteLocalDatabaseTest, LegacyValueModeReadsNumbersAsText) {
    SQLiteLocalDatabase db({});
    ASSERT_FALSE(db.open());
    db.isRequireLegacySQLiteValueType = true;
    const auto results = db.execute("SELECT 42, 1.5, x'01', NULL");
    const auto row = results.front()->typedData->front();
    EXPECT_EQ(row[0].textType(), SQLiteTextType::text);
    EXPECT_EQ(row[0].textValue(), "42");
    EXPECT_EQ(row[1].textType(), SQLiteTextType::text);
    EXPECT_TRUE(row[2].isBlob());
    EXPECT_TRUE(row[3].isNull());
}

TEST(SQLiteLocalDatabaseTest, EmptyURLConnectionsNeverShareTables) {
    SQLiteLocalDatabase first({}), second({});
    ASSERT_FALSE(first.open());
    ASSERT_FALSE(second.open());
    EXPECT_EQ(first.path(), "");
    EXPECT_FALSE(first.execute("CREATE TABLE mine(x)").back()->error);
    EXPECT_TRUE(second.execute("SELECT * FROM mine").back()->error);
}

TEST(SQLiteLocalDatabaseTest, OpenErrorsAndClose) {
    auto dir = testing::makeTempDir();
    SQLiteLocalDatabase missing(dir / "missing.db");
    auto error = missing.open();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, SQLITE_CANTOPEN);
    EXPECT_FALSE(fs::exists(dir / "missing.db"));
    missing.close();
    missing.close();

    SQLiteLocalDatabase never(dir / "x.db");
    never.close();  // never opened: nothing happens
    EXPECT_EQ(never.dbHandler(), nullptr);
}

TEST(SQLiteLocalDatabaseTest, BusyDatabaseFailsWithBusy) {
    auto dir = testing::makeTempDir();
    auto path = dir / "busy.db";
    SQLiteLocalDatabase holder(path);
    ASSERT_FALSE(holder.openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    ASSERT_FALSE(holder.execute("CREATE TABLE t(x); BEGIN IMMEDIATE; INSERT INTO t VALUES (1);").back()->error);

    SQLiteLocalDatabase other(path);
    ASSERT_FALSE(other.open());
    auto results = other.execute("INSERT INTO t VALUES (2)");
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]->error);
    EXPECT_EQ(results[0]->error->code, SQLITE_BUSY);
    EXPECT_EQ(results[0]->rowsAffected, 0);
}

// The default file system layer, except that it counts the sleeps asked of it: a connection
// waiting for another's lock sleeps through it, so how long it chose to wait is known whatever
// the machine's pace (a starved test may take long to fail at once, never sleep without asking).
class SleepCountingVFS {
public:
    SleepCountingVFS() {
        SQLiteOwnWriteVFS::install();  // the product's layer first, so it is wrapped, never wrapping this
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "sleep-counting";
        vfs_.pNext = nullptr;
        vfs_.xSleep = [](sqlite3_vfs*, int microseconds) {
            slept_ += microseconds;
            return base_->xSleep(base_, microseconds);
        };
        registered_ = sqlite3_vfs_register(&vfs_, 1) == SQLITE_OK;
    }
    ~SleepCountingVFS() {
        if (registered_) sqlite3_vfs_unregister(&vfs_);
    }
    bool registered() const { return registered_; }
    void reset() { slept_ = 0; }
    std::chrono::microseconds slept() const { return std::chrono::microseconds(slept_.load()); }

private:
    static inline sqlite3_vfs* base_ = nullptr;
    static inline std::atomic<long long> slept_{0};
    // Lives on after the test: a connection another thread opened meanwhile may still use it.
    static inline sqlite3_vfs vfs_{};
    bool registered_ = false;
};

// Another connection's lock is waited for (100 ms) before "database is locked": a connection
// that gave up at once would end a person's script at the first table the window reads. The
// lock is held for as long as the statement runs, so both the sleeps the connection asked for
// and the time it took are lower bounds that no pace breaks.
TEST(SQLiteLocalDatabaseTest, AnotherConnectionsLockIsWaitedForBeforeBusy) {
    SleepCountingVFS sleeps;
    ASSERT_TRUE(sleeps.registered());
    struct Case {
        const char* name;
        const char* setUp;  // run by the holder, which then keeps its lock
        const char* statement;
        bool openWithFlags;
    };
    const Case cases[] = {
        {"writer meets a reserved lock", "BEGIN IMMEDIATE; INSERT INTO t VALUES (1);", "INSERT INTO t VALUES (2)",
         false},
        {"reader meets an exclusive lock", "BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);", "SELECT count(*) FROM t",
         false},
        {"writer meets a WAL writer", "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE; INSERT INTO t VALUES (1);",
         "INSERT INTO t VALUES (2)", false},
        {"script's second statement, opened with flags", "BEGIN IMMEDIATE; INSERT INTO t VALUES (1);",
         "SELECT 1; DELETE FROM t", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dir = testing::makeTempDir();
        auto path = dir / "locked.db";
        SQLiteLocalDatabase holder(path);
        ASSERT_FALSE(holder.openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
        ASSERT_FALSE(holder.execute("CREATE TABLE t(x); INSERT INTO t VALUES (0);").back()->error);
        ASSERT_FALSE(holder.execute(c.setUp).back()->error);

        SQLiteLocalDatabase other(path);
        ASSERT_FALSE(c.openWithFlags ? other.openWithFlags(SQLITE_OPEN_READWRITE) : other.open());
        sleeps.reset();
        const auto start = std::chrono::steady_clock::now();
        auto results = other.execute(c.statement);
        const auto waited = std::chrono::steady_clock::now() - start;

        ASSERT_FALSE(results.empty());
        ASSERT_TRUE(results.back()->error);
        EXPECT_EQ(results.back()->error->code, SQLITE_BUSY);
        EXPECT_EQ(results.back()->error->errorDescription, "database is locked");
        EXPECT_GE(sleeps.slept(), std::chrono::milliseconds(100));
        EXPECT_GE(waited, std::chrono::milliseconds(100));

        // The holder's work commits; nothing of the refused statement reached the file.
        ASSERT_FALSE(holder.execute("COMMIT").back()->error);
        holder.close();
        other.close();
        SQLiteLocalDatabase reader(path);
        ASSERT_FALSE(reader.open());
        auto rows = reader.execute("SELECT group_concat(x) FROM (SELECT x FROM t ORDER BY x)");
        ASSERT_FALSE(rows.back()->error);
        EXPECT_EQ(texts(*rows.back()), std::vector<std::string>{"0,1"});
    }
}

TEST(SQLiteLocalDatabaseTest, ColumnMetadata) {
    auto dir = testing::makeTempDir();
    SQLiteLocalDatabase db(dir / "m.db");
    ASSERT_FALSE(db.openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    db.execute("CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL COLLATE NOCASE)");
    std::optional<SQLiteError> error;
    auto missing = db.tableColumnMetadata("t", "nope", error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, SQLITE_ERROR);
    EXPECT_EQ(missing.dataType, "");
    EXPECT_FALSE(missing.notNull);
    auto name = db.tableColumnMetadata("t", "name", error);
    EXPECT_FALSE(error);  // cleared by the successful call
    EXPECT_EQ(name.dataType, "TEXT");
    EXPECT_EQ(name.collation, "NOCASE");
    EXPECT_TRUE(name.notNull);
    auto id = db.tableColumnMetadata("t", "id", error);
    EXPECT_TRUE(id.primaryKey);
    EXPECT_TRUE(id.autoIncrement);
}

TEST(SQLiteLocalDatabaseTest, CSVModuleWithoutRegistrationIsNoSuccess) {
    SQLiteLocalDatabase db({});
    ASSERT_FALSE(db.open());
    setCSVModuleRegistration(nullptr);
    EXPECT_NE(db.registerCSVModule(), SQLITE_OK);
}

// Fault injection through the library table.
struct Faults {
    static inline int closeCalls = 0;
    static int failingOpen(const char* name, sqlite3** db, int flags, const char* vfs) {
        sqlite3_open_v2(name, db, flags, vfs);  // a handle comes back even though the open "fails"
        return SQLITE_CANTOPEN;
    }
    static int countingClose(sqlite3* db) {
        ++closeCalls;
        return sqlite3_close_v2(db);
    }
    static const unsigned char* nullText(sqlite3_stmt*, int) { return nullptr; }
    static const char* nullName(sqlite3_stmt*, int) { return nullptr; }
    static const char* nullMessage(sqlite3*) { return nullptr; }
};

TEST(SQLiteLocalDatabaseTest, FaultsFromTheLibraryNeverCrashOrPassAsSuccess) {
    SQLite3Lib failingOpen = SQLite3LibSystem;
    failingOpen.open_v2 = Faults::failingOpen;
    failingOpen.close_v2 = Faults::countingClose;
    Faults::closeCalls = 0;
    {
        SQLiteLocalDatabase db({}, failingOpen);
        auto error = db.open();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, SQLITE_CANTOPEN);
        EXPECT_NE(db.dbHandler(), nullptr);
        db.close();
        EXPECT_EQ(db.dbHandler(), nullptr);
    }
    EXPECT_EQ(Faults::closeCalls, 1);

    struct Case {
        const char* what;
        void (*patch)(SQLite3Lib&);
        const char* sql;
    } cases[] = {
        {"cell text", [](SQLite3Lib& l) { l.column_text = Faults::nullText; }, "SELECT 'a'"},
        {"column name", [](SQLite3Lib& l) { l.column_name = Faults::nullName; }, "SELECT 1"},
    };
    for (auto& c : cases) {
        SQLite3Lib lib = SQLite3LibSystem;
        c.patch(lib);
        SQLiteLocalDatabase db({}, lib);
        ASSERT_FALSE(db.open());
        auto results = db.execute(c.sql);
        ASSERT_EQ(results.size(), 1u) << c.what;
        ASSERT_TRUE(results[0]->error) << c.what;
        EXPECT_EQ(results[0]->error->code, SQLITE_NOMEM) << c.what;
    }

    SQLite3Lib noMessage = SQLite3LibSystem;
    noMessage.errmsg = Faults::nullMessage;
    SQLiteLocalDatabase db({}, noMessage);
    ASSERT_FALSE(db.open());
    auto results = db.execute("SELEC 1");
    ASSERT_TRUE(results.back()->error);
    EXPECT_FALSE(results.back()->error->errorDescription.empty());
}

}  // namespace
}  // namespace cobblemere

namespace cobblemere {
namespace {

// A text cell holds the bytes stored, also where they are not UTF-8 (wherever the bad byte sits),
// so that exports, edits and diffs name the stored value; only its literal turns to hex.
TEST(SQLiteLocalDatabaseTest, TextCellsKeepTheirStoredBytes) {
    const std::string eight = "abcdefgh";
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"abcdefg", true},
        {eight, true},
        {eight + "i", true},
        {eight + eight, true},
        {"\xC3\xA9" + eight, true},
        {"abcdefg\xC3\xA9", true},  // across the first word's end
        {eight + "\xC3\xA9", true},
        {"\x80" + eight, false},
        {"abcdefg\x80", false},
        {eight + "\x80", false},
        {eight + eight + "\xFF", false},
        {eight + "\xC3", false},  // cut short at the end
        {"abc\xE2\x80" + eight, false},
    };
    SQLiteLocalDatabase db({});
    ASSERT_FALSE(db.open());
    for (const auto& [bytes, valid] : cases) {
        std::string hex;
        for (unsigned char byte : bytes) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        auto results = db.execute("SELECT CAST(x'" + hex + "' AS TEXT)");
        ASSERT_EQ(results.size(), 1u);
        const auto cell = results[0]->typedData->at(0)[0];
        EXPECT_EQ(cell.textValue(), bytes) << hex;
        EXPECT_EQ(cell.value().textValue(), bytes) << hex;
        // The script literal reads back as the same bytes.
        auto back = db.execute("SELECT hex(" + scriptTextLiteral(cell.textValue()) + ")");
        ASSERT_FALSE(back[0]->error) << hex;
        std::string upper = hex;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(back[0]->typedData->at(0)[0].textValue(), upper) << hex;
        EXPECT_EQ(scriptTextLiteral(bytes).starts_with("CASE"), !valid) << hex;
    }
}

// A REAL cell's literal must read back as the stored double, though SQLite's own text of it
// keeps only 15 digits.
TEST(SQLiteLocalDatabaseTest, RealCellsKeepEveryBit) {
    SQLiteLocalDatabase db({});
    ASSERT_FALSE(db.open());
    auto results = db.execute("SELECT 0.1 + 0.2, 1e308 * 10, 2.0, 1.0 / 3");
    ASSERT_EQ(results.size(), 1u);
    const auto& row = results[0]->typedData->at(0);
    EXPECT_EQ(row[0].sqlLiteral(), "0.30000000000000004");
    EXPECT_EQ(row[1].sqlLiteral(), "9e999");
    EXPECT_EQ(row[2].textType(), SQLiteTextType::float_);
    auto back = db.execute("SELECT " + row[3].sqlLiteral() + " = 1.0 / 3, typeof(" + row[2].sqlLiteral() + ")");
    ASSERT_FALSE(back[0]->error);
    EXPECT_EQ(back[0]->typedData->at(0)[0].displayText(), "1");
    EXPECT_EQ(back[0]->typedData->at(0)[1].displayText(), "real");
}

// Every REAL written into SQL reads back through SQLite itself as the same double, though
// SQLite's text-to-number conversion is not correctly rounded (about one shortest text in 400
// comes back one unit off). Random bit patterns cover every magnitude, random decimal numbers
// the ordinary ones.
TEST(SQLiteLocalDatabaseTest, RealLiteralsReadBackExactlyThroughSQLite) {
    std::mt19937_64 random(54);
    std::vector<double> numbers = {0.0,
                                   -0.0,
                                   1.0,
                                   0.1,
                                   40970.56035466096,
                                   5e-324,
                                   -2.2250738585072014e-308,
                                   1.7976931348623157e308,
                                   -9.2233720368547758e18};
    while (numbers.size() < 24000) {
        double number;
        if (numbers.size() % 2) {
            const std::uint64_t bits = random();
            std::memcpy(&number, &bits, sizeof number);
            if (!std::isfinite(number)) continue;
        } else {
            const int digits = 1 + static_cast<int>(random() % 17);
            const auto mantissa = static_cast<double>(random() % 100000000000000000ULL);
            const int exponent = static_cast<int>(random() % 60) - 30 - digits;
            number = std::stod(std::to_string(static_cast<long long>(mantissa)) + "e" + std::to_string(exponent));
        }
        numbers.push_back(number);
    }
    SQLiteLocalDatabase db({});
    ASSERT_FALSE(db.open());
    ASSERT_FALSE(db.execute("CREATE TABLE r(id INTEGER PRIMARY KEY, cell REAL, value REAL)")[0]->error);
    SQLiteRows rows;
    for (double number : numbers) {
        rows.appendReal(number);
        rows.endRow();
    }
    std::string insert = "INSERT INTO r(cell, value) VALUES ";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        insert += i ? ",(" : "(";
        insert += rows[i][0].sqlLiteral() + "," + SQLiteValue::real(numbers[i]).sqlLiteral() + ")";
    }
    auto inserted = db.execute(insert);
    ASSERT_FALSE(inserted.back()->error) << inserted.back()->error->description();
    auto back = db.execute("SELECT cell, value FROM r ORDER BY id");
    ASSERT_EQ(back[0]->typedData->size(), numbers.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        for (std::size_t column : {0u, 1u}) {
            const auto cell = back[0]->typedData->at(i)[column];
            if (cell.real() != numbers[i] && wrong++ < 5)
                ADD_FAILURE() << std::hexfloat << numbers[i] << " written " << rows[i][0].sqlLiteral() << " read "
                              << cell.real();
        }
    }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace cobblemere
