#include "database/CMDatabaseQueryRunner.h"

#include "platform/DispatchQueue.h"

namespace cobblemere {

std::shared_ptr<CMDatabaseQueryRunner> CMDatabaseQueryRunner::create(std::shared_ptr<CMDatabaseProtocol> database) {
    return std::shared_ptr<CMDatabaseQueryRunner>(new CMDatabaseQueryRunner(std::move(database)));
}

std::shared_ptr<SQLiteDatabase> CMDatabaseQueryRunner::db() const {
    std::lock_guard lock(dbMutex_);
    return db_.lock();
}

void CMDatabaseQueryRunner::setDb(const std::shared_ptr<SQLiteDatabase>& connection) {
    {
        std::lock_guard lock(dbMutex_);
        db_ = connection;
    }
    // Registered on this run's own connection, on the thread that owns it.
    if (connection && enableCMCSVModule_) connection->registerCSVModule();
}

void CMDatabaseQueryRunner::clearDb(const SQLiteDatabase* mine) {
    std::lock_guard lock(dbMutex_);
    auto current = db_.lock();
    if (!current || current.get() == mine) db_.reset();
}

void CMDatabaseQueryRunner::run(std::string sql, Completion completion) {
    auto queue = std::make_shared<DispatchQueue>("query exec queue");
    submit(std::move(sql), *queue, queue, SQLite3LibSystem, std::move(completion));
}

void CMDatabaseQueryRunner::runOnQueue(std::string sql, DispatchQueue& queue, const SQLite3Lib& lib,
                                       Completion completion) {
    submit(std::move(sql), queue, nullptr, lib, std::move(completion));
}

void CMDatabaseQueryRunner::submit(std::string sql, DispatchQueue& queue, std::shared_ptr<DispatchQueue> keepAlive,
                                   const SQLite3Lib& lib, Completion completion) {
    std::weak_ptr<CMDatabaseQueryRunner> weak = weak_from_this();
    const SQLite3Lib* table = &lib;
    queue.async([weak, sql = std::move(sql), table, completion = std::move(completion),
                 keepAlive = std::move(keepAlive)]() mutable {
        std::optional<CMDatabaseProtocol::Results> results;
        std::optional<SQLiteError> error;
        if (auto runner = weak.lock()) {
            const SQLiteDatabase* mine = nullptr;
            results = runner->database_->executeSQL(sql, *table, error,
                                                    [weak, &mine](const std::shared_ptr<SQLiteDatabase>& connection) {
                                                        mine = connection.get();
                                                        if (auto alive = weak.lock()) alive->setDb(connection);
                                                    });
            // The execution has closed and released its connection; forget it unless a later
            // run has put its own there meanwhile (that one is not ours to touch).
            runner->clearDb(mine);
        }
        // The queue itself is let go on the main queue, after this work item has finished.
        DispatchQueue::main().async(
            [completion = std::move(completion), results = std::move(results), error = std::move(error),
             keepAlive = std::move(keepAlive)]() mutable { completion(std::move(results), std::move(error)); });
    });
}

}  // namespace cobblemere
