#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "browser/FileError.h"
#include "database/CMLocalDatabase.h"

namespace cobblemere {

// Making the new items of a folder screen (Qt-free; it lives with the screens because new
// databases come from the database module). Every creation is exclusive: an item that exists
// at the path (or appears there meanwhile) is never overwritten, emptied or reused.
struct FileItemCreation {
    // An empty file (SQL, CSV and filter files).
    static std::optional<FileError> createEmptyFile(const std::filesystem::path& url);
    // A folder, without intermediate folders.
    static std::optional<FileError> createFolder(const std::filesystem::path& url);
    // An empty database in the journal mode.
    static std::optional<FileError> createDatabase(const std::filesystem::path& url, CMLocalDatabase::JournalMode mode);
    // A new database filled by the script in one transaction; on failure nothing is left.
    static std::optional<FileError> createDatabaseFromScript(const std::filesystem::path& url,
                                                             const std::string& script);

    // Whether "Replace" may remove what holds the name: only a regular file (a database with its
    // companions) is replaced; a folder, a link or anything else keeps the name taken.
    static bool isReplaceable(const std::filesystem::path& url);
    // Removes the file at the URL with its "-journal", "-wal" and "-shm" companions, or the
    // cloud placeholder of the name when only that exists.
    static std::optional<FileError> removeForReplace(const std::filesystem::path& url);
};

}  // namespace cobblemere
