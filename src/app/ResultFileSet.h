#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AtomicFileWriter.h"

namespace cobblemere {

// Writes a set of files into one folder all or nothing: each file is written (and flushed to
// the disk) under a temporary name first, and only when every one is complete do they take
// their names, replacing files of the same names. When anything fails, every file of the set
// is removed and the files it would have replaced are back as they were. Each file is written
// as AtomicFileWriter writes one; this class adds only the set.
//
// Every name holds a whole file at every moment: a replaced file first gets a second, hidden
// name (a hard link, or a copy where the file system has no links), then the new file is
// renamed over its name. A hidden record beside the set lists what it is doing until the set
// is complete; when the process is killed while the files take their names (each is whole on
// the disk by then), the next save into the folder completes the set
// (finishInterruptedResultSets), so the newest results are never replaced by older ones.
class ResultFileSet {
public:
    // Hands the bytes of one file to the sink a piece at a time; false when that failed.
    using Sink = std::function<bool(std::string_view)>;

    explicit ResultFileSet(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // Removes what was not committed.
    ~ResultFileSet();
    ResultFileSet(const ResultFileSet&) = delete;
    ResultFileSet& operator=(const ResultFileSet&) = delete;

    // Writes the next file, to be called `name` (a plain file name) in the folder.
    bool add(const std::string& name, const std::function<bool(const Sink&)>& produce);
    // Puts every file in place; false (and nothing changed) when one cannot take its name.
    // An earlier set cut short in the folder is put back first; when that fails, nothing is
    // saved and the error says which file could not be put back.
    bool commit();
    // Why the last step failed, as the system says it ("No space left on device"), and which
    // earlier file could not be put back when the roll-back failed too.
    const std::string& error() const { return error_; }

    // A file as the set last saw it: which file, and its size and modification time, so that a
    // file changed since (a line appended by an editor that writes in place) is not taken for it.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modified = 0;  // nanoseconds
        bool operator==(const Identity&) const = default;
    };
    // One file of a set as its record keeps it.
    struct Placement {
        std::filesystem::path target;
        std::filesystem::path temporary;
        std::filesystem::path aside;  // empty for a name that held nothing
        std::optional<Identity> replaced;
        std::optional<Identity> written;
    };

private:
    struct Entry {
        AtomicFileWriter writer;
        Placement placement;
    };
    bool fail(int code);
    bool setAside(const Placement& placement);
    std::optional<std::string> rollBack();

    std::filesystem::path folder_;
    std::vector<Entry> entries_;
    std::filesystem::path record_;
    std::string error_;
    bool failed_ = false;
    bool committed_ = false;
};

// Finishes every earlier set in the folder whose save was cut short: its process is known to
// have ended (on this machine, in this PID namespace) or its record is older than a day. A set
// stopped while its files took their names is completed: each name still holding the file it
// held when the set began gets its new file; a name whose file changed since (the user's edit,
// another save) keeps it, and that new file is dropped. A set whose roll-back failed has its
// earlier files put back, again only over its own files unchanged. A set that completed but was
// stopped before clearing up is cleared. Sets another process may still be saving are left
// alone. Nothing when all went well, else which files could not be placed or put back (their
// record stays for the next try).
std::optional<std::string> finishInterruptedResultSets(const std::filesystem::path& folder);

}  // namespace cobblemere
