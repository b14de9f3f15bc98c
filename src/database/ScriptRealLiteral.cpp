#include "database/ScriptRealLiteral.h"

#include "database/SQLiteRows.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace cobblemere {

namespace {

// A private in-memory connection per thread that reads texts as SQLite reads them.
class SQLiteNumberReader {
public:
    SQLiteNumberReader() {
        if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            return;
        sqlite3_prepare_v2(db_, "SELECT CAST(?1 AS REAL)", -1, &cast_, nullptr);
    }
    ~SQLiteNumberReader() {
        sqlite3_finalize(cast_);
        sqlite3_close_v2(db_);
    }
    SQLiteNumberReader(const SQLiteNumberReader&) = delete;
    SQLiteNumberReader& operator=(const SQLiteNumberReader&) = delete;

    // The double SQLite makes of a literal text.
    std::optional<double> read(std::string_view text) {
        if (!cast_) return std::nullopt;
        std::optional<double> out;
        if (sqlite3_bind_text(cast_, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC) == SQLITE_OK &&
            sqlite3_step(cast_) == SQLITE_ROW && sqlite3_column_type(cast_, 0) == SQLITE_FLOAT)
            out = sqlite3_column_double(cast_, 0);
        sqlite3_reset(cast_);
        sqlite3_clear_bindings(cast_);
        return out;
    }

    // The double SQLite computes for an expression.
    std::optional<double> evaluate(const std::string& expression) {
        if (!db_) return std::nullopt;
        sqlite3_stmt* statement = nullptr;
        std::optional<double> out;
        if (sqlite3_prepare_v2(db_, ("SELECT " + expression).c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) == SQLITE_FLOAT)
            out = sqlite3_column_double(statement, 0);
        sqlite3_finalize(statement);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* cast_ = nullptr;
};

SQLiteNumberReader& reader() {
    thread_local SQLiteNumberReader instance;
    return instance;
}

// Equal as numbers: -0.0 and 0.0 are one value to SQLite.
bool readsAs(std::string_view text, double number) {
    const auto back = reader().read(text);
    return back && *back == number;
}

// Digits with "." or an exponent, so that the text stays a REAL.
std::string_view withPrecision(double number, int precision, SQLiteNumberText& buffer) {
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size() - 2, number, std::chars_format::general, precision);
    char* end = result.ptr;
    if (std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data())).find_first_of(".e") ==
        std::string_view::npos) {
        *end++ = '.';
        *end++ = '0';
    }
    return {buffer.data(), static_cast<std::size_t>(end - buffer.data())};
}

// A decimal text SQLite reads back as the number, if there is one among those tried.
std::optional<std::string> decimalLiteral(double number) {
    SQLiteNumberText buffer;
    std::string_view text = realNumberText(number, buffer);
    if (readsAs(text, number)) return std::string(text);
    for (int precision = 17; precision <= 20; ++precision) {
        text = withPrecision(number, precision, buffer);
        if (readsAs(text, number)) return std::string(text);
    }
    return std::nullopt;
}

// The number as an exact product of two decimal texts: a power of two scales it into a range
// SQLite reads exactly, and the product of the two is exact since the number is a double.
std::optional<std::string> productLiteral(double number) {
    int exponent = 0;
    std::frexp(number, &exponent);
    for (int scale : {256, 384, 512}) {
        const int shift = exponent < 0 ? scale : -scale;
        const auto scaled = decimalLiteral(std::ldexp(number, shift));
        const auto factor = decimalLiteral(std::ldexp(1.0, -shift));
        if (!scaled || !factor) continue;
        std::string expression = "(" + *scaled + "*" + *factor + ")";
        if (const auto back = reader().evaluate(expression); back && *back == number) return expression;
    }
    return std::nullopt;
}

}  // namespace

void appendScriptRealLiteral(std::string& out, double number) {
    if (std::isnan(number)) {
        out += "NULL";
        return;
    }
    if (std::isinf(number)) {
        out += number > 0 ? "9e999" : "-9e999";
        return;
    }
    if (auto text = decimalLiteral(number)) {
        out += *text;
        return;
    }
    if (auto text = productLiteral(number)) {
        out += *text;
        return;
    }
    SQLiteNumberText buffer;
    out += withPrecision(number, 17, buffer);
}

std::string scriptRealLiteral(double number) {
    std::string out;
    appendScriptRealLiteral(out, number);
    return out;
}

}  // namespace cobblemere
