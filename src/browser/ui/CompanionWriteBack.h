#pragma once

#include <optional>
#include <vector>

#include "browser/CMFileItem.h"
#include "browser/CompanionState.h"
#include "browser/FileError.h"

namespace cobblemere {

class ViewController;

// Before a database's companion is deleted on its own, what it holds can be written into the
// database the way SQLite itself does it: a checkpoint copies a WAL's frames, and opening the
// database plays a hot journal back.
struct CompanionWriteBack {
    // The items that are companions holding data their database needs, where the database
    // itself is not among the items (deleting it takes its companions along anyway).
    static std::vector<CompanionState> atRisk(const std::vector<CMFileItemPtr>& items);

    // Writes what the companion holds into its database; an error when afterwards the companion
    // still holds something the database needs. SQLite removes the companion when no other
    // connection uses the database.
    static std::optional<FileError> writeIntoDatabase(const CompanionState& state);

    // The question's offer: writes every companion at risk into its database off the main
    // queue, then deletes the other items. A companion still in use by another connection is
    // kept and the screen says so; on a failure nothing is deleted.
    static void writeBackThenDelete(ViewController& screen, std::vector<CMFileItemPtr> items,
                                    std::vector<CompanionState> atRisk);
};

}  // namespace cobblemere
