/*
 * Supplies the shared steps behind the structure models: keeping fields, joining their
 * descriptions, collecting them into one list, choosing a text encoding and loading a whole file.
 */
#include "hexeditor/inspector/SQLite3PageProtocol.h"

#include "platform/LocalizedString.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace cobblemere {

std::string describeFields(const std::vector<SQLite3Bytes>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The separator goes before every field but the first, so there is no trailing newline and
        // an empty list gives an empty string.
        if (i) out += '\n';
        out += fields[i].description();
    }
    return out;
}

std::string SQLite3BytesArrayProtocol::description() const { return describeFields(sqlite3BytesArray()); }

void SQLite3BytesArrayProtocol::appendFreshFields(std::vector<SQLite3Bytes>& out) const {
    appendFields(out, freshFields());
}

std::vector<SQLite3Bytes> collectFreshFields(const SQLite3BytesArrayProtocol& structure) {
    std::vector<SQLite3Bytes> out;
    structure.appendFreshFields(out);
    return out;
}

const std::vector<SQLite3Bytes>& SQLite3MainFilePage::sqlite3BytesArray() const {
    // The returned reference lasts only until forgetFields drops the list; the next call then
    // builds a new one.
    if (!fields_) fields_ = freshFields();
    return *fields_;
}

std::string SQLite3MainFilePage::description() const {
    return localizedString("Page Number: ") + std::to_string(pageNumber()) + "\n" + pageBriefInfo() + "\n" +
           SQLite3BytesArrayProtocol::description();
}

SQLite3TextEncoding sqlite3TextEncodingFor(int textEncoding) {
    switch (textEncoding) {
    case 1:
        return SQLite3TextEncoding::utf8;
    case 2:
        return SQLite3TextEncoding::utf16le;
    case 3:
        return SQLite3TextEncoding::utf16be;
    // Any other value lands here, including the 0 that readSQLite3CompanionInfo reports for an
    // encoding outside 1 to 3.
    default:
        return SQLite3TextEncoding::ascii;
    }
}

std::optional<SQLite3SharedBuffer> readSQLite3File(const std::filesystem::path& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = localizedFormat("Cannot open %@: %@", {path.string(), std::strerror(errno)});
        return std::nullopt;
    }
    SQLite3ByteBuffer bytes;
    std::error_code sizeError;
    auto expected = std::filesystem::file_size(path, sizeError);
    // The size only saves reallocations. The loop below reads until fread returns 0, so a file
    // whose size is unknown or has changed is still read to its end.
    if (!sizeError) bytes.reserve(expected);
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
    bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may overwrite errno and so spoil the message.
    int savedErrno = errno;
    std::fclose(file);
    if (failed) {
        error = localizedFormat("Cannot read %@: %@", {path.string(), std::strerror(savedErrno)});
        return std::nullopt;
    }
    return makeSharedBuffer(std::move(bytes));
}

}  // namespace cobblemere
