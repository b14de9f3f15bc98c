#include "platform/AtomicFileWriter.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/FileSystemCalls.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view writtenTag = ".cm-tmp-";
constexpr std::string_view setAsideTag = ".cm-old-";
// A name longer than this is cut at a character boundary and marked with this ending.
constexpr std::string_view shortenedMark = "~";

std::atomic<unsigned> temporaryCounter{0};

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string saveTemporaryName(const std::string& name, SaveTemporaryKind kind, long pid, unsigned number) {
    std::string suffix(kind == SaveTemporaryKind::written ? writtenTag : setAsideTag);
    suffix += std::to_string(pid) + "-" + std::to_string(number);
    const std::size_t room = NAME_MAX - 1 - suffix.size();
    std::string kept = name;
    if (kept.size() > room) {
        std::size_t cut = room - shortenedMark.size();
        // Never half a UTF-8 character: some file systems refuse names that are not UTF-8.
        while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80) --cut;
        kept = kept.substr(0, cut) + std::string(shortenedMark);
    }
    return "." + kept + suffix;
}

std::optional<SaveTemporaryName> parseSaveTemporaryName(std::string_view fileName) {
    if (fileName.size() < 2 || fileName.front() != '.') return std::nullopt;
    for (const auto& [tag, kind] :
         {std::pair{writtenTag, SaveTemporaryKind::written}, std::pair{setAsideTag, SaveTemporaryKind::setAside}}) {
        const std::size_t at = fileName.rfind(tag);
        if (at == std::string_view::npos || at < 2) continue;
        const std::string_view numbers = fileName.substr(at + tag.size());
        const std::size_t dash = numbers.find('-');
        if (dash == std::string_view::npos) continue;
        const std::string_view pidText = numbers.substr(0, dash);
        if (!allDigits(pidText) || !allDigits(numbers.substr(dash + 1))) continue;
        long pid = 0;
        if (std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid).ec != std::errc{} || pid <= 0)
            continue;
        std::string name(fileName.substr(1, at - 1));
        // A name that had to be shortened ends in the mark and fills the folder's longest name.
        const bool whole = !(fileName.size() >= NAME_MAX - 3 && name.ends_with(shortenedMark));
        return SaveTemporaryName{kind, pid, std::move(name), whole};
    }
    return std::nullopt;
}

fs::path finalLinkTarget(const fs::path& path, int& error) {
    error = 0;
    fs::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
        std::string next(PATH_MAX, '\0');
        const ssize_t length = ::readlink(target.c_str(), next.data(), next.size());
        if (length < 0) return target;
        next.resize(static_cast<std::size_t>(length));
        const fs::path step(next);
        target = step.is_absolute() ? step : target.parent_path() / step;
    }
    error = ELOOP;
    return target;
}

bool syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fileSystemCalls()->fsync(fd) == 0;
    ::close(fd);
    return synced;
}

AtomicFileWriter::AtomicFileWriter(fs::path path) : path_(std::move(path)) {}

AtomicFileWriter::~AtomicFileWriter() {
    if (!done_) removeTemporary();
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(other.fd_),
      finished_(other.finished_),
      done_(other.done_),
      error_(std::move(other.error_)),
      errorCode_(other.errorCode_) {
    other.fd_ = -1;
    other.temporary_.clear();
    other.done_ = true;
}

bool AtomicFileWriter::fail(int code) {
    errorCode_ = code ? code : EIO;
    error_ = "Cannot write " + (target_.empty() ? path_ : target_).string() + ": " + std::strerror(errorCode_);
    removeTemporary();
    return false;
}

void AtomicFileWriter::removeTemporary() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) fileSystemCalls()->unlink(temporary_.c_str());
    temporary_.clear();
    done_ = true;
}

bool AtomicFileWriter::open() {
    if (fd_ >= 0 || finished_ || done_) return fail(EINVAL);
    int loop = 0;
    target_ = finalLinkTarget(path_, loop);
    if (loop) return fail(loop);
    struct stat existing {};
    const bool replacing = ::stat(target_.c_str(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode)) return fail(EISDIR);
    const fs::path folder = target_.parent_path();
    const std::string name = target_.filename().string();
    if (name.empty() || name == "." || name == "..") return fail(EISDIR);
    // A hidden name of this process beside the file: the rename stays on one file system, the
    // browser does not list it, and a later start knows it for a leftover once we are gone.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temporary_ = folder / saveTemporaryName(name, SaveTemporaryKind::written, static_cast<long>(::getpid()),
                                                temporaryCounter++);
        fd_ = fileSystemCalls()->open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt >= 100)) {
            const int code = errno;
            temporary_.clear();
            return fail(code);
        }
    }
    // A replaced file keeps its permissions. A file system without Unix modes (FAT, some network
    // shares) refuses to set them; the file then gets what that file system gives every file.
    if (replacing && S_ISREG(existing.st_mode) && fileSystemCalls()->fchmod(fd_, existing.st_mode & 07777) != 0 &&
        errno != EPERM && errno != ENOTSUP && errno != ENOSYS)
        return fail(errno);
    return true;
}

bool AtomicFileWriter::write(std::string_view bytes) {
    if (fd_ < 0) return fail(EBADF);
    while (!bytes.empty()) {
        const ssize_t n = fileSystemCalls()->write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n == 0 ? EIO : errno);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool AtomicFileWriter::finish() {
    if (finished_) return true;
    if (fd_ < 0) return fail(EBADF);
    // The bytes reach the disk before the name does: after a power cut the name holds the old
    // file or the whole new one, never an empty file.
    if (fileSystemCalls()->fsync(fd_) != 0) return fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return fail(errno);
    finished_ = true;
    return true;
}

bool AtomicFileWriter::commit() {
    if (!finish()) return false;
    if (fileSystemCalls()->rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
    temporary_.clear();
    done_ = true;
    // The new name reaches the disk too; the file is written whatever this says.
    syncFolder(target_.parent_path());
    return true;
}

void AtomicFileWriter::release() {
    temporary_.clear();
    done_ = true;
}

std::optional<std::string> AtomicFileWriter::writeFile(const fs::path& path, std::string_view bytes) {
    AtomicFileWriter writer(path);
    if (writer.open() && writer.write(bytes) && writer.commit()) return std::nullopt;
    return writer.error();
}

}  // namespace cobblemere
