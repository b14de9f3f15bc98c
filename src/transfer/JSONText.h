#pragma once

#include "transfer/ExportSelection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cobblemere {

// The text as one JSON string: in double quotes, with the double quote, the backslash, "/"
// and control characters escaped and every other character as UTF-8; bytes that are not
// UTF-8 become U+FFFD so that the output is always valid JSON. Appends to `out`.
void appendJSONString(std::string& out, std::string_view text);
std::string jsonStringText(std::string_view text);
// A cell as makeJSONText writes it: a number, a string, null, or a blob as a Base64 string.
void appendJSONCell(std::string& out, const SQLiteCell& cell);

// A JSON array of one object per selected row, keyed by the selected columns' names:
//   [\n  {\n    "id": 1,\n    "name": "Ann"\n  }\n]
// Integer and float cells are written as numbers (a number text that is no JSON number, such
// as SQLite's "Inf", as a string), text cells as strings, NULL as null and blobs as Base64
// strings. The empty text without column names. Throws SQLiteError (code -1) for a row
// or column position outside the rows or the names.
std::string makeJSONText(const ExportRows& rows, const ExportRowSelection& rowSelection,
                         const std::optional<std::vector<std::string>>& columnNames,
                         const ExportColumnSelection& columnSelection);

}  // namespace cobblemere
