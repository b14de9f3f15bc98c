/*
 * Combines, trims and describes the outcome of a statement, carries it to JSON and back, and lays
 * several outcomes out as one table. fromJSON reads the very keys that toJSON writes, so the two
 * must change together. summary fills its duration column through durationText, which asks
 * decimalSeparator for the separator; that one is cached for the whole process and is the only
 * shared state here, guarded by its own mutex.
 */
#include "database/SQLiteResult.h"

#include "foundation/CMJSONCoder.h"
#include "foundation/CMFormat.h"
#include "platform/EnvironmentLocale.h"
#include "platform/ICULoading.h"
#include "platform/LocalizedString.h"

#include <unicode/uloc.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace cobblemere {

// Only rows are taken over; the error, duration and affected count stay as they are. Absent rows
// become present only when the other result has rows to give, even an empty set. Appending a
// result to itself works because SQLiteRows::append copies first.
void SQLiteResult::appendRows(const SQLiteResult& other) {
    if (columns != other.columns || !other.typedData) return;
    if (!typedData) typedData.emplace();
    typedData->append(*other.typedData);
}

void SQLiteResult::removeRows(const std::set<std::size_t>& positions) {
    if (typedData) typedData->removeRows(positions);
}

// Absent rows and an empty set both read as "data: []". Two rows of two cells read as "data: [[1,
// 2], [3, NULL]]".
std::string SQLiteResult::description() const {
    std::string text = "    error: " + (error ? error->description() : std::string("nil")) + "\n";
    text += "    columns: [";
    for (std::size_t i = 0; i < columns.size(); ++i) text += (i ? ", " : "") + columns[i];
    text += "]\n    data: [";
    if (typedData) {
        for (std::size_t r = 0; r < typedData->size(); ++r) {
            text += r ? ", [" : "[";
            const SQLiteRowView row = (*typedData)[r];
            for (std::size_t c = 0; c < row.size(); ++c) text += (c ? ", " : "") + row[c].sqlLiteral();
            text += "]";
        }
    }
    text += "]\n    sql: \n" + sql + "\n";
    text += "    message: " + message() + "\n";
    text += "    \n";
    return text;
}

JSON SQLiteResult::toJSON() const {
    JSON json = JSON::object();
    json["sql"] = sql;
    json["columns"] = columns;
    if (typedData) {
        // Made an array up front, so that a result with no rows writes [] and stays distinct from
        // one whose rows are absent, which writes no key at all.
        JSON rows = JSON::array();
        for (const SQLiteRowView row : *typedData) {
            JSON values = JSON::array();
            for (const SQLiteCell cell : row) values.push_back(cell.toJSON());
            rows.push_back(std::move(values));
        }
        json["typedData"] = std::move(rows);
    }
    if (error) json["error"] = error->toJSON();
    json["duration"] = duration;
    // Made an object up front, so that an empty map still passes the object check in fromJSON.
    JSON keys = JSON::object();
    for (const auto& [name, index] : columnKeyMap) keys[name] = index;
    json["columnKeyMap"] = std::move(keys);
    json["rowsAffected"] = rowsAffected;
    json["_message"] = _message;
    return json;
}

std::shared_ptr<SQLiteResult> SQLiteResult::fromJSON(const JSON& json) {
    CMJSONCoder::requireObject(json, "SQLiteResult");
    auto result = std::make_shared<SQLiteResult>();
    result->sql = CMJSONCoder::decodeString(json, "sql");

    const JSON& columns = CMJSONCoder::requiredValue(json, "columns");
    CMJSONCoder::requireArray(columns, "columns");
    for (const JSON& name : columns) result->columns.push_back(CMJSONCoder::stringValue(name, "columns"));

    // A new result starts with an empty set of rows; without the reset, a missing "typedData"
    // would come back as empty instead of absent.
    result->typedData.reset();
    if (const JSON* rows = CMJSONCoder::optionalValue(json, "typedData")) {
        CMJSONCoder::requireArray(*rows, "typedData");
        SQLiteRows decoded;
        for (const JSON& row : *rows) {
            CMJSONCoder::requireArray(row, "typedData");
            // Values collect in the open row until endRow closes it, so an empty array still
            // counts as a row. The row's length is not compared with the number of columns.
            for (const JSON& value : row) decoded.appendValue(SQLiteValue::fromJSON(value));
            decoded.endRow();
        }
        result->typedData = std::move(decoded);
    }
    if (const JSON* error = CMJSONCoder::optionalValue(json, "error")) result->error = SQLiteError::fromJSON(*error);

    result->duration = CMJSONCoder::decodeDouble(json, "duration");

    const JSON& keys = CMJSONCoder::requiredValue(json, "columnKeyMap");
    CMJSONCoder::requireObject(keys, "columnKeyMap");
    for (auto it = keys.begin(); it != keys.end(); ++it)
        result->columnKeyMap[it.key()] = CMJSONCoder::int64Value(it.value(), "columnKeyMap");

    result->rowsAffected = CMJSONCoder::decodeInt64(json, "rowsAffected");
    result->_message = CMJSONCoder::decodeString(json, "_message");
    return result;
}

namespace {

// The default locale's decimal separator. Making the number format that tells it costs as much as
// running a small statement, so it is made again only when the default locale changes.
std::string decimalSeparator() {
    // A command that has not loaded ICU yet does not load it for the common locales that write
    // the point (see the list below): the environment tells them.
    if (!icuLoaded() && defaultLocaleIsPOSIXOrUSEnglish()) return ".";
    // Guards both cached strings. The returned string is copied while the lock is still held, so
    // another thread cannot change it midway.
    static std::mutex mutex;
    static std::string locale, separator;
    std::lock_guard lock(mutex);
    const char* current = uloc_getDefault();
    // An empty separator means nothing is cached yet. The locale alone could not tell, as it also
    // starts out empty.
    if (!separator.empty() && locale == current) return separator;
    // Set before ICU is asked, so a failure further down leaves the point in place, cached until
    // the locale changes.
    separator = ".";
    locale = current;
    // The POSIX locale (the C one's), root and English of no region or of the United States
    // write the point: a command's start under them loads no locale data for it.
    if (locale.empty() || locale == "root" || locale == "en" || locale == "en_US" || locale == "en_US_POSIX")
        return separator;
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* format = unum_open(UNUM_DECIMAL, nullptr, 0, nullptr, nullptr, &status);
    if (U_SUCCESS(status)) {
        UChar symbol[16];
        const int32_t length = unum_getSymbol(format, UNUM_DECIMAL_SEPARATOR_SYMBOL, symbol, 16, &status);
        if (U_SUCCESS(status) && length > 0) {
            // Large enough for any symbol that fits above: 16 UTF-16 units take at most 3 bytes
            // each in UTF-8, 48 in all.
            char utf8[64];
            int32_t utf8Length = 0;
            u_strToUTF8(utf8, sizeof utf8, &utf8Length, symbol, length, &status);
            if (U_SUCCESS(status) && utf8Length > 0) separator.assign(utf8, static_cast<std::size_t>(utf8Length));
        }
        unum_close(format);
    }
    return separator;
}

}  // namespace

std::string durationText(double seconds) {
    // The longest finite double has 309 digits before the point; with a sign, the point and six
    // decimals that makes 317 characters.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", seconds);  // the C locale: "." as separator
    std::string text(buffer);
    const std::string separator = decimalSeparator();
    if (separator != ".") {
        // With a comma as separator, 0.25 goes from "0.250000" to "0,250000". An infinite value
        // has no point and stays unchanged. The separator may be longer than one byte, hence
        // replace and not an assignment to one character.
        const auto dot = text.find('.');
        if (dot != std::string::npos) text.replace(dot, 1, separator);
    }
    return text;
}

std::shared_ptr<SQLiteResult> SQLiteResult::summary(const std::vector<std::shared_ptr<SQLiteResult>>& results) {
    auto summary = std::make_shared<SQLiteResult>();
    if (results.empty()) return summary;
    summary->columns = {localizedString("SQL"), localizedString("Message"), localizedString("Duration (s)")};
    // Null entries are skipped, so a list of nothing but nulls gives the three columns and no
    // rows, unlike an empty list, which has no columns either.
    for (const auto& result : results) {
        if (!result) continue;
        summary->typedData->push_back({SQLiteValue::text(CMFormat::oneLineText(result->sql)),
                                       SQLiteValue::text(result->message()),
                                       SQLiteValue::text(durationText(result->duration))});
    }
    return summary;
}

void to_json(JSON& json, const SQLiteResult& result) { json = result.toJSON(); }
void to_json(JSON& json, const std::shared_ptr<SQLiteResult>& result) {
    // A null pointer is written as JSON null instead of being followed.
    json = result ? result->toJSON() : JSON(nullptr);
}

}  // namespace cobblemere
