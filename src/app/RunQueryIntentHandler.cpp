/*
 * Runs a SQL script against a chosen database and delivers its results as CSV, JSON or Markdown
 * texts: in the response, as files in a folder, or on a stream. A request is first checked for
 * reasons to refuse it, then run executes the script with a row sink attached, so that each
 * statement's text is spooled while its rows are read. The texts are afterwards addressed by index
 * through one function, which all three outputs share. Saving comes before printing, so a failed
 * save prints nothing.
 */
#include "app/RunQueryIntentHandler.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>

#include "app/ResultFileSet.h"
#include "app/ResultSpool.h"
#include "browser/FileNameRules.h"
#include "database/CMLocalDatabase.h"
#include "database/SQLite3Lib.h"
#include "database/SQLiteLocalDatabase.h"
#include "foundation/CobblemereConstants.h"
#include "platform/LocalizedString.h"
#include "transfer/CSVText.h"
#include "transfer/ExportTextWriter.h"
#include "transfer/JSONText.h"
#include "transfer/MarkdownText.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

RunQueryIntentResponse queryFailure(std::int64_t code, std::string message) {
    RunQueryIntentResponse response(code);
    response.errorMessage = std::move(message);
    return response;
}

// Tab and semicolon are matched by name and whatever else the intent holds gives a comma. Both the
// sink and exportResultText take the delimiter from here, which keeps their CSV alike.
std::string csvDelimiterOf(const RunQueryIntent& intent) {
    return intent.delimiter == IntentCSVDelimiter::tab         ? "\t"
           : intent.delimiter == IntentCSVDelimiter::semicolon ? ";"
                                                               : ",";
}

// Makes each statement's text while its rows are read, into a spool: CSV and JSON a row at a
// time, Markdown (its column widths need every row) from the rows kept compactly until the
// statement ends. The text of a statement that failed is dropped with its rows.
class ResultTextSink : public SQLiteRowSink {
public:
    explicit ResultTextSink(const RunQueryIntent& intent) : intent_(intent) {}

    // Starts each statement afresh, also after one that failed and left its buffer and writer
    // behind. At most one of writer_ and rows_ is set: the writer for CSV and JSON, the rows for
    // Markdown. An unknown type sets neither, so its text stays empty.
    void beginRows(const SQLiteResult&, const std::vector<std::string>& columns) override {
        spool_ = std::make_unique<ResultSpool>();
        buffer_.clear();
        writer_.reset();
        rows_.reset();
        switch (intent_.exportType) {
        case IntentExportType::csv: {
            std::optional<std::vector<std::string>> header;
            // The header is left out only when the intent says false; an unset option includes it.
            if (intent_.includeHeader.value_or(true)) header = columns;
            writer_ = ExportTextWriter::csv(buffer_, csvDelimiterOf(intent_), header, std::nullopt);
            break;
        }
        case IntentExportType::json:
            writer_ = ExportTextWriter::json(buffer_, columns, std::nullopt);
            break;
        case IntentExportType::markdown:
            rows_ = std::make_unique<SQLiteRows>();
            break;
        case IntentExportType::unknown:
            break;
        }
    }

    std::optional<SQLiteError> takeRow(const SQLiteRowView& row) override {
        if (writer_) {
            writer_->writeRow(row);
            // The buffer is passed on after a whole row, so a piece can be longer than pieceSize.
            // The result of the write is not looked at here because ok() below remembers a
            // failure.
            if (buffer_.size() >= pieceSize) spool_->write(buffer_), buffer_.clear();
        } else if (rows_) {
            rows_->push_back(row);
        }
        if (spool_->ok()) return std::nullopt;
        return spoolError();
    }

    // Completes the text and files it under its result. Taking the spool out of the member first
    // means that the early return destroys it, and a temporary file with it.
    void endRows(const SQLiteResult& result) override {
        auto spool = std::move(spool_);
        if (result.columns.empty()) return;  // failed: its text goes with its rows
        if (writer_) writer_->finish();
        if (rows_) buffer_ = makeMarkdownText(*rows_, std::nullopt, result.columns, std::nullopt);
        // Writes the remainder: what came after the last full piece, or the whole Markdown text.
        // This method returns no error, so a failure here shows later, when forEachPiece returns
        // false for the spool.
        spool->write(buffer_);
        buffer_.clear();
        writer_.reset();
        rows_.reset();
        // The key is the address of the result, so spoolOf finds the text only when given this
        // very object, not a copy of it.
        spools_[&result] = std::move(spool);
    }

    // The spool holding the result's text; none when its rows did not come here.
    ResultSpool* spoolOf(const SQLiteResult& result) const {
        const auto found = spools_.find(&result);
        return found == spools_.end() ? nullptr : found->second.get();
    }

    static SQLiteError spoolError() {
        return SQLiteError{SQLITE_IOERR, localizedString("The result could not be kept: ") + std::strerror(errno)};
    }

private:
    static constexpr std::size_t pieceSize = 256 * 1024;
    // A reference, so the intent has to outlive the sink.
    const RunQueryIntent& intent_;
    std::string buffer_;
    std::optional<ExportTextWriter> writer_;
    std::unique_ptr<SQLiteRows> rows_;
    std::unique_ptr<ResultSpool> spool_;
    std::map<const SQLiteResult*, std::unique_ptr<ResultSpool>> spools_;
};

}  // namespace

std::vector<std::string> RunQueryIntentHandler::provideDatabaseOptions(const RunQueryIntent& intent) const {
    return DatabaseSelectingIntentHandler::provideDatabaseOptions(intent.externalFolder,
                                                                  {CobblemereConstants::databaseTypeIdentifier()});
}

// Returns the response that ends the request, or nothing when the script may run. In that case url
// has been set and intent.query holds a value, which handle and handlePrinting rely on when they
// dereference both.
std::optional<RunQueryIntentResponse> RunQueryIntentHandler::refusal(const RunQueryIntent& intent,
                                                                     bool isApplicationInBackground,
                                                                     std::optional<fs::path>& url) const {
    if (intent.runInApp.value_or(false) && isApplicationInBackground) {
        return RunQueryIntentResponse(RunQueryIntentResponseCode::continueInApp, runQueryIntentActivityType);
    }
    if (!intent.query) return queryFailure(RunQueryIntentResponseCode::queryIsEmpty, localizedString("Query is empty."));
    url = databaseURL(intent.externalFolder ? std::optional<fs::path>(intent.externalFolder->url) : std::nullopt,
                      intent.database);
    if (!url)
        return queryFailure(RunQueryIntentResponseCode::noDatabase, localizedString("No available database selected."));
    // A prefix that would put the files outside the save folder is refused before anything
    // runs, so a script is never run when its results cannot be kept.
    if (intent.saveToFolder && intent.saveToFileNamePrefix && resolveExternalFolderURL(intent.saveToFolder->url) &&
        !FileNameRules::childURL(intent.saveToFolder->url,
                                 resultFileName(*intent.saveToFileNamePrefix, 0, intent.exportType))) {
        // Trying name 0 is enough at this point, since the names of a set differ only after the
        // prefix. The check is repeated for each name before its file is added.
        return queryFailure(RunQueryIntentResponseCode::saveFailed, localizedString("Save query result failed."));
    }
    return std::nullopt;
}

RunQueryIntentResponse RunQueryIntentHandler::handle(const RunQueryIntent& intent,
                                                     bool isApplicationInBackground) const {
    std::optional<fs::path> url;
    if (auto refused = refusal(intent, isApplicationInBackground, url)) return *refused;
    return run(intent, *intent.query, *url, nullptr, false);
}

// Passes false for the background state, so this path never answers continueInApp. The texts go to
// the stream alone and queryResults stays empty.
RunQueryIntentResponse RunQueryIntentHandler::handlePrinting(const RunQueryIntent& intent, std::ostream& out,
                                                             bool skipSummary) const {
    std::optional<fs::path> url;
    if (auto refused = refusal(intent, false, url)) return *refused;
    return run(intent, *intent.query, *url, &out, skipSummary);
}

// Goes past refusal: the query and the database come from the caller, and a prefix that does not
// fit the save folder is noticed only after the script has run.
RunQueryIntentResponse RunQueryIntentHandler::runQuery(const RunQueryIntent& intent, const std::string& query,
                                                       const fs::path& databaseURL) const {
    return run(intent, query, databaseURL, nullptr, false);
}

RunQueryIntentResponse RunQueryIntentHandler::run(const RunQueryIntent& intent, const std::string& query,
                                                  const fs::path& databaseURL, std::ostream* print,
                                                  bool skipSummary) const {
    CMLocalDatabase database(databaseURL);
    ResultTextSink sink(intent);
    std::optional<SQLiteError> error;
    auto ran =
        database.executeSQL(query, SQLite3LibSystem, error, [&](const std::shared_ptr<SQLiteDatabase>& connection) {
            // A connection of another kind gets no sink; writeText then finds no spool and builds
            // the text from the result's typedData.
            if (auto* local = dynamic_cast<SQLiteLocalDatabase*>(connection.get())) local->setRowSink(&sink);
        });
    std::vector<std::shared_ptr<SQLiteResult>> results = ran.value_or(std::vector<std::shared_ptr<SQLiteResult>>{});
    std::optional<SQLiteError> lastError = error;
    // An error kept in the last result takes precedence over the one executeSQL reported.
    if (ran && !results.empty() && results.back()->error) lastError = results.back()->error;

    // Text 0 is the summary of all statements, then one text per statement with columns.
    const std::string summaryText = exportResultText(*SQLiteResult::summary(results), intent);
    // Numbers count the statements with columns, not the statements of the script. For an INSERT
    // followed by two SELECTs, kept holds two results and textCount is 3: text 0 is the summary,
    // text 1 the first SELECT and text 2 the second.
    std::vector<std::shared_ptr<SQLiteResult>> kept;
    for (const auto& result : results)
        if (!result->columns.empty()) kept.push_back(result);
    const std::size_t textCount = kept.size() + 1;
    // Hands text i to `write` a piece at a time; false when it could not be read or written.
    auto writeText = [&](std::size_t i, const std::function<bool(std::string_view)>& write) {
        if (i == 0) return write(summaryText);
        const SQLiteResult& result = *kept[i - 1];
        if (ResultSpool* spool = sink.spoolOf(result)) return spool->forEachPiece(write);
        return write(exportResultText(result, intent));
    };
    auto unreadable = [] {
        return queryFailure(RunQueryIntentResponseCode::runFailed, ResultTextSink::spoolError().errorDescription);
    };

    // An error sets the code and message but does not stop the delivery: the summary and the texts
    // of statements that gave columns are still returned, saved or printed.
    RunQueryIntentResponse response(lastError ? RunQueryIntentResponseCode::runFailed
                                              : RunQueryIntentResponseCode::success);
    if (lastError) response.errorMessage = lastError->errorDescription;
    // Only this path gathers whole texts in memory. It comes before saving, so a text that cannot
    // be read back ends the request before any file is written.
    if (!print) {
        response.queryResults.reserve(textCount);
        for (std::size_t i = 0; i < textCount; ++i) {
            std::string text;
            if (!writeText(i, [&](std::string_view piece) { return text.append(piece), true; })) return unreadable();
            response.queryResults.push_back(std::move(text));
        }
    }

    auto saveFolder = intent.saveToFolder ? resolveExternalFolderURL(intent.saveToFolder->url) : std::nullopt;
    if (saveFolder) {
        // All the files or none: a set without a result, or a message file telling of results
        // that are not there, would be taken for the whole.
        const std::string prefix = intent.saveToFileNamePrefix.value_or("");
        // Until commit succeeds, the destructor removes the files added so far, so the early
        // return below needs no clearing up.
        ResultFileSet files(*saveFolder);
        bool saved = true;
        for (std::size_t i = 0; saved && i < textCount; ++i) {
            const std::string name = resultFileName(prefix, i, intent.exportType);
            saved = FileNameRules::childURL(*saveFolder, name) &&
                    files.add(name, [&](const ResultFileSet::Sink& write) { return writeText(i, write); });
        }
        if (!saved || !files.commit()) {
            std::string message = localizedString("Save query result failed.");
            // The error is empty when a name was turned down by childURL, as add was then not
            // called; the general message stands alone.
            if (!files.error().empty()) message += " " + files.error();
            return queryFailure(RunQueryIntentResponseCode::saveFailed, message);
        }
    }
    if (print) {
        // As the command line shows the texts: one after another, an empty line between them.
        const std::size_t first = skipSummary ? 1 : 0;
        // With the summary skipped and no statement with columns, first equals textCount and
        // nothing is printed. The loop also ends once the stream has failed.
        for (std::size_t i = first; i < textCount && *print; ++i) {
            // Texts A and B without line ends of their own come out as A, a line end, an empty
            // line, B and a line end.
            if (i > first) *print << '\n';
            const bool written = writeText(i, [&](std::string_view piece) {
                print->write(piece.data(), static_cast<std::streamsize>(piece.size()));
                return static_cast<bool>(*print);
            });
            // writeText returns false both for a spool that cannot be read and for a stream that
            // takes no more. Only the first is reported; a failed stream just ends the loop and
            // the response stays as it was.
            if (!written && *print) return unreadable();
            *print << '\n';
        }
        print->flush();
    }
    return response;
}

// Builds a whole text at once, for the summary and for results without a spool. The formats and
// options mirror those in ResultTextSink::beginRows, so a change to one belongs in the other too.
std::string RunQueryIntentHandler::exportResultText(const SQLiteResult& result, const RunQueryIntent& intent) {
    static const ExportRows noRows;
    // A result without typedData is exported as one with no rows.
    const ExportRows& rows = result.typedData ? *result.typedData : noRows;
    switch (intent.exportType) {
    case IntentExportType::csv: {
        const std::string delimiter = csvDelimiterOf(intent);
        std::optional<std::vector<std::string>> header;
        if (intent.includeHeader.value_or(true)) header = result.columns;
        return makeCSVText(rows, std::nullopt, header, delimiter, std::nullopt);
    }
    case IntentExportType::json:
        return makeJSONText(rows, std::nullopt, result.columns, std::nullopt);
    case IntentExportType::markdown:
        return makeMarkdownText(rows, std::nullopt, result.columns, std::nullopt);
    case IntentExportType::unknown:
        break;
    }
    return "";
}

// The prefix is joined without a separator: "run " gives "run Message" for index 0 and "run Result
// 2" for index 2, each followed by a dot and the extension if the type has one.
std::string RunQueryIntentHandler::resultFileName(const std::string& prefix, std::size_t index, IntentExportType type) {
    std::string name = prefix + (index == 0 ? std::string("Message") : "Result " + std::to_string(index));
    const std::string extension = fileExtension(type);
    if (!extension.empty()) name += "." + extension;
    return name;
}

}  // namespace cobblemere
