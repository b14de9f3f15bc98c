/*
 * Answers SQLite's two-argument regexp function through ICU: 1 when the pattern is found in the
 * subject, 0 when it is not, and an SQL error when the pattern is invalid or the search fails.
 * registerRegexpFunction ties regexpCallback to a connection, and the callback passes each call on
 * to regexpFunction. The compiled regex is kept by SQLite as auxiliary data of argument 0, so
 * later rows reuse it and closeRegex frees it.
 */
#include <string>

#include <unicode/uregex.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include "database/SQLiteFunctions.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

namespace {

void closeRegex(void* regex) { uregex_close(static_cast<URegularExpression*>(regex)); }

URegularExpression* compile(const char* pattern, std::string& message) {
    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, pattern, -1, &status);
    URegularExpression* regex = nullptr;
    if (U_SUCCESS(status)) {
        UParseError parseError{};
        regex = uregex_openUText(text, 0, &parseError, &status);
        utext_close(text);
    }
    if (U_FAILURE(status)) {
        if (regex) uregex_close(regex);
        message = localizedFormat("The value \u201c%@\u201d is invalid.", {pattern});
        return nullptr;
    }
    // The limit stays with the regex for every row it serves; regexpFunction reports a search that
    // exceeds it as an error.
    uregex_setTimeLimit(regex, kRegexpTimeLimitSteps, &status);
    return regex;
}

void regexpCallback(sqlite3_context* context, int, sqlite3_value** values) {
    regexpFunction(SQLite3LibSystem, context, values);
}

}  // namespace

void regexpFunction(const SQLite3Lib& lib, sqlite3_context* context, sqlite3_value** values) {
    const unsigned char* pattern = lib.value_text(values[0]);
    // Returning with no result set makes the SQL result NULL, here and for a null subject.
    if (!pattern) return;
    const unsigned char* subject = lib.value_text(values[1]);
    if (!subject) return;

    // A constant pattern keeps its compiled form for the whole statement.
    auto* regex = static_cast<URegularExpression*>(lib.get_auxdata(context, 0));
    // Tells a regex made in this call, still owned here, from one that already belongs to SQLite.
    bool fresh = false;
    if (!regex) {
        std::string message;
        regex = compile(reinterpret_cast<const char*>(pattern), message);
        if (!regex) {
            lib.result_error(context, message.c_str(), -1);
            return;
        }
        fresh = true;
    }

    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, reinterpret_cast<const char*>(subject), -1, &status);
    UBool found = false;
    if (U_SUCCESS(status)) {
        uregex_setUText(regex, text, &status);
        // A search, not a match of the whole subject: the pattern b+ gives 1 for "abbc".
        if (U_SUCCESS(status)) found = uregex_find(regex, 0, &status);
        // Drop the regex's reference to the row's text before the text goes away.
        UErrorCode ignored = U_ZERO_ERROR;
        // Static because ICU keeps the pointer without copying the text, and the regex outlives
        // this call.
        static const UChar empty[1] = {0};
        uregex_setText(regex, empty, 0, &ignored);
        utext_close(text);
    }
    if (U_FAILURE(status)) {
        const char* message =
            status == U_REGEX_TIME_OUT ? "The regular expression took too long to match." : u_errorName(status);
        lib.result_error(context, localizedString(message).c_str(), -1);
    } else {
        lib.result_int(context, found ? 1 : 0);
    }
    // Handed over last: SQLite may destroy it at once when the pattern is not constant.
    if (fresh) lib.set_auxdata(context, 0, regex, closeRegex);
}

int registerRegexpFunction(sqlite3* db) {
    return sqlite3_create_function(db, "regexp", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, regexpCallback,
                                   nullptr, nullptr);
}

}  // namespace cobblemere
