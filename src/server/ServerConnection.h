#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "database/CMLocalDatabase.h"
#include "database/SQLiteLocalDatabase.h"
#include "workspace/SQLite3LibCustom.h"

namespace cobblemere {

// The open connections of one server, so that stopping it can interrupt running statements.
class ServerConnectionRegistry {
public:
    void add(sqlite3* db);
    void remove(sqlite3* db);
    void interruptAll();
    std::size_t count() const;

private:
    mutable std::mutex mutex_;
    std::set<sqlite3*> open_;
};

// The bytes a request's reply may take, counted while its rows are read, across every
// connection the request opens.
struct ServerReplyBudget {
    std::size_t limit = 64u << 20;
    std::size_t used = 0;
    bool exceeded = false;
    // Adds a row's share of the reply text; false once the reply would pass the limit.
    bool add(const SQLiteRowView& row);
    // The error a statement ends with when the reply grew past the limit.
    SQLiteError error() const;
};

// What every connection opened while serving one request is held to. Installed on the serving
// thread for the length of the request (connections are opened and used on that thread).
struct ServerRequestLimits {
    std::filesystem::path documents;  // canonical; ATTACH and VACUUM INTO stay inside it
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    const std::atomic<bool>* stopping = nullptr;
    ServerConnectionRegistry* registry = nullptr;
    ServerReplyBudget* replyBudget = nullptr;  // the request's, alive while it is served
};

class ServerRequestScope {
public:
    explicit ServerRequestScope(const ServerRequestLimits& limits);
    ~ServerRequestScope();
    ServerRequestScope(const ServerRequestScope&) = delete;
    ServerRequestScope& operator=(const ServerRequestScope&) = delete;

    // The limits of the request being served on this thread, or null.
    static const ServerRequestLimits* current();

private:
    const ServerRequestLimits* previous_;
};

// True when `path` (absolute) lies inside `documents` (canonical) once symbolic links and
// ".." are resolved; a path that does not exist yet is judged by its existing part.
bool isPathInsideFolder(const std::filesystem::path& path, const std::filesystem::path& documents);
// Inside the documents folder and not in its inbox, whose files are not shared.
bool isSharedPath(const std::filesystem::path& path, const std::filesystem::path& documents);

// A file connection for a request from the network: defensive mode, no two-argument
// fts3_tokenizer, no extension loading, untrusted schema, an authorizer that keeps ATTACH and
// VACUUM INTO inside the documents folder and refuses the pragmas that change the whole
// process (heap limits, temporary and data folders, many worker threads, a larger memory map),
// a reply budget that ends a statement whose rows pass the reply limit, and a progress check that ends statements past
// the request's deadline or when the server stops. Only existing files open.
class SQLiteServerDatabase : public SQLiteLocalDatabase {
public:
    using SQLiteLocalDatabase::SQLiteLocalDatabase;
    ~SQLiteServerDatabase() override;

    static const SQLiteDatabaseType& type();

    std::optional<SQLiteError> openWithFlags(int flags) override;
    void close() override;
    std::optional<SQLiteError> errorForCode(int code) const override;

protected:
    int didReadRow(const SQLiteRowView& row) override;

private:
    static int authorize(void* self, int action, const char* a, const char* b, const char* c, const char* d);
    static int progress(void* self);

    ServerRequestLimits limits_;
};

// The comparison engine's library table for a request: its private connections are held to
// the request's deadline and to a stop of the server, like the request's other connections.
const SQLite3LibCustom& serverComparisonLib();

// A database document whose connections are server connections.
class CMServerLocalDatabase : public CMLocalDatabase {
public:
    using CMLocalDatabase::CMLocalDatabase;
    const SQLiteDatabaseType& sqliteDatabaseType() const override { return SQLiteServerDatabase::type(); }
};

}  // namespace cobblemere
