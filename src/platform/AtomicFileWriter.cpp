#include "platform/AtomicFileWriter.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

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

constexpr const char* aclAttribute = "system.posix_acl_access";

// The umask, read without setting it (umask() sets it for every thread at once).
mode_t currentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        long mask = -1;
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "Umask:", 6) == 0) mask = std::strtol(line + 6, nullptr, 8);
        std::fclose(status);
        if (mask >= 0) return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The permissions open(…, mode) gives a new file in `folder`: those of the folder's default ACL
// when it has one (the umask then does not apply), else mode under the umask.
mode_t creationMode(const fs::path& folder, mode_t mode) {
    unsigned char acl[4 + 8 * 64];
    const ssize_t size = ::getxattr(folder.empty() ? "." : folder.c_str(), "system.posix_acl_default", acl, sizeof acl);
    if (size >= 4 && (size - 4) % 8 == 0) {
        // Little-endian entries of tag (16 bits), permissions (16 bits) and id (32 bits).
        unsigned owner = 0, group = 0, mask = 8, other = 0;
        for (ssize_t at = 4; at < size; at += 8) {
            const unsigned tag = acl[at] | acl[at + 1] << 8, perm = (acl[at + 2] | acl[at + 3] << 8) & 7;
            if (tag == 0x01) owner = perm;
            if (tag == 0x04) group = perm;
            if (tag == 0x10) mask = perm;
            if (tag == 0x20) other = perm;
        }
        if (mask != 8) group = mask;
        return static_cast<mode_t>((owner << 6 | group << 3 | other) & mode & 0777);
    }
    return mode & ~currentUmask() & 07777;
}

// A file's extended attributes this user can see (its ACL among them), names with values; none
// when they cannot be read.
std::optional<std::vector<std::pair<std::string, std::string>>> extendedAttributes(const fs::path& path) {
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string names;
    for (;;) {
        const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) return attributes;
            return std::nullopt;
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::listxattr(path.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return std::nullopt;
    }
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (name.empty()) continue;
        std::string value;
        for (;;) {
            const ssize_t size = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
            if (size < 0) {
                if (errno == ENODATA) break;  // removed meanwhile
                return std::nullopt;
            }
            value.resize(static_cast<std::size_t>(size));
            const ssize_t got = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
            if (got >= 0) {
                value.resize(static_cast<std::size_t>(got));
                attributes.emplace_back(name, std::move(value));
                break;
            }
            if (errno != ERANGE) return std::nullopt;
        }
    }
    return attributes;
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

AtomicFileWriter::AtomicFileWriter(fs::path path, mode_t newFileMode)
    : path_(std::move(path)), newFileMode_(newFileMode & 07777) {}

AtomicFileWriter::~AtomicFileWriter() {
    if (!done_) removeTemporary();
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      newFileMode_(other.newFileMode_),
      replacing_(other.replacing_),
      existing_(other.existing_),
      fd_(other.fd_),
      finished_(other.finished_),
      done_(other.done_),
      error_(std::move(other.error_)),
      errorCode_(other.errorCode_) {
    other.fd_ = -1;
    other.temporary_.clear();
    other.done_ = true;
}

bool AtomicFileWriter::fail(int code, const char* reason) {
    errorCode_ = code ? code : EIO;
    error_ = "Cannot write " + (target_.empty() ? path_ : target_).string() + ": " +
             (reason ? reason : std::strerror(errorCode_));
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
    replacing_ = ::stat(target_.c_str(), &existing_) == 0;
    if (replacing_ && S_ISDIR(existing_.st_mode)) return fail(EISDIR);
    // A named pipe, a socket or a device is no file to replace: a rename would put a regular
    // file in its place.
    if (replacing_ && !S_ISREG(existing_.st_mode))
        return fail(EINVAL, S_ISFIFO(existing_.st_mode) ? "it is a named pipe, not a regular file"
                                                        : "it is not a regular file");
    const fs::path folder = target_.parent_path();
    const std::string name = target_.filename().string();
    if (name.empty() || name == "." || name == "..") return fail(EISDIR);
    // A file the user could not open for writing is not replaced either, though its folder
    // would let a rename do it.
    if (replacing_ && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno);
    // A hidden name of this process beside the file: the rename stays on one file system, the
    // browser does not list it, and a later start knows it for a leftover once we are gone. It
    // is its owner's alone until finish() gives it the file's permissions. Where no file can be
    // made beside it (a folder the user may not write to), the save is refused.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temporary_ = folder / saveTemporaryName(name, SaveTemporaryKind::written, static_cast<long>(::getpid()),
                                                temporaryCounter++);
        fd_ = fileSystemCalls()->open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0 && (errno != EEXIST || attempt >= 100)) {
            const int code = errno;
            temporary_.clear();
            return fail(code);
        }
    }
    return true;
}

bool AtomicFileWriter::keepProperties() {
    const auto calls = fileSystemCalls();
    // What the temporary cannot take (another owner, a group this user is not in, an attribute
    // this file system or user may not set) is lost with the rename, as a move loses it; a second
    // hard link keeps the old text. Writing into the file itself would keep them, but would
    // leave the name part old, part new whenever that write is cut short.
    if (replacing_) {
        struct stat own {};
        if (::fstat(fd_, &own) != 0) return fail(errno);
        if (own.st_uid != existing_.st_uid || own.st_gid != existing_.st_gid) {
            const uid_t uid = own.st_uid != existing_.st_uid ? existing_.st_uid : static_cast<uid_t>(-1);
            const gid_t gid = own.st_gid != existing_.st_gid ? existing_.st_gid : static_cast<gid_t>(-1);
            // The group alone, when the owner cannot be given away.
            if (calls->fchown(fd_, uid, gid) != 0 && uid != static_cast<uid_t>(-1) && gid != static_cast<gid_t>(-1))
                calls->fchown(fd_, static_cast<uid_t>(-1), gid);
        }
        if (const auto attributes = extendedAttributes(target_)) {
            bool hasACL = false;
            for (const auto& attribute : *attributes) {
                hasACL = hasACL || attribute.first == aclAttribute;
                calls->fsetxattr(fd_, attribute.first.c_str(), attribute.second.data(), attribute.second.size(), 0);
            }
            // An ACL the temporary took from the folder's default, which the file did not have.
            if (!hasACL) ::fremovexattr(fd_, aclAttribute);
        }
    }
    const mode_t mode = replacing_ ? existing_.st_mode & 07777 : creationMode(target_.parent_path(), newFileMode_);
    // A file system without Unix modes (FAT, some network shares) refuses to set them; the file
    // then gets what that file system gives every file.
    if (calls->fchmod(fd_, mode) != 0 && errno != EPERM && errno != ENOTSUP && errno != ENOSYS) return fail(errno);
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
    if (!keepProperties()) return false;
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

std::optional<std::string> AtomicFileWriter::writeFile(const fs::path& path, std::string_view bytes,
                                                       mode_t newFileMode) {
    AtomicFileWriter writer(path, newFileMode);
    if (writer.open() && writer.write(bytes) && writer.commit()) return std::nullopt;
    return writer.error();
}

}  // namespace cobblemere
