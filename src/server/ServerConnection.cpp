#include "server/ServerConnection.h"

#include <sqlite3.h>

#include <cctype>
#include <string>

#include "foundation/CobblemereConstants.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

thread_local const ServerRequestLimits* gCurrentLimits = nullptr;

bool startsWithFileScheme(const char* name) {
    static constexpr char scheme[] = "file:";
    for (std::size_t i = 0; i < 5; ++i) {
        if (name[i] == '\0' || std::tolower(static_cast<unsigned char>(name[i])) != scheme[i]) return false;
    }
    return true;
}

}  // namespace

void ServerConnectionRegistry::add(sqlite3* db) {
    std::lock_guard lock(mutex_);
    open_.insert(db);
}

void ServerConnectionRegistry::remove(sqlite3* db) {
    std::lock_guard lock(mutex_);
    open_.erase(db);
}

void ServerConnectionRegistry::interruptAll() {
    // Under the lock: a connection is removed before it is closed, so every handle here is open.
    std::lock_guard lock(mutex_);
    for (sqlite3* db : open_) sqlite3_interrupt(db);
}

std::size_t ServerConnectionRegistry::count() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

ServerRequestScope::ServerRequestScope(const ServerRequestLimits& limits) : previous_(gCurrentLimits) {
    gCurrentLimits = &limits;
}

ServerRequestScope::~ServerRequestScope() { gCurrentLimits = previous_; }

const ServerRequestLimits* ServerRequestScope::current() { return gCurrentLimits; }

bool isInsideFolder(const fs::path& path, const fs::path& documents) {
    if (!path.is_absolute()) return false;
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(path, error);
    if (error) return false;
    auto folder = documents.begin();
    auto part = resolved.begin();
    for (; folder != documents.end(); ++folder, ++part) {
        if (folder->empty()) continue;
        if (part == resolved.end() || *part != *folder) return false;
    }
    return true;
}

SQLiteServerDatabase::~SQLiteServerDatabase() { close(); }

const SQLiteDatabaseType& SQLiteServerDatabase::type() {
    static const SQLiteDatabaseType value{
        "SQLiteServerDatabase", [](const fs::path& url, const SQLite3Lib& lib) {
            return std::shared_ptr<SQLiteDatabase>(std::make_shared<SQLiteServerDatabase>(url, lib));
        }};
    return value;
}

std::optional<SQLiteError> SQLiteServerDatabase::openWithFlags(int flags) {
    if (const auto* current = ServerRequestScope::current()) {
        limits_ = *current;
    } else {
        std::error_code error;
        limits_.documents = fs::weakly_canonical(CobblemereConstants::documentsDirectoryURL(), error);
    }
    // Never create a file, whatever the caller asked for.
    flags &= ~SQLITE_OPEN_CREATE;
    auto error = SQLiteLocalDatabase::openWithFlags(flags);
    sqlite3* db = dbHandler();
    if (error || !db) return error;
    const int settings[][2] = {
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
        {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
    };
    for (const auto& setting : settings) {
        int applied = -1;
        if (sqlite3_db_config(db, setting[0], setting[1], &applied) != SQLITE_OK || applied != setting[1]) {
            SQLiteError failure{SQLITE_ERROR, "The connection could not be secured."};
            close();
            return failure;
        }
    }
    sqlite3_set_authorizer(db, &SQLiteServerDatabase::authorize, this);
    sqlite3_progress_handler(db, 1000, &SQLiteServerDatabase::progress, this);
    if (limits_.registry) limits_.registry->add(db);
    // A stop that came while opening is not missed.
    if (limits_.stopping && limits_.stopping->load()) sqlite3_interrupt(db);
    return std::nullopt;
}

void SQLiteServerDatabase::close() {
    if (sqlite3* db = dbHandler(); db && limits_.registry) limits_.registry->remove(db);
    SQLiteLocalDatabase::close();
}

int SQLiteServerDatabase::authorize(void* self, int action, const char* a, const char*, const char*, const char*) {
    if (action != SQLITE_ATTACH) return SQLITE_OK;
    const auto& limits = static_cast<SQLiteServerDatabase*>(self)->limits_;
    // A name that is no literal (a null here) or a URI is refused; a temporary or in-memory
    // database is harmless.
    if (!a) return SQLITE_DENY;
    const std::string name(a);
    if (name.empty() || name == ":memory:") return SQLITE_OK;
    if (startsWithFileScheme(a)) return SQLITE_DENY;
    return isInsideFolder(fs::path(name), limits.documents) ? SQLITE_OK : SQLITE_DENY;
}

int SQLiteServerDatabase::progress(void* self) {
    const auto& limits = static_cast<SQLiteServerDatabase*>(self)->limits_;
    if (limits.stopping && limits.stopping->load()) return 1;
    return std::chrono::steady_clock::now() > limits.deadline ? 1 : 0;
}

}  // namespace cobblemere
