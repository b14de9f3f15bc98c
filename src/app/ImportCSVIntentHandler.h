#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/DatabaseSelectingIntentHandler.h"
#include "database/SQLiteError.h"

namespace cobblemere {

class CMLocalDatabase;

// Imports CSV text, a CSV file, or a CSV file in a bookmarked folder into a new or existing
// table of a database file in a bookmarked folder. The first database opened stays open for
// the handler's life, so option lists and the import share it.
class ImportCSVIntentHandler : public DatabaseSelectingIntentHandler {
public:
    using DatabaseSelectingIntentHandler::DatabaseSelectingIntentHandler;
    ~ImportCSVIntentHandler() override;

    std::vector<std::string> provideDatabaseOptions(const ImportCSVIntent& intent) const;
    std::vector<std::string> provideCsvFileInExternalFolderOptions(const ImportCSVIntent& intent) const;
    std::vector<IntentFolder> provideExternalFolderOptions() const { return bookmarkedFolders(); }
    // The database's table names (views are not listed), or the error that stopped loading them.
    std::vector<std::string> provideChosenTableNameOptions(const ImportCSVIntent& intent,
                                                           std::optional<SQLiteError>& error);

    ImportCSVIntentResponse handle(const ImportCSVIntent& intent, bool isApplicationInBackground = false);

    void openIntentDatabase(const ImportCSVIntent& intent, std::optional<SQLiteError>& error);
    void openDatabase(const std::optional<std::filesystem::path>& url, std::optional<SQLiteError>& error);
    void loadTableNames(std::optional<SQLiteError>& error);

    const std::vector<std::string>& tables() const { return tables_; }

private:
    ImportCSVIntentResponse startImport(const ImportCSVIntent& intent);

    std::shared_ptr<CMLocalDatabase> database_;
    std::vector<std::string> tables_;
};

}  // namespace cobblemere
