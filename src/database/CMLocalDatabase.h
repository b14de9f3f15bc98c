#pragma once

#include <mutex>

#include "database/CMAttachedDatabase.h"
#include "database/CMDatabaseProtocol.h"
#include "database/SQLCipherConfig.h"
#include "database/SQLiteFilePresenterManager.h"

namespace cobblemere {

// A database file. Its URL follows moves of the file (through its file presenters), so every
// connection opens the file where it is now.
class CMLocalDatabase : public CMDatabaseProtocol {
public:
    explicit CMLocalDatabase(const std::filesystem::path& url);

    enum class JournalMode { delete_, truncate, persist, memory, wal, off };
    static const std::vector<JournalMode>& allJournalModes();
    static const char* rawValue(JournalMode mode);                                    // "DELETE", "TRUNCATE" …
    static std::optional<JournalMode> journalModeFromRawValue(std::string_view raw);  // exact text

    std::filesystem::path url() const override;
    // The file name without its extension (a folder keeps its whole name).
    std::string name() const override;
    std::vector<std::shared_ptr<CMAttachedDatabase>> attachedDatabases() const override;
    void setAttachedDatabases(std::vector<std::shared_ptr<CMAttachedDatabase>> list);
    const SQLiteDatabaseType& sqliteDatabaseType() const override;

    std::optional<SQLCipherConfig> sqlCipherConfig() const;
    void setSqlCipherConfig(std::optional<SQLCipherConfig> config);

    const std::shared_ptr<SQLiteFilePresenterManager>& presenterManager() const { return presenterManager_; }

    // Creates a new, empty database file with the journal mode. Never touches an existing
    // file: when one is there, nothing happens and `error` says so. Leftover companion files
    // of an earlier file of that name are removed before the database is first opened.
    static void createNewDatabase(const std::filesystem::path& url, JournalMode mode, const SQLCipherConfig* config,
                                  std::optional<SQLiteError>& error);

private:
    std::shared_ptr<SQLiteFilePresenterManager> presenterManager_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<CMAttachedDatabase>> attachedDatabases_;
    std::optional<SQLCipherConfig> sqlCipherConfig_;
};

}  // namespace cobblemere
