#pragma once

#include <memory>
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

    RunQueryIntentResponse runQuery(const RunQueryIntent& intent, const std::string& query,
                                    const std::filesystem::path& databaseURL) const;

    static std::vector<std::string> exportResultTexts(const std::vector<std::shared_ptr<SQLiteResult>>& results,
                                                      const RunQueryIntent& intent);
    static std::string exportResultText(const SQLiteResult& result, const RunQueryIntent& intent);
    // prefix + "Message" for 0, prefix + "Result <i>" otherwise, plus the format's extension.
    static std::string resultFileName(const std::string& prefix, std::size_t index, IntentExportType type);
};

}  // namespace cobblemere
