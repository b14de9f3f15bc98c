#include "editor/ui/LargeTextView.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "editor/LargeTextFile.h"
#include "foundation/preferences/Preferences.h"
#include "foundation/preferences/PreferencesTextEditing.h"

namespace cobblemere {

namespace {

// Longer lines are cut in this view: shaping megabytes of one line on every paint would stall.
constexpr std::size_t maxBytesPerLine = 16 << 10;

}  // namespace

LargeTextView::LargeTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

void LargeTextView::setFile(const LargeTextFile* file) {
    file_ = file;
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

int LargeTextView::linesInSight() const { return std::max(1, viewport()->height() / lineHeight()); }

int LargeTextView::firstVisibleLine() const { return verticalScrollBar()->value(); }

void LargeTextView::scrollToLine(int line) { verticalScrollBar()->setValue(line); }

void LargeTextView::updateScrollRanges() {
    const std::size_t lines = file_ ? file_->lineCount() : 0;
    const int count = static_cast<int>(std::min<std::size_t>(lines, static_cast<std::size_t>(INT_MAX)));
    QScrollBar* vertical = verticalScrollBar();
    vertical->setPageStep(linesInSight());
    vertical->setSingleStep(1);
    vertical->setRange(0, std::max(0, count - linesInSight()));
    QScrollBar* horizontal = horizontalScrollBar();
    const int step = QFontMetrics(font()).horizontalAdvance(QLatin1Char(' '));
    horizontal->setSingleStep(std::max(1, step * 4));
    horizontal->setPageStep(viewport()->width());
    horizontal->setRange(0, std::max(0, widestLine_ - viewport()->width() + step));
}

QString LargeTextView::displayText(const std::string& line) const {
    const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    if (!text.contains(QLatin1Char('\t'))) return text;
    // Tabs advance to the next multiple of the preferred tab width, as in the text screens.
    const qsizetype width = std::max<std::int64_t>(1, Preferences::textEditing().tabWidth());
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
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
        const QString text = displayText(line);
        painter.drawText(left, y + metrics.ascent(), text);
        widest = std::max(widest, metrics.horizontalAdvance(text) + 8);
        y += height;
    }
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
