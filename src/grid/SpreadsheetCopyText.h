#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/SQLiteValue.h"

namespace cobblemere {

// Copying puts at most this many bytes on the clipboard; a larger selection or blob is refused
// with a message instead of freezing the window or exhausting memory.
inline constexpr std::size_t spreadsheetClipboardByteLimit = 64 * 1024 * 1024;
// A value preview shows at most this many bytes of the value.
inline constexpr std::size_t spreadsheetPreviewByteLimit = 64 * 1024;

// One comma-separated field: a text value (numbers included) with each double quote doubled,
// enclosed in double quotes when it holds a comma, a double quote, a line feed or a carriage
// return; a blob or NULL gives an empty field.
std::string spreadsheetCSVField(const SQLiteValue& value);

// Rows of values as comma-separated text: fields joined by ",", rows by "\r\n", no header and
// no line break after the last row.
std::string makeSpreadsheetCSVText(const std::vector<std::vector<SQLiteValue>>& rows);

// Bytes as upper-case hex pairs joined by one blank ("0A FF 00"); empty for no bytes.
std::string spreadsheetHexString(std::span<const std::uint8_t> bytes);

// What copying one cell gives: a text as it stands, a blob as its hex string, NULL as the empty
// text.
std::string spreadsheetCellCopyText(const SQLiteValue& value);

// Length of a copy of one cell, known without building it.
std::size_t spreadsheetCellCopyLength(const SQLiteValue& value);

// The first bytes of a text, at most limit, never cutting a UTF-8 sequence in two.
std::string_view spreadsheetTextPrefix(std::string_view text, std::size_t limit = spreadsheetPreviewByteLimit);

}  // namespace cobblemere
