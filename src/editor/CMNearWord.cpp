/*
 * Finds the word being typed before a caret, with up to two dotted qualifiers in front of it. The
 * range is cut down to its last line, that line is split into SQL tokens, and the final tokens
 * decide what is the word and what is a qualifier. When the last token is unreadable, Unicode word
 * boundaries pick the last word inside it. Offsets are carried from line to whole text in bytes.
 */
#include "editor/CMNearWord.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "sql/SQLiteTokenizer.h"

namespace cobblemere {

namespace {

// Length of the line break ending at text[end - 1] (LF, CR, CRLF, NEL, LS, PS), 0 when none.
std::size_t lineBreakEndingAt(std::string_view text, std::size_t end) {
    // Needs end to be at least 1. The unsigned cast lets bytes from 0x80 up compare equal to the
    // constants below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char last = byte(end - 1);
    if (last == '\n') return end >= 2 && byte(end - 2) == '\r' ? 2 : 1;
    // Vertical tab and form feed end a line too.
    if (last == '\r' || last == '\v' || last == '\f') return 1;
    // The lead bytes must be checked as well: "Å" is C3 85 and also ends in 0x85, but is no break.
    if (last == 0x85 && end >= 2 && byte(end - 2) == 0xC2) return 2;
    if ((last == 0xA8 || last == 0xA9) && end >= 3 && byte(end - 2) == 0x80 && byte(end - 3) == 0xE2) return 3;
    return 0;
}

// The last word of `text` (by the Unicode word rules) with its byte offset, if it has one.
std::optional<std::pair<std::size_t, std::string>> lastWord(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return std::nullopt;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    words->setText(unicode);
    int32_t wordStart = -1, wordEnd = -1;
    int32_t start = words->first();
    for (int32_t end = words->next(); end != icu::BreakIterator::DONE; start = end, end = words->next()) {
        if (words->getRuleStatus() != UBRK_WORD_NONE) {
            wordStart = start;
            wordEnd = end;
        }
    }
    if (wordStart < 0) return std::nullopt;
    std::string word, prefix;
    // ICU counts UTF-16 units, so the byte offset is the length of the prefix once converted back
    // to UTF-8. In "é ab" the word starts at unit 2 but at byte 3.
    unicode.tempSubStringBetween(wordStart, wordEnd).toUTF8String(word);
    unicode.tempSubStringBetween(0, wordStart).toUTF8String(prefix);
    return std::make_pair(prefix.size(), word);
}

}  // namespace

std::optional<CMNearWord> nearWordInRange(std::string_view text, std::size_t end) {
    end = std::min(end, text.size());
    if (end == 0) return std::nullopt;
    // The last line of the range; a final line break belongs to the line it ends.
    const std::size_t lineEnd = end - lineBreakEndingAt(text, end);
    std::size_t lineStart = lineEnd;
    while (lineStart > 0 && lineBreakEndingAt(text, lineStart) == 0) --lineStart;
    const std::string_view line = text.substr(lineStart, lineEnd - lineStart);

    const SQLiteTokenList tokens = SQLiteTokenizer::tokensFrom(line, true);
    if (tokens.empty()) return std::nullopt;
    const std::size_t count = tokens.size();
    // An index equal to count means nothing is typed yet: "main." gives typing 2 and dot 1,
    // "main.t" gives typing 2 of 3 tokens and dot 1.
    std::size_t typing = count - 1;
    std::optional<std::size_t> dot;
    if (tokens[count - 1]->tokenType == TK_DOT) {
        typing = count;
        dot = count - 1;
    } else if (count >= 2 && tokens[count - 2]->tokenType == TK_DOT) {
        dot = count - 2;
    }

    CMNearWord word;
    if (dot) {
        word.containsDot = true;
        word.beforeDotWord = *dot == 0 ? std::string() : tokens[*dot - 1]->token;
        // For "a.b.c" the last dot is token 3, token 1 is the other dot and token 0 is "a"; the
        // bound keeps the index from going below zero.
        if (*dot > 2 && tokens[*dot - 2]->tokenType == TK_DOT) word.beforeBeforeDotWord = tokens[*dot - 3]->token;
    }
    std::size_t offset = 0;
    // Summing lengths gives the right offset only if the tokens cover the line without gaps.
    for (std::size_t i = 0; i < typing; ++i) offset += tokens[i]->token.size();
    word.typingWord = typing == count ? std::string() : tokens[typing]->token;
    // An open quote such as "my tab yields tab, with the offset moved 4 bytes on. Without a word
    // in it, the whole token stays.
    if (typing < count && tokens[typing]->tokenType == TK_ILLEGAL) {
        if (auto last = lastWord(tokens[typing]->token)) {
            offset += last->first;
            word.typingWord = std::move(last->second);
        }
    }
    word.location = lineStart + offset;
    word.length = word.typingWord->size();
    return word;
}

}  // namespace cobblemere
