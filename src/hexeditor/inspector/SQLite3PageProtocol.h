#pragma once

#include "hexeditor/inspector/SQLite3Bytes.h"

#include <filesystem>
#include <string>
#include <vector>

namespace cobblemere {

// A structure shown as its fields and section markers in file order.
class SQLite3BytesArrayProtocol {
public:
    virtual ~SQLite3BytesArrayProtocol() = default;
    virtual const std::vector<SQLite3Bytes>& sqlite3BytesArray() const = 0;
    // The field descriptions joined with "\n".
    virtual std::string description() const;
};

class SQLite3PageProtocol : public SQLite3BytesArrayProtocol {
public:
    virtual std::int64_t pageNumber() const = 0;
    virtual std::string pageBriefInfo() const = 0;
};

// A page of a main database file (also when cut from a log frame or a journal record).
class SQLite3MainFilePage : public SQLite3PageProtocol {
public:
    // "Page Number: N", the one-line title, then the fields.
    std::string description() const override;
};

class SQLite3FileProtocol {
public:
    virtual ~SQLite3FileProtocol() = default;
    const SQLite3ByteBuffer& data() const { return *buffer(); }
    // The file's bytes, shared with every field cut from them.
    virtual const SQLite3SharedBuffer& buffer() const = 0;
};

class SQLite3MainFileProtocol : public SQLite3FileProtocol {
public:
    virtual std::int64_t pageSize() const = 0;
    // 1 UTF-8, 2 UTF-16 little-endian, 3 UTF-16 big-endian.
    virtual int textEncoding() const = 0;
    // Bytes of a page that hold content: the page size less the reserved bytes at its end.
    virtual std::int64_t usableSize() const { return pageSize(); }
};

// Describes a structure whose fields are given.
std::string describeFields(const std::vector<SQLite3Bytes>& fields);

// The text encoding that record text of a database with this header value is read with.
SQLite3TextEncoding sqlite3TextEncodingFor(int textEncoding);

// Reads a whole file; nothing with error set when it cannot be read.
std::optional<SQLite3SharedBuffer> readSQLite3File(const std::filesystem::path& path, std::string& error);

}  // namespace cobblemere
