#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cobblemere {

// A REAL as SQL that the linked SQLite reads back as the very same double, for every text that
// SQLite runs (dumps, statement exports, diff scripts, edits). SQLite's own text-to-number
// conversion is not correctly rounded, so the shortest round-trip text is read back through
// SQLite itself; when it comes back off, 17 to 20 significant digits are tried, and a number
// that no decimal text reaches (tiny magnitudes) is written as the exact product of two that
// do, in parentheses. Infinities give 9e999 and -9e999, NaN (never stored) NULL.
void appendScriptRealLiteral(std::string& out, double number);
std::string scriptRealLiteral(double number);

// The double whose shortest text (realNumberText) this text is, "Inf" and "-Inf" included; none
// for any other text.
std::optional<double> canonicalRealText(std::string_view text);

}  // namespace cobblemere
