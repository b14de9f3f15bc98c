/*
 * Writes the data held in a database's WAL or hot journal into the database through SQLite, so
 * that the companion file can then go. atRisk picks the companions concerned, writeIntoDatabase
 * handles one of them, and writeBackThenDelete runs it over the list in the background before
 * sorting the items by what is left on disk. The background step and its completion share one
 * Outcome, which the first fills and the second reads.
 */
#include "browser/ui/CompanionWriteBack.h"

#include <sqlite3.h>

#include <QPointer>
#include <algorithm>
#include <memory>

#include "browser/CMFileList.h"
#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"
#include "platform/ui/ViewController.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

// Does not follow links, so a dangling link still counts as there. A status that cannot be read
// has a type other than not_found and counts as there too, so doubt never reports a file as gone.
bool companionStillThere(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// Runs the statement to its end; for a checkpoint, a busy answer (another connection kept it
// from finishing) is a failure too.
int runStatementToEnd(sqlite3* db, const char* sql, bool checkpoint) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    bool busy = false;
    // A successful prepare gives SQLITE_OK, which starts the loop; after that only SQLITE_ROW
    // continues it. A failed prepare skips it and leaves a null statement, which sqlite3_finalize
    // accepts.
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
        // The first column of a wal_checkpoint row is its busy flag. The statement itself still
        // ends with SQLITE_DONE, so the flag has to be remembered here.
        if (rc == SQLITE_ROW && checkpoint && sqlite3_column_int(statement, 0) != 0) busy = true;
    }
    sqlite3_finalize(statement);
    if (rc == SQLITE_DONE) rc = busy ? SQLITE_BUSY : SQLITE_OK;
    return rc;
}

}  // namespace

std::vector<CompanionState> CompanionWriteBack::atRisk(const std::vector<CMFileItemPtr>& items) {
    std::vector<CompanionState> risks;
    for (const CMFileItemPtr& item : items) {
        CompanionState state = CompanionState::inspect(item->fileURL());
        if (!state.losesData()) continue;
        // Paths are compared as written. With "a.db-wal" chosen alone its state is returned; with
        // "a.db" chosen as well it is left out.
        const bool databaseGoesToo = std::any_of(
            items.begin(), items.end(), [&](const CMFileItemPtr& other) { return other->fileURL() == state.database; });
        if (!databaseGoesToo) risks.push_back(std::move(state));
    }
    return risks;
}

std::optional<FileError> CompanionWriteBack::writeIntoDatabase(const CompanionState& state) {
    const bool wal = state.kind == CompanionState::Kind::walWithChanges;
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing database is an error instead of a new empty file.
    int rc = sqlite3_open_v2(state.database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    std::string reason;
    if (rc == SQLITE_OK) {
        // Waits up to two seconds for another connection's lock before giving up.
        sqlite3_busy_timeout(db, 2000);
        // A checkpoint copies the WAL's frames into the database; the first read of a database
        // with a hot journal plays the journal back.
        rc = runStatementToEnd(db, wal ? "PRAGMA wal_checkpoint(TRUNCATE);" : "SELECT count(*) FROM sqlite_master;",
                               wal);
    }
    // The message belongs to the connection, so it is taken before the close. A busy flag read
    // from a row leaves no error on the connection, and the text then comes from the code alone.
    if (rc != SQLITE_OK) reason = db && sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // The last connection to close also removes the WAL and its index.
    sqlite3_close(db);
    // Looked at only after the close, which may itself remove the companion. Data still held there
    // turns success into SQLITE_BUSY, whose text is filled in below.
    if (rc == SQLITE_OK && CompanionState::inspect(state.companion).losesData()) rc = SQLITE_BUSY;
    if (rc == SQLITE_OK) return std::nullopt;
    if (reason.empty()) reason = sqlite3_errstr(rc);
    return FileError::withMessage(
        localizedFormat("The changes in \"%@\" could not be written into \"%@\": %@",
                        {state.companion.filename().string(), state.database.filename().string(), reason}),
        rc);
}

void CompanionWriteBack::writeBackThenDelete(ViewController& screen, std::vector<CMFileItemPtr> items,
                                             std::vector<CompanionState> atRisk) {
    struct Outcome {
        std::optional<FileError> error;
        std::vector<CMFileItemPtr> others;  // still to delete
        std::vector<fs::path> kept;         // companions another connection still uses
    };
    auto outcome = std::make_shared<Outcome>();
    // The screen may be destroyed while the work runs. The completion then stops early: it shows
    // no alert and does not delete the remaining items.
    QPointer<ViewController> self(&screen);
    screen.asyncExec(
        std::nullopt,
        [items = std::move(items), atRisk = std::move(atRisk), outcome] {
            for (const CompanionState& state : atRisk) {
                // Assigns and tests in one step. The first failure returns before the items are
                // sorted, so the completion finds nothing to delete and only shows the error.
                if ((outcome->error = writeIntoDatabase(state))) return;
            }
            // Each item ends in one of three groups. If "a.db-wal" was written back and SQLite
            // removed it, it is in gone; an unrelated "b.csv" still on disk is in others; a
            // written companion that is still on disk is in kept.
            std::vector<CMFileItemPtr> gone;
            for (const CMFileItemPtr& item : items) {
                const bool written = std::any_of(atRisk.begin(), atRisk.end(), [&](const CompanionState& state) {
                    return state.companion == item->fileURL();
                });
                // SQLite removes a WAL's index with the WAL: what went already needs no deleting.
                if (!companionStillThere(item->fileURL())) {
                    gone.push_back(item);
                } else if (!written) {
                    outcome->others.push_back(item);
                } else {
                    outcome->kept.push_back(item->fileURL());
                }
            }
            // These files do not pass through removeFileItems, so their deletion is announced
            // here.
            if (!gone.empty()) CMFileList::postEvent(CMFileList::Event::fileItemsDidDelete(std::move(gone)));
        },
        [self, outcome] {
            if (!self) return;
            if (outcome->error) {
                self->showAlert(localizedError(), outcome->error->message);
                return;
            }
            if (!outcome->others.empty()) {
                CMFileList::removeFileItems(outcome->others, [self](const std::optional<FileError>& error) {
                    if (error && self) self->showAlert(localizedError(), error->message);
                });
            }
            for (const fs::path& companion : outcome->kept) {
                self->showAlert(localizedFormat("\"%@\" was kept", {companion.filename().string()}),
                                localizedString("Its changes are in the database now, but another connection "
                                                "still uses it, so deleting it is not safe."));
            }
        });
}

}  // namespace cobblemere
