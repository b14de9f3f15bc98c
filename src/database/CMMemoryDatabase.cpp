/*
 * Keeps the scratch document's attached databases under a mutex, so readers get their own copy of
 * the list, and hands out SQLiteLocalDatabase's connection type, which opens the empty url as a
 * private temporary database.
 */
#include "database/CMMemoryDatabase.h"

#include "database/SQLiteLocalDatabase.h"

namespace cobblemere {

std::vector<std::shared_ptr<CMAttachedDatabase>> CMMemoryDatabase::attachedDatabases() const {
    std::lock_guard lock(mutex_);
    return attachedDatabases_;
}

void CMMemoryDatabase::setAttachedDatabases(std::vector<std::shared_ptr<CMAttachedDatabase>> list) {
    std::lock_guard lock(mutex_);
    attachedDatabases_ = std::move(list);
}

const SQLiteDatabaseType& CMMemoryDatabase::sqliteDatabaseType() const { return SQLiteLocalDatabase::type(); }

}  // namespace cobblemere
