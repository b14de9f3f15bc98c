#pragma once

#include "foundation/JSONDeclarations.h"

#include <cstdint>
#include <exception>
#include <string>

namespace cobblemere {

// The one error value that crosses subsystem boundaries: SQLite's result code with SQLite's
// message, or -1 for the system's own failures. It may be thrown and caught as it is.
struct SQLiteError {
    std::int32_t code = 0;
    std::string errorDescription;

    // "code: <code>, <errorDescription>"
    std::string description() const;

    friend bool operator==(const SQLiteError&, const SQLiteError&) = default;

    // {"code": …, "errorDescription": …}; fromJSON throws CMJSONDecodingError.
    JSON toJSON() const;
    static SQLiteError fromJSON(const JSON& json);
};

void to_json(JSON& json, const SQLiteError& error);
void from_json(const JSON& json, SQLiteError& error);

// Any text may be thrown as an error of its own; it carries only the text.
struct TextError {
    std::string text;
};

// Turns whatever was thrown into a SQLiteError: a SQLiteError unchanged; a thrown text
// (TextError, std::string or const char*) as code -1 with that text; any other exception as
// code -1 with its message.
SQLiteError sqliteErrorFromError(std::exception_ptr error);

}  // namespace cobblemere
