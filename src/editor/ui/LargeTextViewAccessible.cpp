/*
 * Answers a screen reader's questions about a LargeTextView by translating between UTF-16 offsets
 * in the whole text and lines of the file. blockStarts_ keeps the offset at which each counted
 * block of lines starts and is extended as questions reach further down. linesAt goes from a line
 * number to lines with their places, linesFrom from an offset, and the text, caret, boundary and
 * point queries are built on those two. The const methods share these mutable counts, so a path
 * that uses them passes through currentFile first, which drops them when the view shows another
 * file.
 */
#include "editor/ui/LargeTextViewAccessible.h"

#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "editor/LargeTextFile.h"
#include "editor/ui/LargeTextView.h"
#include "platform/ui/AccessibleFactory.h"

namespace cobblemere {

namespace {

// Same spacing as the file's own checkpoints, so a read that starts at a block begins at a line
// whose place the file keeps.
constexpr std::size_t blockLines = LargeTextFile::linesPerCheckpoint;
// One read while counting covers about this many bytes.
constexpr std::size_t bytesPerCountingRead = 256 << 10;
// At most this many blocks at once, so a sudden run of long lines costs a bounded memory.
constexpr std::size_t mostBlocksPerRead = 32;

// UTF-16 units of valid UTF-8 text (as LargeTextFile gives its lines): one per sequence, two for
// the four-byte ones.
std::int64_t utf16Length(const std::string& bytes) {
    std::int64_t units = 0;
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    // Continuation bytes add 0, other bytes 1, and a lead byte from 0xF0 up one more: a, é and an
    // emoji take 1 + 2 + 4 bytes and count 1 + 1 + 2 = 4 units. The sum has to equal the size of
    // the QString makeLine builds, or counted starts and walked lines would disagree.
    for (const auto* end = at + bytes.size(); at != end; ++at) units += ((*at & 0xC0) != 0x80) + (*at >= 0xF0);
    return units;
}

int toOffset(std::int64_t offset) { return static_cast<int>(std::clamp<std::int64_t>(offset, -1, INT_MAX)); }

// A few lines' text, for Qt's own finding of characters, words and sentences in it.
class TextWindow : public QAccessibleTextInterface {
public:
    // Qt's default boundary search works from text() and characterCount(); the other overrides are
    // there because the interface demands them.
    explicit TextWindow(QString text) : text_(std::move(text)) {}
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        return text_.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(text_.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QString text_;
};

}  // namespace

LargeTextViewAccessible::LargeTextViewAccessible(LargeTextView* view)
    : QAccessibleWidget(view, QAccessible::EditableText) {}

LargeTextViewAccessible::~LargeTextViewAccessible() = default;

void LargeTextViewAccessible::install() { installAccessibleFor<LargeTextView, LargeTextViewAccessible>(); }

void* LargeTextViewAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast picks the text interface's part of this object; a plain this turned into void*
    // would point at the QAccessibleWidget part.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State LargeTextViewAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.editable = false;
    s.multiLine = true;
    return s;
}

// Null once the widget is gone. Callers other than currentFile use it after a file or a line was
// found, which needs a living view.
LargeTextView* LargeTextViewAccessible::view() const { return static_cast<LargeTextView*>(widget()); }

const LargeTextFile* LargeTextViewAccessible::currentFile() const {
    LargeTextView* shown = view();
    if (!shown) return nullptr;
    // The pointer alone is not enough, as another file may come to lie at the same address.
    if (shown->file() != countedFile_ || shown->fileGeneration() != countedGeneration_) {
        countedFile_ = shown->file();
        countedGeneration_ = shown->fileGeneration();
        // Block 0 starts at 0, so the list is never empty, back() can be used, and its size is one
        // more than the number of blocks counted.
        blockStarts_ = {0};
        blocksPerRead_ = 4;
        tailLineCount_ = SIZE_MAX;
    }
    return countedFile_;
}

bool LargeTextViewAccessible::lineHasBreak(std::size_t index) const {
    // Every line found before the whole file is has its line break; the file's last line has none.
    const bool whole = countedFile_->isIndexed() && !countedFile_->failure();
    return !(whole && index + 1 == countedFile_->lineCount());
}

LargeTextViewAccessible::Line LargeTextViewAccessible::makeLine(std::size_t index, std::int64_t start,
                                                                const std::string& bytes) const {
    return Line{index, start, QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())),
                lineHasBreak(index)};
}

void LargeTextViewAccessible::countMoreBlocks(std::size_t wanted) const {
    const LargeTextFile* file = currentFile();
    if (!file) return;
    const std::size_t counted = blockStarts_.size() - 1;
    const std::size_t whole = file->lineCount() / blockLines;
    if (counted >= whole) return;
    const std::size_t blocks = std::min({std::max<std::size_t>(wanted, 1), blocksPerRead_, whole - counted});
    const std::vector<std::string> lines =
        file->lines(counted * blockLines, blocks * blockLines, LargeTextView::maxBytesPerLine);
    // Only whole blocks count (fewer lines come when the file got shorter meanwhile).
    const std::size_t usable = lines.size() / blockLines * blockLines;
    std::int64_t at = blockStarts_.back();
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < usable; ++i) {
        const std::size_t index = counted * blockLines + i;
        at += utf16Length(lines[i]) + (lineHasBreak(index) ? 1 : 0);
        bytes += lines[i].size() + 1;
        if ((i + 1) % blockLines == 0) blockStarts_.push_back(at);
    }
    if (usable > 0) {
        // Sizes the next read by the average seen: 256 lines of 50 bytes, breaks included, make
        // 3200 a block, and 262144 / 3200 = 81 is held to 32. Blocks above 256 KiB still get 1, so
        // counting moves on.
        const std::size_t perBlock = std::max<std::size_t>(1, bytes * blockLines / usable);
        blocksPerRead_ = std::clamp<std::size_t>(bytesPerCountingRead / perBlock, 1, mostBlocksPerRead);
    }
}

void LargeTextViewAccessible::countThroughLine(std::size_t line) const {
    while (blockStarts_.size() <= line / blockLines) {
        const std::size_t before = blockStarts_.size();
        countMoreBlocks(line / blockLines + 1 - before);
        // No progress means no further whole block can be had; without this the loop would not
        // end.
        if (blockStarts_.size() == before) return;
    }
}

void LargeTextViewAccessible::countThroughOffset(std::int64_t offset) const {
    // Runs until a block starts past the offset, so the block holding it is counted whole. An
    // offset in the tail ends the loop through the check for progress.
    while (blockStarts_.back() <= offset) {
        const std::size_t before = blockStarts_.size();
        countMoreBlocks(blocksPerRead_);
        if (blockStarts_.size() == before) return;
    }
}

std::int64_t LargeTextViewAccessible::length() const {
    const LargeTextFile* file = currentFile();
    if (!file) return 0;
    countThroughOffset(INT64_MAX);
    const std::size_t known = file->lineCount();
    // The indexed flag matters besides the count: if indexing ends with the same number of lines,
    // the last one can lose its break, which makes the text one unit shorter.
    if (known != tailLineCount_ || file->isIndexed() != tailIndexed_) {
        const std::size_t first = (blockStarts_.size() - 1) * blockLines;
        tailLength_ = 0;
        if (known > first)
            for (const Line& line : linesAt(first, known - first)) tailLength_ = line.end() - blockStarts_.back();
        tailLineCount_ = known;
        tailIndexed_ = file->isIndexed();
    }
    return blockStarts_.back() + tailLength_;
}

std::vector<LargeTextViewAccessible::Line> LargeTextViewAccessible::linesAt(std::size_t first,
                                                                            std::size_t count) const {
    std::vector<Line> result;
    const LargeTextFile* file = currentFile();
    if (!file || count == 0) return result;
    countThroughLine(first);
    const std::size_t block = std::min(first / blockLines, blockStarts_.size() - 1);
    const std::size_t from = block * blockLines;
    const std::vector<std::string> lines = file->lines(from, first - from + count, LargeTextView::maxBytesPerLine);
    std::int64_t at = blockStarts_[block];
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Line line = makeLine(from + i, at, lines[i]);
        at = line.end();
        if (from + i >= first) result.push_back(std::move(line));
    }
    return result;
}

std::vector<LargeTextViewAccessible::Line> LargeTextViewAccessible::linesFrom(std::int64_t offset,
                                                                              std::size_t more) const {
    std::vector<Line> result;
    const LargeTextFile* file = currentFile();
    if (!file || offset < 0) return result;
    countThroughOffset(offset);
    // Finds the first start beyond the offset, so the block before it holds the offset: with
    // starts 0, 192, 384 and offset 200 that is block 1. The list begins with 0 and the offset is
    // not negative, so there is a block before.
    const auto after = std::upper_bound(blockStarts_.begin(), blockStarts_.end(), offset);
    const auto block = static_cast<std::size_t>(after - blockStarts_.begin()) - 1;
    std::size_t index = block * blockLines;
    std::int64_t at = blockStarts_[block];
    const std::size_t known = file->lineCount();
    // Walks the block (or the lines after the last whole one) to the line holding the offset.
    while (result.empty() && index < known) {
        const std::vector<std::string> lines = file->lines(index, blockLines, LargeTextView::maxBytesPerLine);
        if (lines.empty()) break;
        for (const std::string& bytes : lines) {
            Line line = makeLine(index++, at, bytes);
            at = line.end();
            if (!result.empty() || offset < line.end() || (!line.hasBreak && offset == line.end()))
                result.push_back(std::move(line));
            if (result.size() > more) return result;
        }
    }
    if (result.empty()) {
        // At the very end, after a line break: the empty line there.
        if (offset == at) result.push_back(Line{index, at, QString(), false});
        return result;
    }
    if (result.size() <= more && result.back().hasBreak) {
        std::vector<Line> next = linesAt(result.back().index + 1, more + 1 - result.size());
        for (Line& line : next) result.push_back(std::move(line));
    }
    return result;
}

int LargeTextViewAccessible::characterCount() const { return toOffset(length()); }

int LargeTextViewAccessible::cursorPosition() const {
    const LargeTextFile* file = currentFile();
    if (!file || file->lineCount() == 0) return 0;
    const auto first =
        std::min(static_cast<std::size_t>(std::max(0, view()->firstVisibleLine())), file->lineCount() - 1);
    const std::vector<Line> lines = linesAt(first, 1);
    return lines.empty() ? 0 : toOffset(lines.front().start);
}

void LargeTextViewAccessible::setCursorPosition(int position) {
    const std::vector<Line> lines = linesFrom(position, 0);
    if (!lines.empty()) view()->scrollToLine(static_cast<int>(std::min<std::size_t>(lines.front().index, INT_MAX)));
}

void LargeTextViewAccessible::scrollToSubstring(int startIndex, int) { setCursorPosition(startIndex); }

QString LargeTextViewAccessible::text(int startOffset, int endOffset) const {
    // A range larger than one question gets (a reader asking for the whole text) is cut.
    const std::int64_t start = std::max(0, startOffset);
    std::int64_t end = endOffset;
    // A negative end means as much as one question gets. The sums are 64-bit, so they cannot
    // overflow for a start near INT_MAX.
    if (end < 0 || end - start > maximumTextLength) end = start + maximumTextLength;
    if (end <= start) return {};
    std::vector<Line> lines = linesFrom(start, 0);
    if (lines.empty()) return {};
    const std::int64_t from = lines.front().start;
    QString out;
    while (!lines.empty()) {
        for (const Line& line : lines) {
            out += line.text;
            if (line.hasBreak) out += QLatin1Char('\n');
        }
        // Whole lines are gathered first and cut at the return: for ab and cd, text(1, 4) collects
        // ab with its break (3 units), then cd, and returns the 3 units from 1 on.
        if (from + out.size() >= end || !lines.back().hasBreak) break;
        lines = linesAt(lines.back().index + 1, blockLines);
    }
    return out.mid(start - from, end - start);
}

QString LargeTextViewAccessible::lineItem(int offset, Side side, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    const std::vector<Line> lines = linesFrom(offset, 1);
    if (lines.empty()) return {};
    const Line* item = &lines.front();
    // Declared out here because item may point into it until the return.
    std::vector<Line> previous;
    if (side == Side::before) {
        if (item->index == 0) {
            *startOffset = *endOffset = 0;
            return {};
        }
        previous = linesAt(item->index - 1, 1);
        if (previous.empty()) return {};
        item = &previous.front();
    } else if (side == Side::after) {
        // Nothing follows: the answer is an empty item at the line's end, while a failed lookup
        // leaves -1 in both offsets.
        if (lines.size() < 2) {
            *startOffset = *endOffset = toOffset(item->end());
            return {};
        }
        item = &lines[1];
    }
    *startOffset = toOffset(item->start);
    *endOffset = toOffset(item->end());
    return item->hasBreak ? item->text + QLatin1Char('\n') : item->text;
}

QString LargeTextViewAccessible::itemInLines(int offset, QAccessible::TextBoundaryType type, Side side,
                                             int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    // The line holding the offset with its neighbours: enough to find what is before and after.
    std::vector<Line> lines = linesFrom(offset, 1);
    if (lines.empty()) return {};
    if (lines.front().index > 0) {
        std::vector<Line> previous = linesAt(lines.front().index - 1, 1);
        lines.insert(lines.begin(), previous.begin(), previous.end());
    }
    const std::int64_t base = lines.front().start;
    QString window;
    for (const Line& line : lines) {
        window += line.text;
        if (line.hasBreak) window += QLatin1Char('\n');
    }
    const TextWindow around(window);
    int start = -1, end = -1;
    // With the previous line starting at 280 and an offset of 305, base is 280 and local 25; an
    // item found at 22 to 27 is handed back as 302 to 307. Local is not negative, so Qt does not
    // take it for one of its special offsets.
    const auto local = static_cast<int>(offset - base);
    QString item;
    if (side == Side::before)
        item = around.QAccessibleTextInterface::textBeforeOffset(local, type, &start, &end);
    else if (side == Side::after)
        item = around.QAccessibleTextInterface::textAfterOffset(local, type, &start, &end);
    else
        item = around.QAccessibleTextInterface::textAtOffset(local, type, &start, &end);
    *startOffset = start < 0 ? start : toOffset(base + start);
    *endOffset = end < 0 ? end : toOffset(base + end);
    return item;
}

namespace {

// Qt's conventions: -2 is the caret, -1 the end of the text.
int resolvedOffset(int offset, const QAccessibleTextInterface& text) {
    if (offset == -2) return text.cursorPosition();
    if (offset == -1) return text.characterCount();
    return offset;
}

}  // namespace

QString LargeTextViewAccessible::textAround(int offset, QAccessible::TextBoundaryType boundaryType, Side side,
                                            int* startOffset, int* endOffset) const {
    // Resolved once here, so the helpers see real offsets. Other negative values pass through, and
    // linesFrom finds no line for them.
    offset = resolvedOffset(offset, *this);
    switch (boundaryType) {
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary:
        return itemInLines(offset, boundaryType, side, startOffset, endOffset);
    case QAccessible::NoBoundary: {
        if (side != Side::at) {  // the whole text has nothing before or after it
            *startOffset = *endOffset = -1;
            return {};
        }
        // The whole text, as much of it as one question gets.
        QString all = text(0, maximumTextLength);
        *startOffset = 0;
        *endOffset = static_cast<int>(all.size());
        return all;
    }
    default:
        // Lines and paragraphs are the same here: the view does not wrap.
        return lineItem(offset, side, startOffset, endOffset);
    }
}

QString LargeTextViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                  int* startOffset, int* endOffset) const {
    return textAround(offset, boundaryType, Side::before, startOffset, endOffset);
}

QString LargeTextViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                 int* startOffset, int* endOffset) const {
    return textAround(offset, boundaryType, Side::after, startOffset, endOffset);
}

QString LargeTextViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                              int* endOffset) const {
    return textAround(offset, boundaryType, Side::at, startOffset, endOffset);
}

QRect LargeTextViewAccessible::characterRect(int offset) const {
    const std::vector<Line> lines = linesFrom(offset, 0);
    if (lines.empty()) return {};
    const Line& line = lines.front();
    const QRect local = view()->characterRect(line.index, line.text, static_cast<int>(offset - line.start));
    // An empty rectangle has to stay empty; mapped, it would become a place on the screen.
    if (local.isNull()) return {};
    return QRect(view()->viewport()->mapToGlobal(local.topLeft()), local.size());
}

int LargeTextViewAccessible::offsetAtPoint(const QPoint& point) const {
    const LargeTextFile* file = currentFile();
    if (!file) return -1;
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    if (!view()->viewport()->rect().contains(local)) return -1;
    const std::size_t index = view()->lineAt(local.y());
    if (index >= file->lineCount()) return -1;
    const std::vector<Line> lines = linesAt(index, 1);
    if (lines.empty()) return -1;
    // A point to the right of the line's text gives the column after its last character, where its
    // break stands if it has one, and not the next line.
    return toOffset(lines.front().start + view()->columnAt(lines.front().text, local.x()));
}

QString LargeTextViewAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = offset;
    return {};
}

void LargeTextViewAccessible::selection(int, int* startOffset, int* endOffset) const { *startOffset = *endOffset = 0; }

// Selecting is not offered, so the count stays 0 and the setters do nothing.
int LargeTextViewAccessible::selectionCount() const { return 0; }

void LargeTextViewAccessible::addSelection(int, int) {}

void LargeTextViewAccessible::removeSelection(int) {}

void LargeTextViewAccessible::setSelection(int, int, int) {}

}  // namespace cobblemere
