/*
 * Creates files, folders and databases under a given path and clears a name before a replacement.
 * An empty optional means success, and a FileError carries the system's or SQLite's reason. The
 * script import builds on the plain database creation and then opens its own connection to fill
 * the result. Replacing is a separate step that comes first, since creation refuses a name already
 * in use.
 */
#include "browser/ui/FileItemCreation.h"

#include <sqlite3.h>

#include "browser/CompanionFileOperations.h"
#include "database/SQLiteLocalDatabase.h"
#include "foundation/FileUtilities.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

FileError creationError(const std::error_code& error, const fs::path& url) {
    return FileError::fromErrorCode(error, localizedString("Cannot create"), url);
}

// For "/a/b.db" this gives "/a/.b.db.icloud".
fs::path placeholderOf(const fs::path& url) { return url.parent_path() / ("." + url.filename().string() + ".icloud"); }

// Links are not followed, so a dangling link still counts as an entry. A status that cannot be
// read also counts as existing.
bool entryExists(const fs::path& url) {
    std::error_code error;
    return fs::symlink_status(url, error).type() != fs::file_type::not_found;
}

}  // namespace

std::optional<FileError> FileItemCreation::createEmptyFile(const fs::path& url) {
    std::error_code error;
    if (!createFileExclusively(url, error)) return creationError(error, url);
    return std::nullopt;
}

std::optional<FileError> FileItemCreation::createFolder(const fs::path& url) {
    // mkdir fails on anything existing, links included.
    std::error_code error;
    if (!fs::create_directory(url, error)) {
        // An existing folder makes create_directory return false without setting an error, so one
        // is supplied here.
        if (!error) error = std::make_error_code(std::errc::file_exists);
        return creationError(error, url);
    }
    return std::nullopt;
}

std::optional<FileError> FileItemCreation::createDatabase(const fs::path& url, CMLocalDatabase::JournalMode mode) {
    std::optional<SQLiteError> error;
    CMLocalDatabase::createNewDatabase(url, mode, nullptr, error);
    if (error) return FileError::withMessage(error->errorDescription, error->code);
    return std::nullopt;
}

std::optional<FileError> FileItemCreation::createDatabaseFromScript(const fs::path& url, const std::string& script) {
    // Returning here skips the cleanup below, which would otherwise delete a file that was already
    // at the path.
    if (auto error = createDatabase(url, CMLocalDatabase::JournalMode::delete_)) return error;
    std::optional<FileError> failure;
    {
        SQLiteLocalDatabase connection(url);
        if (auto error = connection.openWithFlags(SQLITE_OPEN_READWRITE)) {
            failure = FileError::withMessage(error->errorDescription, error->code);
        } else {
            char* message = nullptr;
            const std::string wrapped = "BEGIN;\n" + script + "\nCOMMIT;";
            const int rc = sqlite3_exec(connection.dbHandler(), wrapped.c_str(), nullptr, nullptr, &message);
            if (rc != SQLITE_OK) {
                failure = FileError::withMessage(message ? message : sqlite3_errstr(rc), rc);
                // sqlite3_exec stops at the first failing statement and leaves the transaction
                // open, so it is ended before closing.
                sqlite3_exec(connection.dbHandler(), "ROLLBACK;", nullptr, nullptr, nullptr);
            }
            sqlite3_free(message);
        }
        connection.close();
    }
    // Runs after the connection is closed, so the file is no longer open when it is removed.
    if (failure) (void)CompanionFileOperations::removeItem(url);
    return failure;
}

bool FileItemCreation::isReplaceable(const fs::path& url) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(url, error);
    if (status.type() == fs::file_type::not_found) {
        // Only the cloud placeholder holds the name.
        return fs::is_regular_file(fs::symlink_status(placeholderOf(url), error));
    }
    return fs::is_regular_file(status);
}

std::optional<FileError> FileItemCreation::removeForReplace(const fs::path& url) {
    if (!isReplaceable(url)) {
        return FileError::fromErrorCode(std::make_error_code(std::errc::is_a_directory),
                                        localizedString("Cannot replace"), url);
    }
    // The real entry goes first; the placeholder is removed only when nothing holds the name
    // itself.
    if (entryExists(url)) return CompanionFileOperations::removeItem(url);
    std::error_code error;
    if (!removeItemIfExists(placeholderOf(url), error))
        return FileError::fromErrorCode(error, localizedString("Cannot delete"), placeholderOf(url));
    return std::nullopt;
}

}  // namespace cobblemere
