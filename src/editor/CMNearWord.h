#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cobblemere {

// The word being typed before the caret, where it lies, and the dotted qualifiers before it.
// Offsets here are UTF-8 bytes; the text view converts them to its own units once.
struct CMNearWord {
    static constexpr std::size_t notFound = static_cast<std::size_t>(-1);

    std::optional<std::string> typingWord;  // empty right after a dot
    std::size_t location = notFound;        // byte offset of typingWord in the whole text
    std::size_t length = 0;                 // byte length of typingWord
    bool containsDot = false;
    std::optional<std::string> beforeDotWord;        // empty when the dot starts the line
    std::optional<std::string> beforeBeforeDotWord;  // the qualifier before a dotted qualifier
};

// The near word of text[0, end): the last token of the last line before `end` (nothing typed
// yet right after a dot; the last word of it when it is unreadable text such as an open quote).
// None for an empty range. `end` is clipped to the text.
std::optional<CMNearWord> nearWordInRange(std::string_view text, std::size_t end);

}  // namespace cobblemere
