#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

// What the first bytes of a file say.
enum class SQLiteFileKind { database, journal, wal, shm, unknown };

// Reads at most 20 bytes from the start of the file; unreadable → unknown.
SQLiteFileKind urlSQLiteFileKind(const std::filesystem::path& url);

// The size the file system reports; 0 when it cannot be read.
std::uint64_t urlFileSize(const std::filesystem::path& url);

// The type identifier of the file or folder: the application's own types by extension
// (case-sensitive), companion and database-like names by header bytes, else the type registry;
// a file whose extension no type declares is a database when its header is a database's.
// Absent when nothing exists at the path and no rule of the application matched.
std::optional<std::string> urlFileTypeIdentifier(const std::filesystem::path& url);
// The same, told whether the path names a folder (links followed) by a caller that looked.
std::optional<std::string> urlFileTypeIdentifier(const std::filesystem::path& url, bool isDirectory);

// The English description of the registry's type for an extension (data types only); empty
// when no type declares it.
std::string localizedTypeDescription(const std::string& extension);

// Every extension the given types declare; duplicates removed, order not defined.
std::vector<std::string> filenameExtensions(const std::vector<std::string>& typeIdentifiers);

// The preferred type identifier of each extension (empty text when none); duplicates removed.
std::vector<std::string> typeIdentifiers(const std::vector<std::string>& extensions);

}  // namespace cobblemere
