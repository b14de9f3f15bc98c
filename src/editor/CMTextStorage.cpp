/*
 * Holds a text as lines beside a parallel list of their start offsets, and colours them lazily. An
 * edit splices the touched lines, shifts the later starts and widens the pending region, then
 * hands over to colourFrom, the one place that runs the highlighter. Reading a line or token first
 * goes through ensureColoured, which uses the same routine; plain text reads need no colours. Both
 * lists must stay the same length and hold at least one line, since the position lookups index
 * them unchecked.
 */
#include "editor/CMTextStorage.h"

#include <algorithm>

namespace cobblemere {

namespace {

// A line break (VT, FF, CR, NEL, LS or PS; LF separates lines) starts at text[i].
bool lineBreakStartsAt(const std::string& text, std::size_t i) {
    // Plain char may be signed, in which case comparing it with 0xC2 or 0xE2 would never match.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c == '\v' || c == '\f' || c == '\r') return true;
    if (c == 0xC2 && i + 1 < text.size() && byte(i + 1) == 0x85) return true;
    return c == 0xE2 && i + 2 < text.size() && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9);
}

// Gives one more line than there are LFs: "" yields one empty line and "a\n" yields "a" and "".
// The storage therefore has a line even for an empty text.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, lf - start));
        start = lf + 1;
    }
}

}  // namespace

CMTextStorage::CMTextStorage(std::string_view text) {
    for (auto& lineText : splitLines(text)) {
        Line line;
        line.text = std::move(lineText);
        lines_.push_back(std::move(line));
    }
    // Each start counts the LF before it: "ab\nc" gives starts 0 and 3 and length 4.
    lineStarts_.reserve(lines_.size());
    std::size_t start = 0;
    for (const Line& line : lines_) {
        lineStarts_.push_back(start);
        start += line.text.size() + 1;
    }
    length_ = text.size();
    // Nothing is highlighted here; the whole text starts out pending.
    firstPending_ = 0;
    pendingEnd_ = lines_.size();
}

std::string CMTextStorage::string() const {
    std::string text;
    text.reserve(length_);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines_[i].text;
    }
    return text;
}

// `index` must be below lineCount(). The reference points into the line list, so an edit may
// invalidate it.
const CMTextStorage::Line& CMTextStorage::line(std::size_t index) const {
    ensureColoured(index + 1);
    return lines_[index];
}

std::size_t CMTextStorage::lineOfPosition(std::size_t position) const {
    const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), position);
    return static_cast<std::size_t>(it - lineStarts_.begin()) - 1;
}

// Rebuilds the touched lines from the kept head, the new text and the kept tail, then splits them
// again. In "ab\ncd\nef", replacing (1, 3) by "X" joins "a", "X" and "d" into "aXd": two lines
// become one, and "ef" moves from 6 to 4.
CMTextStorage::ColouredLines CMTextStorage::replaceCharacters(std::size_t location, std::size_t length,
                                                              std::string_view text, std::size_t followingLineBudget) {
    location = std::min(location, length_);
    length = std::min(length, length_ - location);
    const std::size_t first = lineOfPosition(location);
    const std::size_t last = lineOfPosition(location + length);
    const std::size_t oldCount = lines_.size();

    std::string joined = lines_[first].text.substr(0, location - lineStarts_[first]);
    joined.append(text);
    joined.append(std::string_view(lines_[last].text).substr(location + length - lineStarts_[last]));
    std::vector<std::string> newTexts = splitLines(joined);
    const std::size_t replaced = last - first + 1;
    const std::size_t inserted = newTexts.size();

    // Reuse the replaced slots, then insert or erase the difference.
    const std::size_t common = std::min(replaced, inserted);
    for (std::size_t i = 0; i < common; ++i) {
        Line& line = lines_[first + i];
        line.text = std::move(newTexts[i]);
        // The old spans describe the old text, so the line must be highlighted again even if its
        // start state is unchanged.
        line.coloured = false;
    }
    if (inserted > replaced) {
        std::vector<Line> extra(inserted - replaced);
        for (std::size_t i = 0; i < extra.size(); ++i) extra[i].text = std::move(newTexts[replaced + i]);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(first + replaced),
                      std::make_move_iterator(extra.begin()), std::make_move_iterator(extra.end()));
        // The zeros only make room; the loop below fills in the real starts.
        lineStarts_.insert(lineStarts_.begin() + static_cast<std::ptrdiff_t>(first + replaced), inserted - replaced, 0);
    } else if (replaced > inserted) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first + inserted),
                     lines_.begin() + static_cast<std::ptrdiff_t>(first + replaced));
        lineStarts_.erase(lineStarts_.begin() + static_cast<std::ptrdiff_t>(first + inserted),
                          lineStarts_.begin() + static_cast<std::ptrdiff_t>(first + replaced));
    }
    std::size_t start = lineStarts_[first];
    for (std::size_t i = first; i < first + inserted; ++i) {
        lineStarts_[i] = start;
        start += lines_[i].text.size() + 1;
    }
    // Signed, because an edit that removes more than it adds moves the later lines back.
    const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(length);
    for (std::size_t i = first + inserted; i < lineStarts_.size(); ++i)
        lineStarts_[i] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(lineStarts_[i]) + shift);
    length_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(length_) + shift);

    // The uncertain region grows to hold the new lines; old indices after the edit move along.
    const auto moved = [&](std::size_t index) -> std::size_t {
        if (index >= oldCount) return lines_.size();
        if (index < first) return index;
        if (index <= last) return first;
        return index + inserted - replaced;
    };
    if (firstPending_ >= oldCount) {
        firstPending_ = first;
        pendingEnd_ = first + inserted;
    } else {
        firstPending_ = std::min(moved(firstPending_), first);
        pendingEnd_ = std::max(moved(pendingEnd_), first + inserted);
    }
    // Starts at the first pending line, which may lie before the edit. Lines up to the end of the
    // edit are coloured whatever the budget; only those after it count against it.
    return colourFrom(firstPending_, first + inserted, followingLineBudget);
}

// Carries the end state of each line into the next and highlights where the stored result doesn't
// fit. The line before `index` must already be current, as its end state seeds the walk. The
// returned range runs from the first to the last line highlighted and may include current lines in
// between.
CMTextStorage::ColouredLines CMTextStorage::colourFrom(std::size_t index, std::size_t mustReach,
                                                       std::size_t budget) const {
    ColouredLines changed{index, index};
    bool changedAny = false;
    SQLLineState state = index > 0 ? lines_[index - 1].endState : SQLLineState::normal;
    std::size_t beyond = 0;
    for (; index < lines_.size(); ++index) {
        Line& line = lines_[index];
        const bool current = line.coloured && line.startState == state;
        // Being current is not enough inside the pending region, where a later line may still be
        // stale. From pendingEnd_ on, the stored states already chain, so one match settles the
        // rest.
        if (current && index >= pendingEnd_) {
            // Everything from here on already follows from this state.
            firstPending_ = pendingEnd_ = lines_.size();
            return changed;
        }
        if (index >= mustReach) {
            if (beyond >= budget) {
                firstPending_ = index;
                // This line may not fit the state just reached, so it must stay inside the pending
                // region even if the walk has passed the old end.
                pendingEnd_ = std::min(std::max(pendingEnd_, index + 1), lines_.size());
                return changed;
            }
            ++beyond;
        }
        if (!current) {
            line.endState = SQLLineHighlighter::highlightLine(line.text, state, line.spans);
            line.startState = state;
            line.coloured = true;
            if (!changedAny) changed.firstLine = index;
            changedAny = true;
            changed.endLine = index + 1;
        }
        state = line.endState;
    }
    firstPending_ = pendingEnd_ = lines_.size();
    return changed;
}

// Passing the first pending line as `mustReach` makes each line visited count against `maxLines`,
// even one found current. An empty result can thus leave lines pending; firstPendingLine() tells
// whether work remains.
CMTextStorage::ColouredLines CMTextStorage::colourPendingLines(std::size_t maxLines) {
    if (firstPending_ >= lines_.size()) return {lines_.size(), lines_.size()};
    return colourFrom(firstPending_, firstPending_, maxLines);
}

void CMTextStorage::ensureColoured(std::size_t endLine) const {
    endLine = std::min(endLine, lines_.size());
    // With a budget of 0 the walk stops at `endLine`, unless it finds earlier that all the rest is
    // current.
    if (firstPending_ < endLine) colourFrom(firstPending_, endLine, 0);
}

std::optional<CMPositionedToken> CMTextStorage::tokenAt(std::size_t position) const {
    if (position >= length_) return std::nullopt;
    const std::size_t index = lineOfPosition(position);
    ensureColoured(index + 1);
    const Line& line = lines_[index];
    const std::size_t lineStart = lineStarts_[index];
    const std::size_t offset = position - lineStart;
    if (offset >= line.text.size()) {
        // The line break: part of a comment, string or name that runs on, else blank space.
        const TokenType type =
            line.endState == SQLLineState::normal ? TK_SPACE : SQLLineHighlighter::continuedTokenType(line.endState);
        return CMPositionedToken{position, 1, std::make_shared<SQLiteToken>("\n", type)};
    }
    // Finds the last span starting at or before the offset: with starts 0 and 6, offset 5 gets the
    // first. Stepping back from `it` needs spans sorted by start, with the first at 0.
    const auto it =
        std::upper_bound(line.spans.begin(), line.spans.end(), offset,
                         [](std::size_t value, const SQLHighlightSpan& span) { return value < span.start; });
    const SQLHighlightSpan& span = *(it - 1);
    return CMPositionedToken{lineStart + span.start, span.length,
                             std::make_shared<SQLiteToken>(line.text.substr(span.start, span.length), span.tokenType)};
}

std::string CMTextStorage::textInRange(std::size_t location, std::size_t length) const {
    location = std::min(location, length_);
    length = std::min(length, length_ - location);
    std::string text;
    text.reserve(length);
    std::size_t index = lineOfPosition(location);
    std::size_t offset = location - lineStarts_[index];
    // Clipping keeps this loop from stepping past the last line. For (1, 3) in "ab\ncd" it appends
    // "b", the LF, then "c".
    while (text.size() < length) {
        const std::string& lineText = lines_[index].text;
        if (offset < lineText.size()) {
            const std::size_t take = std::min(lineText.size() - offset, length - text.size());
            text.append(lineText, offset, take);
            offset += take;
        } else {
            text += '\n';
            ++index;
            offset = 0;
        }
    }
    return text;
}

// Searches the line backwards for the other breaks, then falls back to the LF that ends the
// previous line. In "a\r\nb", position 3 gives the LF at 2, and position 2 gives the CR at 1.
std::optional<std::size_t> CMTextStorage::lastLineBreakBefore(std::size_t position) const {
    position = std::min(position, length_);
    const std::size_t index = lineOfPosition(position);
    const std::string& text = lines_[index].text;
    for (std::size_t i = std::min(position - lineStarts_[index], text.size()); i > 0; --i)
        if (lineBreakStartsAt(text, i - 1)) return lineStarts_[index] + i - 1;
    if (index > 0) return lineStarts_[index] - 1;
    return std::nullopt;
}

}  // namespace cobblemere
