/*
 * Turns the command line into intent requests, runs them and maps their responses to output and
 * exit statuses. addIntentSubcommands registers the commands of one table; each command's callback
 * runs after parsing, fills an intent from the options that were given, and either calls a handler
 * in this process or sends the intent to the application. Results go to standard output and
 * messages to standard error. All callbacks share one Shared object, and they report their status
 * through its finish.
 */
#include "app/IntentCommands.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <iterator>
#include <map>
#include <memory>

#include "app/HandOverServer.h"
#include "app/ImportCSVIntentHandler.h"
#include "app/InAppHandOver.h"
#include "app/IntentJSON.h"
#include "app/RunQueryIntentHandler.h"
#include "platform/FolderWatcher.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

// The values every command shares; held by the subcommands' callbacks.
struct Shared {
    IntentCommandContext context;
    // Points at the caller's variable, set by addIntentSubcommands, and has to be valid when a
    // callback runs.
    int* exitCode = nullptr;
    std::ostream& out() const { return context.out ? *context.out : std::cout; }
    std::ostream& err() const { return context.err ? *context.err : std::cerr; }
    std::istream& in() const { return context.in ? *context.in : std::cin; }
    // Sets the exit status; output that could not be written (a full disk, a closed pipe) is
    // a failure even when the command itself succeeded.
    void finish(int status) const {
        // The flush comes first because a buffered write may fail only then. A status other than 0
        // is kept: 13 stays 13 on a full disk, while 0 becomes 1.
        out().flush();
        if (status == 0 && !out()) {
            err() << "cobblemere: the output could not be written\n";
            status = 1;
        }
        *exitCode = status;
    }
    // Hands a request to the running application; the reply, or a refusal with its reason.
    HandOverResult handOver(const std::string& line) const {
        // A function set in the context takes the place of the socket and of starting the
        // application.
        if (context.handOver) return context.handOver(line);
        return handOverToApplication(HandOverServer::defaultSocketPath(), line, &startApplicationProcess);
    }
    template <typename Handler>
    Handler handler() const {
        // Given items are passed straight to the handler. Otherwise watching has to be switched
        // off before the handler is constructed, hence the order below.
        if (context.bookmarkedItems) return Handler(context.bookmarkedItems);
        // The command runs in this process, which ends with it: the bookmarked folders are
        // looked up, never watched, so no watcher thread is started for them.
        FolderWatcher::useNoWatching();
        return Handler();
    }
};

// Shown below the help of run-query and import-csv. The numbers are written out by hand, so a
// change to the two constants below or to the exit status functions has to be repeated here.
const char* exitStatusHelp =
    "Exit status: 0 success; 1 a list command failed (not a bookmarked folder, unreadable database) or the "
    "output could not be written; "
    "10 \"Query is empty.\"; 11 \"No available database selected.\"; 12 \"Save query result failed.\"; 13 the run "
    "ended with an "
    "error (the results are still printed); 20 \"No available database selected.\"; 21 \"No available CSV "
    "data specified.\"; 22 the import failed; 30 with --in-app: the application is already running a "
    "command of that kind; 31 with --in-app: the application could not be reached or refused the request; 100 and "
    "up: the command line itself could not be parsed.";

constexpr int kBusyExitStatus = 30;
constexpr int kHandOverFailedExitStatus = 31;

// The application's response to a request, read by `read`; or the exit status of a failure
// (after saying why on standard error).
template <typename Response>
std::optional<Response> inAppResponse(const char* command, const HandOverResult& result, std::ostream& err,
                                      int& failureStatus,
                                      std::optional<Response> (*read)(const IntentJSON::JSON&, std::string&)) {
    // Holds the reason in case no response can be read. `read` gets the same string, so it can put
    // its own reason there when an accepted reply does not decode.
    std::string error = result.error.empty() ? std::string("the application gave no response") : result.error;
    std::optional<Response> response;
    if (result.status == HandOverResult::Status::accepted && result.reply.response)
        response = read(*result.reply.response, error);
    if (!response) {
        err << "cobblemere " << command << ": " << error << '\n';
        // A busy application gives 30. Everything else, including an accepted reply without a
        // readable response, gives 31.
        failureStatus = result.reply.busy ? kBusyExitStatus : kHandOverFailedExitStatus;
    }
    return response;
}

// Ties the command name used in messages to the matching reader, so that both callers, the
// subcommand and handedOverActivityStatus, report failures alike.
std::optional<RunQueryIntentResponse> inAppRunQueryResponse(const HandOverResult& result, std::ostream& err,
                                                            int& failureStatus) {
    return inAppResponse("run-query", result, err, failureStatus, &IntentJSON::runQueryResponse);
}

std::optional<ImportCSVIntentResponse> inAppImportCSVResponse(const HandOverResult& result, std::ostream& err,
                                                              int& failureStatus) {
    return inAppResponse("import-csv", result, err, failureStatus, &IntentJSON::importCSVResponse);
}

// The warning of a finished import, or why it failed.
void printImportMessages(const ImportCSVIntentResponse& response, std::ostream& err) {
    // On success only the warning belongs on standard error; the import result is left to the
    // caller, which may print it on standard output.
    if (response.code == ImportCSVIntentResponseCode::success) {
        if (response.warning) err << "cobblemere import-csv: " << *response.warning << '\n';
        return;
    }
    if (response.errorMessage) err << "cobblemere import-csv: " << *response.errorMessage << '\n';
    // The reason the database could not be read, when there is one beside the message.
    if (response.importResult && response.importResult != response.errorMessage)
        err << "cobblemere import-csv: " << *response.importResult << '\n';
}

// A folder counts as bookmarked when the handler can resolve its path; the path alone proves
// nothing.
bool isBookmarked(const IntentFolder& folder, const DatabaseSelectingIntentHandler& handler) {
    return handler.resolveExternalFolderURL(folder.url).has_value();
}

// The numbers in these four tables are cast straight to the intent enums and must agree with them.
// None of them is 0, because 0 is what the variables hold when the option is left out.
const std::map<std::string, std::int64_t> exportTypes{{"csv", 1}, {"json", 2}, {"markdown", 3}};
const std::map<std::string, std::int64_t> delimiters{{"tab", 1}, {"comma", 2}, {"semicolon", 3}};
const std::map<std::string, std::int64_t> importSources{{"text", 1}, {"file", 2}, {"folder-file", 3}};
const std::map<std::string, std::int64_t> tableOptions{{"new", 1}, {"existing", 2}};

// Keeps "not given" apart from "given as false". Without --first-line-is-header the intent gets no
// value and startImport takes true; with the value false it gets false.
std::optional<bool> flagValue(const CLI::Option* option, bool value) {
    return option->count() ? std::optional<bool>(value) : std::nullopt;
}

// Prints one text per result, separated by an empty line.
void printTexts(std::ostream& out, const std::vector<std::string>& texts, std::size_t first) {
    // Starting at 1 leaves out the summary, which stands first. For the texts S, A, B and first =
    // 1 this prints A, an empty line and B: the separator is written only between printed texts.
    // With fewer texts than `first` nothing is printed.
    for (std::size_t i = first; i < texts.size(); ++i) {
        if (i > first) out << '\n';
        out << texts[i] << '\n';
    }
    out.flush();
}

void addRunQuery(CLI::App& app, const std::shared_ptr<Shared>& shared) {
    struct Values {
        std::string query, folder, database, saveToFolder, prefix;
        std::int64_t exportType = 0, delimiter = 0;
        bool includeHeader = true, skipSummary = false, inApp = false;
    };
    // CLI11 writes into these variables during parsing, after this function has returned. The
    // callback's copy of the pointer keeps them alive until then; plain locals would be gone.
    auto values = std::make_shared<Values>();
    auto* sub = app.add_subcommand("run-query",
                                   "Run Query: run SQL against a database file in a bookmarked folder and print the "
                                   "results (the summary of all statements first), optionally also saving them as "
                                   "files.");
    sub->footer(exitStatusHelp);
    auto* query = sub->add_option("--query", values->query,
                                  "The SQL to run (one or more statements); \"-\" reads it from standard input");
    auto* folder = sub->add_option("--folder", values->folder, "The bookmarked folder that holds the database");
    auto* database = sub->add_option("--database", values->database, "The database file's name in that folder");
    // The transformer replaces the name by its number before it is stored: "JSON" becomes 2,
    // whatever its case. A name not in the table is a parse error, so the callback does not run.
    sub->add_option("--export-type", values->exportType,
                    "Format of the result texts: csv, json or markdown (none: the texts are empty)")
        ->transform(CLI::CheckedTransformer(exportTypes, CLI::ignore_case));
    // Takes a value instead of being a flag, because the default is true and a flag could not
    // switch it off.
    auto* header = sub->add_option("--include-header", values->includeHeader,
                                   "CSV only: write the column names first (true or false; default true)");
    sub->add_option("--delimiter", values->delimiter,
                    "CSV only: field separator: tab, comma or semicolon (default comma)")
        ->transform(CLI::CheckedTransformer(delimiters, CLI::ignore_case));
    auto* save = sub->add_option("--save-to-folder", values->saveToFolder,
                                 "Bookmarked folder to save the result files in (absent: nothing is saved)");
    auto* prefix = sub->add_option("--save-to-file-name-prefix", values->prefix,
                                   "Text put before each saved file's name (default empty)");
    sub->add_flag("--skip-summary", values->skipSummary, "Do not print the summary of the statements");
    sub->add_flag("--in-app", values->inApp,
                  "Run it in the running application (started when none runs), under its progress overlay, and "
                  "print its response");

    // Captures by value: the option pointers belong to the CLI11 app, and the two shared pointers
    // keep the values and the context alive.
    sub->callback([=] {
        auto handler = shared->handler<RunQueryIntentHandler>();
        RunQueryIntent intent;
        // count tells a missing option from an empty value: without --query the intent has no
        // query, with --query "" it has an empty one.
        if (query->count()) {
            // A lone "-" reads standard input to its end, so the command waits until the input is
            // closed.
            if (values->query == "-") {
                intent.query = std::string(std::istreambuf_iterator<char>(shared->in()), {});
            } else {
                intent.query = values->query;
            }
        }
        // folderSpelled gets the handler along with the typed text, so the handler has to exist
        // before the intent is filled.
        if (folder->count()) intent.externalFolder = folderSpelled(values->folder, handler);
        if (database->count()) intent.database = values->database;
        intent.exportType = static_cast<IntentExportType>(values->exportType);
        // Left unset when the option is absent, so the default is chosen where the intent is
        // carried out.
        intent.includeHeader = header->count() ? std::optional<bool>(values->includeHeader) : std::nullopt;
        intent.delimiter = static_cast<IntentCSVDelimiter>(values->delimiter);
        if (save->count()) {
            intent.saveToFolder = folderSpelled(values->saveToFolder, handler);
            // A save folder that is not bookmarked would silently save nothing.
            if (!isBookmarked(*intent.saveToFolder, handler)) {
                shared->err() << "cobblemere run-query: not a bookmarked folder: " << values->saveToFolder << '\n';
                // Uses the same status as a failed save, 12 in the help text. The query has not
                // run at this point, so the database is unchanged.
                shared->finish(runQueryExitStatus(RunQueryIntentResponseCode::saveFailed));
                return;
            }
        }
        if (prefix->count()) intent.saveToFileNamePrefix = values->prefix;

        std::optional<RunQueryIntentResponse> inAppResponse;
        if (values->inApp) {
            int failure = 0;
            // The whole intent is encoded into one request line. The call returns when the
            // application has answered, or when it refused or could not be reached; `failure` is
            // then set.
            inAppResponse = inAppRunQueryResponse(shared->handOver(HandOverMessage::encodeRunQueryRequest(intent)),
                                                  shared->err(), failure);
            if (!inAppResponse) {
                shared->finish(failure);
                return;
            }
        }
        // Run here, the texts are printed as the rows are read; from the application, as answered.
        const bool ranInApp = inAppResponse.has_value();
        // In this process handlePrinting writes the results itself while the query runs. A
        // response from the application already holds the finished texts.
        RunQueryIntentResponse response =
            ranInApp ? std::move(*inAppResponse) : handler.handlePrinting(intent, shared->out(), values->skipSummary);
        // Only for the application's response; after handlePrinting this would print the results a
        // second time.
        if (ranInApp) printTexts(shared->out(), response.queryResults, values->skipSummary ? 1 : 0);
        // Printed for results from either place. With status 13 the texts are already on standard
        // output, and this line gives the reason on standard error.
        if (response.errorMessage) shared->err() << "cobblemere run-query: " << *response.errorMessage << '\n';
        shared->finish(runQueryExitStatus(response.code));
    });
}

// Built like addRunQuery. The options are not checked against each other here: a source without
// its matching option is found by the import handler, which answers that no CSV data was
// specified.
void addImportCSV(CLI::App& app, const std::shared_ptr<Shared>& shared) {
    struct Values {
        std::string csvText, csvFile, csvFolder, csvName, folder, database, inputTable, chosenTable;
        std::int64_t source = 0, delimiter = 0, tableOption = 0, columnCount = 0;
        bool transpose = false, header = true, truncate = false, inApp = false;
    };
    auto values = std::make_shared<Values>();
    auto* sub = app.add_subcommand("import-csv",
                                   "Import CSV: import CSV text or a CSV file into a new or existing table of a "
                                   "database file in a bookmarked folder.");
    sub->footer(exitStatusHelp);
    sub->add_option("--import-source", values->source,
                    "Where the CSV comes from: text (--csv-text), file (--csv-file) or folder-file "
                    "(--csv-folder and --csv-file-in-folder)")
        ->transform(CLI::CheckedTransformer(importSources, CLI::ignore_case));
    auto* csvText =
        sub->add_option("--csv-text", values->csvText, "The CSV text, source text; \"-\" reads standard input");
    auto* csvFile = sub->add_option("--csv-file", values->csvFile, "The CSV file, source file");
    auto* csvFolder =
        sub->add_option("--csv-folder", values->csvFolder, "Bookmarked folder of the CSV file, source folder-file");
    auto* csvName =
        sub->add_option("--csv-file-in-folder", values->csvName, "File name in that folder, source folder-file");
    auto* folder = sub->add_option("--folder", values->folder, "Bookmarked folder that holds the database");
    auto* database = sub->add_option("--database", values->database, "The database file's name in that folder");
    auto* transpose =
        sub->add_option("--transpose", values->transpose, "Import rows as columns (true or false; default false)");
    auto* header = sub->add_option("--first-line-is-header", values->header,
                                   "The first line holds the column names (true or false; default true)");
    // The value may be 0 or negative; startImport drops such a count, so it acts like a missing
    // option.
    auto* columns =
        sub->add_option("--column-count", values->columnCount, "Fixed number of columns; 0 or less means none given");
    sub->add_option("--delimiter", values->delimiter, "Field separator: tab, comma or semicolon (default comma)")
        ->transform(CLI::CheckedTransformer(delimiters, CLI::ignore_case));
    sub->add_option("--import-table-option", values->tableOption,
                    "Which table name applies: new (--input-table-name) or existing (--chosen-table-name); "
                    "none: a new table with a default name")
        ->transform(CLI::CheckedTransformer(tableOptions, CLI::ignore_case));
    auto* input = sub->add_option("--input-table-name", values->inputTable, "Table name typed in, option new");
    auto* chosen = sub->add_option("--chosen-table-name", values->chosenTable,
                                   "Table name picked from the database's tables (see list-tables), option existing");
    auto* truncate = sub->add_option("--truncate-table-before-import", values->truncate,
                                     "Empty the table before importing (true or false; default false)");
    sub->add_flag("--in-app", values->inApp,
                  "Import in the running application (started when none runs), under its progress overlay, and "
                  "print its response");

    sub->callback([=] {
        auto handler = shared->handler<ImportCSVIntentHandler>();
        ImportCSVIntent intent;
        intent.importSource = static_cast<IntentCSVImportSource>(values->source);
        // As with the query, "-" stands for the whole of standard input. It is read even when
        // another import source was chosen, because only the presence of --csv-text is looked at.
        if (csvText->count()) {
            intent.csvText = values->csvText == "-" ? std::string(std::istreambuf_iterator<char>(shared->in()), {})
                                                    : values->csvText;
        }
        if (csvFile->count()) intent.csvFile = fs::path(values->csvFile);
        if (csvFolder->count()) intent.csvExternalFolder = folderSpelled(values->csvFolder, handler);
        if (csvName->count()) intent.csvFileInExternalFolder = values->csvName;
        if (folder->count()) intent.externalFolder = folderSpelled(values->folder, handler);
        if (database->count()) intent.database = values->database;
        // An absent switch stays absent in the intent, and startImport supplies the default. This
        // holds for the header and truncate switches below as well.
        intent.transpose = flagValue(transpose, values->transpose);
        intent.firstLineIsHeader = flagValue(header, values->header);
        if (columns->count()) intent.columnCount = values->columnCount;
        intent.delimiter = static_cast<IntentCSVDelimiter>(values->delimiter);
        // Without the option this casts 0, which selects neither name, so the table name reaches
        // the import empty.
        intent.importTableOption = static_cast<ImportToTableOption>(values->tableOption);
        if (input->count()) intent.inputTableName = values->inputTable;
        if (chosen->count()) intent.chosenTableName = values->chosenTable;
        intent.truncateTableBeforeImport = flagValue(truncate, values->truncate);
        // The application runs from another folder: a relative CSV file is this command's.
        if (values->inApp && intent.csvFile) intent.csvFile = fs::absolute(*intent.csvFile);

        std::optional<ImportCSVIntentResponse> inAppResponse;
        // The handler built above is still needed in this case, since the folders were matched
        // with it before the request is encoded.
        if (values->inApp) {
            int failure = 0;
            inAppResponse = inAppImportCSVResponse(shared->handOver(HandOverMessage::encodeImportCSVRequest(intent)),
                                                   shared->err(), failure);
            if (!inAppResponse) {
                shared->finish(failure);
                return;
            }
        }
        // handle is called without its second argument, which is false by default, so it does not
        // answer continueInApp here and the import runs in this process.
        auto response = inAppResponse ? std::move(*inAppResponse) : handler.handle(intent);
        if (response.code == ImportCSVIntentResponseCode::success)
            shared->out() << response.importResult.value_or("") << '\n';
        // Goes to standard error, so a warning does not mix with the result text on standard
        // output.
        printImportMessages(response, shared->err());
        shared->out().flush();
        shared->finish(importCSVExitStatus(response.code));
    });
}

void printLines(std::ostream& out, const std::vector<std::string>& lines) {
    for (const auto& line : lines) out << line << '\n';
    out.flush();
}

// Needs no intent: the bookmarked folders come straight from the base handler, one path per line.
// Having no bookmarks is a success with empty output.
void addListFolders(CLI::App& app, const std::shared_ptr<Shared>& shared) {
    app.add_subcommand("list-folders", "List the bookmarked folders (the choices of every folder parameter)")
        ->callback([=] {
            auto handler = shared->handler<DatabaseSelectingIntentHandler>();
            for (const auto& folder : handler.bookmarkedFolders()) shared->out() << folder.url.string() << '\n';
            shared->out().flush();
            shared->finish(0);
        });
}

// list-databases and list-csv-files: the files of one bookmarked folder.
void addFileList(CLI::App& app, const std::shared_ptr<Shared>& shared, const char* name, const char* description,
                 bool csv) {
    // Shared for the same reason as the values of the other commands: the parser fills it after
    // this function has returned.
    auto folder = std::make_shared<std::string>();
    auto* sub = app.add_subcommand(name, description);
    sub->add_option("--folder", *folder, "The bookmarked folder to list")->required();
    // `name` is captured as a bare pointer, so callers must pass text that outlives the parser;
    // both callers pass string literals.
    sub->callback([=] {
        auto handler = shared->handler<ImportCSVIntentHandler>();
        ImportCSVIntent intent;
        auto chosen = folderSpelled(*folder, handler);
        // Tells a folder that is not bookmarked, status 1 with a message, from a bookmarked folder
        // without matching files, which prints nothing and ends with 0.
        if (!isBookmarked(chosen, handler)) {
            shared->err() << "cobblemere " << name << ": not a bookmarked folder: " << *folder << '\n';
            shared->finish(1);
            return;
        }
        // The two option methods read different fields: the database list uses externalFolder and
        // the CSV list csvExternalFolder. Setting both lets one callback serve either command.
        intent.externalFolder = chosen;
        intent.csvExternalFolder = chosen;
        printLines(shared->out(), csv ? handler.provideCsvFileInExternalFolderOptions(intent)
                                      : handler.provideDatabaseOptions(intent));
        shared->finish(0);
    });
}

void addListDatabases(CLI::App& app, const std::shared_ptr<Shared>& shared) {
    addFileList(app, shared, "list-databases",
                "List the database files in a bookmarked folder (the choices of --database)", false);
}

void addListCSVFiles(CLI::App& app, const std::shared_ptr<Shared>& shared) {
    addFileList(app, shared, "list-csv-files",
                "List the CSV files in a bookmarked folder (the choices of --csv-file-in-folder)", true);
}

void addListTables(CLI::App& app, const std::shared_ptr<Shared>& shared) {
    // first is the folder, second the database name.
    auto values = std::make_shared<std::pair<std::string, std::string>>();
    auto* tables =
        app.add_subcommand("list-tables", "List the tables of a database (the choices of --chosen-table-name)");
    tables->add_option("--folder", values->first, "Bookmarked folder that holds the database")->required();
    tables->add_option("--database", values->second, "The database file's name in that folder")->required();
    tables->callback([=] {
        auto handler = shared->handler<ImportCSVIntentHandler>();
        ImportCSVIntent intent;
        intent.externalFolder = folderSpelled(values->first, handler);
        intent.database = values->second;
        std::optional<SQLiteError> error;
        // Opens the database to read its names. No bookmark check is needed before it: a path that
        // cannot be resolved comes back as an error from openIntentDatabase and ends with status
        // 1.
        auto names = handler.provideChosenTableNameOptions(intent, error);
        if (error) {
            shared->err() << "cobblemere list-tables: " << error->errorDescription << '\n';
            shared->finish(1);
            return;
        }
        printLines(shared->out(), names);
        shared->finish(0);
    });
}

// Every command, in the order the help lists them.
const struct {
    // Must equal the name that `add` registers, because addIntentSubcommands looks the subcommand
    // up by it and CLI11 throws when there is none.
    const char* name;
    void (*add)(CLI::App&, const std::shared_ptr<Shared>&);
} commands[] = {
    {"run-query", addRunQuery},           {"import-csv", addImportCSV},        {"list-folders", addListFolders},
    {"list-databases", addListDatabases}, {"list-csv-files", addListCSVFiles}, {"list-tables", addListTables},
};

}  // namespace

// Rewrites the folders of a request in place to the spelling that the handler's bookmarks use. A
// request may hold a query or an import, and absent folders are skipped.
void matchBookmarkedFolders(HandOverRequest& activity, const DatabaseSelectingIntentHandler& handler) {
    auto match = [&handler](std::optional<IntentFolder>& folder) {
        if (!folder) return;
        IntentFolder bookmarked = folderSpelled(folder->url.string(), handler);
        // A folder that matches no bookmark keeps the path it came with, so later messages and
        // checks see what was asked for.
        if (isBookmarked(bookmarked, handler)) folder = std::move(bookmarked);
    };
    if (activity.runQuery) {
        match(activity.runQuery->externalFolder);
        match(activity.runQuery->saveToFolder);
    }
    if (activity.importCSV) {
        match(activity.importCSV->externalFolder);
        match(activity.importCSV->csvExternalFolder);
    }
}

// Gives a handed-over request the same messages and exit statuses as the subcommands. The result
// texts themselves are not printed, since only an error stream is passed in.
int handedOverActivityStatus(HandOverRequest::Kind kind, const HandOverResult& result, std::ostream& err) {
    int failure = 0;
    switch (kind) {
    case HandOverRequest::Kind::runQuery: {
        auto response = inAppRunQueryResponse(result, err, failure);
        if (!response) return failure;
        if (response->errorMessage) err << "cobblemere run-query: " << *response->errorMessage << '\n';
        return runQueryExitStatus(response->code);
    }
    case HandOverRequest::Kind::importCSV: {
        auto response = inAppImportCSVResponse(result, err, failure);
        if (!response) return failure;
        printImportMessages(*response, err);
        return importCSVExitStatus(response->code);
    }
    // Opening has no response to read, so acceptance alone decides: 0 when accepted, otherwise 31
    // with the reason.
    case HandOverRequest::Kind::open:
        break;
    }
    if (result.status == HandOverResult::Status::accepted) return 0;
    err << "cobblemere: " << result.error << '\n';
    return kHandOverFailedExitStatus;
}

// Registers the commands before parsing; nothing runs until the parser calls a callback. exitCode
// is kept by address and must outlive the parsing. It is written only when a callback finishes, so
// the caller's starting value stands when no command runs.
void addIntentSubcommands(CLI::App& app, int& exitCode, IntentCommandContext context, std::string_view only) {
    auto shared = std::make_shared<Shared>();
    shared->context = std::move(context);
    shared->exitCode = &exitCode;
    for (const auto& command : commands) {
        // An empty `only` registers all commands, a name registers just that one, and an unknown
        // name registers none.
        if (!only.empty() && only != command.name) continue;
        command.add(app, shared);
        // The window's own extra arguments must not reach the commands: a mistyped option is an error.
        app.get_subcommand(command.name)->allow_extras(false);
    }
}

// Finds the one command that a command line names, by its first argument. `run-query --query x`
// gives "run-query". An argument list that does not start with a command gives an empty result,
// which as `only` means every command. The view returned points into the table, not into argv, so
// it stays valid.
std::string_view intentCommandNamed(int argc, const char* const* argv) {
    auto commandNamed = [](std::string_view argument) -> std::string_view {
        for (const auto& command : commands)
            if (argument == command.name) return command.name;
        return {};
    };
    if (argc < 2) return {};
    const std::string_view named = commandNamed(argv[1]);
    // A second command name anywhere makes the result empty, even where it is an option's value:
    // `import-csv --database list-tables` gives no name, because this loop does not know which
    // arguments are values.
    for (int i = 2; i < argc && !named.empty(); ++i) {
        if (!commandNamed(argv[i]).empty()) return {};
    }
    return named;
}

}  // namespace cobblemere
