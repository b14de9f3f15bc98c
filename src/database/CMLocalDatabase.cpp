/*
 * Represents a database document by the location its file presenter reports, and creates new
 * database files. url() asks the presenter at each call, while the attached databases and cipher
 * settings are kept here behind one mutex and handed out as copies. createNewDatabase works in a
 * fixed order: claim the file name, clear leftover companions, open the file once with SQLite,
 * then set the journal mode through a temporary document. A failure while clearing or opening
 * removes the claimed file again.
 */
#include "database/CMLocalDatabase.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "database/SQLiteLocalDatabase.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

CMLocalDatabase::CMLocalDatabase(const std::filesystem::path& url)
    : presenterManager_(SQLiteFilePresenterManager::create(url)) {}

// The vector is allocated once and never deleted, so the reference stays valid even while static
// objects are being destroyed.
const std::vector<CMLocalDatabase::JournalMode>& CMLocalDatabase::allJournalModes() {
    static const std::vector<JournalMode>& value =
        *new std::vector<JournalMode>{JournalMode::delete_, JournalMode::truncate, JournalMode::persist,
                                      JournalMode::memory,  JournalMode::wal,      JournalMode::off};
    return value;
}

const char* CMLocalDatabase::rawValue(JournalMode mode) {
    switch (mode) {
    case JournalMode::delete_:
        return "DELETE";
    case JournalMode::truncate:
        return "TRUNCATE";
    case JournalMode::persist:
        return "PERSIST";
    case JournalMode::memory:
        return "MEMORY";
    case JournalMode::wal:
        return "WAL";
    case JournalMode::off:
        return "OFF";
    }
    // Reached only by a value outside the enum.
    return "";
}

// Case counts: "WAL" gives wal, while "wal" gives nullopt.
std::optional<CMLocalDatabase::JournalMode> CMLocalDatabase::journalModeFromRawValue(std::string_view raw) {
    for (auto mode : allJournalModes()) {
        if (raw == rawValue(mode)) return mode;
    }
    return std::nullopt;
}

std::filesystem::path CMLocalDatabase::url() const { return presenterManager_->mainFilePresenter()->fileURL(); }

std::string CMLocalDatabase::name() const {
    auto path = url();
    // Only the last extension goes: main.backup.sqlite becomes main.backup, while a folder data.v1
    // stays data.v1.
    if (!urlIsDirectory(path)) path.replace_extension();
    return path.filename().string();
}

std::vector<std::shared_ptr<CMAttachedDatabase>> CMLocalDatabase::attachedDatabases() const {
    // The copy is made under the lock, so later changes to the list do not reach the caller; the
    // entries themselves are shared.
    std::lock_guard lock(mutex_);
    return attachedDatabases_;
}

void CMLocalDatabase::setAttachedDatabases(std::vector<std::shared_ptr<CMAttachedDatabase>> list) {
    std::lock_guard lock(mutex_);
    attachedDatabases_ = std::move(list);
}

const SQLiteDatabaseType& CMLocalDatabase::sqliteDatabaseType() const { return SQLiteLocalDatabase::type(); }

std::optional<SQLCipherConfig> CMLocalDatabase::sqlCipherConfig() const {
    std::lock_guard lock(mutex_);
    return sqlCipherConfig_;
}

void CMLocalDatabase::setSqlCipherConfig(std::optional<SQLCipherConfig> config) {
    std::lock_guard lock(mutex_);
    sqlCipherConfig_ = std::move(config);
}

void CMLocalDatabase::createNewDatabase(const std::filesystem::path& url, JournalMode mode,
                                        const SQLCipherConfig* config, std::optional<SQLiteError>& error) {
    error.reset();
    if (url.empty()) {
        error = SQLiteError{SQLITE_CANTOPEN, localizedString("No file name was given for the new database.")};
        return;
    }
    // Claim the name atomically: an existing file (or link) is never opened, emptied or reused.
    int fd = ::open(url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Saved at once, since the calls that build the message may change errno.
        const int code = errno;
        error = SQLiteError{
            -1, code == EEXIST ? localizedFormat("The file \u201c%@\u201d already exists.", {url.filename().string()})
                               : localizedFormat("The file \u201c%@\u201d could not be created: %@",
                                                 {url.filename().string(), std::strerror(code)})};
        return;
    }
    ::close(fd);

    // Companions left by an earlier file of this name belong to no database any more; SQLite
    // would replay a leftover -wal into the new file, so they go before the first open.
    for (auto& suffix : CobblemereConstants::sidecarFileSuffixes()) {
        std::error_code removal;
        if (!removeItemIfExists(url.string() + suffix, removal)) {
            error = SQLiteError{-1, removal.message()};
            // The message is already copied, so this call may overwrite removal. The claimed file
            // has to go, or the next try would end in EEXIST.
            std::filesystem::remove(url, removal);
            return;
        }
    }

    {
        // The block ends this connection before the journal mode is set through the document
        // below.
        SQLiteLocalDatabase connection(url);
        error = connection.openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        connection.close();
    }
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(url, ignored);  // the empty file we claimed
        return;
    }

    CMLocalDatabase document(url);
    // A null config leaves the document without cipher settings.
    if (config) document.setSqlCipherConfig(*config);
    std::string statement = std::string("PRAGMA journal_mode = ") + rawValue(mode) + ";";
    (void)document.executeSQL(statement, SQLite3LibSystem, error);
}

}  // namespace cobblemere
