#pragma once

#include <mutex>

#include "database/CMAttachedDatabase.h"
#include "database/CMDatabaseProtocol.h"

namespace cobblemere {

// The scratch document "Mem": every connection opens a new, empty private database, so nothing
// persists between two executions.
class CMMemoryDatabase : public CMDatabaseProtocol {
public:
    CMMemoryDatabase() = default;

    std::filesystem::path url() const override { return {}; }
    std::string name() const override { return "Mem"; }
    std::vector<std::shared_ptr<CMAttachedDatabase>> attachedDatabases() const override;
    void setAttachedDatabases(std::vector<std::shared_ptr<CMAttachedDatabase>> list);
    const SQLiteDatabaseType& sqliteDatabaseType() const override;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<CMAttachedDatabase>> attachedDatabases_;
};

}  // namespace cobblemere
