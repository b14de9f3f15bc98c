#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cobblemere {

// Writes one file so that its name always holds either the old file, whole, or the new one,
// whole. The bytes go to a hidden temporary file in the same folder, readable by its owner only
// while it is written, are flushed to the disk, and the temporary then takes the file's name; the
// folder is flushed last. A new file gets the mode open(…, newFileMode) gives under the user's
// umask (or the folder's default ACL); a replaced file keeps its mode and, where the temporary can
// take them, its owner and group, ACL and extended attributes; a symbolic link stays a link and
// its target is written. What a new file cannot take (another owner, a second hard link, which
// keeps the old text) is lost, as a move loses it: the file is never written in place. Refused:
// a file the user could not open for writing (EACCES, EROFS), a file in a folder where no
// temporary can be made (EACCES), a named pipe, socket or device (EINVAL). The temporary is
// removed when the writer is dropped before commit().
//
//     AtomicFileWriter writer(path);
//     if (!writer.open() || !writer.write(bytes) || !writer.commit()) report(writer.error());
class AtomicFileWriter {
public:
    // newFileMode: the permissions a file created by this writer asks for (0600 for a private
    // file); the umask narrows them as open() would. A replaced file keeps its own.
    explicit AtomicFileWriter(std::filesystem::path path, mode_t newFileMode = 0666);
    ~AtomicFileWriter();
    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file; false when it cannot be (the folder is missing or read-only,
    // the name is a folder, the links loop).
    bool open();
    // Appends bytes to the temporary file.
    bool write(std::string_view bytes);
    // The temporary's descriptor while it is open, for a writer of its own (-1 otherwise).
    int descriptor() const { return fd_; }
    // Gives the temporary the replaced file's owner, group, ACL, extended attributes and mode
    // (a new file's mode), flushes the bytes to the disk and closes the temporary; it keeps its
    // name.
    bool finish();
    // finish(), then the temporary takes the file's name and the folder is flushed.
    bool commit();
    // The temporary no longer exists under its name (someone else moved it); nothing to remove.
    void release();

    // The file written: the path given, or where its links lead.
    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporary() const { return temporary_; }
    // Why the last step failed: "Cannot write /a/b.sql: No space left on device".
    const std::string& error() const { return error_; }
    // The system's error number of the last failure (0 when none).
    int errorCode() const { return errorCode_; }

    // The whole file in one go: nothing when it was written, else why not.
    static std::optional<std::string> writeFile(const std::filesystem::path& path, std::string_view bytes,
                                                mode_t newFileMode = 0666);

private:
    // reason: said instead of the error number's text.
    bool fail(int code, const char* reason = nullptr);
    void removeTemporary();
    bool keepProperties();

    std::filesystem::path path_;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    mode_t newFileMode_;
    // The file replaced, as it was when the writer opened (replacing_ false for a new file).
    bool replacing_ = false;
    struct stat existing_ {};
    int fd_ = -1;
    bool finished_ = false;
    bool done_ = false;
    std::string error_;
    int errorCode_ = 0;
};

// Where a path's symbolic links lead (the path itself when it is no link); ELOOP in `error`
// when they go round.
std::filesystem::path finalLinkTarget(const std::filesystem::path& path, int& error);

// Flushes a folder's entries (a rename in it) to the disk; false when that failed.
bool syncFolder(const std::filesystem::path& folder);

// The names of the program's temporary files: ".<name>.cm-tmp-<pid>-<n>" for a file being
// written, ".<name>.cm-old-<pid>-<n>" for a file set aside while it is replaced. Both are hidden
// and both fit the longest name a folder takes (a long <name> is shortened).
enum class SaveTemporaryKind { written, setAside };
std::string saveTemporaryName(const std::string& name, SaveTemporaryKind kind, long pid, unsigned number);

// What a file name says when it is one of those: its kind, the process that made it and the
// name it stands beside (wholeName: not shortened).
struct SaveTemporaryName {
    SaveTemporaryKind kind;
    long pid;
    std::string name;
    bool wholeName;
};
std::optional<SaveTemporaryName> parseSaveTemporaryName(std::string_view fileName);

}  // namespace cobblemere
