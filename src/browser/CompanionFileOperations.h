#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "browser/FileError.h"

namespace cobblemere {

// File-system operations that keep a database together with its companion files
// ("-journal", "-wal", "-shm"), so committed data in a WAL is never left behind or replayed
// into another file. None of them replaces anything: an existing destination fails the whole
// operation before anything is changed. Every completed change is announced to the presenter
// registry.
struct CompanionFileOperations {
    // The companions that exist beside a file, in suffix order (none for a folder).
    static std::vector<std::filesystem::path> existingCompanions(const std::filesystem::path& url);

    // The first free place for `source` at `wanted`: like urlUniqueFileURL ("x.db", "x 2.db",
    // "x 3.db" …), but a name counts as taken when any companion the source brings along would
    // land on something existing.
    static std::filesystem::path uniqueDestination(const std::filesystem::path& source,
                                                   const std::filesystem::path& wanted);

    // Across file systems a move copies (modes and times kept, everything flushed to the disk)
    // and removes the sources only then; a source that cannot be removed completely leaves the
    // whole copy in place, and the error names both places. An extended attribute the
    // destination has no room for is left behind, as mv leaves it. A name taken at the
    // destination is never taken for the copy, whatever it holds. The sources go companions
    // first, the item last: a move cut short after its copy took its name keeps the item at the
    // source, and its retry says the name is taken. A source goes only while its destination
    // names the very copy the move made and the source the very entry it copied; otherwise (the
    // source seen at the destination through a mount put there meanwhile, a source replaced
    // meanwhile) both stay and the move says so. What a cut-short copy left hidden at the
    // destination is removed by the next move or copy to the same name where its process surely
    // ended (on this machine, in this PID namespace), by the next copy once a day old, and never
    // when it is the source itself. A folder is never moved or copied into itself, also through
    // a bind mount.
    static std::optional<FileError> moveItem(const std::filesystem::path& from, const std::filesystem::path& to);
    static std::optional<FileError> copyItem(const std::filesystem::path& from, const std::filesystem::path& to);
    // Removes the file or folder (with everything in it) and the file's companions.
    static std::optional<FileError> removeItem(const std::filesystem::path& url);
};

}  // namespace cobblemere
