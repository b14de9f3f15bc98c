#include "platform/TypeRegistry.h"

#include <algorithm>
#include <system_error>

namespace cobblemere {

namespace {

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

TypeRegistry::TypeRegistry() {
    // The application's own types first, so their extensions win.
    const std::string db = "com.lumenfold.cobblemere.db";
    declarations_ = {
        {db, {dataType}, {"db", "db3", "sqlite", "sqlite3"}, "SQLite Database"},
        {db + "-journal", {dataType}, {"db-journal", "db3-journal", "sqlite-journal", "sqlite3-journal"},
         "SQLite Rollback Journal"},
        {db + "-wal", {dataType}, {"db-wal", "db3-wal", "sqlite-wal", "sqlite3-wal"}, "SQLite Write-Ahead Log"},
        {db + "-shm", {dataType}, {"db-shm", "db3-shm", "sqlite-shm", "sqlite3-shm"},
         "SQLite Shared-Memory Index"},
        {"com.lumenfold.cobblemere.sqlscript", {sourceCodeType}, {"sql"}, "SQL Script"},
        {"com.lumenfold.cobblemere.filter", {"public.json"}, {"cmfilter"}, "Cobblemere Filter"},

        {itemType, {}, {}, "Item"},
        {contentType, {}, {}, "Content"},
        {dataType, {itemType}, {}, "Data"},
        {"public.directory", {itemType}, {}, "Directory"},
        {folderType, {"public.directory"}, {}, "Folder"},
        {textType, {dataType, contentType}, {}, "Text"},
        {"public.plain-text", {textType}, {"txt", "text"}, "Plain Text"},
        {"public.utf8-plain-text", {"public.plain-text"}, {}, "Unicode Plain Text"},
        {commaSeparatedTextType, {textType}, {"csv"}, "Comma-Separated Values"},
        {"public.tab-separated-values-text", {textType}, {"tsv"}, "Tab-Separated Values"},
        {"public.json", {textType}, {"json"}, "JSON"},
        {"public.xml", {textType}, {"xml"}, "XML"},
        {"public.html", {textType}, {"html", "htm"}, "HTML"},
        {"net.daringfireball.markdown", {textType}, {"md", "markdown"}, "Markdown"},
        {sourceCodeType, {textType}, {}, "Source Code"},
        {"public.c-source", {sourceCodeType}, {"c"}, "C Source"},
        {"public.c-header", {sourceCodeType}, {"h"}, "C Header"},
        {"public.shell-script", {sourceCodeType}, {"sh"}, "Shell Script"},
        {"public.python-script", {sourceCodeType}, {"py"}, "Python Script"},
        {imageType, {dataType, contentType}, {}, "Image"},
        {"public.png", {imageType}, {"png"}, "PNG Image"},
        {"public.jpeg", {imageType}, {"jpg", "jpeg"}, "JPEG Image"},
        {"com.compuserve.gif", {imageType}, {"gif"}, "GIF Image"},
        {"public.heic", {imageType}, {"heic"}, "HEIC Image"},
        {"public.svg-image", {imageType}, {"svg"}, "SVG Image"},
        {"com.adobe.pdf", {dataType, contentType}, {"pdf"}, "PDF Document"},
        {"public.zip-archive", {dataType}, {"zip"}, "Zip Archive"},
        {"org.gnu.gnu-zip-archive", {dataType}, {"gz"}, "Gzip Archive"},
        {"public.tar-archive", {dataType}, {"tar"}, "Tar Archive"},
    };
}

const TypeRegistry& TypeRegistry::shared() {
    static const TypeRegistry registry;
    return registry;
}

const TypeDeclaration* TypeRegistry::declaration(const std::string& identifier) const {
    for (auto& d : declarations_) {
        if (d.identifier == identifier) return &d;
    }
    return nullptr;
}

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

bool TypeRegistry::conforms(const std::string& identifier, const std::string& parent) const {
    std::vector<std::string> pending{identifier};
    std::vector<std::string> seen;
    while (!pending.empty()) {
        auto current = pending.back();
        pending.pop_back();
        if (current == parent) return true;
        if (std::find(seen.begin(), seen.end(), current) != seen.end()) continue;
        seen.push_back(current);
        if (auto* d = declaration(current)) pending.insert(pending.end(), d->conformsTo.begin(), d->conformsTo.end());
    }
    return false;
}

std::optional<std::string> TypeRegistry::typeIdentifierOfPath(const std::filesystem::path& path) const {
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return std::nullopt;
    if (std::filesystem::is_directory(status)) return std::string(folderType);
    auto extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    if (auto identifier = preferredIdentifierForExtension(extension)) return identifier;
    return std::string(dataType);
}

}  // namespace cobblemere
