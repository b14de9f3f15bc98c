/*
 * Gives callers one place to ask for folder locations, file extensions and type identifiers,
 * through static accessors that return const references. Extension lists and identifiers work in
 * pairs: urlFileTypeIdentifier looks for a file's extension in a list and answers with the
 * matching identifier. The folder paths also serve as boundaries, for example in
 * urlIsInsideDocumentsDirectory.
 */
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cobblemere {

// Fixed values that several subsystems share. Each member is computed once, on first use.
// Folder members are locations only: whoever writes into a folder creates it.
class CobblemereConstants {
public:
    // The class is only a scope for static functions, so creating an object is a compile error.
    CobblemereConstants() = delete;

    // Companion files of a SQLite database, in this order: "-journal", "-wal", "-shm".
    static const std::vector<std::string>& sidecarFileSuffixes();

    static const std::filesystem::path& documentsDirectoryURL();
    static const std::filesystem::path& temporaryDirectoryURL();
    static const std::filesystem::path& quickLookDirectoryURL();
    static const std::filesystem::path& inboxDirectoryURL();
    static const std::filesystem::path& temporaryInboxDirectoryURL();
    static const std::filesystem::path& tempDropDirectoryURL();
    static const std::filesystem::path& tempFilterDirectoryURL();

    // urlFileTypeIdentifier compares entries with the extension after its dot is removed, and case
    // counts: "a.SQL" is looked up as "SQL".
    static const std::vector<std::string>& sqlScriptFileExtensions();
    static const std::string& sqlScriptTypeIdentifier();
    // Also searched for inside longer extensions by urlFileTypeIdentifier, so a very short entry
    // would send many unrelated names through the header check.
    static const std::vector<std::string>& databaseFileExtensions();
    static const std::string& databaseTypeIdentifier();
    static const std::vector<std::string>& journalFileExtensions();
    static const std::string& journalTypeIdentifier();
    static const std::vector<std::string>& walFileExtensions();
    static const std::string& walTypeIdentifier();
    static const std::vector<std::string>& shmFileExtensions();
    static const std::string& shmTypeIdentifier();
    static const std::vector<std::string>& databaseTypeIdentifiers();
    static const std::vector<std::string>& databaseAndFolderTypeIdentifiers();
    static const std::vector<std::string>& filterFileExtensions();
    static const std::string& filterTypeIdentifier();

    static const std::string& appGroupSuiteName();
    static const std::string& bundleName();
    static const std::string& bundleIdentifier();
    static const std::string& webServerName();

    static const std::string& folderTypeIdentifier();
    static const std::string& contentTypeIdentifier();
    static const std::string& imageTypeIdentifier();
    static const std::string& textTypeIdentifier();
    static const std::string& itemTypeIdentifier();
    static const std::string& sourceCodeTypeIdentifier();
    static const std::string& commaSeparatedTextTypeIdentifier();
};

}  // namespace cobblemere
