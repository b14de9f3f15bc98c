/*
 * Runs whole CSV imports against a database file, each fixture test twice: once through the record
 * reader and once through the virtual table, as the bool parameter says. A request becomes
 * settings, the engine is started, and the test turns the main run loop until the completion has
 * come; the stored rows are then read over a separate connection. Besides plain imports, the tests
 * hold both paths to the same rollback on failure, refusal of a second import, decoding, warnings
 * and agreement with the sqlite3 shell. Some need the sqlite3 and iconv commands.
 */
#include "transfer/DataImportCSV.h"

#include "database/CMLocalDatabase.h"
#include "foundation/preferences/PreferencesGeneral.h"
#include "platform/DispatchQueue.h"
#include "transfer/CSVImportErrors.h"

#include "CSVTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

using testing::TextRows;

struct Outcome {
    // Success reports 0 or more and failure 0, so -1 shows that no completion has come.
    std::int64_t count = -1;
    std::string tableName;
    std::optional<SQLiteError> error;
};

// The defaults describe the plain case. Cases name just the fields that differ, and designated
// initializers require them in the order declared here.
struct ImportRequest {
    std::string csv;
    bool header = true;
    std::string table = "t";
    std::optional<std::int64_t> columnCount = std::nullopt;
    bool transpose = false;
    bool truncate = false;
    CSVDelimiter delimiter = CSVDelimiter::comma;
};

// Runs imports against a fresh database file through one path of the engine.
struct DataImportCSVTest : ::testing::TestWithParam<bool> {
    // Members are built in the order declared: path needs dir, and database needs path.
    std::filesystem::path dir = testing::makeTempDir();
    std::filesystem::path path = dir / "d.db";
    std::shared_ptr<CMLocalDatabase> database = std::make_shared<CMLocalDatabase>(path);
    std::shared_ptr<DataImportCSV> engine = DataImportCSV::create();

    // Opening alone writes nothing in SQLite; setting a value makes it create a real database file
    // before the first import.
    void SetUp() override { sql("PRAGMA user_version = 1;"); }
    void TearDown() override {
        // The preference is not part of the fixture and outlasts a test, so the state that the
        // failure test switches on is put back here.
        PreferencesGeneral().setForeignKeyConstraintsState(CMDatabaseConstants::ForeignKeyConstraintsState::default_);
    }

    // The connection lives only for this call, so it holds no lock when an import starts. A failed
    // ASSERT leaves this helper, not the test that called it.
    void sql(const std::string& text) {
        testing::Connection c(path.string());
        ASSERT_EQ(testing::execError(c.db, text), "");
    }
    // A connection of its own sees committed data only, so rows found here have outlived the
    // import's transaction.
    TextRows rows(const std::string& query) {
        testing::Connection c(path.string());
        return testing::queryRows(c.db, query);
    }

    DataImportCSVSettings settings(const ImportRequest& r, DataImportSource source) {
        std::optional<SQLiteError> error;
        // Settings tell new tables from existing ones by the loaded list, and the tests create and
        // drop tables over other connections, so the list is refreshed each time.
        database->reloadTablesAndViews(error);
        EXPECT_FALSE(error);
        return DataImportCSVSettings(std::move(source), r.transpose, r.header, r.columnCount, r.delimiter, r.table,
                                     database, r.truncate);
    }

    Outcome start(const DataImportCSVSettings& s, bool* done) {
        // Shared with the completion, so the result does not depend on this function's frame.
        auto outcome = std::make_shared<Outcome>();
        auto completion = [outcome, done](std::int64_t count, const std::string& name,
                                          const std::optional<SQLiteError>& error) {
            // Both paths must report on the main queue, the one served while runUntil waits below.
            EXPECT_TRUE(DispatchQueue::main().isCurrent());
            outcome->count = count;
            outcome->tableName = name;
            outcome->error = error;
            *done = true;
        };
        if (GetParam())
            engine->importUsingVirtualTable(s, completion);
        else
            engine->importUsingCSVReader(s, completion);
        // ASSERT macros need a function returning void, hence EXPECT. After a timeout the
        // untouched outcome goes back, with its count of -1.
        EXPECT_TRUE(RunLoop::runUntil([&] { return *done; }, std::chrono::seconds(30)));
        return *outcome;
    }
    Outcome run(const ImportRequest& r) {
        bool done = false;
        return start(settings(r, DataImportSource::fromText(r.csv)), &done);
    }
};

struct EngineCase {
    const char* name;
    // Runs before the settings are made, so a table created here counts as existing.
    const char* setup;  // SQL run first
    ImportRequest request;
    // Records imported, not rows in the table: one record added beside a kept row counts 1 while
    // the query shows two rows.
    std::int64_t count;
    const char* query;
    TextRows rows;
};

TEST_P(DataImportCSVTest, ImportsRecordsIntoNewAndExistingTables) {
    // Transposed, the lines "a,1", "b,2" and "c,3" become the header a, b, c and the single record
    // 1, 2, 3, hence a count of 1. A column count of 1 cuts header and records alike, while 9 over
    // a width of 2 adds nothing. With the header off, the line of names is data too, so three
    // lines give three records. New tables declare their columns TEXT, so the age 3 reads back as
    // text.
    const std::vector<EngineCase> cases = {
        {"header into a new table",
         "",
         {.csv = "name,age\nBob,3\nAl,4\n"},
         2,
         "SELECT name, typeof(age), age FROM t",
         {{"Bob", "text", "3"}, {"Al", "text", "4"}}},
        {"declared types are TEXT",
         "",
         {.csv = "name,age\nBob,3\n"},
         1,
         "SELECT name, type FROM pragma_table_info('t')",
         {{"name", "TEXT"}, {"age", "TEXT"}}},
        {"no header: c0, c1",
         "",
         {.csv = "a,b\nc,d", .header = false},
         2,
         "SELECT c0, c1 FROM t",
         {{"a", "b"}, {"c", "d"}}},
        {"header off into an existing table with truncate",
         "CREATE TABLE t(x, y); INSERT INTO t VALUES('old','row');",
         {.csv = "name,age\nBob,3\nAl,4", .header = false, .truncate = true},
         3,
         "SELECT * FROM t",
         {{"name", "age"}, {"Bob", "3"}, {"Al", "4"}}},
        {"existing table keeps rows without truncate",
         "CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 2);",
         {.csv = "a,b\n3,4"},
         1,
         "SELECT * FROM t",
         {{"1", "2"}, {"3", "4"}}},
        {"column count 1 with header",
         "",
         {.csv = "a,b\n1,2\n3,4", .columnCount = 1},
         2,
         "SELECT * FROM t",
         {{"1"}, {"3"}}},
        {"column count above the width has no effect",
         "",
         {.csv = "a,b\n1,2", .columnCount = 9},
         1,
         "SELECT * FROM t",
         {{"1", "2"}}},
        {"transposed with header",
         "",
         {.csv = "a,1\nb,2\nc,3", .transpose = true},
         1,
         "SELECT a, b, c FROM t",
         {{"1", "2", "3"}}},
        {"names that need quoting",
         "",
         {.csv = "\"my col\",\"x\"\"y\",select\n1,2,3", .table = "my \"odd\" table"},
         1,
         "SELECT \"my col\", \"x\"\"y\", \"select\" FROM \"my \"\"odd\"\" table\"",
         {{"1", "2", "3"}}},
        {"quotes and line breaks in fields",
         "",
         {.csv = "v\n\"it's \"\"so\"\"\nhere\"\n"},
         1,
         "SELECT v FROM t",
         {{"it's \"so\"\nhere"}}},
        {"short line padded with NULL, extras dropped",
         "",
         {.csv = "a,b,c\n1\n2,3,4,5"},
         2,
         "SELECT * FROM t",
         {{"1", "<null>", "<null>"}, {"2", "3", "4"}}},
        {"semicolon delimiter",
         "",
         {.csv = "a;b\n1;2", .delimiter = CSVDelimiter::semicolon},
         1,
         "SELECT * FROM t",
         {{"1", "2"}}},
        {"tab delimiter",
         "",
         {.csv = "a\tb\n1\t2", .delimiter = CSVDelimiter::tab},
         1,
         "SELECT * FROM t",
         {{"1", "2"}}},
        {"header only creates the table",
         "",
         {.csv = "a,b\n"},
         0,
         "SELECT name FROM pragma_table_info('t')",
         {{"a"}, {"b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both table names used by the cases are dropped, so each case starts without its table
        // unless its setup makes one.
        sql("DROP TABLE IF EXISTS t; DROP TABLE IF EXISTS \"my \"\"odd\"\" table\";");
        if (*c.setup) sql(c.setup);
        const Outcome outcome = run(c.request);
        ASSERT_FALSE(outcome.error) << outcome.error->description();
        EXPECT_EQ(outcome.count, c.count);
        EXPECT_EQ(outcome.tableName, c.request.table);
        EXPECT_EQ(rows(c.query), c.rows);
    }
}

TEST_P(DataImportCSVTest, FailuresReportAnErrorAndChangeNothing) {
    // The child row hangs on parent 1 by a cascading reference: if the truncating DELETE lasted,
    // both tables would end up empty.
    sql("CREATE TABLE parent(id INTEGER PRIMARY KEY, name);"
        "CREATE TABLE child(pid REFERENCES parent(id) ON DELETE CASCADE);"
        "INSERT INTO parent VALUES(1, 'p'); INSERT INTO child VALUES(1);");
    // SQLite normally leaves foreign keys unenforced until asked; without this the DELETE would
    // not cascade and the check on child would prove little.
    PreferencesGeneral().setForeignKeyConstraintsState(CMDatabaseConstants::ForeignKeyConstraintsState::on);
    struct FailureCase {
        const char* name;
        ImportRequest request;
        int code;             // 0: the reader's own code on one path, SQLite's on the other
        const char* message;  // contained in the error's text
    };
    const std::vector<FailureCase> cases = {
        {"unknown column after truncate",
         {.csv = "id,nosuch\n2,x", .table = "parent", .truncate = true},
         1,
         "no column named nosuch"},
        {"constraint after truncate",
         {.csv = "id,name\n5,a\n5,b", .table = "parent", .truncate = true},
         19,
         "UNIQUE constraint failed"},
        {"header only into an existing table",
         {.csv = "id,name\n", .table = "parent", .truncate = true},
         1001,
         "The CSV file has no records."},
        {"only empty lines",
         {.csv = "\n\r\n\n", .table = "parent", .truncate = true},
         1001,
         "The CSV file has no records."},
        {"empty text", {.csv = "", .table = "parent"}, 1001, "Please specify a CSV file"},
        {"malformed CSV",
         {.csv = "id,name\n2,\"open\n3,x", .table = "parent", .truncate = true},
         0,
         "line 2: unterminated \"-quoted field"},
        {"a name in another case is the existing table", {.csv = "a\n1", .table = "PARENT"}, 1, "no column named a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run(c.request);
        ASSERT_TRUE(outcome.error);
        // A code of 0 in the table stands for a value that depends on the path: 1 through the
        // virtual table, -1 from the reader.
        EXPECT_EQ(outcome.error->code, c.code ? c.code : GetParam() ? 1 : -1) << outcome.error->description();
        EXPECT_NE(outcome.error->errorDescription.find(c.message), std::string::npos) << outcome.error->description();
        // A failure reports no records and no table name, even when a record was accepted before
        // it.
        EXPECT_EQ(outcome.count, 0);
        EXPECT_EQ(outcome.tableName, "");
        // The DELETE ran inside the failed transaction: nothing removed, nothing cascaded.
        EXPECT_EQ(rows("SELECT * FROM parent"), (TextRows{{"1", "p"}}));
        EXPECT_EQ(rows("SELECT * FROM child"), (TextRows{{"1"}}));
    }
}

TEST_P(DataImportCSVTest, ReadsFilesAndRefusesASecondImportWhileOneRuns) {
    std::string csv = "id,text\n";
    // Each record spans two lines, with a line break and a comma inside quotes, so cutting the
    // file at line ends would break it.
    for (int i = 0; i < 20000; ++i) csv += std::to_string(i) + ",\"line " + std::to_string(i) + "\nnext, part\"\n";
    testing::writeFile(dir / "big.csv", csv);
    ImportRequest request;
    bool firstDone = false, secondDone = false;
    auto first = settings(request, DataImportSource::fromFile(dir / "big.csv"));
    Outcome firstOutcome, secondOutcome;
    auto record = [](Outcome* target, bool* done) {
        return [target, done](std::int64_t count, const std::string& name, const std::optional<SQLiteError>& error) {
            *target = {count, name, error};
            *done = true;
        };
    };
    if (GetParam())
        engine->importUsingVirtualTable(first, record(&firstOutcome, &firstDone));
    else
        engine->importUsingCSVReader(first, record(&firstOutcome, &firstDone));
    // Asked before the run loop turns again, so the call itself must have marked the engine busy.
    EXPECT_TRUE(engine->isImporting());
    // The second request takes the reader path in both runs. When the first uses the virtual
    // table, this shows that one path also blocks the other.
    engine->importUsingCSVReader(first, record(&secondOutcome, &secondDone));
    // Two flags, because the refused import reports through a completion of its own.
    ASSERT_TRUE(RunLoop::runUntil([&] { return firstDone && secondDone; }, std::chrono::seconds(60)));
    EXPECT_EQ(secondOutcome.error, csvImportBusyError());
    ASSERT_FALSE(firstOutcome.error) << firstOutcome.error->description();
    EXPECT_EQ(firstOutcome.count, 20000);
    EXPECT_EQ(rows("SELECT count(*), max(text) FROM t WHERE text LIKE 'line %' || char(10) || 'next, part'"),
              (TextRows{{"20000", "line 9999\nnext, part"}}));
    EXPECT_FALSE(engine->isImporting());

    bool done = false;
    // The engine accepts work again after the first import, and a file that is not there arrives
    // as an error in the completion.
    const Outcome missing = start(settings(request, DataImportSource::fromFile(dir / "nope.csv")), &done);
    ASSERT_TRUE(missing.error);
    EXPECT_NE(missing.error->errorDescription.find("nope.csv"), std::string::npos);
}

// Both paths read the same bytes into the same records: the reader's rules hold on each.
TEST_P(DataImportCSVTest, BothPathsReadTheSameBytesAlike) {
    using namespace std::string_literals;
    struct BytesCase {
        const char* name;
        std::string bytes;
        TextRows rows;
        // Compared as a whole; empty means the import must give no warning.
        const char* warning;
    };
    const std::vector<BytesCase> cases = {
        {"empty lines skipped", "a,b\n\n1,2\n\n\r\n3,4\n\n", {{"1", "2"}, {"3", "4"}}, ""},
        {"empty lines before the header", "\n\r\n\ra,b\n1,2\n", {{"1", "2"}}, ""},
        {"lone CR line ends", "a,b\r1,2\r3,4\r", {{"1", "2"}, {"3", "4"}}, ""},
        {"mixed line ends", "a,b\r\n1,2\r3,4\n5,\"6\"\r7,8", {{"1", "2"}, {"3", "4"}, {"5", "6"}, {"7", "8"}}, ""},
        {"CR inside quotes is data", "a,b\r\"x\ry\",\"\r\n\"\r", {{"x\ry", "\r\n"}}, ""},
        {"NUL inside a field", "a,b\n1,x\0y\n2,\"\0\"\n3,z\n"s, {{"1", "x\0y"s}, {"2", "\0"s}, {"3", "z"}}, ""},
        {"Latin-1 decoded",
         "a,b\ncaf\xE9,1\n",
         {{"caf\xC3\xA9", "1"}},
         "The file is not in UTF-8; it was read as ISO-8859-1."},
        {"UTF-16 with a byte-order mark",
         "\xFF\xFE"
         "a\0,\0b\0\n\0x\0,\0\xE9\0\n\0"s,
         {{"x", "\xC3\xA9"}},
         "The file is not in UTF-8; it was read as UTF-16LE."},
        {"UTF-8 with stray bytes kept",
         "a,b\nZo\xC3\xAB,Krak\xC3\xB3w\nbad\xFF,x\n\xC3,y\nna\xC3\xAFve,\xE2\x82\xAC\xE2\x80\x94\n"s,
         {{"Zo\xC3\xAB", "Krak\xC3\xB3w"},
          {"bad\xFF", "x"},
          {"\xC3", "y"},
          {"na\xC3\xAFve", "\xE2\x82\xAC\xE2\x80\x94"}},
         "The file was read as UTF-8, since its 5 UTF-8 character(s) of more than one byte clearly outnumber the 2 "
         "byte(s) in it that are not UTF-8; those bytes were imported as they are (the first on line 3)."},
        {"extra fields dropped and counted",
         "a,b\n1,2,3\n4,5\n6,7,8,9\n",
         {{"1", "2"}, {"4", "5"}, {"6", "7"}},
         "2 record(s) had more fields than the first record; the extra fields were dropped (the first on line 2)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sql("DROP TABLE IF EXISTS t;");
        testing::writeFile(dir / "in.csv", c.bytes);
        bool done = false;
        const Outcome outcome = start(settings({}, DataImportSource::fromFile(dir / "in.csv")), &done);
        ASSERT_FALSE(outcome.error) << outcome.error->description();
        // The header is not among the expected rows and is not counted either.
        EXPECT_EQ(outcome.count, static_cast<std::int64_t>(c.rows.size()));
        EXPECT_EQ(rows("SELECT a, b FROM t"), c.rows);
        EXPECT_EQ(engine->warning(), c.warning);
    }
}

// A UTF-8 file with a stray byte keeps every byte, as the shell's import does.
TEST_P(DataImportCSVTest, StrayBytesMatchTheShellImport) {
    testing::writeFile(dir / "in.csv", "name,v\nZo\xC3\xAB,Krak\xC3\xB3w\nbad\xFF,x\n");
    ImportRequest request;
    // Import and shell fill two tables in one database file, so a single query can compare them.
    request.table = "ours";
    bool done = false;
    const Outcome outcome = start(settings(request, DataImportSource::fromFile(dir / "in.csv")), &done);
    ASSERT_FALSE(outcome.error) << outcome.error->description();
    const auto shell = [&](const std::string& command) {
        return testing::runCommand("sqlite3 " + testing::shellQuoted(path.string()) + " " +
                                   testing::shellQuoted(command));
    };
    // The table does not exist yet, so the shell creates it from the file's first line, as the
    // import did with its own.
    ASSERT_EQ(shell(".import --csv " + (dir / "in.csv").string() + " theirs").status, 0);
    // Hex shows the stored bytes whatever the terminal encoding: 626164FF is "bad" with its stray
    // FF still in place.
    EXPECT_EQ(shell("SELECT hex(name), hex(v) FROM ours").output, "5A6FC3AB|4B72616BC3B377\n626164FF|78\n");
    // EXCEPT leaves the rows of ours that theirs lacks, so empty output means that each one has
    // its match.
    EXPECT_EQ(shell("SELECT hex(name), hex(v) FROM ours EXCEPT SELECT hex(name), hex(v) FROM theirs").output, "");
}

// An 8-bit file may hold a well-formed UTF-8 pair by accident (Latin-1 "É" and a no-break space):
// one such pair beside a byte that pairs with nothing does not make the file UTF-8.
TEST_P(DataImportCSVTest, ALatin1FileWithAnAccidentalUTF8PairIsReadAsLatin1) {
    // C9 A0 is the accidental pair; BB cannot begin a UTF-8 character and has none before it to
    // continue.
    testing::writeFile(dir / "in.csv", "k,v\n1,CAF\xC9\xA0\xBB\n");
    bool done = false;
    const Outcome outcome = start(settings({}, DataImportSource::fromFile(dir / "in.csv")), &done);
    ASSERT_FALSE(outcome.error) << outcome.error->description();
    // One byte beyond ASCII is a weak clue: the warning says so.
    EXPECT_EQ(
        engine->warning().rfind("Check the imported text: the file is not in UTF-8 and its encoding is uncertain; "
                                "it was read as ISO-8859-1,",
                                0),
        0u)
        << engine->warning();
    const auto shell =
        testing::runCommand("sqlite3 " + testing::shellQuoted(path.string()) + " 'SELECT k, hex(v) FROM t'");
    // Each byte was converted by itself: C9 became C389, A0 became C2A0 and BB became C2BB. Had
    // the pair been taken as UTF-8, C9A0 would stand here unchanged.
    EXPECT_EQ(shell.output, "1|434146C389C2A0C2BB\n");
}

// A file not in UTF-8 is read in the encoding that reads it best, and the warning line names
// the encoding; a weak guess (few clues, or other encodings reading other text almost as well)
// asks the user to check the text and names those encodings. Fixtures made by iconv, the stored
// text read back by the sqlite3 shell.
TEST_P(DataImportCSVTest, FilesInOtherEncodingsAreReadAndTheEncodingIsSaid) {
    struct EncodingCase {
        const char* name;
        const char* iconv;     // the file's encoding, for iconv
        std::string text;      // the file's text, in UTF-8
        const char* encoding;  // the encoding the warning names
        bool weak;             // the warning asks to check the text
        bool right;            // the stored text is the file's text (else it is not judged)
        const char* other;     // an encoding the warning names as close, or null
    };
    // The header and 14 names make the 15 lines of the case, enough Polish letters for a firm
    // guess.
    std::string polish = "imi\u0119,miasto\n";
    for (const char* line :
         {"\u0141ukasz,Krak\u00f3w", "Zofia,Gda\u0144sk", "Micha\u0142,\u0141\u00f3d\u017a", "Agnieszka,Wroc\u0142aw",
          "Krzysztof,Pozna\u0144", "Ma\u0142gorzata,Szczecin", "Pawe\u0142,Bydgoszcz", "Joanna,Lublin",
          "Tomasz,Bia\u0142ystok", "Katarzyna,Cz\u0119stochowa", "Grzegorz,Zielona G\u00f3ra",
          "Ewa,Gorz\u00f3w Wielkopolski", "J\u0119drzej,\u015awinouj\u015bcie", "\u017baneta,\u017bywiec"})
        polish += std::string(line) + "\n";
    // Over 256 KiB of ASCII records before the first one beyond ASCII.
    std::string asciiFirst = "a,b\n";
    for (int i = 0; asciiFirst.size() < 270 * 1024; ++i) asciiFirst += "record " + std::to_string(i) + ",plain\n";
    // Length decides between weak and firm: Windows-1251 is a weak guess from two lines and a firm
    // one from five. The Korean case expects the wrong encoding, so its rows are not compared and
    // EUC-KR has to be named as a close one. The Hebrew case is written as Windows-1255 and
    // expected as ISO-8859-8-I; its letters have the same bytes in both, so the stored text still
    // matches.
    const std::vector<EncodingCase> cases = {
        {"Shift-JIS", "SHIFT_JIS", "a,b\n山田太郎,東京\n佐藤花子,大阪\n", "Shift_JIS", true, true, nullptr},
        {"GB18030", "GB18030", "a,b\n张伟,北京\n王芳,上海\n", "GB18030", true, true, nullptr},
        // Too short to tell Korean from Chinese: said to be uncertain, naming EUC-KR.
        {"EUC-KR", "EUC-KR", "a,b\n김민수,서울\n이지은,부산\n", "GB18030", true, false, "EUC-KR"},
        {"Greek ISO-8859-7", "ISO-8859-7", "όνομα,πόλη\nΓιώργος,Αθήνα\nΜαρία,Θεσσαλονίκη\n", "ISO-8859-7", false, true,
         nullptr},
        {"Polish ISO-8859-2, 15 lines", "ISO-8859-2", polish, "ISO-8859-2", false, true, nullptr},
        {"Windows-1251, two lines", "WINDOWS-1251", "имя,город\nИван,Москва\n", "windows-1251", true, true, nullptr},
        {"UTF-16LE without a byte-order mark", "UTF-16LE", "a,b\nalpha,1\nbeta,2\n", "UTF-16LE", false, true, nullptr},
        {"UTF-16BE without a byte-order mark", "UTF-16BE", "a,b\ncaf\u00e9,1\n", "UTF-16BE", false, true, nullptr},
        // Read right before, and still.
        {"Latin-1", "ISO-8859-1", "a,b\nM\u00fcller,K\u00f6ln\nJos\u00e9,M\u00e1laga\n", "ISO-8859-1", false, true,
         nullptr},
        {"Windows-1252", "WINDOWS-1252", "a,b\nCaf\u00e9,\u201cquoted\u201d \u20ac 5\n", "windows-1252", false, true,
         nullptr},
        {"UTF-16 with a byte-order mark", "UTF-16", "a,b\nx,\u00e9\n", "UTF-16LE", false, true, nullptr},
        {"KOI8-R", "KOI8-R", "имя,город\nИван,Москва\nПетр,Санкт-Петербург\nАнна,Новосибирск\n", "KOI8-R", true, true,
         nullptr},
        {"Windows-1250", "WINDOWS-1250",
         "jméno,město,poznámka\nJiří Novák,Praha,první záznam v tabulce\nŽofie Černá,Brno,druhý řádek souboru\n"
         "Čeněk Dvořák,Ostrava,třetí řádek s háčky a čárkami\nVěra Šťastná,Plzeň,poslední řádek\n",
         "windows-1250", false, true, nullptr},
        {"Windows-1255", "WINDOWS-1255", "שם,עיר,הערה\nדוד כהן,ירושלים,שורה ראשונה בקובץ\nשרה לוי,תל אביב,שורה שנייה\n",
         "ISO-8859-8-I", false, true, nullptr},
        // UTF-16 without a byte-order mark in East Asian text, and in Cyrillic (valid UTF-8 too).
        {"UTF-16LE Japanese", "UTF-16LE", "名前,都市\n山田太郎,東京\n佐藤花子,大阪\n", "UTF-16LE", false, true,
         nullptr},
        {"UTF-16BE Korean", "UTF-16BE", "이름,도시\n김민수,서울\n", "UTF-16BE", false, true, nullptr},
        {"UTF-16LE Cyrillic", "UTF-16LE", "имя,город\nИван,Москва\n", "UTF-16LE", false, true, nullptr},
        {"DOS Cyrillic", "IBM866", "имя,город\nИван,Москва\nПетр,Санкт-Петербург\nАнна,Новосибирск\n", "IBM866", true,
         true, nullptr},
        // The encoding of a large file whose beginning is ASCII is told by its records beyond (from
        // few clues here: weak).
        {"Shift-JIS after ASCII", "SHIFT_JIS", asciiFirst + "山田太郎,東京\n佐藤花子,大阪\n", "Shift_JIS", true, true,
         nullptr},
        {"Big5 after ASCII", "BIG5", asciiFirst + "陳志明,臺北\n林淑芬,高雄\n", "Big5", true, true, nullptr},
        {"Windows-1251, five lines", "WINDOWS-1251",
         "имя,город,примечание\nИван,Москва,первый пользователь системы\nПетр,Санкт-Петербург,второй "
         "пользователь\nАнна,Новосибирск,третья запись в таблице\nОльга,Екатеринбург,последняя строка файла\n",
         "windows-1251", false, true, nullptr},
    };
    const auto shell = [&](const std::string& query) {
        return testing::runCommand("sqlite3 " + testing::shellQuoted(path.string()) + " " + testing::shellQuoted(query))
            .output;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sql("DROP TABLE IF EXISTS t;");
        testing::writeFile(dir / "utf8.txt", c.text);
        // iconv writes straight into the file, so the converted bytes never pass through a string
        // of the test.
        const auto converted = testing::runCommand("iconv -f UTF-8 -t " + std::string(c.iconv) + " " +
                                                   testing::shellQuoted((dir / "utf8.txt").string()) + " > " +
                                                   testing::shellQuoted((dir / "in.csv").string()));
        // iconv fails on a character that the target encoding cannot hold, which would leave a
        // useless fixture.
        ASSERT_EQ(converted.status, 0) << converted.output;
        bool done = false;
        const Outcome outcome = start(settings({}, DataImportSource::fromFile(dir / "in.csv")), &done);
        ASSERT_FALSE(outcome.error) << outcome.error->description();

        // Every record as the file's lines after the header, by the table's own columns.
        const std::string columns =
            shell("SELECT group_concat('\"' || name || '\"', ' || '','' || ') FROM pragma_table_info('t')");
        // The column names come from the decoded header and differ by case, so the table is asked
        // for them. For a and b the first query yields "a" || ',' || "b", an expression that joins
        // a row back into its CSV line. substr drops the line break the shell prints after that,
        // and rowid keeps the order of the file.
        const std::string stored = shell("SELECT " + columns.substr(0, columns.size() - 1) + " FROM t ORDER BY rowid");
        // Everything after the header line. The fixtures end with a line break, as the shell's
        // output does, and hold no quoted fields, so the two texts can be compared directly.
        const std::string records = c.text.substr(c.text.find('\n') + 1);
        if (c.right) {
            EXPECT_EQ(stored, records);
        }

        const std::string& warning = engine->warning();
        EXPECT_NE(warning.find("it was read as " + std::string(c.encoding)), std::string::npos) << warning;
        // rfind from position 0 can match only at the start, so this tests for a prefix. It works
        // both ways: a weak guess must open with the request to check, and a firm one must not.
        EXPECT_EQ(warning.rfind("Check the imported text", 0) == 0, c.weak) << warning;
        if (c.other) {
            // The search starts at "almost as well", so the name counts only in the list of close
            // encodings. If those words are absent, the start is npos and the check fails too.
            EXPECT_NE(warning.find(c.other, warning.find("almost as well")), std::string::npos) << warning;
        }
    }
}

TEST_P(DataImportCSVTest, MatchesTheShellImport) {
    // Quoted fields, embedded separators, quotes, line breaks, CRLF, UTF-8 and a short line.
    const std::string csv =
        "id,name,note\r\n"
        "1,plain,\"with, comma\"\r\n"
        "2,\"quote \"\"q\"\"\",\"two\nlines\"\r\n"
        "3,caf\xC3\xA9,\r\n"
        "4,\" spaced \",\"\"\r\n"
        "5,short\r\n";
    testing::writeFile(dir / "in.csv", csv);
    ImportRequest request;
    request.table = "ours";
    bool done = false;
    const Outcome outcome = start(settings(request, DataImportSource::fromFile(dir / "in.csv")), &done);
    ASSERT_FALSE(outcome.error) << outcome.error->description();
    const auto shell =
        testing::runCommand("sqlite3 " + testing::shellQuoted(path.string()) + " " +
                            testing::shellQuoted(".import --csv " + (dir / "in.csv").string() + " theirs"));
    ASSERT_EQ(shell.status, 0) << shell.output;
    // The shell fills a short line's missing fields with NULL, as the import does.
    EXPECT_EQ(rows("SELECT * FROM ours"), rows("SELECT * FROM theirs"));
    // Compares inside SQLite as well, on the stored values and not on their texts.
    EXPECT_EQ(rows("SELECT count(*) FROM (SELECT * FROM ours EXCEPT SELECT * FROM theirs)"), (TextRows{{"0"}}));
    // Five records from more than five lines: the quoted line break in record 2 starts no new one.
    EXPECT_EQ(rows("SELECT count(*) FROM ours"), (TextRows{{"5"}}));
}

// Gives the two runs readable names, CSVReader and VirtualTable, in place of an index. A test
// added with TEST_P runs on both paths by itself.
INSTANTIATE_TEST_SUITE_P(BothPaths, DataImportCSVTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "VirtualTable" : "CSVReader"; });

TEST(DataImportCSVMessages, FinishedTexts) {
    EXPECT_EQ(DataImportCSV::csvImportFinishedTitle(), "Importing Finished");
    EXPECT_EQ(DataImportCSV::csvImportFinishedMessage(3, "people"),
              "3 record(s) has(have) been imported to table \"people\".");
}

}  // namespace
}  // namespace cobblemere
