/*
 * Decides what type a file has by combining its name, its first bytes and the type registry, and
 * converts between extensions and type identifiers. urlFileTypeIdentifier asks the cheap questions
 * first: exact extensions, then companion suffixes and database-like extensions backed by
 * urlSQLiteFileKind, and last the registry. The order matters, because the first rule that matches
 * returns. No state is kept here, so a repeated question reads the file again.
 */
#include "foundation/FileTypeDetection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"
#include "platform/TypeRegistry.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The size attributes, absent when they cannot be read.
std::optional<std::uint64_t> readSize(const fs::path& url) {
    std::error_code error;
    auto size = fs::file_size(url, error);
    if (error) return std::nullopt;
    return size;
}

}  // namespace

SQLiteFileKind urlSQLiteFileKind(const fs::path& url) {
    static const unsigned char database[16] = {0x53, 0x51, 0x4c, 0x69, 0x74, 0x65, 0x20, 0x66,
                                               0x6f, 0x72, 0x6d, 0x61, 0x74, 0x20, 0x33, 0x00};
    static const unsigned char journal[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    static const unsigned char shmLittle[8] = {0x18, 0xe2, 0x2d, 0x00, 0x00, 0x00, 0x00, 0x00};
    static const unsigned char shmBig[8] = {0x00, 0x2d, 0xe2, 0x18, 0x00, 0x00, 0x00, 0x00};
    static const unsigned char walLittle[4] = {0x37, 0x7f, 0x06, 0x82};
    static const unsigned char walBig[4] = {0x37, 0x7f, 0x06, 0x83};

    std::error_code error;
    // Checked before opening because fopen on a named pipe would wait for a writer. Links are
    // followed, so a link to a regular file passes.
    if (!fs::is_regular_file(url, error)) return SQLiteFileKind::unknown;
    std::FILE* file = std::fopen(url.c_str(), "rb");
    if (!file) return SQLiteFileKind::unknown;
    unsigned char head[20];
    // A short file fills only part of the buffer. The tests below check count before comparing, so
    // bytes that were not read are never looked at.
    const std::size_t count = std::fread(head, 1, sizeof head, file);
    std::fclose(file);

    // Needs a byte beyond the 16-byte header: a file of exactly 16 bytes is not reported as a
    // database.
    if (count > 16 && std::memcmp(head, database, 16) == 0) return SQLiteFileKind::database;
    if (count >= 8 && std::memcmp(head, journal, 8) == 0) return SQLiteFileKind::journal;
    if (count >= 8 && (std::memcmp(head, shmLittle, 8) == 0 || std::memcmp(head, shmBig, 8) == 0)) {
        return SQLiteFileKind::shm;
    }
    if (count >= 4 && (std::memcmp(head, walLittle, 4) == 0 || std::memcmp(head, walBig, 4) == 0)) {
        return SQLiteFileKind::wal;
    }
    return SQLiteFileKind::unknown;
}

std::uint64_t urlFileSize(const fs::path& url) { return readSize(url).value_or(0); }

std::optional<std::string> urlFileTypeIdentifier(const fs::path& url) {
    return urlFileTypeIdentifier(url, urlIsDirectory(url));
}

std::optional<std::string> urlFileTypeIdentifier(const fs::path& url, bool isDirectory) {
    using C = CobblemereConstants;
    std::string extension;
    // A folder keeps an empty extension, so "Data.db" as a folder is not taken for a database by
    // its name and falls through to the registry.
    if (!isDirectory) {
        extension = url.extension().string();
        if (!extension.empty()) extension.erase(0, 1);
    }
    // An exact extension match decides by name alone; the file is not opened, and its content may
    // be something else.
    if (contains(C::databaseFileExtensions(), extension)) return C::databaseTypeIdentifier();
    if (contains(C::journalFileExtensions(), extension)) return C::journalTypeIdentifier();
    if (contains(C::walFileExtensions(), extension)) return C::walTypeIdentifier();
    if (contains(C::shmFileExtensions(), extension)) return C::shmTypeIdentifier();
    if (contains(C::sqlScriptFileExtensions(), extension)) return C::sqlScriptTypeIdentifier();
    if (extension == "csv") return C::commaSeparatedTextTypeIdentifier();
    if (contains(C::filterFileExtensions(), extension)) return C::filterTypeIdentifier();

    struct Companion {
        const char* suffix;
        SQLiteFileKind kind;
        const std::string& identifier;
    };
    const Companion companions[] = {{"-journal", SQLiteFileKind::journal, C::journalTypeIdentifier()},
                                    {"-wal", SQLiteFileKind::wal, C::walTypeIdentifier()},
                                    {"-shm", SQLiteFileKind::shm, C::shmTypeIdentifier()}};
    for (auto& companion : companions) {
        // The suffix is part of the extension: "report.db-wal" has the extension "db-wal", which
        // ends with "-wal".
        if (!endsWith(extension, companion.suffix)) continue;
        // An empty file has no header to contradict its name, so the name decides. urlFileSize
        // also gives 0 for a missing or unreadable file, which is therefore accepted too.
        if (urlSQLiteFileKind(url) == companion.kind || urlFileSize(url) == 0) return companion.identifier;
    }
    for (auto& databaseExtension : C::databaseFileExtensions()) {
        // Matches anywhere in the extension: if the list holds "db", then "db-old" and "mydb" both
        // reach the header check.
        if (extension.find(databaseExtension) == std::string::npos) continue;
        if (urlSQLiteFileKind(url) == SQLiteFileKind::database) return C::databaseTypeIdentifier();
        auto size = readSize(url);
        // Here too a missing, unreadable or empty file is typed by its name. One with other
        // content goes on to the next extension and finally to the registry.
        if (!size || *size == 0) return C::databaseTypeIdentifier();
    }
    auto type = TypeRegistry::shared().typeIdentifierOfPath(url);
    // A name no type claims is still a database when its header says so: the desktop offers such
    // a file to the application by its content.
    if (type == TypeRegistry::dataType && urlSQLiteFileKind(url) == SQLiteFileKind::database) {
        return C::databaseTypeIdentifier();
    }
    return type;
}

std::string localizedTypeDescription(const std::string& extension) {
    const auto& registry = TypeRegistry::shared();
    auto identifier = registry.preferredIdentifierForExtension(extension);
    // Types that do not conform to the data type, such as folder types, give an empty text, like
    // an unknown extension.
    if (!identifier || !registry.conforms(*identifier, TypeRegistry::dataType)) return {};
    auto* declaration = registry.declaration(*identifier);
    return declaration ? declaration->description : std::string();
}

std::vector<std::string> filenameExtensions(const std::vector<std::string>& identifiers) {
    std::set<std::string> found;
    for (auto& identifier : identifiers) {
        if (identifier.empty()) continue;
        // Identifiers the registry has no declaration for add nothing to the result.
        if (auto* declaration = TypeRegistry::shared().declaration(identifier)) {
            found.insert(declaration->filenameExtensions.begin(), declaration->filenameExtensions.end());
        }
    }
    return {found.begin(), found.end()};
}

std::vector<std::string> typeIdentifiers(const std::vector<std::string>& extensions) {
    std::set<std::string> found;
    for (auto& extension : extensions) {
        // Extensions without a type all become the same empty text, so two unknown ones leave a
        // single empty entry in the result.
        found.insert(TypeRegistry::shared().preferredIdentifierForExtension(extension).value_or(""));
    }
    return {found.begin(), found.end()};
}

}  // namespace cobblemere
