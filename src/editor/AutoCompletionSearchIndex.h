#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/AutoCompletionWordElement.h"

namespace cobblemere {

// The matching and ranking data of a candidate list laid out flat (all lower-cased texts in one
// buffer, the ranking fields in arrays), so that a keystroke scans memory in order instead of
// visiting each word object. Built once per word list; the list must not change afterwards.
class AutoCompletionSearchIndex {
public:
    explicit AutoCompletionSearchIndex(const std::vector<std::shared_ptr<const AutoCompletionWordElement>>& candidates);

    std::size_t size() const { return baseKeys_.size(); }
    // The candidates, held by the index: a suggestion may share the index's ownership of its word.
    const std::vector<std::shared_ptr<const AutoCompletionWordElement>>& candidates() const { return candidates_; }
    // The lower-cased text of candidate i when it is ASCII (one character per byte), else null.
    bool isASCII(std::size_t i) const { return (flags_[i] & asciiFlag) != 0; }
    const char* asciiKey(std::size_t i) const { return keys_.data() + offsets_[i]; }
    std::size_t keyLength(std::size_t i) const { return offsets_[i + 1] - offsets_[i]; }
    bool hasHanCharacters(std::size_t i) const { return (flags_[i] & hanFlag) != 0; }
    bool breaksTiesByText(std::size_t i) const { return (flags_[i] & textTieFlag) != 0; }

    // The ranking of candidate i as one number, smaller first: exact matches first (with nothing
    // between them), then higher type priority, longer prefix, and for keywords their position in
    // the keyword list, for other words the shorter text and then its first bytes.
    std::uint64_t rankKey(std::size_t i, long prefixMatchLength, bool isExactMatch) const;
    // Position of candidate i's text in byte order among all texts (equal texts share it).
    std::uint32_t textRank(std::size_t i) const { return textRanks_[i]; }

private:
    static constexpr std::uint8_t asciiFlag = 1, hanFlag = 2, textTieFlag = 4;
    std::vector<std::shared_ptr<const AutoCompletionWordElement>> candidates_;
    std::string keys_;
    std::vector<std::uint32_t> offsets_;
    std::vector<std::uint64_t> baseKeys_;
    std::vector<std::uint8_t> flags_;
    std::vector<std::uint32_t> textRanks_;
};

}  // namespace cobblemere
