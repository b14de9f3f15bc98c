/*
 * Turns completion texts into forms that can be matched character by character: lower-cased,
 * composed and cut into user-perceived characters, with shortcuts for ASCII text that avoid ICU.
 * Creating a word works out its match key, length, hash and keyword position at once, so that
 * matching later only reads them. The pinyin form is made on first request and then kept in the
 * word. Where ICU fails, the helpers fall back to uncomposed text, code points as characters, or
 * no pinyin.
 */
#include "editor/AutoCompletionWordElement.h"

#include <memory>
#include <functional>
#include <mutex>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include "sql/SQLKeywordLists.h"

namespace cobblemere {

namespace {

bool isASCIIText(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Composing gives both spellings of a letter the same bytes: e followed by U+0301 becomes the
// single U+00E9. If ICU fails, the text is used as it came.
icu::UnicodeString composed(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    icu::UnicodeString result = nfc->normalize(text, status);
    return U_FAILURE(status) ? text : result;
}

// Byte ends of the user-perceived characters of `text`, which becomes its UTF-8 form.
std::vector<std::uint32_t> characterEnds(const icu::UnicodeString& text) {
    // The iterator holds its current text and position, so each thread has its own and reuses it.
    // After a failed creation it stays null and the code point fallback below is used.
    thread_local std::unique_ptr<icu::BreakIterator> characters = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> iterator(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_FAILURE(status) ? nullptr : std::move(iterator);
    }();
    std::vector<std::uint32_t> ends;
    std::uint32_t bytes = 0;
    if (!characters) {
        // No break data: one character per code point.
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
            std::string unit;
            text.tempSubStringBetween(i, text.moveIndex32(i, 1)).toUTF8String(unit);
            bytes += static_cast<std::uint32_t>(unit.size());
            ends.push_back(bytes);
        }
        return ends;
    }
    // Boundaries are UTF-16 indexes, so each piece is converted to add up its UTF-8 length: "aé"
    // gives the ends 1 and 3.
    characters->setText(text);
    int32_t start = characters->first();
    for (int32_t end = characters->next(); end != icu::BreakIterator::DONE; start = end, end = characters->next()) {
        std::string cluster;
        text.tempSubStringBetween(start, end).toUTF8String(cluster);
        bytes += static_cast<std::uint32_t>(cluster.size());
        ends.push_back(bytes);
    }
    return ends;
}

bool containsHan(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // U8_NEXT moves i forward even over malformed bytes, where c is negative, so the loop
        // always ends.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) continue;
        UErrorCode status = U_ZERO_ERROR;
        if (uscript_getScript(c, &status) == USCRIPT_HAN && U_SUCCESS(status)) return true;
    }
    return false;
}

}  // namespace

// Larger numbers rank first. Tables, views and databases share 7 and are ordered together by
// prefix and length; keyword has 4 to itself, which lets keywords be ordered by list position.
int autoCompletionWordTypePriority(AutoCompletionWordType type) {
    switch (type) {
    case AutoCompletionWordType::highPriorityKeyword:
        return 10;
    case AutoCompletionWordType::tableName:
    case AutoCompletionWordType::viewName:
    case AutoCompletionWordType::databaseName:
        return 7;
    case AutoCompletionWordType::fieldName:
        return 6;
    case AutoCompletionWordType::dataType:
        return 5;
    case AutoCompletionWordType::keyword:
        return 4;
    case AutoCompletionWordType::others:
        break;
    }
    return 1;
}

std::string lowerCasedText(const std::string& text) {
    if (isASCIIText(text)) {
        std::string lower = text;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return lower;
    }
    std::string lower;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(lower);
    return lower;
}

std::size_t characterCount(const std::string& text) {
    if (isASCIIText(text)) return text.size();
    return characterEnds(icu::UnicodeString::fromUTF8(text)).size();
}

// In ASCII text byte i is character i, so ends_ stays empty. Other text is composed after
// lower-casing, and ends_ is taken from that final form so that its offsets fit text_. The result
// is tested for ASCII again because lower-casing can produce it: the Kelvin sign U+212A becomes k.
AutoCompletionMatchKey::AutoCompletionMatchKey(const std::string& text, bool lowerCase) {
    if (isASCIIText(text)) {
        text_ = lowerCase ? lowerCasedText(text) : text;
        return;
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    if (lowerCase) unicode.toLower(icu::Locale::getRoot());
    unicode = composed(unicode);
    unicode.toUTF8String(text_);
    ascii_ = isASCIIText(text_);
    if (!ascii_) ends_ = characterEnds(unicode);
}

// The later initialisers read text_, not the moved-from parameter; this relies on text_ being
// declared first in the class.
AutoCompletionWordElement::AutoCompletionWordElement(std::string text, AutoCompletionWordType type,
                                                     std::string databaseName)
    : text_(std::move(text)),
      type_(type),
      databaseName_(lowerCasedText(databaseName)),
      matchKey_(text_),
      characterCount_(cobblemere::characterCount(text_)),
      textHash_(std::hash<std::string>{}(text_)) {
    hasHan_ = !matchKey_.isASCII() && containsHan(text_);
    if (type_ == AutoCompletionWordType::keyword) {
        const auto& order = sqlKeywordIndex();
        const auto it = order.find(text_);
        keywordOrder_ = it == order.end() ? 0 : it->second;
    }
}

const std::optional<std::string>& AutoCompletionWordElement::pinyinText() const {
    // The flag is also set when there is no pinyin, so a failed transliteration is not repeated on
    // later reads.
    if (!pinyinComputed_) {
        if (hasHan_) pinyinText_ = pinyinTransliteration(text_);
        if (pinyinText_) pinyinMatchKey_.emplace(*pinyinText_, false);
        pinyinComputed_ = true;
    }
    return pinyinText_;
}

const AutoCompletionMatchKey* AutoCompletionWordElement::pinyinMatchKey() const {
    pinyinText();
    return pinyinMatchKey_ ? &*pinyinMatchKey_ : nullptr;
}

std::optional<std::string> pinyinTransliteration(const std::string& text) {
    if (!containsHan(text)) return std::nullopt;
    // All threads share one transliterator, so the lock covers its use as well as its creation. A
    // failed creation is remembered in tried and not attempted again.
    static std::mutex mutex;
    static std::unique_ptr<icu::Transliterator> transliterator;
    static bool tried = false;
    const std::lock_guard lock(mutex);
    if (!tried) {
        tried = true;
        UErrorCode status = U_ZERO_ERROR;
        // Tone marks are split off by NFD, removed, and the rest recomposed: 用户 becomes "yòng hù",
        // then "yong hu", and erasing blanks leaves "yonghu".
        transliterator.reset(icu::Transliterator::createInstance("Han-Latin; NFD; [:Nonspacing Mark:] Remove; NFC",
                                                                 UTRANS_FORWARD, status));
        if (U_FAILURE(status)) transliterator.reset();
    }
    if (!transliterator) return std::nullopt;
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    transliterator->transliterate(unicode);
    std::string latin;
    unicode.toUTF8String(latin);
    std::erase(latin, ' ');
    return latin;
}

}  // namespace cobblemere
