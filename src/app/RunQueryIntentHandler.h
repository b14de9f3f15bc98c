#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "app/DatabaseSelectingIntentHandler.h"
#include "database/SQLiteResult.h"

namespace cobblemere {

// Runs a script against a database file in a bookmarked folder and answers with one text per
// result (the summary of all statements first), optionally also saved as files into another
// bookmarked folder. One handler serves one request.
class RunQueryIntentHandler : public DatabaseSelectingIntentHandler {
public:
    using DatabaseSelectingIntentHandler::DatabaseSelectingIntentHandler;

    // The names of the database files in the intent's folder.
    std::vector<std::string> provideDatabaseOptions(const RunQueryIntent& intent) const;
    // The bookmarked folders (for both folder parameters).
    std::vector<IntentFolder> provideExternalFolderOptions() const { return bookmarkedFolders(); }

    // Checks the request, runs it and answers. `isApplicationInBackground` tells whether a
    // running application may take the run over (never the case on the command line).
    RunQueryIntentResponse handle(const RunQueryIntent& intent, bool isApplicationInBackground = false) const;
    // As handle(), but prints the texts to `out` as the command line shows them (the summary
    // first unless skipped, an empty line between texts) instead of answering with them. Texts
    // are made while the rows are read, and no text or result is held whole in memory.
    RunQueryIntentResponse handlePrinting(const RunQueryIntent& intent, std::ostream& out, bool skipSummary) const;

    RunQueryIntentResponse runQuery(const RunQueryIntent& intent, const std::string& query,
                                    const std::filesystem::path& databaseURL) const;

    static std::string exportResultText(const SQLiteResult& result, const RunQueryIntent& intent);
    // prefix + "Message" for 0, prefix + "Result <i>" otherwise, plus the format's extension.
    static std::string resultFileName(const std::string& prefix, std::size_t index, IntentExportType type);

private:
    // The answer when the request cannot run; otherwise the database's location in `url`.
    std::optional<RunQueryIntentResponse> refusal(const RunQueryIntent& intent, bool isApplicationInBackground,
                                                  std::optional<std::filesystem::path>& url) const;
    RunQueryIntentResponse run(const RunQueryIntent& intent, const std::string& query,
                               const std::filesystem::path& databaseURL, std::ostream* print, bool skipSummary) const;
};

}  // namespace cobblemere
