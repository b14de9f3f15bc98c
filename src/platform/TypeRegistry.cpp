/*
 * Answers questions about types from one table that the constructor fills and no method changes,
 * which is why lookups need no lock. Identifiers are resolved by declaration(), and conforms()
 * calls it repeatedly to climb from a type to its ancestors. Paths are resolved by looking at the
 * disk first and then handing the extension to preferredIdentifierForExtension(). Lookups are
 * linear scans that stop at the first match, so table order decides between entries that share an
 * extension.
 */
#include "platform/TypeRegistry.h"

#include <algorithm>
#include <system_error>

namespace cobblemere {

namespace {

// Changes only A to Z, whatever the locale; bytes of multibyte UTF-8 characters pass through as
// they are.
std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

TypeRegistry::TypeRegistry() {
    // The application's own types first, so their extensions win.
    const std::string app = applicationTypePrefix;
    const std::string db = app + "db";
    // Extensions must be written here in lower case and without a dot: a lookup lowers only the
    // extension it is given, so an upper-case entry would never match. An identifier used twice
    // would hide the later entry from declaration().
    declarations_ = {
        {db, {dataType}, {"db", "db3", "sqlite", "sqlite3"}, "SQLite Database", "application/vnd.sqlite3"},
        {db + "-journal",
         {dataType},
         {"db-journal", "db3-journal", "sqlite-journal", "sqlite3-journal"},
         "SQLite Rollback Journal",
         "application/x-cobblemere-sqlite-journal"},
        {db + "-wal",
         {dataType},
         {"db-wal", "db3-wal", "sqlite-wal", "sqlite3-wal"},
         "SQLite Write-Ahead Log",
         "application/x-cobblemere-sqlite-wal"},
        {db + "-shm",
         {dataType},
         {"db-shm", "db3-shm", "sqlite-shm", "sqlite3-shm"},
         "SQLite Shared-Memory Index",
         "application/x-cobblemere-sqlite-shm"},
        {app + "sqlscript", {sourceCodeType}, {"sql"}, "SQL Script", "application/sql"},
        {app + "filter", {"public.json"}, {"cmfilter"}, "Cobblemere Filter", "application/x-cobblemere-filter"},

        {itemType, {}, {}, "Item", ""},
        {contentType, {}, {}, "Content", ""},
        {dataType, {itemType}, {}, "Data", "application/octet-stream"},
        {"public.directory", {itemType}, {}, "Directory", "inode/directory"},
        {folderType, {"public.directory"}, {}, "Folder", "inode/directory"},
        {textType, {dataType, contentType}, {}, "Text", "text/plain"},
        {"public.plain-text", {textType}, {"txt", "text"}, "Plain Text", "text/plain"},
        {"public.utf8-plain-text", {"public.plain-text"}, {}, "Unicode Plain Text", "text/plain"},
        {commaSeparatedTextType, {textType}, {"csv"}, "Comma-Separated Values", "text/csv"},
        {"public.tab-separated-values-text", {textType}, {"tsv"}, "Tab-Separated Values", "text/tab-separated-values"},
        {"public.json", {textType}, {"json"}, "JSON", "application/json"},
        {"public.xml", {textType}, {"xml"}, "XML", "application/xml"},
        {"public.html", {textType}, {"html", "htm"}, "HTML", "text/html"},
        {"net.daringfireball.markdown", {textType}, {"md", "markdown"}, "Markdown", "text/markdown"},
        {sourceCodeType, {textType}, {}, "Source Code", ""},
        {"public.c-source", {sourceCodeType}, {"c"}, "C Source", "text/x-csrc"},
        {"public.c-header", {sourceCodeType}, {"h"}, "C Header", "text/x-chdr"},
        {"public.shell-script", {sourceCodeType}, {"sh"}, "Shell Script", "application/x-shellscript"},
        {"public.python-script", {sourceCodeType}, {"py"}, "Python Script", "text/x-python3"},
        {imageType, {dataType, contentType}, {}, "Image", ""},
        {"public.png", {imageType}, {"png"}, "PNG Image", "image/png"},
        {"public.jpeg", {imageType}, {"jpg", "jpeg"}, "JPEG Image", "image/jpeg"},
        {"com.compuserve.gif", {imageType}, {"gif"}, "GIF Image", "image/gif"},
        {"public.heic", {imageType}, {"heic"}, "HEIC Image", "image/heif"},
        {"public.svg-image", {imageType}, {"svg"}, "SVG Image", "image/svg+xml"},
        {"com.adobe.pdf", {dataType, contentType}, {"pdf"}, "PDF Document", "application/pdf"},
        {"public.zip-archive", {dataType}, {"zip"}, "Zip Archive", "application/zip"},
        {"org.gnu.gnu-zip-archive", {dataType}, {"gz"}, "Gzip Archive", "application/gzip"},
        {"public.tar-archive", {dataType}, {"tar"}, "Tar Archive", "application/x-tar"},
    };
}

// The table lives as long as the process and does not change, so the declaration pointers handed
// out by this instance stay valid.
const TypeRegistry& TypeRegistry::shared() {
    // Never destroyed: a list's row may still be read on a loading thread while the process exits.
    static const auto* registry = new TypeRegistry;
    return *registry;
}

// The pointers lead into declarations_ and are not owned by the caller. Selection is by
// identifier, not by MIME type, so the database type is included although its MIME type lacks the
// application's prefix.
std::vector<const TypeDeclaration*> TypeRegistry::applicationDeclarations() const {
    std::vector<const TypeDeclaration*> own;
    for (auto& d : declarations_) {
        if (d.identifier.starts_with(applicationTypePrefix)) own.push_back(&d);
    }
    return own;
}

// The comparison is exact, including case; an unknown identifier gives a null pointer, which
// callers must check.
const TypeDeclaration* TypeRegistry::declaration(const std::string& identifier) const {
    for (auto& d : declarations_) {
        if (d.identifier == identifier) return &d;
    }
    return nullptr;
}

// Expects the extension without its dot. "SQLITE3" is lowered to "sqlite3" and finds the
// application's database type; ".sqlite3" would find nothing.
std::optional<std::string> TypeRegistry::preferredIdentifierForExtension(const std::string& extension) const {
    if (extension.empty()) return std::nullopt;
    const auto wanted = lowerAscii(extension);
    for (auto& d : declarations_) {
        for (auto& e : d.filenameExtensions) {
            if (e == wanted) return d.identifier;
        }
    }
    return std::nullopt;
}

// Walks the conformsTo links depth first, with `pending` as the stack. For the SQL script type and
// public.content it pops the script type, public.source-code and public.text, which pushes
// public.data and public.content; the latter is popped next and matches.
bool TypeRegistry::conforms(const std::string& identifier, const std::string& parent) const {
    std::vector<std::string> pending{identifier};
    std::vector<std::string> seen;
    while (!pending.empty()) {
        auto current = pending.back();
        pending.pop_back();
        // Compared before the table is consulted, so an identifier conforms to itself even when it
        // is not declared.
        if (current == parent) return true;
        // Keeps the walk finite should declarations ever form a cycle, and saves climbing a shared
        // ancestor twice.
        if (std::find(seen.begin(), seen.end(), current) != seen.end()) continue;
        seen.push_back(current);
        if (auto* d = declaration(current)) pending.insert(pending.end(), d->conformsTo.begin(), d->conformsTo.end());
    }
    return false;
}

std::optional<std::string> TypeRegistry::typeIdentifierOfPath(const std::filesystem::path& path) const {
    std::error_code error;
    // The error_code overload reports failure without throwing. It follows symbolic links, so a
    // link to a folder counts as a folder and a dangling link as absent.
    auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return std::nullopt;
    // Tested before the extension, so a folder named "photos.zip" is a folder and not a Zip
    // archive.
    if (std::filesystem::is_directory(status)) return std::string(folderType);
    // Only the last suffix counts: "backup.tar.gz" gives ".gz" and so the Gzip type. A name such
    // as ".sql" has no extension by the library's rules and ends up as public.data.
    auto extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    if (auto identifier = preferredIdentifierForExtension(extension)) return identifier;
    return std::string(dataType);
}

}  // namespace cobblemere
