/*
 * Holds the input of a CSV import, either text in memory or a path, and hands it out whole. For a
 * file, readText and readData share one function that loads all its bytes; readText then detects
 * the encoding and decodes to UTF-8, while readData leaves the bytes as they are. Both turn an
 * empty result into the missing-data error, so a caller never gets an empty string.
 */
#include "transfer/DataImportSource.h"

#include "database/SQLiteError.h"
#include "foundation/TextEncodingDetection.h"
#include "platform/LocalizedString.h"
#include "transfer/CSVImportErrors.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace cobblemere {

namespace {

// The first `count` grapheme clusters of UTF-8 text (the whole text when shorter).
std::string leadingCharacters(const std::string& text, int count) {
    // ICU calls do nothing once status holds a failure, so one check covers both opens. The
    // fallback counts bytes instead of clusters.
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_FAILURE(status)) {
        if (breaks) ubrk_close(breaks);
        if (utext) utext_close(utext);
        return text.substr(0, static_cast<std::size_t>(count));
    }
    ubrk_setUText(breaks, utext, &status);
    // A byte offset, since ICU gives positions in UTF-8 text in bytes: with count 2, "éab" breaks
    // after bytes 2 and 3, so three bytes are kept.
    int32_t end = 0;
    for (int i = 0; i < count; ++i) {
        const int32_t next = ubrk_next(breaks);
        if (next == UBRK_DONE) {
            end = static_cast<int32_t>(text.size());
            break;
        }
        end = next;
    }
    ubrk_close(breaks);
    utext_close(utext);
    return text.substr(0, static_cast<std::size_t>(end));
}

std::string readWholeFile(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        throw SQLiteError{-1, localizedFormat("The file \"%@\" could not be opened: %@.",
                                              {path.filename().string(), std::strerror(errno)})};
    }
    std::string bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
    // fread returns 0 at the end and on an error alike; only ferror tells a complete file from one
    // cut short.
    if (std::ferror(file.get())) {
        throw SQLiteError{-1, localizedFormat("The file \"%@\" could not be read.", {path.filename().string()})};
    }
    return bytes;
}

}  // namespace

// The url of a text source is not read for content, as the read methods test kind first; it still
// gives the default table name its base.
DataImportSource DataImportSource::fromText(std::string text, std::optional<std::filesystem::path> url) {
    DataImportSource source;
    source.kind = Kind::text;
    source.text = std::move(text);
    source.url = std::move(url);
    return source;
}

DataImportSource DataImportSource::fromFile(std::optional<std::filesystem::path> url) {
    DataImportSource source;
    source.kind = Kind::file;
    source.url = std::move(url);
    return source;
}

std::string DataImportSource::displayName() const {
    if (kind == Kind::file) return url ? url->filename().string() : std::string();
    return leadingCharacters(text, 20);
}

std::string DataImportSource::kindLabel() const {
    return kind == Kind::file ? localizedString("CSV File") : localizedString("CSV Text");
}

const std::vector<std::string>& DataImportSource::allKindLabels() {
    // Allocated once and never freed, so the reference stays valid even during static destruction
    // at exit.
    static const std::vector<std::string>& labels =
        *new std::vector<std::string>{localizedString("CSV File"), localizedString("CSV Text")};
    return labels;
}

DataImportSource DataImportSource::fromKindLabel(const std::string& label) {
    // An unknown label falls through to a text source. Either result is still empty, and reading
    // it throws until a path or text is set.
    if (label == localizedString("CSV File")) return fromFile(std::nullopt);
    return fromText(std::string(), std::nullopt);
}

std::string DataImportSource::readText(DecodedText* how) const {
    std::string result;
    // Stands for the cases that decode nothing; a decoded file overwrites it below.
    if (how) *how = DecodedText{{}, "UTF-8", false, false, {}};
    if (kind == Kind::text) {
        result = text;
    } else if (url) {
        const std::string bytes = readWholeFile(*url);
        auto decoded = decodeDetectingEncodingWithName(bytes);
        if (!decoded) throw SQLiteError{-1, localizedString("Unable to parse text.")};
        result = std::move(decoded->text);
        if (how) {
            // The text was moved into result; clearing gives the moved-from string a definite
            // value, so `how` carries only the encoding details.
            decoded->text.clear();
            *how = std::move(*decoded);
        }
    }
    if (result.empty()) throw csvImportMissingDataError();
    return result;
}

std::string DataImportSource::readData() const {
    std::string result;
    if (kind == Kind::text) {
        result = text;
    } else if (url) {
        result = readWholeFile(*url);
    }
    if (result.empty()) throw csvImportMissingDataError();
    return result;
}

}  // namespace cobblemere
