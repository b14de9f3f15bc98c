/*
 * Gives the shared error value its text and JSON forms and converts caught exceptions into it.
 * Conversion rethrows the stored exception and lets the catch clauses pick by type, so a code
 * survives only when a SQLiteError was thrown; the rest get -1.
 */
#include "database/SQLiteError.h"

#include "foundation/CMJSONCoder.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

std::string SQLiteError::description() const { return "code: " + std::to_string(code) + ", " + errorDescription; }

JSON SQLiteError::toJSON() const {
    JSON json = JSON::object();
    json["code"] = code;
    json["errorDescription"] = errorDescription;
    return json;
}

SQLiteError SQLiteError::fromJSON(const JSON& json) {
    CMJSONCoder::requireObject(json, "SQLiteError");
    SQLiteError error;
    error.code = CMJSONCoder::decodeInt32(json, "code");
    error.errorDescription = CMJSONCoder::decodeString(json, "errorDescription");
    return error;
}

void to_json(JSON& json, const SQLiteError& error) { json = error.toJSON(); }
// The assignment comes after decoding, so when fromJSON throws, the caller's error keeps its old
// value.
void from_json(const JSON& json, SQLiteError& error) { error = SQLiteError::fromJSON(json); }

SQLiteError sqliteErrorFromError(std::exception_ptr error) {
    // Rethrowing a null exception_ptr is undefined, so this case is answered before the try block.
    if (!error) return SQLiteError{-1, localizedString("The operation couldn’t be completed.")};
    try {
        std::rethrow_exception(error);
    } catch (const SQLiteError& e) {
        return e;
    } catch (const TextError& e) {
        return SQLiteError{-1, e.text};
    } catch (const std::string& e) {
        return SQLiteError{-1, e};
    } catch (const char* e) {
        return SQLiteError{-1, e ? std::string(e) : std::string()};
    } catch (const std::exception& e) {
        return SQLiteError{-1, e.what()};
    } catch (...) {
        return SQLiteError{-1, localizedString("The operation couldn’t be completed.")};
    }
}

const SQLiteError& CMJSONCoder::invalidFileFormatError() {
    // Built on the first call and kept, so its text stays in the language that was current then.
    static const SQLiteError error{-1, localizedString("Invalid File Format.")};
    return error;
}

}  // namespace cobblemere
