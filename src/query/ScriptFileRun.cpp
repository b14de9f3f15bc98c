#include "query/ScriptFileRun.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "database/CMDatabaseConnection.h"
#include "database/SQLiteLocalDatabase.h"
#include "foundation/TextEncodingDetection.h"
#include "foundation/UTF8Text.h"
#include "platform/LocalizedString.h"
#include "query/ScriptStatementReader.h"

namespace cobblemere {

namespace {

// A script of many statements, each a transaction of its own, takes the write lock again at
// once after each one: another connection (the window's table screens, the sidebar) waiting
// for the file would seldom find it free. Between statements, outside any transaction of the
// script's own, the run leaves the file free now and then, longer than such a waiter's tries
// are apart.
constexpr std::chrono::milliseconds kRunBetweenPauses{1000};
constexpr std::chrono::milliseconds kPauseForReaders{50};

bool holdsNoTransaction(SQLiteDatabase& connection) {
    auto* local = dynamic_cast<SQLiteLocalDatabase*>(&connection);
    return local && local->dbHandler() && sqlite3_get_autocommit(local->dbHandler()) != 0;
}

}  // namespace

ScriptFileRunOutcome runScriptFile(const CMDatabaseProtocol& database, const std::filesystem::path& file,
                                   const std::string& prefix,
                                   const std::function<void(const ScriptFileRunProgress&)>& progress,
                                   const std::atomic<bool>* cancel) {
    ScriptFileRunOutcome outcome;
    std::string readError;
    auto reader = ScriptStatementReader::open(file, readError);
    if (!reader) {
        outcome.error = SQLiteError{-1, readError};
        return outcome;
    }
    auto log = std::make_shared<ScriptRunLog>(file);
    ScriptFileRunProgress state;
    state.totalBytes = reader->size();
    auto lastTold = std::chrono::steady_clock::now();
    auto tell = [&](bool always) {
        if (!progress) return;
        const auto now = std::chrono::steady_clock::now();
        if (!always && now - lastTold < std::chrono::milliseconds(100)) return;
        lastTold = now;
        state.bytesDone = reader->bytesDone();
        progress(state);
    };

    auto openError = withOpenConnection(database, SQLite3LibSystem, {}, [&](SQLiteDatabase& connection) {
        // Adds the results; false once one failed.
        auto keep = [&](std::vector<std::shared_ptr<SQLiteResult>> results, std::optional<std::uint64_t> offset,
                        const std::string& text) {
            bool failed = false;
            for (auto& result : results) {
                failed = failed || result->error.has_value();
                log->add(std::move(result), offset, text);
                ++state.statements;
            }
            return !failed;
        };
        if (!prefix.empty() && !keep(connection.execute(prefix), std::nullopt, {})) return;
        tell(true);
        std::uint64_t sinceClock = 0;
        auto lastPause = std::chrono::steady_clock::now();
        while (!(cancel && cancel->load())) {
            auto statement = reader->next();
            if (!statement) break;
            // A statement in a legacy 8-bit encoding runs as the text the view shows for it; its
            // SQL is then not the file's bytes, so its result is kept whole.
            std::optional<std::uint64_t> offset = statement->offset;
            if (!isValidUTF8(statement->text)) {
                if (auto decoded = decodeDetectingEncoding(statement->text)) {
                    statement->text = std::move(*decoded);
                    offset.reset();
                }
            }
            if (!keep(connection.execute(statement->text), offset, statement->text)) break;
            if (++sinceClock % 64 == 0) tell(false);
            if (std::chrono::steady_clock::now() - lastPause >= kRunBetweenPauses && holdsNoTransaction(connection)) {
                std::this_thread::sleep_for(kPauseForReaders);
                lastPause = std::chrono::steady_clock::now();
            }
        }
        if (reader->failure()) {
            auto result = std::make_shared<SQLiteResult>();
            result->error = SQLiteError{-1, localizedFormat("The file “%@” couldn’t be read: %@",
                                                            {file.filename().string(), *reader->failure()})};
            log->add(std::move(result));
        }
        tell(true);
    });
    if (openError) {
        outcome.error = openError;
        return outcome;
    }
    outcome.ran = true;
    state.bytesDone = reader->bytesDone();
    outcome.progress = state;
    log->end();
    outcome.error = log->lastError();
    outcome.log = std::move(log);
    return outcome;
}

}  // namespace cobblemere
