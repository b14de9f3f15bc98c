#pragma once

#include <QAbstractScrollArea>
#include <string>
#include <vector>

namespace cobblemere {

class LargeTextFile;

// Shows a LargeTextFile read-only: only the lines in sight are read and painted, so a file of
// any length costs what one screen of it costs. The vertical scroll bar counts lines and grows
// while the file's lines are still being found; arrows, Page Up/Down and Ctrl+Home/End scroll.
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int lineHeight() const;
    int linesInSight() const;
    void updateScrollRanges();
    QString displayText(const std::string& line) const;

    const LargeTextFile* file_ = nullptr;
    int widestLine_ = 0;  // pixels, of the lines painted so far
};

}  // namespace cobblemere
