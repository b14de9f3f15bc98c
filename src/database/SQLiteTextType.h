#pragma once

#include <optional>

namespace cobblemere {

// Storage class of a value held as text; the raw values are SQLite's fundamental type codes.
// (`float_` because `float` is a C++ keyword.)
enum class SQLiteTextType : int {
    integer = 1,  // SQLITE_INTEGER
    float_ = 2,   // SQLITE_FLOAT
    text = 3,     // SQLITE_TEXT
};

// No value for any raw value other than 1, 2 or 3.
constexpr std::optional<SQLiteTextType> sqliteTextTypeFromRawValue(int rawValue) {
    if (rawValue < 1 || rawValue > 3) return std::nullopt;
    return static_cast<SQLiteTextType>(rawValue);
}

constexpr int rawValue(SQLiteTextType type) { return static_cast<int>(type); }

}  // namespace cobblemere
