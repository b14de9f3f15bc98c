/*
 * Paints the part of a LargeTextFile that fits the viewport, with the vertical scroll bar's value
 * as the number of the top line and the horizontal one's as a shift in pixels. A new file, more
 * known lines, a resize or a font change all lead to updateScrollRanges, and paintEvent feeds back
 * the widest line it has measured. characterRect, lineAt and columnAt translate between text and
 * pixels, so they share the painter's line height, left margin of 4 pixels and tab expansion; a
 * change to one must reach the others.
 */
#include "editor/ui/LargeTextView.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "editor/LargeTextFile.h"
#include "editor/ui/LargeTextViewAccessible.h"
#include "foundation/preferences/Preferences.h"
#include "foundation/preferences/PreferencesTextEditing.h"
#include "platform/ui/AccessibleFactory.h"

namespace cobblemere {

LargeTextView::LargeTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    LargeTextViewAccessible::install();
    // One made for this view while it was being built (a reader listening) gives way.
    if (QAccessible::isActive()) replaceAccessibleInterface<LargeTextViewAccessible>(this);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The accessible caret is the start of the top line, so a change of this value is a caret
    // move.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { caretDidMove(); });
}

void LargeTextView::setFile(const LargeTextFile* file) {
    file_ = file;
    // Counts up even when the same pointer is set again, so what was counted for the earlier
    // content can be told apart. Both fields change before the scroll bars move, because
    // valueChanged may ask for the caret in the new file.
    ++fileGeneration_;
    widestLine_ = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    fileDidGrow();
}

void LargeTextView::fileDidGrow() {
    const int before = verticalScrollBar()->maximum();
    updateScrollRanges();
    // Lines in sight that were not known at the last paint are painted now.
    const int first = firstVisibleLine();
    if (before < first + linesInSight()) viewport()->update();
}

int LargeTextView::lineHeight() const { return std::max(1, QFontMetrics(font()).lineSpacing()); }

// Rounds down: 405 pixels at 20 a line give 20, and visibleLines asks for one more to fill the
// strip left over.
int LargeTextView::linesInSight() const { return std::max(1, viewport()->height() / lineHeight()); }

int LargeTextView::firstVisibleLine() const { return verticalScrollBar()->value(); }

void LargeTextView::scrollToLine(int line) { verticalScrollBar()->setValue(line); }

void LargeTextView::updateScrollRanges() {
    const std::size_t lines = file_ ? file_->lineCount() : 0;
    const int count = static_cast<int>(std::min<std::size_t>(lines, static_cast<std::size_t>(INT_MAX)));
    QScrollBar* vertical = verticalScrollBar();
    vertical->setPageStep(linesInSight());
    vertical->setSingleStep(1);
    // 100 lines with 40 in sight give 0 to 60, so the last position still fills the viewport; a
    // file shorter than the viewport gives 0 to 0.
    vertical->setRange(0, std::max(0, count - linesInSight()));
    QScrollBar* horizontal = horizontalScrollBar();
    const int step = QFontMetrics(font()).horizontalAdvance(QLatin1Char(' '));
    horizontal->setSingleStep(std::max(1, step * 4));
    horizontal->setPageStep(viewport()->width());
    horizontal->setRange(0, std::max(0, widestLine_ - viewport()->width() + step));
}

QString LargeTextView::displayText(const QString& text) const {
    if (!text.contains(QLatin1Char('\t'))) return text;
    // Tabs advance to the next multiple of the preferred tab width, as in the text screens.
    const qsizetype width = std::max<std::int64_t>(1, Preferences::textEditing().tabWidth());
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // With a width of 4, a tab after two characters adds 2 spaces, and one at a multiple of 4
        // adds a full 4.
        if (c == QLatin1Char('\t'))
            out.append(QString(width - out.size() % width, QLatin1Char(' ')));
        else
            out.append(c);
    }
    return out;
}

std::vector<std::string> LargeTextView::visibleLines() const {
    if (!file_) return {};
    return file_->lines(static_cast<std::size_t>(firstVisibleLine()), static_cast<std::size_t>(linesInSight() + 1),
                        maxBytesPerLine);
}

QRect LargeTextView::characterRect(std::size_t line, const QString& text, int column) const {
    const auto first = static_cast<std::size_t>(firstVisibleLine());
    // Checked first, since the unsigned line - first below would wrap for a line above the
    // viewport.
    if (line < first || line >= first + static_cast<std::size_t>(linesInSight()) + 1) return {};
    column = std::clamp(column, 0, static_cast<int>(text.size()));
    const QFontMetrics metrics(font());
    const int left = 4 - horizontalScrollBar()->value();
    const int x = metrics.horizontalAdvance(displayText(text.left(column)));
    // Past the line's end (its line break) a space's width.
    const int next = column < text.size() ? metrics.horizontalAdvance(displayText(text.left(column + 1)))
                                          : x + metrics.horizontalAdvance(QLatin1Char(' '));
    return QRect(left + x, static_cast<int>(line - first) * lineHeight(), std::max(1, next - x), lineHeight());
}

std::size_t LargeTextView::lineAt(int y) const {
    return static_cast<std::size_t>(firstVisibleLine()) + static_cast<std::size_t>(std::max(0, y) / lineHeight());
}

int LargeTextView::columnAt(const QString& text, int x) const {
    const QFontMetrics metrics(font());
    const int wanted = x - (4 - horizontalScrollBar()->value());
    // The last column whose left edge is at or before x.
    int low = 0, high = static_cast<int>(text.size());
    // The middle is rounded up because low = middle would otherwise repeat forever at low 2, high
    // 3. Four characters 10 pixels wide and wanted = 25 go from 0..4 to 2..4, then 2..2, giving
    // column 2.
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(displayText(text.left(middle))) <= wanted)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

void LargeTextView::caretDidMove() {
    // Nothing is worked out unless a screen reader listens.
    if (!QAccessible::isActive()) return;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(this);
    QAccessibleTextInterface* text = accessible ? accessible->textInterface() : nullptr;
    if (!text) return;
    QAccessibleTextCursorEvent event(this, text->cursorPosition());
    QAccessible::updateAccessibility(&event);
}

void LargeTextView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    const QFontMetrics metrics(font());
    const int height = lineHeight();
    const int left = 4 - horizontalScrollBar()->value();
    int y = 0;
    int widest = widestLine_;
    for (const std::string& line : visibleLines()) {
        // Longer lines are cut (maxBytesPerLine): shaping megabytes of one line on every paint
        // would stall.
        const QString text = displayText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        painter.drawText(left, y + metrics.ascent(), text);
        widest = std::max(widest, metrics.horizontalAdvance(text) + 8);
        y += height;
    }
    // Only a wider line changes the ranges, so a repaint of the same lines finds nothing more to
    // change.
    if (widest != widestLine_) {
        widestLine_ = widest;
        updateScrollRanges();
    }
}

void LargeTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRanges();
}

void LargeTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // The line height decides how many lines fit, and with that the vertical range.
    if (event->type() == QEvent::FontChange) updateScrollRanges();
}

void LargeTextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

}  // namespace cobblemere
