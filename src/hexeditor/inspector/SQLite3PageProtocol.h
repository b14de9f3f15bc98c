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
    // The fields built afresh and handed over, not kept (by default a copy of the kept ones).
    virtual std::vector<SQLite3Bytes> freshFields() const { return sqlite3BytesArray(); }
    // Appends the fields built afresh to out (by default those of freshFields): a structure
    // made of parts has each part append to the one list, so no field is copied on its way.
    virtual void appendFreshFields(std::vector<SQLite3Bytes>& out) const;
    // The field descriptions joined with "\n".
    virtual std::string description() const;
};

class SQLite3PageProtocol : public SQLite3BytesArrayProtocol {
public:
    virtual std::int64_t pageNumber() const = 0;
    virtual std::string pageBriefInfo() const = 0;
};

class SQLite3MainFileProtocol;

// A page of a main database file: where it lies in its data source, and its fields, described
// on first use and kept until forgotten. Describing every page of a file one page at a time
// (describe, use, forget) keeps memory near the file's size.
class SQLite3MainFilePage : public SQLite3PageProtocol {
public:
    SQLite3MainFilePage(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber, std::int64_t pageOffset)
        : dataSource_(dataSource), pageNumber_(pageNumber), pageOffset_(pageOffset) {}

    const SQLite3MainFileProtocol& dataSource() const { return dataSource_; }
    std::int64_t pageNumber() const final { return pageNumber_; }
    std::int64_t pageOffset() const { return pageOffset_; }

    const std::vector<SQLite3Bytes>& sqlite3BytesArray() const final;
    // Drops the described fields and whatever the page read to describe them; they are
    // described again when next asked for.
    virtual void forgetFields() const { fields_.reset(); }

    // "Page Number: N", the one-line title, then the fields.
    std::string description() const override;

    std::vector<SQLite3Bytes> freshFields() const override = 0;

private:
    const SQLite3MainFileProtocol& dataSource_;
    std::int64_t pageNumber_;
    std::int64_t pageOffset_;
    mutable std::optional<std::vector<SQLite3Bytes>> fields_;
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

// Moves fields onto the end of out.
inline void appendFields(std::vector<SQLite3Bytes>& out, std::vector<SQLite3Bytes>&& fields) {
    out.insert(out.end(), std::make_move_iterator(fields.begin()), std::make_move_iterator(fields.end()));
}

// The fields a structure appends, in a list of their own.
std::vector<SQLite3Bytes> collectFreshFields(const SQLite3BytesArrayProtocol& structure);

// Describes a structure whose fields are given.
std::string describeFields(const std::vector<SQLite3Bytes>& fields);

// The text encoding that record text of a database with this header value is read with.
SQLite3TextEncoding sqlite3TextEncodingFor(int textEncoding);

// Reads a whole file; nothing with error set when it cannot be read.
std::optional<SQLite3SharedBuffer> readSQLite3File(const std::filesystem::path& path, std::string& error);

}  // namespace cobblemere
