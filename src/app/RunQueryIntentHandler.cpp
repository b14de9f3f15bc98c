#include "app/RunQueryIntentHandler.h"

#include <fstream>
#include <unistd.h>

#include "browser/FileNameRules.h"
#include "database/CMLocalDatabase.h"
#include "database/SQLite3Lib.h"
#include "foundation/CobblemereConstants.h"
#include "platform/LocalizedString.h"
#include "transfer/CSVText.h"
#include "transfer/JSONText.h"
#include "transfer/MarkdownText.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

RunQueryIntentResponse failure(std::int64_t code, std::string message) {
    RunQueryIntentResponse response(code);
    response.errorMessage = std::move(message);
    return response;
}

// Writes the text to a temporary file beside the target and renames it over the target, so a
// reader never sees half a file and a failed write leaves the old file alone.
bool writeAtomically(const fs::path& url, const std::string& text) {
    fs::path temporary = url;
    temporary += ".cobblemere-" + std::to_string(::getpid()) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, url, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> RunQueryIntentHandler::provideDatabaseOptions(const RunQueryIntent& intent) const {
    return DatabaseSelectingIntentHandler::provideDatabaseOptions(intent.externalFolder,
                                                                  {CobblemereConstants::databaseTypeIdentifier()});
}

RunQueryIntentResponse RunQueryIntentHandler::handle(const RunQueryIntent& intent, bool isApplicationInBackground) const {
    if (intent.runInApp.value_or(false) && isApplicationInBackground) {
        return RunQueryIntentResponse(RunQueryIntentResponseCode::continueInApp, runQueryIntentActivityType);
    }
    if (!intent.query) return failure(RunQueryIntentResponseCode::queryIsEmpty, localizedString("Query is empty."));
    auto url = databaseURL(intent.externalFolder ? std::optional<fs::path>(intent.externalFolder->url) : std::nullopt,
                           intent.database);
    if (!url) return failure(RunQueryIntentResponseCode::noDatabase, localizedString("No available database selected."));
    // A prefix that would put the files outside the save folder is refused before anything
    // runs, so a script is never run when its results cannot be kept.
    if (intent.saveToFolder && intent.saveToFileNamePrefix &&
        resolveExternalFolderURL(intent.saveToFolder->url) &&
        !FileNameRules::childURL(intent.saveToFolder->url, resultFileName(*intent.saveToFileNamePrefix, 0,
                                                                          intent.exportType))) {
        return failure(RunQueryIntentResponseCode::saveFailed, localizedString("Save query result failed."));
    }
    return runQuery(intent, *intent.query, *url);
}

RunQueryIntentResponse RunQueryIntentHandler::runQuery(const RunQueryIntent& intent, const std::string& query,
                                                       const fs::path& databaseURL) const {
    CMLocalDatabase database(databaseURL);
    std::optional<SQLiteError> error;
    auto ran = database.executeSQL(query, SQLite3LibSystem, error);
    std::vector<std::shared_ptr<SQLiteResult>> results = ran.value_or(std::vector<std::shared_ptr<SQLiteResult>>{});
    std::optional<SQLiteError> lastError = error;
    if (ran && !results.empty() && results.back()->error) lastError = results.back()->error;

    std::vector<std::shared_ptr<SQLiteResult>> kept{SQLiteResult::summary(results)};
    for (const auto& result : results) {
        if (!result->columns.empty()) kept.push_back(result);
    }
    auto texts = exportResultTexts(kept, intent);

    RunQueryIntentResponse response(lastError ? RunQueryIntentResponseCode::runFailed
                                              : RunQueryIntentResponseCode::success);
    if (lastError) response.errorMessage = lastError->errorDescription;
    response.queryResults = texts;

    auto saveFolder = intent.saveToFolder ? resolveExternalFolderURL(intent.saveToFolder->url) : std::nullopt;
    if (saveFolder) {
        const std::string prefix = intent.saveToFileNamePrefix.value_or("");
        for (std::size_t i = 0; i < texts.size(); ++i) {
            auto url = FileNameRules::childURL(*saveFolder, resultFileName(prefix, i, intent.exportType));
            if (!url || !writeAtomically(*url, texts[i])) {
                return failure(RunQueryIntentResponseCode::saveFailed, localizedString("Save query result failed."));
            }
        }
    }
    return response;
}

std::vector<std::string> RunQueryIntentHandler::exportResultTexts(
    const std::vector<std::shared_ptr<SQLiteResult>>& results, const RunQueryIntent& intent) {
    std::vector<std::string> texts;
    texts.reserve(results.size());
    for (const auto& result : results) texts.push_back(exportResultText(*result, intent));
    return texts;
}

std::string RunQueryIntentHandler::exportResultText(const SQLiteResult& result, const RunQueryIntent& intent) {
    static const ExportRows noRows;
    const ExportRows& rows = result.typedData ? *result.typedData : noRows;
    switch (intent.exportType) {
    case IntentExportType::csv: {
        std::string delimiter = intent.delimiter == IntentCSVDelimiter::tab         ? "\t"
                                : intent.delimiter == IntentCSVDelimiter::semicolon ? ";"
                                                                                    : ",";
        std::optional<std::vector<std::string>> header;
        if (intent.includeHeader.value_or(true)) header = result.columns;
        return makeCSVText(rows, std::nullopt, header, delimiter, std::nullopt);
    }
    case IntentExportType::json: return makeJSONText(rows, std::nullopt, result.columns, std::nullopt);
    case IntentExportType::markdown: return makeMarkdownText(rows, std::nullopt, result.columns, std::nullopt);
    case IntentExportType::unknown: break;
    }
    return "";
}

std::string RunQueryIntentHandler::resultFileName(const std::string& prefix, std::size_t index, IntentExportType type) {
    std::string name = prefix + (index == 0 ? std::string("Message") : "Result " + std::to_string(index));
    const std::string extension = fileExtension(type);
    if (!extension.empty()) name += "." + extension;
    return name;
}

}  // namespace cobblemere
