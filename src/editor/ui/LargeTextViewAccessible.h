#pragma once

#include <QAccessibleWidget>
#include <cstdint>
#include <string>
#include <vector>

namespace cobblemere {

class LargeTextFile;
class LargeTextView;

// What a screen reader reads of a LargeTextView: its file as one read-only text, the lines
// joined by line breaks, each line as the view shows it (a CR before its LF left out, a line
// longer than the view shows cut where the view cuts it). The caret is at the start of the first
// line in sight; moving it scrolls there. Nothing is read until a reader asks: the places of
// the lines in the text are then counted from the top as far as the question needs, and kept
// for every 64th line (as the file keeps its lines' places), so a later question reads a few
// lines only. Offsets are UTF-16 units, as Qt counts them; a text past 2^31 - 1 units is cut
// there, and one question gets at most maximumTextLength units.
class LargeTextViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LargeTextViewAccessible(LargeTextView* view);
    ~LargeTextViewAccessible() override;

    // Lets Qt build this interface for every LargeTextView; safe to call more than once.
    static void install();

    static constexpr int maximumTextLength = 1 << 20;

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    // One line of the text: where it starts, its characters, and whether a line break follows.
    struct Line {
        std::size_t index = 0;
        std::int64_t start = 0;
        QString text;
        bool hasBreak = false;
        std::int64_t end() const { return start + text.size() + (hasBreak ? 1 : 0); }
    };

    enum class Side { before, at, after };

    LargeTextView* view() const;
    // The file shown, with the counts made for another file dropped; null when none is shown.
    const LargeTextFile* currentFile() const;
    // The whole text's length so far (every line found yet), not capped.
    std::int64_t length() const;
    // Counts the lines' lengths (whole blocks of 64) until `line`'s block, or the block holding
    // `offset`, is counted, or no more whole blocks are known.
    void countThroughLine(std::size_t line) const;
    void countThroughOffset(std::int64_t offset) const;
    void countMoreBlocks(std::size_t wanted) const;
    // The line holding `offset` (0 ≤ offset ≤ length); at the very end after a line break, an
    // empty line there. `more` lines after it come with it (fewer at the end).
    std::vector<Line> linesFrom(std::int64_t offset, std::size_t more) const;
    // The lines [first, first + count) known, with their places.
    std::vector<Line> linesAt(std::size_t first, std::size_t count) const;
    Line makeLine(std::size_t index, std::int64_t start, const std::string& bytes) const;
    bool lineHasBreak(std::size_t index) const;
    // The text before, at or after the offset, by the boundary asked for.
    QString textAround(int offset, QAccessible::TextBoundaryType boundaryType, Side side, int* startOffset,
                       int* endOffset) const;
    QString lineItem(int offset, Side side, int* startOffset, int* endOffset) const;
    QString itemInLines(int offset, QAccessible::TextBoundaryType type, Side side, int* startOffset,
                        int* endOffset) const;

    // Counts made for the file of this generation.
    mutable const LargeTextFile* countedFile_ = nullptr;
    mutable std::uint64_t countedGeneration_ = 0;
    // The text offset of line 64 k, for every block of 64 lines counted (and where the next starts).
    mutable std::vector<std::int64_t> blockStarts_{0};
    // Blocks read at once while counting, adjusted so one read is some hundred kilobytes.
    mutable std::size_t blocksPerRead_ = 4;
    // The length of the lines after the last whole block, for the line count it was made at.
    mutable std::size_t tailLineCount_ = SIZE_MAX;
    mutable bool tailIndexed_ = false;
    mutable std::int64_t tailLength_ = 0;
};

}  // namespace cobblemere
