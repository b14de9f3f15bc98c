#pragma once

#include "hexeditor/inspector/SQLite3PageProtocol.h"

#include <filesystem>
#include <memory>
#include <string>

namespace cobblemere {

// The bytes of a write-ahead log or a rollback journal, read a piece (a frame, a record) at a
// time when that piece is described, so that opening a file costs its header and not its size:
// from the file itself, kept open, or from bytes already in memory.
class SQLite3FilePieces {
public:
    explicit SQLite3FilePieces(SQLite3SharedBuffer data);
    // Nothing, with error set, when the file cannot be opened.
    static std::shared_ptr<const SQLite3FilePieces> open(const std::filesystem::path& path, std::string& error);
    ~SQLite3FilePieces();
    SQLite3FilePieces(const SQLite3FilePieces&) = delete;
    SQLite3FilePieces& operator=(const SQLite3FilePieces&) = delete;

    // The file's size when it was opened.
    std::int64_t size() const { return size_; }
    // The bytes offset ..< offset + length, cut at the end of the file (fewer when they cannot be
    // read).
    SQLite3SharedBuffer read(std::int64_t offset, std::int64_t length) const;

private:
    SQLite3FilePieces() = default;
    int fd_ = -1;
    SQLite3SharedBuffer data_;
    std::int64_t size_ = 0;
};

// A piece read on its own, as the data source a page image's model is cut from: offsets into
// it count from the piece's start (fields are moved to their place in the file afterwards).
class SQLite3PieceDataSource : public SQLite3MainFileProtocol {
public:
    SQLite3PieceDataSource(SQLite3SharedBuffer piece, std::int64_t pageSize, int textEncoding, std::int64_t usableSize)
        : piece_(std::move(piece)), pageSize_(pageSize), textEncoding_(textEncoding), usableSize_(usableSize) {}
    const SQLite3SharedBuffer& buffer() const override { return piece_; }
    std::int64_t pageSize() const override { return pageSize_; }
    int textEncoding() const override { return textEncoding_; }
    std::int64_t usableSize() const override { return usableSize_; }

private:
    SQLite3SharedBuffer piece_;
    std::int64_t pageSize_;
    int textEncoding_;
    std::int64_t usableSize_;
};

}  // namespace cobblemere
