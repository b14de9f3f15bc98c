/*
 * Tests the command line from argument list to exit status, standard output and standard error.
 * Most tests build the CLI11 commands inside the test process, with string streams and a given set
 * of bookmarks, and check what one parsed line leaves behind. A second group compares exports and
 * imports with the sqlite3 shell as an independent reference, and a third starts the built
 * executable for what only a separate process can show, such as the libraries it loads. They share
 * a fixture whose database lies in a bookmarked folder below an unbookmarked one; a test is
 * skipped where its executable, or the shell it compares with, is absent.
 */
#include <gtest/gtest.h>

#include <map>

#include <functional>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <sstream>

#include "IntentTestSupport.h"
#include "TestEnvironment.h"
#include "app/ImportCSVIntentHandler.h"
#include "app/IntentCommands.h"
#include "app/RunQueryIntentHandler.h"
#include "browser/CMExternalFilesManager.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using testing::bookmarks;
using testing::commandOutput;
using testing::quotedRows;
using testing::runScript;
using testing::writeFile;

// Text with quotes, a line break and a delimiter, integers, REALs, NULL and a blob.
const char* fixtureSQL =
    "CREATE TABLE t(a, b, c, d);"
    "INSERT INTO t VALUES ('he said \"hi\"' || char(10) || 'next', 1.5, NULL, x'00ff41');"
    "INSERT INTO t VALUES (0.1, -7, 3, 'x,y');"
    "INSERT INTO t VALUES ('', 2.0, 'tab' || char(9) || 'in', NULL);";

// Used under two aliases, so that the comparisons with the shell and the command tests appear as
// separate suites while sharing the same setup and helpers.
struct Fixture : ::testing::Test {
    void SetUp() override {
        dir = testing::makeTempDir();
        folder = dir / "data";
        fs::create_directories(folder);
        runScript(folder / "db.sqlite", fixtureSQL);
    }
    // `only`: build that command alone, as the executable does for a line naming one command.
    std::string run(const std::vector<std::string>& args, int& status, std::string* err = nullptr,
                    const std::string& input = "", std::string_view only = {}) {
        // Every call builds a new parser and new streams, so no option value or output carries
        // over between runs. Only the files on disk do.
        CLI::App app{"test", "cobblemere"};
        std::ostringstream out, errors;
        std::istringstream in(input);
        // No command is expected to end with -1, so this value surviving means that no command
        // ran, which a starting value of 0 would hide.
        status = -1;
        addIntentSubcommands(app, status, IntentCommandContext{&out, &errors, &in, bookmarks({folder}), {}}, only);
        // CLI11 takes a vector of arguments in reverse order and consumes it from the back.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        try {
            app.parse(reversed);
        } catch (const CLI::ParseError& e) {
            // A line the parser refuses ends up here, and exit() turns the exception into a status
            // above 0 for an error. Both of its streams are set to errors, so the returned output
            // stays empty in that case.
            status = app.exit(e, errors, errors);
        }
        // Replaces the caller's text instead of adding to it, so one string can serve several runs
        // in a row.
        if (err) *err = errors.str();
        return out.str();
    }
    // Calls the query handler directly, without the command line. A successful run with an export
    // gives two results, the second being the export. With any other number it returns an empty
    // text, so the caller's comparison fails instead of reading past the end.
    std::string ours(const std::string& query, IntentExportType type) {
        RunQueryIntent intent;
        intent.query = query;
        intent.externalFolder = IntentFolder{folder.string(), "data", folder};
        intent.database = "db.sqlite";
        intent.exportType = type;
        auto response = RunQueryIntentHandler(bookmarks({folder})).handle(intent);
        EXPECT_EQ(response.code, RunQueryIntentResponseCode::success);
        return response.queryResults.size() == 2 ? response.queryResults[1] : "";
    }
    // The mode is passed unquoted and may therefore hold several flags, such as "-csv -header".
    // The query stands between double quotes in a shell command, so it must not contain double
    // quotes, dollar signs or backticks itself.
    std::string shell(const std::string& mode, const std::string& query) {
        return commandOutput("sqlite3 " + mode + " '" + (folder / "db.sqlite").string() + "' \"" + query + "\"");
    }
    // Only folder is bookmarked. Its parent dir serves as the place that the commands have to
    // refuse.
    fs::path dir, folder;
};

using RunQueryOracle = Fixture;
using Commands = Fixture;

TEST_F(RunQueryOracle, CSVMatchesTheSQLiteShell) {
    if (!testing::haveSQLiteShell()) GTEST_SKIP() << "no sqlite3 shell";
    // The shell writes blobs as raw bytes; row 3 holds the by-design differences checked below.
    const std::string query = "SELECT a, b, c FROM t WHERE rowid < 3";
    std::string text = ours(query, IntentExportType::csv);
    // By design, records end with CR LF and the last one has no line break.
    std::string normalised;
    // Drops a CR only where an LF follows: "a\r\nb" becomes "a\nb", while a lone CR stays and
    // would show up as a difference. The LF inside the quoted field of row 1 is not touched.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        normalised += text[i];
    }
    // The shell ends its last record with a line break and the export does not, so one is added
    // before comparing.
    EXPECT_EQ(normalised + "\n", shell("-csv -header", query));
    // The shell quotes an empty text (to tell it from NULL) and a field holding a tab; the
    // export quotes only what CSV requires, so both stay bare.
    EXPECT_EQ(shell("-csv", "SELECT a, c FROM t WHERE rowid = 3"), "\"\",\"tab\tin\"\n");
    // After the header a,c the record starts with its comma, because the empty text in a is
    // written as nothing.
    EXPECT_EQ(ours("SELECT a, c FROM t WHERE rowid = 3", IntentExportType::csv), "a,c\r\n,tab\tin");
}

TEST_F(RunQueryOracle, JSONMatchesTheSQLiteShellAndBlobsAreBase64) {
    if (!testing::haveSQLiteShell()) GTEST_SKIP() << "no sqlite3 shell";
    const std::string query = "SELECT a, b, c FROM t";
    auto mine = nlohmann::json::parse(ours(query, IntentExportType::json));
    auto theirs = nlohmann::json::parse(shell("-json", query));
    // Numbers compare by value: the shell prints REALs with 20 digits.
    EXPECT_EQ(mine, theirs);
    // The bytes 00 FF 41 make 24 bits, which Base64 splits into the values 0, 15, 61 and 1,
    // written A, P, 9 and B. The leading zero byte would end the value early if the blob were
    // treated as a C string.
    auto blob = nlohmann::json::parse(ours("SELECT d FROM t WHERE rowid = 1", IntentExportType::json));
    EXPECT_EQ(blob[0]["d"], "AP9B");
}

TEST_F(RunQueryOracle, ImportMatchesTheSQLiteShellImport) {
    if (!testing::haveSQLiteShell()) GTEST_SKIP() << "no sqlite3 shell";
    const fs::path csv = dir / "in.csv";
    // Three records that cover doubled quotes, a line break inside quotes, an empty field in the
    // middle, a comma inside quotes and an empty last field.
    writeFile(csv, "name,note,n\n\"Ann \"\"A\"\"\",\"two\nlines\",1\nBob,,2.5\n\"x,y\",z,\n");
    runScript(folder / "shell.db", "");
    commandOutput("sqlite3 '" + (folder / "shell.db").string() + "' \".import --csv '" + csv.string() + "' t\"");

    ImportCSVIntent intent;
    intent.externalFolder = IntentFolder{folder.string(), "data", folder};
    intent.database = "mine.db";
    // The import does not create a missing database, so this file has to be there before the
    // handler runs.
    runScript(folder / "mine.db", "");
    intent.importSource = IntentCSVImportSource::csvFile;
    intent.csvFile = csv;
    intent.importTableOption = ImportToTableOption::inputTableName;
    intent.inputTableName = "t";
    auto response = ImportCSVIntentHandler(bookmarks({folder})).handle(intent);
    ASSERT_EQ(response.code, ImportCSVIntentResponseCode::success) << response.errorMessage.value_or("");
    auto expected = quotedRows(folder / "shell.db", "t");
    // Without this count, a shell import that failed and a handler import that stored nothing
    // could agree on an empty table and pass.
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(quotedRows(folder / "mine.db", "t"), expected);
}

// The cases run in order on one database, and the order matters: the import that creates pq has to
// come before the case that lists the tables. A new case that adds a table also changes that list.
TEST_F(Commands, ExitStatusAndOutputOfEachCommand) {
    const std::string db = "db.sqlite";
    struct Case {
        std::vector<std::string> args;
        int status;       // -2: refused by the command line parser (any status above 0)
        std::string out;  // exact stdout unless "*"
        std::string err;  // a part of stderr
    };
    // run-query answers failures with 10 to 13 and import-csv with 20 to 22, while the listing
    // commands use 1. The first case writes its folder with a trailing slash, to show that a
    // bookmark matches either spelling.
    const Case cases[] = {
        {{"run-query", "--folder", folder.string() + "/", "--database", db, "--query", "SELECT c FROM t WHERE c = 3",
          "--export-type", "csv", "--skip-summary"},
         0,
         "c\r\n3\n",
         ""},
        {{"run-query", "--folder", folder.string(), "--database", db, "--query", "-", "--export-type", "json",
          "--include-header", "false", "--skip-summary"},
         0,
         "[\n  {\n    \"n\": 1\n  }\n]\n",
         ""},
        {{"run-query", "--folder", folder.string(), "--database", db}, 10, "", "Query is empty."},
        {{"run-query", "--folder", dir.string(), "--database", "data/db.sqlite", "--query", "SELECT 1"},
         11,
         "",
         "No available database selected."},
        {{"run-query", "--folder", folder.string(), "--database", db, "--query", "SELECT 1", "--save-to-folder",
          dir.string()},
         12,
         "",
         "not a bookmarked folder"},
        {{"run-query", "--folder", folder.string(), "--database", db, "--query", "SELECT zz", "--export-type", "csv"},
         13,
         "*",
         "no such column: zz"},
        {{"run-query", "--export-type", "xml"}, -2, "", "xml"},
        {{"run-query", "--bogus"}, -2, "", "bogus"},
        {{"import-csv", "--folder", folder.string(), "--database", db, "--import-source", "text", "--csv-text",
          "p,q\n1,2", "--import-table-option", "new", "--input-table-name", "pq"},
         0,
         "Importing Finished\n1 record(s) has(have) been imported to table \"pq\".\n",
         ""},
        {{"import-csv", "--database", db, "--import-source", "text", "--csv-text", "a"},
         20,
         "",
         "No available database selected."},
        {{"import-csv", "--folder", folder.string(), "--database", db, "--import-source", "file"},
         21,
         "",
         "No available CSV data specified."},
        {{"import-csv", "--folder", folder.string(), "--database", db, "--import-source", "text", "--csv-text",
          "a,b,c,d,e\n1,2,3,4,5", "--import-table-option", "existing", "--chosen-table-name", "t"},
         22,
         "",
         "Error\n"},
        {{"list-folders"}, 0, folder.string() + "\n", ""},
        {{"list-databases", "--folder", folder.string()}, 0, "db.sqlite\n", ""},
        {{"list-databases", "--folder", dir.string()}, 1, "", "not a bookmarked folder"},
        {{"list-tables", "--folder", folder.string(), "--database", db}, 0, "pq\nt\n", ""},  // pq made above
        {{"list-tables", "--folder", folder.string(), "--database", "nope.db"}, 1, "", "unable to open"},
    };
    for (const auto& c : cases) {
        int status = 0;
        std::string err;
        // Every run gets this text as its standard input. The case whose query is "-" shows that
        // it is read from there, with its column n holding 1.
        std::string out = run(c.args, status, &err, "SELECT 1 AS n");
        // Joins the arguments into a label, so that a failed check says which case it belongs to.
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        if (c.status == -2) {
            EXPECT_GT(status, 0) << line;
        } else {
            EXPECT_EQ(status, c.status) << line << "\n" << err;
        }
        if (c.out != "*") {
            EXPECT_EQ(out, c.out) << line;
        }
        // An empty text is found in any string, so the cases that give none do not check standard
        // error.
        EXPECT_NE(err.find(c.err), std::string::npos) << line << "\n" << err;
    }
    EXPECT_EQ(quotedRows(folder / "db.sqlite", "pq"), (std::vector<std::string>{"1|2"}));
    // Listing the tables of a missing database has to fail without leaving a new, empty file
    // behind.
    EXPECT_FALSE(fs::exists(folder / "nope.db"));
}

// Counts and total bytes of a column, read as blobs so that NUL bytes count too.
std::string countAndBytes(const fs::path& db, const std::string& table, const std::string& column) {
    // Opened read-only, so that measuring can neither create the database nor change it.
    sqlite3* handle = nullptr;
    sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    // Stays in place if the query cannot be prepared or gives no row. It can't match an expected
    // "... rows, ... bytes" text, so the caller's check fails with a readable difference.
    std::string result = "error";
    // length() of a text stops at its first NUL, while length() of a blob counts all bytes.
    // Without the cast, a value with a NUL inside would look cut even when it was stored whole.
    const std::string sql = "SELECT count(*), sum(length(CAST(\"" + column + "\" AS BLOB))) FROM \"" + table + "\"";
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        result = std::to_string(sqlite3_column_int64(statement, 0)) + " rows, " +
                 std::to_string(sqlite3_column_int64(statement, 1)) + " bytes";
    }
    // The statement has to go first, since sqlite3_close refuses to close a connection that still
    // has one. Both calls accept null, so this also holds after a failed open or prepare.
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return result;
}

TEST_F(Commands, ImportKeepsNULBytesAndLoneCRLinesFromEverySource) {
    // 1,000 rows of "n,v<n>"; row 3 holds a NUL inside its field.
    std::string csv = "n,v\n";
    std::size_t valueBytes = 0;
    for (int i = 1; i <= 1000; ++i) {
        std::string value = "v" + std::to_string(i);
        // The value becomes "v3", a NUL and "after", 8 bytes in all. An import that stopped at the
        // NUL would keep 2 of them and miss the total by 6.
        if (i == 3) value += std::string(1, '\0') + "after";
        valueBytes += value.size();
        csv += std::to_string(i) + "," + value + "\n";
    }
    // The values v1 to v1000 take 18 + 270 + 3600 + 5 = 3893 bytes, and the 6 added to row 3 bring
    // the expected total to 3899.
    const std::string expected = "1000 rows, " + std::to_string(valueBytes) + " bytes";
    writeFile(dir / "nul.csv", csv);
    fs::create_directories(folder / "csv");
    writeFile(folder / "csv" / "nul.csv", csv);
    // Ends with an option that still lacks its value, so whatever is appended first has to be the
    // table name.
    const std::vector<std::string> base = {"import-csv", "--folder",          folder.string(),
                                           "--database", "db.sqlite",         "--import-table-option",
                                           "new",        "--input-table-name"};
    // The same bytes arrive as an argument, through standard input, as a named file and as a file
    // in a bookmarked folder. An argument can hold a NUL here because run() hands over std::string
    // values; the argv of a real process could not.
    const struct {
        const char* table;
        std::vector<std::string> source;
        std::string input;
    } sources[] = {
        {"fromText", {"--import-source", "text", "--csv-text", csv}, ""},
        {"fromInput", {"--import-source", "text", "--csv-text", "-"}, csv},
        {"fromFile", {"--import-source", "file", "--csv-file", (dir / "nul.csv").string()}, ""},
        {"fromFolder",
         {"--import-source", "folder-file", "--csv-folder", folder.string(), "--csv-file-in-folder", "csv/nul.csv"},
         ""},
    };
    for (const auto& s : sources) {
        auto args = base;
        // Completes the --input-table-name that base ends with. Each source gets its own table, so
        // the counts do not add up across sources.
        args.push_back(s.table);
        args.insert(args.end(), s.source.begin(), s.source.end());
        int status = 0;
        std::string err;
        run(args, status, &err, s.input);
        EXPECT_EQ(status, 0) << s.table << "\n" << err;
        EXPECT_EQ(countAndBytes(folder / "db.sqlite", s.table, "v"), expected) << s.table;
    }

    // Old Mac line ends, mixed with others.
    writeFile(dir / "mac.csv", "n,v\r1,a\r2,b\r\n3,c\n4,\"d\re\"\r");
    auto args = base;
    args.insert(args.end(), {"mac", "--import-source", "file", "--csv-file", (dir / "mac.csv").string()});
    int status = 0;
    run(args, status);
    EXPECT_EQ(status, 0);
    // CR, CR LF and LF each end a record, even when mixed in one file. The CR between quotes in
    // the last record is data and is kept as it was.
    EXPECT_EQ(quotedRows(folder / "db.sqlite", "mac"), (std::vector<std::string>{"1|a", "2|b", "3|c", "4|d\re"}));
}

TEST_F(Commands, ImportIntoTablesByAnyCaseWarnsOfDroppedFieldsAndNamesTheRealFailure) {
    // Adds a table to the fixture's database whose name is in lower case, for the import below
    // that asks for it as V.
    runScript(folder / "db.sqlite", "CREATE TABLE v(x, y); INSERT INTO v VALUES('old', 0);");
    const std::vector<std::string> base = {"import-csv", "--folder",        folder.string(), "--database",
                                           "db.sqlite",  "--import-source", "text"};
    // Appends to a copy of base, so the options of one run do not reach the next.
    auto with = [&](std::vector<std::string> more) {
        auto args = base;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    int status = 0;
    std::string err;
    // "V" is the table v; a record with more fields than the header is cut, and the run says so.
    std::string out = run(with({"--csv-text", "x,y\n1,2\n3,4,5\n6,7\n8,9,10,11\n", "--import-table-option", "new",
                                "--input-table-name", "V"}),
                          status, &err);
    EXPECT_EQ(status, 0) << err;
    // The message gives the name as the table has it, v, and not as it was typed. All four records
    // count as imported, the shortened ones included.
    EXPECT_EQ(out, "Importing Finished\n4 record(s) has(have) been imported to table \"v\".\n");
    EXPECT_NE(err.find("2 record(s) had more fields than the first record; the extra fields were dropped (the first "
                       "on line 3)."),
              std::string::npos)
        << err;
    EXPECT_EQ(quotedRows(folder / "db.sqlite", "v"), (std::vector<std::string>{"old|0", "1|2", "3|4", "6|7", "8|9"}));

    // A header alone into an existing table: the file was given, it just has no records.
    run(with({"--csv-text", "x,y\n", "--import-table-option", "existing", "--chosen-table-name", "v",
              "--truncate-table-before-import", "true"}),
        status, &err);
    EXPECT_EQ(status, 22);
    EXPECT_NE(err.find("The CSV file has no records."), std::string::npos) << err;
    // The message for an absent source must not appear as well, since it would send the user
    // looking for an option that was given.
    EXPECT_EQ(err.find("Please specify"), std::string::npos) << err;

    // A database that another connection holds locked: only the lock is reported.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "db.sqlite").c_str(), &holder), SQLITE_OK);
    // An exclusive transaction keeps every other connection from writing, and outside WAL mode
    // from reading too, for as long as holder keeps it open.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    run(with({"--csv-text", "x,y\n1,2\n", "--import-table-option", "existing", "--chosen-table-name", "v"}), status,
        &err);
    // The lock has to be released before the rows are read back at the end, as that read uses a
    // connection of its own.
    sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(status, 22);
    EXPECT_NE(err.find("database is locked"), std::string::npos) << err;
    // The file exists and is only busy, so the answer has to be a failed import with status 22 and
    // not the missing database of status 20.
    EXPECT_EQ(err.find("No available database selected."), std::string::npos) << err;
    // Still the five rows from the first run. The header-only import asked for the table to be
    // truncated, so this also shows that its failure did not cost any rows.
    EXPECT_EQ(quotedRows(folder / "db.sqlite", "v").size(), 5u);
}

TEST_F(Commands, UnwritableOutputIsAFailure) {
    CLI::App app{"test", "cobblemere"};
    std::ostringstream out, errors;
    // With badbit set, every write to the stream fails, much as writing to a full disk does. The
    // command must notice this and not end with 0.
    out.setstate(std::ios::badbit);
    int status = -1;
    addIntentSubcommands(app, status, IntentCommandContext{&out, &errors, nullptr, bookmarks({folder}), {}});
    // A single argument reads the same in both directions, so it needs no reversing as in run().
    app.parse(std::vector<std::string>{"list-folders"});
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.str().find("could not be written"), std::string::npos);
}

TEST_F(Commands, HelpExplainsEveryParameter) {
    for (const char* command : {"run-query", "import-csv"}) {
        CLI::App app{"test", "cobblemere"};
        int status = -1;
        // The default context is enough because no line is parsed here: the commands are only
        // built and their help is read.
        addIntentSubcommands(app, status);
        auto* sub = app.get_subcommand(command);
        for (const auto* option : sub->get_options()) {
            EXPECT_FALSE(option->get_description().empty()) << command << " " << option->get_name();
        }
        // Status 13 belongs to run-query, yet it is looked for in the help of import-csv too: both
        // texts carry the whole list of exit statuses.
        EXPECT_NE(sub->help().find("13 the run ended with an error"), std::string::npos);
    }
}

// A line whose first argument names a command, and no later one another, needs that command's
// parser alone; it then runs and fails exactly as with every command built. Any other line (the
// window's, help, two command names) builds them all.
TEST_F(Commands, ALineNamingOneCommandBuildsThatCommandAlone) {
    const std::string db = "db.sqlite";
    struct Case {
        std::vector<std::string> args;
        // Empty where every command has to be built. The run-query line with list-tables as its
        // query falls in this group, because a later argument that equals a command name rules out
        // the short way even when it is only an option's value.
        std::string named;
    } cases[] = {
        {{}, ""},
        {{"db.sqlite"}, ""},
        {{"--help"}, ""},
        {{"--activity", "{}", "run-query"}, ""},
        {{"run-query", "--folder", folder.string(), "--database", db, "--query", "list-tables"}, ""},
        {{"list-folders"}, "list-folders"},
        {{"list-folders", "--bogus"}, "list-folders"},
        {{"list-tables", "--folder", folder.string(), "--database", db}, "list-tables"},
        {{"list-tables", "--folder", folder.string()}, "list-tables"},
        {{"list-databases", "--folder", folder.string()}, "list-databases"},
        {{"list-csv-files", "--folder", dir.string()}, "list-csv-files"},
        {{"run-query", "--folder", folder.string(), "--database", db, "--query", "SELECT a FROM t", "--export-type",
          "csv", "--skip-summary"},
         "run-query"},
        {{"run-query", "--export-type", "xml"}, "run-query"},
        {{"import-csv", "--import-source", "text", "--csv-text", "x", "--folder", folder.string(), "--database", db,
          "--truncate-table-before-import", "maybe"},
         "import-csv"},
    };
    for (const auto& c : cases) {
        // The first entry stands for the program name, as in a real argv. The pointers refer to
        // the strings in c.args, which outlive them.
        std::vector<const char*> argv{"cobblemere"};
        for (const auto& arg : c.args) argv.push_back(arg.c_str());
        const std::string_view named = intentCommandNamed(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(named, c.named) << c.args.size();
        // Without a single named command there is nothing to compare, as both ways would build the
        // same parser.
        if (named.empty()) continue;
        CLI::App app{"test", "cobblemere"};
        int status = -1;
        addIntentSubcommands(app, status, {}, named);
        // With an empty filter CLI11 returns all subcommands that were added, while the call
        // without arguments would return those found while parsing, and nothing is parsed here.
        ASSERT_EQ(app.get_subcommands({}).size(), 1u) << named;
        EXPECT_EQ(app.get_subcommands({}).front()->get_name(), named);

        int allStatus = -1, aloneStatus = -1;
        std::string allErr, aloneErr;
        // Runs the line with all commands built and then with one, over the same database. A case
        // added above must not change that database, or the second run could differ for that
        // reason alone.
        const std::string allOut = run(c.args, allStatus, &allErr);
        const std::string aloneOut = run(c.args, aloneStatus, &aloneErr, "", named);
        EXPECT_EQ(aloneStatus, allStatus) << named;
        EXPECT_EQ(aloneOut, allOut) << named;
        // Comparing standard error covers the refused lines too, so a usage error has to read the
        // same whichever way the parser was built.
        EXPECT_EQ(aloneErr, allErr) << named;
    }
}

// The real executable, when it has been built beside the tests.
fs::path cobblemereBinary() {
#ifdef CM_COBBLEMERE_BINARY
    // A path set at build time wins, and the lines below are then not reached. Otherwise the
    // environment variable of the same name decides.
    return CM_COBBLEMERE_BINARY;
#endif
    if (const char* given = std::getenv("CM_COBBLEMERE_BINARY")) return given;
    std::error_code error;
    // The last resort is a guess from the place of the running test program: build/tests/suite
    // leads to build/cobblemere. The link exists on Linux; elsewhere the read fails and the empty
    // path makes the callers skip.
    auto self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path().parent_path() / "cobblemere";
}

TEST_F(Commands, RealExecutableRunsQueryInABookmarkedFolder) {
    const fs::path binary = cobblemereBinary();
    if (binary.empty() || !fs::exists(binary)) GTEST_SKIP() << "the cobblemere executable is not built";
    // The child process shares this test's private home, so it sees this bookmark.
    CMExternalFilesManager::shared().addExternalURL(folder, false);
    int status = -1;
    std::string out = commandOutput("'" + binary.string() + "' run-query --folder '" + folder.string() +
                                        "' --database db.sqlite --export-type csv --skip-summary --query "
                                        "'SELECT b FROM t ORDER BY rowid' 2>/dev/null",
                                    &status);
    EXPECT_EQ(status, 0);
    // The rows come in rowid order, 1.5, -7 and 2.0, with the whole REAL keeping its decimal.
    // Records are separated by CR LF, and the command ends its output with a plain LF.
    EXPECT_EQ(out, "b\r\n1.5\r\n-7\r\n2.0\n");
    // This name leads back to the very database that was just read. It has to be refused all the
    // same, because it climbs out of the bookmarked folder.
    commandOutput("'" + binary.string() + "' run-query --folder '" + folder.string() +
                      "' --database ../data/db.sqlite --query 'SELECT 1' 2>/dev/null",
                  &status);
    EXPECT_EQ(status, 11);
}

// Damaged places and files in a user's own folders: a settings or documents folder that cannot
// be used ends a command with its name and the reason (exit 1, never an abort); a missing cloud
// mirror or a store it cannot read does not stop it: it says so on standard error and leaves
// every store as it was (the window sets a broken store aside, not a command).
TEST_F(Commands, RealExecutableSaysWhichFolderItCannotUse) {
    const fs::path binary = cobblemereBinary();
    if (binary.empty() || !fs::exists(binary)) GTEST_SKIP() << "the cobblemere executable is not built";
    // Nothing is ever put at home / "unmounted", which makes the links to it dangling. It lies
    // outside the folders of each case, so its later absence shows that no command created
    // something through a link.
    const fs::path home = testing::makeTempDir("home");
    struct Case {
        const char* name;
        // Receives the three base folders after they have been created and before the executable
        // starts.
        std::function<void(const fs::path& config, const fs::path& documents, const fs::path& data)> damage;
        int status;
        const char* said;  // in standard error
    } cases[] = {
        {"settings folder a dangling link",
         [&](const fs::path& config, const fs::path&, const fs::path&) {
             fs::create_directory_symlink(home / "unmounted", config / "cobblemere");
         },
         1, "which does not exist"},
        {"documents folder a file",
         [&](const fs::path&, const fs::path& documents, const fs::path&) {
             testing::writeFile(documents / "Cobblemere", "x");
         },
         1, "is not a folder"},
        {"cloud folder a dangling link",
         [&](const fs::path&, const fs::path&, const fs::path& data) {
             // The parent has to exist before a link can be made inside it.
             fs::create_directories(data / "cobblemere");
             fs::create_directory_symlink(home / "unmounted", data / "cobblemere/Cloud");
         },
         0, ""},
        {"standard store nested 20,000 deep",
         [&](const fs::path& config, const fs::path&, const fs::path&) {
             // Valid JSON, but nested far beyond the 256 levels that the message names. A reader
             // that descends one call per level could run out of stack on it, which would end the
             // command without any message.
             testing::writeFile(config / "cobblemere/standard.json",
                                R"({"a": )" + std::string(20000, '[') + std::string(20000, ']') + "}");
         },
         0, "standard.json nests its values deeper than 256 levels; it was left as it is"},
        {"bookmark store with one bad byte",
         [&](const fs::path& config, const fs::path&, const fs::path&) {
             // The byte FF cannot occur in UTF-8, so the file is not valid JSON although its
             // brackets match.
             testing::writeFile(config / "cobblemere/group.com.lumenfold.Cobblemere-iOS.json",
                                "{\"ExternalFiles\": [\xff]}");
         },
         0, "Cobblemere-iOS.json is not a valid settings file; it was left as it is"},
    };
    for (const auto& c : cases) {
        // New folders for every case, so the damage of one is not still there for the next.
        const fs::path root = testing::makeTempDir("user");
        const fs::path config = root / "config", documents = root / "Documents", data = root / "data";
        for (const auto& folder : {config, documents, data}) fs::create_directories(folder);
        c.damage(config, documents, data);
        // Another store beside the damaged one; every store must come out unchanged.
        if (!fs::is_symlink(config / "cobblemere") &&
            !fs::exists(config / "cobblemere/group.com.lumenfold.Cobblemere-iOS.json"))
            testing::writeFile(config / "cobblemere/group.com.lumenfold.Cobblemere-iOS.json",
                               R"({"ExternalFiles": []})");
        // Maps every path below config to its content, with an empty text for anything but a
        // regular file. Comparing two such maps therefore finds files that were added, removed or
        // renamed as well as changed ones.
        auto storesIn = [&] {
            std::map<std::string, std::string> stores;
            std::error_code ec;
            for (const auto& entry : fs::recursive_directory_iterator(config, ec))
                stores[entry.path().string()] = entry.is_regular_file() ? testing::readFile(entry.path()) : "";
            return stores;
        };
        const auto before = storesIn();
        int status = -1;
        // The three XDG variables point the child at the folders of this case instead of the
        // test's own. Both output streams are joined, so the check for a message does not depend
        // on where it was printed.
        const std::string said =
            commandOutput("XDG_CONFIG_HOME='" + config.string() + "' XDG_DOCUMENTS_DIR='" + documents.string() +
                              "' XDG_DATA_HOME='" + data.string() + "' '" + binary.string() + "' list-folders 2>&1",
                          &status);
        EXPECT_EQ(status, c.status) << c.name << ": " << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
        // The C++ runtime prints this word when an exception is not caught, so finding it would
        // mean an abort and not an orderly exit.
        EXPECT_EQ(said.find("terminate"), std::string::npos) << c.name << ": " << said;
        EXPECT_FALSE(fs::exists(home / "unmounted")) << c.name;
        // Compared for the runs that went on despite the damage, where leaving the stores alone is
        // part of the promise.
        if (c.status == 0) EXPECT_EQ(storesIn(), before) << c.name;
    }
}

TEST_F(Commands, RealExecutableRunsACommandWithoutTheScreenLibraries) {
    const fs::path binary = cobblemereBinary();
    if (binary.empty() || !fs::exists(binary)) GTEST_SKIP() << "the cobblemere executable is not built";
    CMExternalFilesManager::shared().addExternalURL(folder, false);
    // In the command below the redirections apply from left to right: standard error goes to the
    // captured output first, and only then is standard output dropped. The other way round, both
    // would be lost.
    int status = -1;
    // The loader's trace of every library the process loads (standard error), and the command's own output.
    const std::string trace =
        commandOutput("LD_DEBUG=libs '" + binary.string() + "' list-folders 2>&1 >/dev/null", &status);
    EXPECT_EQ(status, 0);
    // Shows that the trace really was captured. With an empty trace, the next check would pass
    // without proving anything.
    EXPECT_NE(trace.find("libsqlite3"), std::string::npos) << "no loader trace";
    EXPECT_EQ(trace.find("libQt6"), std::string::npos) << trace;
    // Other tests of the suite may have bookmarked folders of their own in this process's home.
    const std::string listed = "\n" + commandOutput("'" + binary.string() + "' list-folders");
    // The line break put in front of the output lets the folder match as a whole line even when it
    // is listed first, and keeps a longer path that ends the same way from matching.
    EXPECT_NE(listed.find("\n" + folder.string() + "\n"), std::string::npos) << listed;
}

// `cobblemere` loads ICU at its first call. A command that reads no text starts without it
// (the loader's trace lists the libraries that came), and says its durations with the separator
// of the user's locale all the same; a command that reads text loads it and reads as before.
TEST_F(Commands, RealExecutableLoadsICUOnlyWhenItReadsText) {
    const fs::path binary = cobblemereBinary();
    if (binary.empty() || !fs::exists(binary)) GTEST_SKIP() << "the cobblemere executable is not built";
    CMExternalFilesManager::shared().addExternalURL(folder, false);
    const std::string command = "'" + binary.string() + "'";
    const std::string inFolder = " --folder '" + folder.string() + "' --database db.sqlite";
    // With LD_DEBUG_OUTPUT the loader writes to a file whose name is this one followed by a dot
    // and the process id. This keeps the trace out of the output that the checks below read.
    const std::string trace = " LD_DEBUG=libs LD_DEBUG_OUTPUT='" + (dir / "trace").string() + "' ";
    // Reads the trace files and deletes them, so each call answers for the runs since the previous
    // one. It has to be called once after every traced run, or an earlier trace would count for a
    // later command.
    auto icuCame = [&] {
        std::string all;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().rfind("trace.", 0) == 0) {
                all += testing::readFile(entry.path());
                fs::remove(entry.path());
            }
        EXPECT_NE(all.find("libsqlite3"), std::string::npos) << "no loader trace";
        return all.find("libicuuc") != std::string::npos;
    };
    // The rows cover the usual order of the locale variables: LC_ALL comes before LC_MESSAGES, and
    // that before LANG. ICU is expected in the rows whose separator is a comma.
    struct Case {
        const char* environment;
        char separator;  // of the summary's duration
        bool icu;
    } cases[] = {
        {"", '.', false},
        {"LANG=C.UTF-8", '.', false},
        {"LANG=en_US.UTF-8", '.', false},
        {"LC_ALL= LANG=de_DE.UTF-8", '.', false},  // an empty LC_ALL: ICU takes root
        {"LANG=de_DE.UTF-8", ',', true},
        {"LANG=en_ZA.UTF-8", ',', true},
        {"LC_ALL=de_DE.UTF-8 LANG=C", ',', true},
        {"LC_MESSAGES=fr_FR.UTF-8 LANG=en_US.UTF-8", ',', true},
    };
    for (const auto& c : cases) {
        int status = -1;
        const std::string out =
            commandOutput("env -u LC_ALL -u LC_MESSAGES -u LANG " + std::string(c.environment) + trace + command +
                              " run-query" + inFolder + " --export-type csv --query 'SELECT 1'",
                          &status);
        EXPECT_EQ(status, 0) << c.environment;
        // "SELECT 1,Status: OK,0.000239", the duration quoted where its separator is a comma.
        const auto line = out.find("SELECT 1,");
        ASSERT_NE(line, std::string::npos) << c.environment << ": " << out;
        const std::string row = out.substr(line, out.find('\n', line) - line);
        // Skips the three characters of "OK,". For a comma locale the rest starts with a quote, as
        // in "0,000239", which is why the next check searches for the zero and its separator
        // instead of expecting them at the start.
        const std::string duration = row.substr(row.rfind("OK,") + 3);
        EXPECT_NE(duration.find(std::string("0") + c.separator), std::string::npos) << c.environment << ": " << row;
        EXPECT_EQ(icuCame(), c.icu) << c.environment;
    }

    // Text that is not UTF-8 is detected and decoded, and a Markdown table pads by characters.
    writeFile(folder / "latin1.csv", "name,n\n\xE9t\xE9,1\n");
    int status = -1;
    const std::string said =
        commandOutput("env LANG=C" + trace + command + " import-csv --import-source file --csv-file '" +
                          (folder / "latin1.csv").string() + "'" + inFolder +
                          " --import-table-option new --input-table-name imported 2>&1",
                      &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_TRUE(icuCame());
    // The single byte E9 of the file is stored as the two bytes C3 A9, with 74 for the t between
    // them, so the text was converted and not copied. This shell call carries no trace setting and
    // does not disturb icuCame().
    EXPECT_EQ(shell("", "SELECT hex(name), n FROM imported"), "C3A974C3A9|1\n");
    const std::string table = commandOutput("env LANG=C" + trace + command + " run-query" + inFolder +
                                                " --export-type markdown --skip-summary --query "
                                                "'SELECT name FROM imported'",
                                            &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(icuCame());
    // The column is as wide as its header, 4 characters. "été" has 3 and gets one space of
    // padding; counted in bytes it would have 5, and the table would no longer line up.
    EXPECT_NE(table.find("| name |\n|:-----|\n| été  |"), std::string::npos) << table;
}

}  // namespace
}  // namespace cobblemere
