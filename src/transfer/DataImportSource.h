#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/TextEncodingDetection.h"

namespace cobblemere {

// Where the CSV of one import comes from: text already in memory (with the file it was read
// from, if any, which only names the default table), or a file read at import time.
struct DataImportSource {
    enum class Kind { text, file };

    Kind kind = Kind::text;
    std::string text;                          // kind text
    std::optional<std::filesystem::path> url;  // text: optional origin; file: the file, none while unchosen

    static DataImportSource fromText(std::string text, std::optional<std::filesystem::path> url = std::nullopt);
    static DataImportSource fromFile(std::optional<std::filesystem::path> url);

    // file: the last path component (empty without a file); text: its first 20 characters as
    // the user perceives them.
    std::string displayName() const;
    // "CSV File" or "CSV Text", localized.
    std::string kindLabel() const;
    // The two kind labels, "CSV File" first.
    static const std::vector<std::string>& allKindLabels();
    // file (no URL) for the file label; text (empty) for anything else.
    static DataImportSource fromKindLabel(const std::string& label);

    // The CSV as UTF-8 text (a file not in UTF-8 is decoded from its detected encoding). Throws
    // SQLiteError: csvImportMissingDataError when empty, code -1 when unreadable. `how`, when
    // given, receives how a file's encoding was found (its text left empty); for text, UTF-8.
    std::string readText(DecodedText* how = nullptr) const;
    // The CSV bytes unchanged; the same errors.
    std::string readData() const;
};

}  // namespace cobblemere
