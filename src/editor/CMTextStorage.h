#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "editor/CMTokenSource.h"
#include "editor/SQLLineHighlighter.h"

namespace cobblemere {

// The SQL editor's text with its colouring, line by line. Each line keeps its spans and the
// state it was coloured from and ends in. An edit re-colours the lines it touched and then the
// following lines only while their starting state changes; how far that goes at once is bounded
// (see replaceCharacters), the rest is coloured on demand, so opening a comment at the top of a
// large script costs no more per keystroke than the budget allows.
//
// Lines are separated by "\n"; offsets are UTF-8 bytes into the whole text.
class CMTextStorage : public CMTokenSource {
public:
    struct Line {
        std::string text;  // without its "\n"
        std::vector<SQLHighlightSpan> spans;
        SQLLineState startState = SQLLineState::normal;
        SQLLineState endState = SQLLineState::normal;
        bool coloured = false;  // spans and endState belong to this text and startState
    };

    // Lines re-coloured by one call, [firstLine, endLine) in the line numbering after the edit.
    struct ColouredLines {
        std::size_t firstLine = 0;
        std::size_t endLine = 0;
    };

    // How many lines past the edited ones an edit re-colours before it leaves the rest for
    // colourPendingLines / ensureColoured.
    static constexpr std::size_t defaultFollowingLineBudget = 4096;

    explicit CMTextStorage(std::string_view text = {});

    std::string string() const;
    std::size_t lineCount() const { return lines_.size(); }
    const Line& line(std::size_t index) const;  // coloured before it is returned
    std::size_t lineStart(std::size_t index) const { return lineStarts_[index]; }
    // The line that holds byte `position` (the last line for the end of the text).
    std::size_t lineOfPosition(std::size_t position) const;

    // Replaces (location, length) by `text` (both clipped to the text) and re-colours: the
    // edited lines, then following lines while the state they start in changes, at most
    // `followingLineBudget` of them. Returns the lines re-coloured.
    ColouredLines replaceCharacters(std::size_t location, std::size_t length, std::string_view text,
                                    std::size_t followingLineBudget = defaultFollowingLineBudget);

    // The first line whose colours may be out of date, or lineCount() when all are current.
    std::size_t firstPendingLine() const { return firstPending_; }
    // Colours up to `maxLines` pending lines (for idle time); returns the lines coloured.
    ColouredLines colourPendingLines(std::size_t maxLines);
    // Makes every line before `endLine` current.
    void ensureColoured(std::size_t endLine) const;

    // CMTokenSource; colours what it reads first.
    std::size_t textLength() const override { return length_; }
    std::optional<CMPositionedToken> tokenAt(std::size_t position) const override;
    std::string textInRange(std::size_t location, std::size_t length) const override;
    std::optional<std::size_t> lastLineBreakBefore(std::size_t position) const override;

private:
    // Colours from `line` on; stops after `budget` lines once past `mustReach`, or when a line
    // that is current starts in the state its predecessor now ends in and all after it is current.
    ColouredLines colourFrom(std::size_t line, std::size_t mustReach, std::size_t budget) const;

    // Colouring is a cache of the text: reading a token may fill it, hence mutable.
    mutable std::vector<Line> lines_;
    std::vector<std::size_t> lineStarts_;
    std::size_t length_ = 0;
    // Lines in [firstPending_, pendingEnd_) may not match the state their predecessor ends in;
    // every line from pendingEnd_ on matches its predecessor's end state.
    mutable std::size_t firstPending_ = 0;
    mutable std::size_t pendingEnd_ = 0;
};

}  // namespace cobblemere
