#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace cobblemere {

// The two renderings every SQL generator uses, for text strings (SQLiteValue adds its own).

// Always quoted: "'" + the text with every "'" doubled + "'"; the empty text gives ''.
std::string sqlLiteral(std::string_view text);

// The text unchanged when it may stand unquoted (sqlIdentifierNeedsQuoting), otherwise in
// double quotes with every inner double quote doubled.
std::string sqlIdentifier(std::string_view text);

// A text as a literal that reads back as the same characters wherever a script runs, the
// sqlite3 shell included, and whatever the encoding of the database it runs on: sqlLiteral when
// it holds neither a NUL nor a carriage return and is valid UTF-8; with NULs or carriage returns,
// replace() of escapes the text does not hold by char(0) and char(13) (a NUL cannot stand in SQL
// text, and the shell drops a CR before a line end inside a literal). Bytes that are not UTF-8
// (a script file stays valid UTF-8) are written as CAST(x'…' AS TEXT) for each encoding, chosen
// by the database's own: the same bytes in a UTF-8 database, the characters SQLite makes of them
// in a UTF-16 one.
std::string scriptTextLiteral(std::string_view text);
void appendScriptTextLiteral(std::string& out, std::string_view text);
// Whether sqlLiteral of the text would not survive a script: it holds a NUL or a CR, or is not
// valid UTF-8.
bool textNeedsScriptLiteral(std::string_view text);

// Overloads so that std::string and string literals pick the text rendering.
inline std::string sqlLiteral(const std::string& text) { return sqlLiteral(std::string_view(text)); }
inline std::string sqlLiteral(const char* text) { return sqlLiteral(std::string_view(text)); }
inline std::string sqlIdentifier(const std::string& text) { return sqlIdentifier(std::string_view(text)); }
inline std::string sqlIdentifier(const char* text) { return sqlIdentifier(std::string_view(text)); }

// The two renderings every SQL generator uses. Text strings and SQLiteValue provide both.
template <typename T>
concept ToSQL = requires(const T& value) {
    { sqlLiteral(value) } -> std::convertible_to<std::string>;
    { sqlIdentifier(value) } -> std::convertible_to<std::string>;
};

}  // namespace cobblemere
