#pragma once

#include "sql/SQLFormatOptions.h"

#include <string>
#include <string_view>

namespace cobblemere {

// Lays SQL text out in the application's style: one clause keyword per line, clause bodies
// and list items indented, sub-queries and CASE expressions indented under the line that
// opened them, CREATE TABLE columns one per line, keywords in the chosen letter case.
// Only white space and the letter case of keywords change: the result scans into the same
// tokens as the input, and formatting it again gives the same text. Never fails.
std::string formatSQL(std::string_view text, const SQLFormatOptions& options);

}  // namespace cobblemere
