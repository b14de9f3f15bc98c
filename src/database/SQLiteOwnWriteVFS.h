#pragma once

namespace cobblemere {

// The process's default SQLite file layer, in front of the system's: it tells the shared folder
// watcher which database files (and their journal, WAL and shared-memory companions) this
// process is writing, so that its own writes reach the watchers of their folder once, as their
// net effect marked as its own, and never as outside changes.
//
// A file is marked from the first call that can change it on disk (a write, a truncation, a
// companion made or removed, a close after writing) until the write lock it was made under is
// released: one mark for a whole transaction, however many rows it writes. A call made without
// a write lock is marked on its own.
class SQLiteOwnWriteVFS {
public:
    // Makes it the default for connections opened from now on; later calls do nothing. False
    // when SQLite has no default to stand in front of.
    static bool install();
    static const char* name() { return "cobblemere-own-writes"; }
};

}  // namespace cobblemere
