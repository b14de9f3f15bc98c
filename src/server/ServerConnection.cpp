/*
 * Holds the connections opened while serving a request to that request's limits. A scope object
 * publishes the limits in a thread-local pointer; a server database copies them when it opens,
 * while the comparison library's open and close functions read the pointer at each call. The scope
 * must therefore exist, on the same thread, before a connection opens. Open handles are entered in
 * a registry so that a stop can interrupt them. Rows read are charged to a budget shared through
 * the limits, and an overrun ends the statement with the budget's own error.
 */
#include "server/ServerConnection.h"

#include <sqlite3.h>

#include <cctype>
#include <optional>
#include <string>

#include "foundation/CobblemereConstants.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

// Points at the limits of the innermost live scope on this thread and does not own them.
thread_local const ServerRequestLimits* gCurrentLimits = nullptr;

// Compares without regard to case, so "FILE:" matches too. The check for the terminator keeps a
// name shorter than the scheme from being read past its end.
bool startsWithFileScheme(const char* name) {
    static constexpr char scheme[] = "file:";
    for (std::size_t i = 0; i < 5; ++i) {
        if (name[i] == '\0' || std::tolower(static_cast<unsigned char>(name[i])) != scheme[i]) return false;
    }
    return true;
}

// A pragma's argument as a plain decimal integer; absent for anything else (hex, names, text).
std::optional<long long> plainInteger(const char* text) {
    std::string value(text);
    std::size_t start = !value.empty() && (value[0] == '-' || value[0] == '+') ? 1 : 0;
    // Eighteen digits always fit in a long long, so stoll cannot overflow. "+08" gives 8; "0x10",
    // "-" and an empty text give nothing.
    if (value.size() == start || value.size() - start > 18 ||
        value.find_first_not_of("0123456789", start) != std::string::npos) {
        return std::nullopt;
    }
    return std::stoll(value);
}

// The memory-map size a new connection gets (the library's compiled default).
long long defaultMmapSize() {
    // Measured once, on a throwaway in-memory connection. If that fails the value stays 0, and
    // every positive mmap_size is then refused.
    static const long long size = [] {
        sqlite3* db = nullptr;
        long long value = 0;
        if (sqlite3_open(":memory:", &db) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA mmap_size", -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW) {
                value = sqlite3_column_int64(statement, 0);
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return value;
    }();
    return size;
}

constexpr long long kMaxWorkerThreads = 4;

// Setting a pragma whose effect reaches every connection of the process, or its resources.
bool isRefusedPragma(const char* name, const char* argument) {
    if (!name || !argument) return false;  // reading a value is harmless
    std::string lower(name);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "hard_heap_limit" || lower == "soft_heap_limit" || lower == "temp_store_directory" ||
        lower == "data_store_directory") {
        return true;
    }
    if (lower == "threads") {
        auto value = plainInteger(argument);
        // An argument that cannot be read as a plain number is refused rather than left for SQLite
        // to interpret: "4" passes, "8" and "0x2" do not.
        return !value || *value > kMaxWorkerThreads;
    }
    if (lower == "mmap_size") {
        auto value = plainInteger(argument);
        return !value || *value > defaultMmapSize();
    }
    return false;
}

// The JSON text a cell takes in a reply, about: its key and braces, and its text with escapes.
std::size_t replyBytesOf(const SQLiteCell& cell) {
    constexpr std::size_t overhead = 20;
    SQLiteNumberText buffer;
    switch (cell.kind()) {
    case SQLiteValue::Kind::text: {
        std::size_t size = overhead;
        for (unsigned char c : cell.textView(buffer)) size += c < 0x20 ? 6 : (c == '"' || c == '\\') ? 2 : 1;
        return size;
    }
    case SQLiteValue::Kind::blob:
        // Four characters for every started group of three bytes: a blob of 4 bytes gives (4 + 2)
        // / 3 * 4 = 8, so 28 in all.
        return overhead + (cell.blobBytes().size() + 2) / 3 * 4;
    case SQLiteValue::Kind::null:
        break;
    }
    return overhead;
}

}  // namespace

// The row is counted before the check, so the row that crosses the limit is itself refused. The
// flag is not cleared here: after one overrun every later row of the request is refused too,
// whichever connection reads it.
bool ServerReplyBudget::add(const SQLiteRowView& row) {
    std::size_t size = 3;
    for (const auto& value : row) size += replyBytesOf(value);
    used += size;
    if (used > limit) exceeded = true;
    return !exceeded;
}

SQLiteError ServerReplyBudget::error() const {
    return SQLiteError{SQLITE_TOOBIG,
                       "The reply is larger than the server sends (" + std::to_string(limit) + " bytes)."};
}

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

// Keeps a pointer, not a copy, so the limits must outlive the scope. Remembering the previous
// pointer lets scopes nest, provided they end in reverse order.
ServerRequestScope::ServerRequestScope(const ServerRequestLimits& limits) : previous_(gCurrentLimits) {
    gCurrentLimits = &limits;
}

ServerRequestScope::~ServerRequestScope() { gCurrentLimits = previous_; }

const ServerRequestLimits* ServerRequestScope::current() { return gCurrentLimits; }

// The inbox folder itself counts as inside the inbox, so it is not shared either.
bool isSharedPath(const fs::path& path, const fs::path& documents) {
    return isPathInsideFolder(path, documents) && !isPathInsideFolder(path, documents / "Inbox");
}

// Compares whole path components, not characters: with /srv/docs as the folder, /srv/docs2/a fails
// at "docs2", and /srv/docs/../a resolves to /srv/a and fails at "a". The folder itself counts as
// inside. A relative path or one that cannot be resolved is refused.
bool isPathInsideFolder(const fs::path& path, const fs::path& documents) {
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

// Closes here because a base class destructor would no longer reach this class's close(), and the
// handle would stay in the registry.
SQLiteServerDatabase::~SQLiteServerDatabase() { close(); }

const SQLiteDatabaseType& SQLiteServerDatabase::type() {
    static const SQLiteDatabaseType value{
        "SQLiteServerDatabase", [](const fs::path& url, const SQLite3Lib& lib) {
            return std::shared_ptr<SQLiteDatabase>(std::make_shared<SQLiteServerDatabase>(url, lib));
        }};
    return value;
}

// The limits are copied first, since the callbacks installed below read them from this object
// through `this`. The handle enters the registry only after all settings have taken effect.
std::optional<SQLiteError> SQLiteServerDatabase::openWithFlags(int flags) {
    if (const auto* current = ServerRequestScope::current()) {
        limits_ = *current;
    } else {
        std::error_code error;
        // Outside a request only the documents folder is filled in, so that ATTACH still has a
        // folder to be checked against.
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
        // SQLite reports the resulting value here. Starting from -1, which no setting asks for,
        // makes an unreported value count as a failure.
        int applied = -1;
        if (sqlite3_db_config(db, setting[0], setting[1], &applied) != SQLITE_OK || applied != setting[1]) {
            SQLiteError failure{SQLITE_ERROR, "The connection could not be secured."};
            close();
            return failure;
        }
    }
    sqlite3_set_authorizer(db, &SQLiteServerDatabase::authorize, this);
    // SQLite calls back about every 1000 virtual machine instructions, so a long statement is
    // checked even while it yields no rows.
    sqlite3_progress_handler(db, 1000, &SQLiteServerDatabase::progress, this);
    if (limits_.registry) limits_.registry->add(db);
    // A stop that came while opening is not missed.
    if (limits_.stopping && limits_.stopping->load()) sqlite3_interrupt(db);
    return std::nullopt;
}

void SQLiteServerDatabase::close() {
    // Removal comes before the close: interruptAll could otherwise use a handle that is already
    // freed. Removing one that was never added does nothing.
    if (sqlite3* db = dbHandler(); db && limits_.registry) limits_.registry->remove(db);
    SQLiteLocalDatabase::close();
}

namespace {

bool isPastLimits(const ServerRequestLimits& limits) {
    if (limits.stopping && limits.stopping->load()) return true;
    return std::chrono::steady_clock::now() > limits.deadline;
}

int comparisonProgress(void* limits) { return isPastLimits(*static_cast<const ServerRequestLimits*>(limits)) ? 1 : 0; }

int comparisonOpen(const char* name, sqlite3** db, int flags, const char* vfs) {
    const int rc = SQLite3LibCustomSystem.open_v2(name, db, flags, vfs);
    const ServerRequestLimits* limits = ServerRequestScope::current();
    // Tests the handle rather than the code, because SQLite usually hands one out even when
    // opening fails, and it must still be closed.
    if (!*db || !limits) return rc;
    if (limits->registry) limits->registry->add(*db);
    // The request's limits outlive the comparison, which closes its connection before it returns.
    sqlite3_progress_handler(*db, 1000, &comparisonProgress, const_cast<ServerRequestLimits*>(limits));
    if (limits->stopping && limits->stopping->load()) sqlite3_interrupt(*db);
    return rc;
}

int comparisonClose(sqlite3* db) {
    // Looks the registry up again, so the close must happen within the same scope as the open for
    // the handle to be removed.
    if (const ServerRequestLimits* limits = ServerRequestScope::current(); limits && limits->registry) {
        limits->registry->remove(db);
    }
    return SQLite3LibCustomSystem.close(db);
}

}  // namespace

const SQLite3LibCustom& serverComparisonLib() {
    // Starts from the system table and replaces two entries; all other calls go straight through.
    static const SQLite3LibCustom lib = [] {
        SQLite3LibCustom custom = SQLite3LibCustomSystem;
        custom.open_v2 = &comparisonOpen;
        custom.close = &comparisonClose;
        return custom;
    }();
    return lib;
}

// Without a budget rows are not counted. The code returned on an overrun is the one errorForCode
// looks for.
int SQLiteServerDatabase::didReadRow(const SQLiteRowView& row) {
    if (!limits_.replyBudget || limits_.replyBudget->add(row)) return SQLITE_OK;
    return SQLITE_TOOBIG;
}

std::optional<SQLiteError> SQLiteServerDatabase::errorForCode(int code) const {
    // SQLite can report this code on its own, for an oversized string or blob, so the budget's
    // flag decides whose message is given.
    if (code == SQLITE_TOOBIG && limits_.replyBudget && limits_.replyBudget->exceeded)
        return limits_.replyBudget->error();
    return SQLiteLocalDatabase::errorForCode(code);
}

int SQLiteServerDatabase::authorize(void* self, int action, const char* a, const char* b, const char*, const char*) {
    if (action == SQLITE_PRAGMA) return isRefusedPragma(a, b) ? SQLITE_DENY : SQLITE_OK;
    if (action != SQLITE_ATTACH) return SQLITE_OK;
    const auto& limits = static_cast<SQLiteServerDatabase*>(self)->limits_;
    // A name that is no literal (a null here) or a URI is refused; a temporary or in-memory
    // database is harmless.
    if (!a) return SQLITE_DENY;
    const std::string name(a);
    if (name.empty() || name == ":memory:") return SQLITE_OK;
    if (startsWithFileScheme(a)) return SQLITE_DENY;
    // A relative name such as "other.db" is denied, because only absolute paths can count as
    // shared.
    return isSharedPath(fs::path(name), limits.documents) ? SQLITE_OK : SQLITE_DENY;
}

// A nonzero result makes SQLite end the running statement with SQLITE_INTERRUPT.
int SQLiteServerDatabase::progress(void* self) {
    return isPastLimits(static_cast<SQLiteServerDatabase*>(self)->limits_) ? 1 : 0;
}

}  // namespace cobblemere
