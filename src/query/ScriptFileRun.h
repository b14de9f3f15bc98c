#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "database/CMDatabaseProtocol.h"
#include "query/ScriptRunLog.h"

namespace cobblemere {

struct ScriptFileRunProgress {
    std::uint64_t statements = 0;  // statements run
    std::uint64_t bytesDone = 0;   // of the file, up to the end of the last statement read
    std::uint64_t totalBytes = 0;
};

struct ScriptFileRunOutcome {
    // False when nothing ran: the file could not be read, or the database did not open or an
    // attached database did not attach (`error` says which).
    bool ran = false;
    std::shared_ptr<ScriptRunLog> log;
    // The error of the last statement run, as the query screen reports a run's error.
    std::optional<SQLiteError> error;
    // Where the run ended.
    ScriptFileRunProgress progress;
};

// Runs a script file too large to hold as text, as the query screen runs a script: `prefix`
// (the foreign-key pragma, may be empty) and then the file's statements in order, on one
// connection opened as the query runner opens one, one result each, stopping at the first
// statement that fails; what a transaction left open ends with the connection, as after any
// run. Between statements outside a transaction, the run leaves the file free for a moment
// about once a second so that other connections can read it; a transaction of the script's
// own keeps them out once its changes no longer fit in the page cache, until it ends. The file
// is read a piece at a time. `progress` is told now and then (on the calling thread);
// `cancel` stops the run before its next statement.
ScriptFileRunOutcome runScriptFile(const CMDatabaseProtocol& database, const std::filesystem::path& file,
                                   const std::string& prefix,
                                   const std::function<void(const ScriptFileRunProgress&)>& progress = {},
                                   const std::atomic<bool>* cancel = nullptr);

}  // namespace cobblemere
