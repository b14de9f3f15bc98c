#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

// The kind of a completion word; each kind has a ranking priority (higher ranks first).
enum class AutoCompletionWordType : std::uint8_t {
    highPriorityKeyword,
    tableName,
    viewName,
    fieldName,
    databaseName,
    dataType,
    keyword,
    others,
};

int autoCompletionWordTypePriority(AutoCompletionWordType type);

// A word as matching sees it: the text lower-cased (locale-independent full mapping) and in
// canonical composed form, cut into user-perceived characters. Made once per word, so a
// keystroke only scans.
class AutoCompletionMatchKey {
public:
    AutoCompletionMatchKey() = default;
    // `lowerCase` false keeps the letter case (the pinyin text is matched as it is).
    explicit AutoCompletionMatchKey(const std::string& text, bool lowerCase = true);

    const std::string& text() const { return text_; }
    // Number of user-perceived characters.
    std::size_t characterCount() const { return ascii_ ? text_.size() : ends_.size(); }
    bool isASCII() const { return ascii_; }
    // Byte range of character i.
    std::size_t characterStart(std::size_t i) const { return ascii_ ? i : (i == 0 ? 0 : ends_[i - 1]); }
    std::size_t characterEnd(std::size_t i) const { return ascii_ ? i + 1 : ends_[i]; }

private:
    std::string text_;
    std::vector<std::uint32_t> ends_;  // end byte of each character; empty for ASCII text
    bool ascii_ = true;
};

// One completion word. Its database name is kept lower-cased.
class AutoCompletionWordElement {
public:
    AutoCompletionWordElement(std::string text, AutoCompletionWordType type, std::string databaseName);

    const std::string& text() const { return text_; }
    AutoCompletionWordType type() const { return type_; }
    const std::string& databaseName() const { return databaseName_; }

    // The toneless Latin transliteration without blanks of a text with Han characters; absent
    // for any other text. Worked out on first read and kept.
    const std::optional<std::string>& pinyinText() const;

    // Prepared once at creation for matching and ranking.
    const AutoCompletionMatchKey& matchKey() const { return matchKey_; }
    std::size_t characterCount() const { return characterCount_; }
    // Position in the fixed keyword order for keyword words (0 when the text is not listed).
    std::size_t keywordOrder() const { return keywordOrder_; }
    // The text has characters of the Han script (so it may have a pinyin text).
    bool hasHanCharacters() const { return hasHan_; }
    // Hash of text(), for finding repeated texts quickly.
    std::size_t textHash() const { return textHash_; }
    // The pinyin text prepared for matching (its letter case kept); absent with pinyinText().
    const AutoCompletionMatchKey* pinyinMatchKey() const;

private:
    std::string text_;
    AutoCompletionWordType type_;
    std::string databaseName_;
    AutoCompletionMatchKey matchKey_;
    std::size_t characterCount_ = 0;
    std::size_t keywordOrder_ = 0;
    std::size_t textHash_ = 0;
    bool hasHan_ = false;
    mutable bool pinyinComputed_ = false;
    mutable std::optional<std::string> pinyinText_;
    mutable std::optional<AutoCompletionMatchKey> pinyinMatchKey_;
};

// The toneless pinyin of a text that has Han characters, blanks removed; absent otherwise or
// when transliteration fails.
std::optional<std::string> pinyinTransliteration(const std::string& text);

// Lower-cases with the locale-independent full mapping.
std::string lowerCasedText(const std::string& text);
// Number of user-perceived characters (extended grapheme clusters).
std::size_t characterCount(const std::string& text);

}  // namespace cobblemere
