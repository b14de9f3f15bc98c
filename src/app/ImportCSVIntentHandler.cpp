/*
 * Answers the option lists of an import request and carries out the import itself. A request
 * passes through handle, which turns down a database or a CSV file in a folder that cannot be
 * resolved, and then startImport, which settles the CSV source first, opens the database second
 * and runs the import last. An SQLiteError on the way becomes a response with a code and a text.
 * database_ and tables_ are shared state: openDatabase sets the first, loadTableNames fills the
 * second, and later calls on the same handler use them again.
 */
#include "app/ImportCSVIntentHandler.h"

#include "database/CMDatabaseTablesKindProtocol.h"
#include "database/CMLocalDatabase.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"
#include "transfer/DataImportCSV.h"

#include <sqlite3.h>

#include <cstdio>

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

// Keeps an absent folder absent, so that databaseURL is not handed an empty path in its place.
std::optional<fs::path> folderURL(const std::optional<IntentFolder>& folder) {
    return folder ? std::optional<fs::path>(folder->url) : std::nullopt;
}

ImportCSVIntentResponse failure(std::int64_t code, std::string message) {
    ImportCSVIntentResponse response(code);
    response.errorMessage = std::move(message);
    return response;
}

ImportCSVIntentResponse noDatabase() {
    return failure(ImportCSVIntentResponseCode::noDatabase, localizedString("No available database selected."));
}

ImportCSVIntentResponse noCSVData() {
    return failure(ImportCSVIntentResponseCode::noCSVData, localizedString("No available CSV data specified."));
}

// Everything but tab and semicolon becomes a comma, so a request that names no delimiter is split
// at commas.
CSVDelimiter csvDelimiter(IntentCSVDelimiter delimiter) {
    switch (delimiter) {
    case IntentCSVDelimiter::tab:
        return CSVDelimiter::tab;
    case IntentCSVDelimiter::semicolon:
        return CSVDelimiter::semicolon;
    default:
        return CSVDelimiter::comma;
    }
}

}  // namespace

ImportCSVIntentHandler::~ImportCSVIntentHandler() = default;

std::vector<std::string> ImportCSVIntentHandler::provideDatabaseOptions(const ImportCSVIntent& intent) const {
    return DatabaseSelectingIntentHandler::provideDatabaseOptions(intent.externalFolder,
                                                                  {CobblemereConstants::databaseTypeIdentifier()});
}

std::vector<std::string> ImportCSVIntentHandler::provideCsvFileInExternalFolderOptions(
    const ImportCSVIntent& intent) const {
    return DatabaseSelectingIntentHandler::provideDatabaseOptions(
        intent.csvExternalFolder, {CobblemereConstants::commaSeparatedTextTypeIdentifier()});
}

std::vector<std::string> ImportCSVIntentHandler::provideChosenTableNameOptions(const ImportCSVIntent& intent,
                                                                               std::optional<SQLiteError>& error) {
    // Opening also fills tables_. When the handler already has its database, the call returns at
    // once and the names loaded earlier are given.
    openIntentDatabase(intent, error);
    if (error) return {};
    return tables_;
}

void ImportCSVIntentHandler::openIntentDatabase(const ImportCSVIntent& intent, std::optional<SQLiteError>& error) {
    error.reset();
    auto url = databaseURL(folderURL(intent.externalFolder), intent.database);
    if (!url) {
        error = SQLiteError{-1, "Read database failed."};
        return;
    }
    openDatabase(url, error);
}

void ImportCSVIntentHandler::openDatabase(const std::optional<fs::path>& url, std::optional<SQLiteError>& error) {
    error.reset();
    // Tested before url: once a database is open, even an absent url is no error.
    if (database_) return;
    if (!url) {
        error = SQLiteError{-1, localizedString("Invalid parameter")};
        return;
    }
    database_ = std::make_shared<CMLocalDatabase>(*url);
    loadTableNames(error);
}

void ImportCSVIntentHandler::loadTableNames(std::optional<SQLiteError>& error) {
    error.reset();
    if (!database_) {
        error = SQLiteError{-1, localizedString("Database has not be initialized")};
        return;
    }
    // The reload comes before the clear, so a failed reload leaves the earlier names in tables_.
    database_->reloadTablesAndViews(error);
    if (error) return;
    tables_.clear();
    for (const auto& table : database_->tables()->tables()) tables_.push_back(table->name());
}

ImportCSVIntentResponse ImportCSVIntentHandler::handle(const ImportCSVIntent& intent, bool isApplicationInBackground) {
    // Decided before the request is checked, so an incomplete request is also told to continue in
    // the application.
    if (intent.runInApp.value_or(false) && isApplicationInBackground) {
        return ImportCSVIntentResponse(ImportCSVIntentResponseCode::continueInApp, importCSVIntentActivityType);
    }
    // The database is checked first: a request that lacks both a database and a CSV file is
    // answered with noDatabase. CSV text and a single file are checked later, in startImport.
    if (!databaseURL(folderURL(intent.externalFolder), intent.database)) return noDatabase();
    if (intent.importSource == IntentCSVImportSource::csvFileInExternalFolder &&
        !databaseURL(folderURL(intent.csvExternalFolder), intent.csvFileInExternalFolder)) {
        return noCSVData();
    }
    return startImport(intent);
}

namespace {

// A CSV file to import: it can be opened and is not empty.
bool readableCSVFile(const fs::path& file) {
    std::error_code ec;
    // On an error file_size returns the largest value of its type, not 0, so ec has to be tested
    // after it. A missing file already stops at is_regular_file.
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) == 0 || ec) return false;
    // A file can exist, have a size and still deny reading; the trial open finds this out before
    // the database is opened.
    std::FILE* opened = std::fopen(file.c_str(), "rb");
    if (!opened) return false;
    std::fclose(opened);
    return true;
}

// Both fields get the same text. printImportMessages compares them and prints the text once.
ImportCSVIntentResponse importFailure(const SQLiteError& failure) {
    ImportCSVIntentResponse response(ImportCSVIntentResponseCode::importFailed);
    const std::string message = localizedError() + "\n" + failure.errorDescription;
    response.importResult = message;
    response.errorMessage = message;
    return response;
}

bool isBusy(const SQLiteError& error) {
    // The low byte of an extended SQLite code is its primary code: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff gives 5, SQLITE_BUSY. The -1 used for errors raised in this class gives 255
    // and matches neither.
    const int primary = error.code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace

ImportCSVIntentResponse ImportCSVIntentHandler::startImport(const ImportCSVIntent& intent) {
    // A file is read as a stream by the import itself; only text is held here.
    std::optional<DataImportSource> source;
    std::optional<fs::path> sourceURL;
    switch (intent.importSource) {
    case IntentCSVImportSource::csvText:
        // Text that is present but empty still makes a source; only absent text leaves it unset.
        if (intent.csvText) source = DataImportSource::fromText(*intent.csvText);
        break;
    case IntentCSVImportSource::csvFile:
        sourceURL = intent.csvFile;
        break;
    case IntentCSVImportSource::csvFileInExternalFolder:
        sourceURL = databaseURL(folderURL(intent.csvExternalFolder), intent.csvFileInExternalFolder);
        break;
    case IntentCSVImportSource::unknown:
        break;
    }
    if (sourceURL) {
        if (!readableCSVFile(*sourceURL)) return noCSVData();  // unreadable or empty file
        source = DataImportSource::fromFile(sourceURL);
    }
    // Absent text, an absent file path and an unknown source all end here, before the database is
    // opened.
    if (!source) return noCSVData();

    std::optional<SQLiteError> error;
    openIntentDatabase(intent, error);
    if (error) {
        // A database that another program holds locked is there: the import failed on it.
        if (isBusy(*error)) return importFailure(*error);
        // The general message stays in errorMessage and the particular reason goes to
        // importResult, so the command line can print both.
        auto response = noDatabase();
        response.importResult = error->errorDescription;
        return response;
    }
    if (!database_) return noDatabase();

    std::string tableName;
    // With neither option the name stays empty, even when the request carries one in
    // inputTableName or chosenTableName. An option whose own field is absent also gives an empty
    // name.
    if (intent.importTableOption == ImportToTableOption::inputTableName) {
        tableName = intent.inputTableName.value_or("");
    } else if (intent.importTableOption == ImportToTableOption::chosenTableName) {
        tableName = intent.chosenTableName.value_or("");
    }
    std::optional<std::int64_t> columnCount;
    // Zero and negative counts mean that none was given: 4 is passed on as 4, while 0 and -3 leave
    // columnCount unset.
    if (intent.columnCount && *intent.columnCount > 0) columnCount = intent.columnCount;

    // The settings are built inside the try too, so an SQLiteError thrown there is answered as
    // importFailed, like one from importNow. Other exception types pass on to the caller.
    try {
        // Switches left out of the request get their defaults here: rows are not transposed, the
        // first line is a header, the table is not emptied. The source is moved out and must not
        // be used after this.
        DataImportCSV::Settings settings(
            std::move(*source), intent.transpose.value_or(false), intent.firstLineIsHeader.value_or(true), columnCount,
            csvDelimiter(intent.delimiter), tableName, database_, intent.truncateTableBeforeImport.value_or(false));
        std::string warning;
        const std::int64_t count = DataImportCSV::importNow(settings, false, &warning);
        ImportCSVIntentResponse response(ImportCSVIntentResponseCode::success);
        response.importResult = DataImportCSV::csvImportFinishedTitle() + "\n" +
                                DataImportCSV::csvImportFinishedMessage(count, settings.tableName);
        if (!warning.empty()) response.warning = warning;
        return response;
    } catch (const SQLiteError& failure) {
        return importFailure(failure);
    }
}

}  // namespace cobblemere
