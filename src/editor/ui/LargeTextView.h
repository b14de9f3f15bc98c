#pragma once

#include <QAbstractScrollArea>
#include <cstdint>
#include <string>
#include <vector>

namespace cobblemere {

class LargeTextFile;

// Shows a LargeTextFile read-only: only the lines in sight are read and painted, so a file of
// any length costs what one screen of it costs. The vertical scroll bar counts lines and grows
// while the file's lines are still being found; arrows, Page Up/Down and Ctrl+Home/End scroll.
// A screen reader reads it as one read-only text whose caret is the first line in sight
// (LargeTextViewAccessible).
class LargeTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LargeTextView(QWidget* parent = nullptr);

    // The file shown (not owned); null shows nothing.
    void setFile(const LargeTextFile* file);
    // More of the file's lines are known: the scroll range follows.
    void fileDidGrow();
    // The first line in sight, from 0.
    int firstVisibleLine() const;
    void scrollToLine(int line);
    // The lines in sight now, as painted.
    std::vector<std::string> visibleLines() const;
    // How many lines are in sight (the last may be partly shown).
    int linesInSight() const;

    const LargeTextFile* file() const { return file_; }
    // Changes whenever another file (or none) is shown.
    std::uint64_t fileGeneration() const { return fileGeneration_; }
    // Longer lines are cut here when shown (at a character boundary).
    static constexpr std::size_t maxBytesPerLine = 16 << 10;

    // Where the characters [column, column + 1) of `line`, whose text is `text`, are painted, in
    // the viewport; empty when the line is not in sight.
    QRect characterRect(std::size_t line, const QString& text, int column) const;
    // The line painted at `y` of the viewport (it may be past the file's end).
    std::size_t lineAt(int y) const;
    // The column of `text` painted nearest before `x` of the viewport.
    int columnAt(const QString& text, int x) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int lineHeight() const;
    void updateScrollRanges();
    QString displayText(const QString& text) const;
    // Tells a screen reader listening that the caret (the first line in sight) moved.
    void caretDidMove();

    const LargeTextFile* file_ = nullptr;
    std::uint64_t fileGeneration_ = 0;
    int widestLine_ = 0;  // pixels, of the lines painted so far
};

}  // namespace cobblemere
