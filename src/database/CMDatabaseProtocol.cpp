/*
 * Runs SQL scripts on a connection opened for that one call, and builds the version query on top.
 * sqliteVersionNumber calls sqliteVersion, which goes through executeSQL, then packs the text into
 * one integer. Errors travel through the reference parameter, which executeSQL clears first, so an
 * earlier error is not mistaken for a new one.
 */
#include "database/CMDatabaseProtocol.h"

#include "database/CMDatabaseConnection.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

namespace {

// Only the last result is consulted; an empty list counts as no error.
std::optional<SQLiteError> lastError(const CMDatabaseProtocol::Results& results) {
    if (results.empty()) return std::nullopt;
    return results.back()->error;
}

}  // namespace

std::optional<CMDatabaseProtocol::Results> CMDatabaseProtocol::executeSQL(std::string_view sql, const SQLite3Lib& lib,
                                                                          std::optional<SQLiteError>& error,
                                                                          const PrepareCallback& prepare) const {
    error.reset();
    std::optional<Results> results;
    error = withOpenConnection(*this, lib, prepare,
                               [&](SQLiteDatabase& connection) { results = connection.execute(sql); });
    // An error from withOpenConnection discards the results, while one held by the last result is
    // returned alongside them.
    if (error || !results) return std::nullopt;
    error = lastError(*results);
    return results;
}

std::optional<std::string> CMDatabaseProtocol::sqliteVersion(std::optional<SQLiteError>& error) const {
    auto results = executeSQL("SELECT sqlite_version()", SQLite3LibSystem, error);
    if (error) return std::nullopt;
    // The tests run left to right, each making the next front() valid.
    if (!results || results->empty() || !results->front()->typedData || results->front()->typedData->empty() ||
        results->front()->typedData->front().empty()) {
        error = SQLiteError{-1, localizedString("SQLite version number get failed.")};
        return std::nullopt;
    }
    return results->front()->typedData->front().front().displayText();
}

std::optional<std::int64_t> CMDatabaseProtocol::versionNumberFromText(const std::string& version) {
    std::int64_t parts[3];
    std::size_t count = 0, at = 0;
    for (;;) {
        auto dot = version.find('.', at);
        auto piece = version.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        // Nine digits at most keep stoll in range, and the count test stops a fourth piece before
        // it writes past parts.
        if (count == 3 || piece.empty() || piece.size() > 9 ||
            piece.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        parts[count++] = std::stoll(piece);
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    if (count != 3) return std::nullopt;
    // 3.8.11 gives 3000000 + 8000 + 11 = 3008011.
    return parts[0] * 1000000 + parts[1] * 1000 + parts[2];
}

std::optional<std::int64_t> CMDatabaseProtocol::sqliteVersionNumber(std::optional<SQLiteError>& error) const {
    auto text = sqliteVersion(error);
    if (!text) return std::nullopt;
    auto number = versionNumberFromText(*text);
    if (!number) error = SQLiteError{-1, localizedString("SQLite version number get failed.")};
    return number;
}

}  // namespace cobblemere
