/*
 * Sorts the completion candidates once by the part of their ranking that is fixed, then lays out
 * their match keys and attributes in that order. The result is a set of parallel arrays: position
 * p means the same candidate in each, and candidateAt_ leads back to its place in the original
 * list.
 */
#include "editor/AutoCompletionSearchIndex.h"

#include <algorithm>

namespace cobblemere {

AutoCompletionSearchIndex::AutoCompletionSearchIndex(
    const std::vector<std::shared_ptr<const AutoCompletionWordElement>>& candidates)
    : candidates_(candidates) {
    const std::size_t count = candidates.size();
    // Text ranks, by byte order of the texts.
    std::vector<std::uint32_t> byText(count);
    for (std::uint32_t i = 0; i < count; ++i) byText[i] = i;
    // The sort may leave equal texts in any order, which does no harm because they get the same
    // rank below.
    std::sort(byText.begin(), byText.end(),
              [&](std::uint32_t a, std::uint32_t b) { return candidates[a]->text() < candidates[b]->text(); });
    std::vector<std::uint32_t> textRanks(count);
    std::uint32_t rank = 0;
    for (std::size_t k = 0; k < count; ++k) {
        // Equal texts share the position of the first of them: a, b, b, c get ranks 0, 1, 1, 3.
        if (k > 0 && candidates[byText[k]]->text() != candidates[byText[k - 1]]->text())
            rank = static_cast<std::uint32_t>(k);
        textRanks[byText[k]] = rank;
    }

    // The fixed part of the ranking, one sortable record per candidate.
    auto priorityClassOf = [&](std::uint32_t i) {
        // Turned round so that a higher priority sorts first: 15 or more becomes class 0, and 0 or
        // less becomes class 15.
        return static_cast<std::uint8_t>(15 - std::clamp(autoCompletionWordTypePriority(candidates[i]->type()), 0, 15));
    };
    struct Order {
        std::uint64_t key;       // priority class, then keyword position or character count
        std::uint32_t textRank;  // 0 for keywords: their ties go by list position
        std::uint32_t candidate;
        // The list position settles the last ties, so no two records are equal and the order is
        // the same on every run.
        bool operator<(const Order& other) const {
            if (key != other.key) return key < other.key;
            if (textRank != other.textRank) return textRank < other.textRank;
            return candidate < other.candidate;
        }
    };
    std::vector<Order> orders(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const AutoCompletionWordElement& word = *candidates[i];
        const bool keyword = word.type() == AutoCompletionWordType::keyword;
        const std::uint64_t second = keyword ? static_cast<std::uint64_t>(word.keywordOrder()) : word.characterCount();
        // The class fills the top byte and the second value is capped to the 56 bits below, so a
        // huge value can't spill into the class. Class 3 with 12 characters sorts after anything
        // in class 2.
        orders[i] = {
            (std::uint64_t{priorityClassOf(i)} << 56) | std::min<std::uint64_t>(second, (std::uint64_t{1} << 56) - 1),
            keyword ? 0 : textRanks[i], i};
    }
    std::sort(orders.begin(), orders.end());
    candidateAt_.resize(count);
    for (std::size_t p = 0; p < count; ++p) candidateAt_[p] = orders[p].candidate;

    offsets_.reserve(count + 1);
    flags_.reserve(count);
    priorityClasses_.reserve(count);
    textRanks_.reserve(count);
    // The key at position p runs from offsets_[p] to offsets_[p + 1], hence the leading 0 and the
    // one extra entry.
    offsets_.push_back(0);
    for (const std::uint32_t i : candidateAt_) {
        const AutoCompletionWordElement& candidate = *candidates[i];
        const AutoCompletionMatchKey& key = candidate.matchKey();
        std::uint8_t flags = 0;
        // A key that isn't ASCII adds no bytes and gets an empty range: "ab", a non-ASCII key and
        // "c" give offsets 0, 2, 2, 3. The flag tells such a key from an empty ASCII one.
        if (key.isASCII()) {
            flags |= asciiFlag;
            keys_ += key.text();
        }
        if (candidate.hasHanCharacters()) flags |= hanFlag;
        offsets_.push_back(static_cast<std::uint32_t>(keys_.size()));
        flags_.push_back(flags);
        priorityClasses_.push_back(priorityClassOf(i));
        // Keywords keep their real text rank here, although the sort above used 0 for them.
        textRanks_.push_back(textRanks[i]);
    }
}

}  // namespace cobblemere
