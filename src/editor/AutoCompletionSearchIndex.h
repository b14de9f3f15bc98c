#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/AutoCompletionWordElement.h"

namespace cobblemere {

// The matching and ranking data of a candidate list laid out flat (all lower-cased texts in one
// buffer, the ranking fields in arrays), so that a keystroke scans memory in order instead of
// visiting each word object. The entries are laid out in the order of the ranking's fixed part
// (type priority, then for keywords their position in the keyword list, for other words the
// shorter text and then byte order, then list position): a keystroke only has to group its
// matches by priority and prefix length, keeping this order within each group. Built once per
// word list; the list must not change afterwards.
class AutoCompletionSearchIndex {
public:
    explicit AutoCompletionSearchIndex(const std::vector<std::shared_ptr<const AutoCompletionWordElement>>& candidates);

    std::size_t size() const { return candidateAt_.size(); }
    // The candidates, held by the index: a suggestion may share the index's ownership of its word.
    const std::vector<std::shared_ptr<const AutoCompletionWordElement>>& candidates() const { return candidates_; }

    // Entry p (0 … size() - 1, in ranking order) is candidate candidateAt(p) of the list.
    std::uint32_t candidateAt(std::size_t p) const { return candidateAt_[p]; }
    // The lower-cased text of entry p when it is ASCII (one character per byte).
    bool isASCII(std::size_t p) const { return (flags_[p] & asciiFlag) != 0; }
    const char* asciiKey(std::size_t p) const { return keys_.data() + offsets_[p]; }
    std::size_t keyLength(std::size_t p) const { return offsets_[p + 1] - offsets_[p]; }
    bool hasHanCharacters(std::size_t p) const { return (flags_[p] & hanFlag) != 0; }
    // 0 for the highest type priority, up to 15 for the lowest.
    std::uint8_t priorityClass(std::size_t p) const { return priorityClasses_[p]; }
    // Position of entry p's text in byte order among all texts (equal texts share it).
    std::uint32_t textRank(std::size_t p) const { return textRanks_[p]; }

private:
    static constexpr std::uint8_t asciiFlag = 1, hanFlag = 2;
    std::vector<std::shared_ptr<const AutoCompletionWordElement>> candidates_;
    std::vector<std::uint32_t> candidateAt_;
    std::string keys_;
    std::vector<std::uint32_t> offsets_;
    std::vector<std::uint8_t> flags_;
    std::vector<std::uint8_t> priorityClasses_;
    std::vector<std::uint32_t> textRanks_;
};

}  // namespace cobblemere
