#pragma once

#include <optional>
#include <string>

#include "database/SQLCipherConfig.h"
#include "database/SQLiteError.h"
#include "database/SQLiteLocalDatabase.h"

namespace cobblemere {

struct DatabaseDiffResult {
    std::string text;  // empty when `error` is set
    std::optional<SQLiteError> error;
};

// Compares the file of `first` with that of `second` (see SQLiteDiff::diff). `second` must be a
// connection to a local file; anything else gives code -1, "Incorrect database instance.".
// Neither connection is opened or used: only their paths are.
DatabaseDiffResult runDatabaseDiff(const SQLiteLocalDatabase& first, const SQLiteDatabase& second,
                                   const SQLCipherConfig* config1, const SQLCipherConfig* config2,
                                   const std::string& tableName, bool onlyShowSummary);

}  // namespace cobblemere
