/*
 * Serves byte ranges on demand, either from a buffer in memory or from a descriptor held open
 * until the object is destroyed. The size is fixed when the object is made and read clamps each
 * request to it, choosing its source by whether data_ is set.
 */
#include "hexeditor/inspector/SQLite3FilePieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/LocalizedString.h"

namespace cobblemere {

// Null data becomes an empty buffer, so read never falls through to fd_, which stays -1 here.
// size_ can use data_ because data_ is declared before it.
SQLite3FilePieces::SQLite3FilePieces(SQLite3SharedBuffer data)
    : data_(data ? std::move(data) : makeSharedBuffer({})), size_(static_cast<std::int64_t>(data_->size())) {}

std::shared_ptr<const SQLite3FilePieces> SQLite3FilePieces::open(const std::filesystem::path& path,
                                                                 std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        error = localizedFormat("Cannot open %@: %@", {path.string(), std::strerror(errno)});
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    std::shared_ptr<SQLite3FilePieces> pieces(new SQLite3FilePieces());
    pieces->fd_ = fd;
    pieces->size_ = static_cast<std::int64_t>(info.st_size);
    return pieces;
}

SQLite3FilePieces::~SQLite3FilePieces() {
    if (fd_ >= 0) ::close(fd_);
}

SQLite3SharedBuffer SQLite3FilePieces::read(std::int64_t offset, std::int64_t length) const {
    offset = std::clamp<std::int64_t>(offset, 0, size_);
    length = std::clamp<std::int64_t>(length, 0, size_ - offset);
    if (data_) {
        auto from = data_->begin() + offset;
        return makeSharedBuffer(SQLite3ByteBuffer(from, from + length));
    }
    SQLite3ByteBuffer bytes(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset) + done);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file now ends earlier than size_ says; that and a real error end the
        // loop, and the resize below leaves just the bytes that arrived.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return makeSharedBuffer(std::move(bytes));
}

}  // namespace cobblemere
