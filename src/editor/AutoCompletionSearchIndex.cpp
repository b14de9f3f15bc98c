#include "editor/AutoCompletionSearchIndex.h"

#include <algorithm>

namespace cobblemere {

namespace {

std::uint64_t clamp16(std::size_t value) { return std::min<std::size_t>(value, 0xFFFF); }

}  // namespace

AutoCompletionSearchIndex::AutoCompletionSearchIndex(
    const std::vector<std::shared_ptr<const AutoCompletionWordElement>>& candidates)
    : candidates_(candidates) {
    offsets_.reserve(candidates.size() + 1);
    baseKeys_.reserve(candidates.size());
    flags_.reserve(candidates.size());
    offsets_.push_back(0);
    for (const auto& candidate : candidates) {
        const AutoCompletionMatchKey& key = candidate->matchKey();
        std::uint8_t flags = 0;
        if (key.isASCII()) {
            flags |= asciiFlag;
            keys_ += key.text();
        }
        if (candidate->hasHanCharacters()) flags |= hanFlag;
        const bool keyword = candidate->type() == AutoCompletionWordType::keyword;
        if (!keyword) flags |= textTieFlag;
        offsets_.push_back(static_cast<std::uint32_t>(keys_.size()));

        const auto priority =
            static_cast<std::uint64_t>(15 - std::clamp(autoCompletionWordTypePriority(candidate->type()), 0, 15));
        std::uint64_t key64 = priority << 59;
        if (keyword) {
            key64 |= clamp16(candidate->keywordOrder()) << 27;
        } else {
            key64 |= clamp16(candidate->characterCount()) << 27;
            // The first three bytes of the text settle most ties by text without reading it.
            const std::string& text = candidate->text();
            for (std::size_t b = 0; b < 3; ++b) {
                const std::uint64_t byte = b < text.size() ? static_cast<unsigned char>(text[b]) : 0;
                key64 |= byte << (19 - 8 * b);
            }
        }
        baseKeys_.push_back(key64);
        flags_.push_back(flags);
    }
    std::vector<std::uint32_t> order(candidates.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return candidates[a]->text() < candidates[b]->text(); });
    textRanks_.resize(candidates.size());
    std::uint32_t rank = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && candidates[order[k]]->text() != candidates[order[k - 1]]->text()) rank = static_cast<std::uint32_t>(k);
        textRanks_[order[k]] = rank;
    }
}

std::uint64_t AutoCompletionSearchIndex::rankKey(std::size_t i, long prefixMatchLength, bool isExactMatch) const {
    if (isExactMatch) return 0;
    return (std::uint64_t{1} << 63) | baseKeys_[i] |
           ((0xFFFF - clamp16(static_cast<std::size_t>(std::max(prefixMatchLength, 0L)))) << 43);
}

}  // namespace cobblemere
