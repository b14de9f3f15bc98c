#include "grid/SpreadsheetSampleText.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

namespace cobblemere {

namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

// One character-boundary iterator per thread, opened on first use.
UBreakIterator* characterBreakIterator() {
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status)) opened = nullptr;
        return std::unique_ptr<UBreakIterator, BreakIteratorCloser>(opened);
    }();
    return iterator.get();
}

// Byte length of the first maxCharacters grapheme clusters of text.
std::size_t prefixLength(std::string_view text, std::size_t maxCharacters) {
    // Every character takes at least one byte: a short text cannot exceed the limit.
    if (text.size() <= maxCharacters) return text.size();
    UBreakIterator* iterator = characterBreakIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (iterator == nullptr || U_FAILURE(status)) {
        utext_close(utext);
        return maxCharacters;  // no ICU iterator: cut by bytes rather than measure everything
    }
    ubrk_setUText(iterator, utext, &status);
    std::size_t length = text.size();
    if (U_SUCCESS(status)) {
        int32_t boundary = ubrk_first(iterator);
        for (std::size_t count = 0; count < maxCharacters && boundary != UBRK_DONE; ++count)
            boundary = ubrk_next(iterator);
        if (boundary != UBRK_DONE) length = static_cast<std::size_t>(boundary);
    } else {
        length = maxCharacters;
    }
    // Detach the iterator from the text before the text goes away.
    UErrorCode detach = U_ZERO_ERROR;
    ubrk_setText(iterator, u"", 0, &detach);
    utext_close(utext);
    return length;
}

}  // namespace

std::string spreadsheetSampleText(std::string_view text, std::size_t maxCharacters) {
    std::string_view prefix = text.substr(0, prefixLength(text, maxCharacters));
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = prefix[i];
        if (c == '\n' || c == '\r') return std::string(prefix.substr(0, i));
        // U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR: E2 80 A8 / E2 80 A9.
        if (c == '\xE2' && i + 2 < prefix.size() && prefix[i + 1] == '\x80' &&
            (prefix[i + 2] == '\xA8' || prefix[i + 2] == '\xA9'))
            return std::string(prefix.substr(0, i));
    }
    return std::string(prefix);
}

}  // namespace cobblemere
