#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "database/CMDatabaseProtocol.h"

namespace cobblemere {

class DispatchQueue;

// Runs scripts against a document off the main thread and hands the results back on the main
// queue. Each run opens, uses and closes its own connection.
class CMDatabaseQueryRunner : public std::enable_shared_from_this<CMDatabaseQueryRunner> {
public:
    using Completion = std::function<void(std::optional<CMDatabaseProtocol::Results>, std::optional<SQLiteError>)>;

    static std::shared_ptr<CMDatabaseQueryRunner> create(std::shared_ptr<CMDatabaseProtocol> database);
    virtual ~CMDatabaseQueryRunner() = default;

    const std::shared_ptr<CMDatabaseProtocol>& database() const { return database_; }

    // When true, each run registers the CSV virtual-table module on its connection.
    bool enableCMCSVModule() const { return enableCMCSVModule_; }
    void setEnableCMCSVModule(bool enabled) { enableCMCSVModule_ = enabled; }

    // The connection of the run in progress (the latest one when runs overlap), if any.
    std::shared_ptr<SQLiteDatabase> db() const;

    // Runs on a new serial queue labelled "query exec queue"; returns at once. The completion
    // is called exactly once, on the main queue.
    virtual void run(std::string sql, Completion completion);
    // Runs on the given queue with the given library table; returns at once.
    virtual void runOnQueue(std::string sql, DispatchQueue& queue, const SQLite3Lib& lib, Completion completion);

protected:
    explicit CMDatabaseQueryRunner(std::shared_ptr<CMDatabaseProtocol> database) : database_(std::move(database)) {}

private:
    void submit(std::string sql, DispatchQueue& queue, std::shared_ptr<DispatchQueue> keepAlive, const SQLite3Lib& lib,
                Completion completion);
    // Assigning a connection registers the CSV module on it when enabled.
    void setDb(const std::shared_ptr<SQLiteDatabase>& connection);
    // Forgets the connection only when it is still `mine` (or gone), never another run's.
    void clearDb(const SQLiteDatabase* mine);

    const std::shared_ptr<CMDatabaseProtocol> database_;
    std::atomic<bool> enableCMCSVModule_{false};
    mutable std::mutex dbMutex_;
    std::weak_ptr<SQLiteDatabase> db_;
};

}  // namespace cobblemere
