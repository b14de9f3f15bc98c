#pragma once

#include <filesystem>
#include <string>

namespace cobblemere {

// What deleting a database's companion file on its own would lose: a "-wal" whose committed
// frames are not in the database file yet, or a hot "-journal" that holds the pages an unfinished
// change overwrote. Read from the files' bytes, as SQLite itself would judge them.
struct CompanionState {
    enum class Kind { none, walWithChanges, hotJournal };

    Kind kind = Kind::none;
    std::filesystem::path companion;
    std::filesystem::path database;  // the file the companion belongs to

    static CompanionState inspect(const std::filesystem::path& url);

    bool losesData() const { return kind != Kind::none; }
    // One sentence for the delete question: what is lost.
    std::string warning() const;
};

}  // namespace cobblemere
