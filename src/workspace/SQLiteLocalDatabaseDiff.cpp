/*
 * Turns the outcome of SQLiteDiff::diff on two database files into one result that carries either
 * the text or an error, never both.
 */
#include "workspace/SQLiteLocalDatabaseDiff.h"

#include "platform/LocalizedString.h"
#include "workspace/SQLiteDiff.h"

namespace cobblemere {

DatabaseDiffResult runDatabaseDiff(const SQLiteLocalDatabase& first, const SQLiteDatabase& second,
                                   const SQLCipherConfig* config1, const SQLCipherConfig* config2,
                                   const std::string& tableName, bool onlyShowSummary) {
    // Casting the pointer, not the reference, gives null for another kind of connection instead of
    // throwing std::bad_cast.
    const auto* secondLocal = dynamic_cast<const SQLiteLocalDatabase*>(&second);
    if (!secondLocal) return {{}, SQLiteError{-1, localizedString("Incorrect database instance.")}};
    std::optional<SQLiteDiffError> error;
    std::string text =
        SQLiteDiff::diff(first.path(), secondLocal->path(), config1, config2, tableName, onlyShowSummary, error);
    if (error) return {{}, SQLiteError{static_cast<std::int32_t>(error->code), error->description}};
    return {std::move(text), std::nullopt};
}

}  // namespace cobblemere
