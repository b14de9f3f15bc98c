#pragma once

#include "database/SQLiteError.h"
#include "database/SQLiteRows.h"
#include "database/SQLiteValue.h"
#include "foundation/JSONDeclarations.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cobblemere {

// The outcome of one statement. Shared (std::shared_ptr), not copied, when passed around; it
// has no locking, so one thread at a time changes it.
class SQLiteResult {
public:
    using Row = std::vector<SQLiteValue>;

    std::string sql;
    std::vector<std::string> columns;
    // The rows, kept compactly; a row reads as a SQLiteRowView and a cell as a SQLiteCell.
    std::optional<SQLiteRows> typedData = SQLiteRows{};  // absent only when decoded so
    std::optional<SQLiteError> error;
    double duration = 0;  // seconds, from preparing to finishing
    std::map<std::string, std::int64_t> columnKeyMap;
    std::int64_t rowsAffected = 0;
    std::string _message;  // "Affected rows: %d" or "Status: OK", set by the connection

    virtual ~SQLiteResult() = default;

    // The error's description when there is an error, else _message.
    const std::string& message() const { return error ? error->errorDescription : _message; }

    // Appends the other result's rows when both column lists are exactly equal (same names,
    // same order); otherwise nothing changes. Absent rows count as none.
    virtual void appendRows(const SQLiteResult& other);
    // Removes the rows at the given positions; the rest keep their order. Positions past the
    // last row are ignored.
    virtual void removeRows(const std::set<std::size_t>& positions);
    // A multi-line text for diagnostics.
    virtual std::string description() const;
    virtual JSON toJSON() const;

    // Throws CMJSONDecodingError; nothing partly decoded escapes.
    static std::shared_ptr<SQLiteResult> fromJSON(const JSON& json);

    // One row per given result: its SQL on one line, its message and its duration ("%f" with
    // the user's decimal separator), under the columns "SQL", "Message", "Duration (s)". An
    // empty list gives a fresh result without columns.
    static std::shared_ptr<SQLiteResult> summary(const std::vector<std::shared_ptr<SQLiteResult>>& results);
};

void to_json(JSON& json, const SQLiteResult& result);
void to_json(JSON& json, const std::shared_ptr<SQLiteResult>& result);

// "%f" of the number (six decimals) with the decimal separator of the user's locale.
std::string durationText(double seconds);

}  // namespace cobblemere
