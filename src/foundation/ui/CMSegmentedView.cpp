/*
 * Lays out, scrolls and paints a strip of titled segments. prepareLayout asks the data source for
 * the count and titles, feeds the measured widths to the layout and sets the scroll range;
 * painting, hit testing and scrolling then use that layout's frames, converting between content
 * and viewport by the scroll value. Clicks and keys go through tapSegment, where the delegate may
 * refuse, to setSelectedIndex, which redraws, scrolls and reports. Titles are fetched again on
 * every paint but measured only in prepareLayout, so it must run again after they change.
 */
#include "foundation/ui/CMSegmentedView.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "foundation/ui/CMSegmentedViewAccessible.h"
#include "platform/LocalizedString.h"
#include "platform/ui/Appearance.h"

namespace cobblemere {

namespace {

constexpr double cornerRadius = 8;
// The width of each scroll arrow at the strip's ends.
constexpr int scrollArrowWidth = 24;

}  // namespace

const QFont& CMSegmentedView::regularFont() {
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(17);
        f.setWeight(QFont::Normal);
        return f;
    }();
    return font;
}

const QFont& CMSegmentedView::mediumFont() {
    static const QFont font = [] {
        QFont f = regularFont();
        f.setWeight(QFont::Medium);
        return f;
    }();
    return font;
}

CMSegmentedView::CMSegmentedView(QWidget* parent) : QAbstractScrollArea(parent) {
    CMSegmentedViewAccessible::install();
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(QString::fromStdString(localizedString("Sections")));  // owners name what it switches
    viewport()->setBackgroundRole(QPalette::Base);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    const auto makeArrow = [this](Qt::ArrowType arrow, const char* name, int direction) {
        auto* button = new QToolButton(this);
        button->setArrowType(arrow);
        button->setAutoRaise(true);
        // The arrows repeat while held and never take the focus, so the arrow keys keep working on
        // the strip after a click on one.
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleName(QString::fromStdString(localizedString(name)));
        button->setToolTip(button->accessibleName());
        button->hide();
        connect(button, &QToolButton::clicked, this, [this, direction] { scrollPage(direction); });
        return button;
    };
    scrollBackButton_ = makeArrow(Qt::LeftArrow, "Scroll Left", -1);
    scrollForwardButton_ = makeArrow(Qt::RightArrow, "Scroll Right", 1);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &CMSegmentedView::updateScrollArrows);
    // A new range can put the current value at an end without moving it, so the arrows must follow
    // the range as well as the value.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &CMSegmentedView::updateScrollArrows);
    prepareLayout();
}

QSize CMSegmentedView::sizeHint() const { return {320, 44}; }

void CMSegmentedView::setDataSource(CMSegmentedViewDataSource* dataSource) {
    dataSource_ = dataSource;
    prepareLayout();
    viewport()->update();
}

void CMSegmentedView::setCenterContent(bool centred) {
    layout_.isCenterContent = centred;
    prepareLayout();
    viewport()->update();
}

void CMSegmentedView::setMinimumTitlePadding(double padding) {
    minimumTitlePadding_ = std::clamp(padding, 0.0, CMSegmentedViewLayout::titlePadding);
    prepareLayout();
    viewport()->update();
}

std::int64_t CMSegmentedView::numberOfItems() {
    return dataSource_ ? std::max<std::int64_t>(0, dataSource_->numberOfItems(*this)) : 0;
}

// Prepares the layout in up to three passes: full padding on the whole width, narrowed padding if
// that overflows, then the width between the arrows if it still overflows. The scroll range comes
// last because it needs the final content width.
void CMSegmentedView::prepareLayout() {
    const std::int64_t count = numberOfItems();
    std::vector<double> widths;
    widths.reserve(static_cast<std::size_t>(count));
    // Every title is measured in the regular weight, selected or not, so moving the selection does
    // not change any width.
    const QFontMetricsF metrics(regularFont());
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string title = dataSource_->titleForItem(*this, i);
        widths.push_back(metrics.boundingRect(QString::fromStdString(title)).width());
    }
    // The whole strip, not the viewport: the viewport is already smaller while arrows show, and
    // measuring it would make the decision depend on the last one.
    const QRect whole = contentsRect();
    layout_.prepare(widths, {static_cast<double>(whole.width()), static_cast<double>(whole.height())});
    // Segments wider than the strip first narrow their padding as far as the owner allows (the
    // layout adds its padding to each title's width: it is given the title's less what the
    // segment gives up).
    const double excess = layout_.contentSize().width - whole.width();
    if (excess > 0 && count > 0 && minimumTitlePadding_ < CMSegmentedViewLayout::titlePadding) {
        // Rounded up so that the shares cover the excess: 30 too much over 4 segments asks 8 from
        // each, 32 in all. The cap keeps the padding at or above the owner's minimum.
        const double giveUp = std::min(std::ceil(excess / static_cast<double>(count)),
                                       std::floor(CMSegmentedViewLayout::titlePadding - minimumTitlePadding_));
        for (double& width : widths) width = std::max(0.0, std::ceil(width) - giveUp);
        layout_.prepare(widths, {static_cast<double>(whole.width()), static_cast<double>(whole.height())});
    }
    // Segments still wider than the whole strip leave room at its ends for the arrows.
    const int arrows = layout_.contentSize().width > whole.width() ? scrollArrowWidth : 0;
    // Changing the margins resizes the viewport, which can come back here through resizeEvent;
    // leaving equal margins alone ends that cycle.
    if (viewportMargins().left() != arrows) setViewportMargins(arrows, 0, arrows, 0);
    const QSize size(std::max(0, whole.width() - 2 * arrows), whole.height());
    if (arrows > 0) layout_.prepare(widths, {static_cast<double>(size.width()), static_cast<double>(size.height())});
    QScrollBar* bar = horizontalScrollBar();
    bar->setPageStep(size.width());
    // Content 400 wide in a view of 252 scrolls from 0 to 148; content that fits gives an empty
    // range.
    bar->setRange(0, std::max(0, static_cast<int>(std::ceil(layout_.contentSize().width)) - size.width()));
    updateScrollArrows();
}

void CMSegmentedView::updateScrollArrows() {
    if (!scrollBackButton_ || !scrollForwardButton_) return;
    const QScrollBar* bar = horizontalScrollBar();
    const bool overflows = viewportMargins().left() > 0;
    const QRect whole = contentsRect();
    scrollBackButton_->setGeometry(whole.left(), whole.top(), scrollArrowWidth, whole.height());
    scrollForwardButton_->setGeometry(whole.right() + 1 - scrollArrowWidth, whole.top(), scrollArrowWidth,
                                      whole.height());
    scrollBackButton_->setVisible(overflows);
    scrollForwardButton_->setVisible(overflows);
    scrollBackButton_->setEnabled(bar->value() > bar->minimum());
    scrollForwardButton_->setEnabled(bar->value() < bar->maximum());
}

void CMSegmentedView::scrollPage(int direction) {
    QScrollBar* bar = horizontalScrollBar();
    // Two thirds of the view, 168 of 252, so part of what was visible stays as a landmark; the bar
    // itself stops the value at its ends.
    bar->setValue(bar->value() + direction * std::max(1, viewport()->width() * 2 / 3));
}

void CMSegmentedView::scrollToSegment(std::int64_t index) {
    const auto frame = layout_.itemFrame(index);
    if (!frame || viewport()->width() <= 0) return;
    // With the gap beside it, so that the segment does not touch an arrow.
    QScrollBar* bar = horizontalScrollBar();
    const int left = static_cast<int>(std::floor(frame->minX() - CMSegmentedViewLayout::itemSpacing));
    const int right = static_cast<int>(std::ceil(frame->maxX() + CMSegmentedViewLayout::itemSpacing));
    if (left < bar->value()) {
        bar->setValue(left);
    } else if (right > bar->value() + viewport()->width()) {
        // Normally the right edge is brought just into view: scrolled to 0 with 252 visible, a
        // span of 300 to 400 gives 148. For a span wider than the view, min picks the left edge,
        // so the segment's start shows.
        bar->setValue(std::min(left, right - viewport()->width()));
    }
}

void CMSegmentedView::wheelEvent(QWheelEvent* event) {
    // Either wheel direction moves the strip sideways: it has no other way to go.
    const QPoint delta = event->angleDelta();
    const int steps = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    if (steps == 0 || bar->maximum() == bar->minimum()) {
        event->ignore();
        return;
    }
    // A common wheel notch reports 120 and so moves the strip by one segment height; a positive
    // delta moves it back towards the start.
    bar->setValue(bar->value() - steps * static_cast<int>(CMSegmentedViewLayout::itemHeight) / 120);
    event->accept();
}

// Runs its whole course even if the index is unchanged. The delegate comes last, so it finds the
// index stored, the redraw requested and the scroll position settled.
void CMSegmentedView::setSelectedIndex(std::int64_t index, bool animated) {
    const std::int64_t old = selectedIndex_;
    selectedIndex_ = index;
    if (!animated) {
        prepareLayout();
        viewport()->update();
    } else {
        // Redraw the segments whose look changes and the tile's old and new place.
        QRegion dirty;
        // Widened by 4 pixels on each side because a segment's split line is drawn in the gap past
        // its right edge.
        for (std::int64_t item : segmentsToReload(old, index, numberOfItems()))
            if (auto frame = layout_.itemFrame(item))
                dirty += viewportRect(*frame).toAlignedRect().adjusted(-4, 0, 4, 0);
        if (auto frame = layout_.itemFrame(old)) dirty += viewportRect(*frame).toAlignedRect();
        viewport()->update(dirty);
    }
    // Assistive clients hear of a selection only if the segment exists; a focus event follows only
    // while the strip has the focus, as focus moves with the selected segment.
    if (QAccessible::isActive() && index >= 0 && index < numberOfItems()) {
        QAccessibleEvent selection(this, QAccessible::Selection);
        selection.setChild(static_cast<int>(index));
        QAccessible::updateAccessibility(&selection);
        if (hasFocus()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(static_cast<int>(index));
            QAccessible::updateAccessibility(&focus);
        }
    }
    scrollToSegment(index);
    if (delegate_) delegate_->didSelect(*this);
}

void CMSegmentedView::tapSegment(std::int64_t index) {
    if (delegate_ && !delegate_->shouldSelect(*this, index)) return;
    setSelectedIndex(index, true);
}

QRectF CMSegmentedView::viewportRect(const CMRect& r) const {
    return {r.x - horizontalScrollBar()->value(), r.y, r.width, r.height};
}

std::optional<std::int64_t> CMSegmentedView::segmentAt(const QPoint& point) const {
    const double x = point.x() + horizontalScrollBar()->value();
    const CMRect probe{x, static_cast<double>(point.y()), 0.5, 0.5};
    for (std::size_t i : layout_.itemsInRect(probe)) return static_cast<std::int64_t>(i);
    return std::nullopt;
}

QRect CMSegmentedView::segmentRect(std::int64_t index) const {
    if (auto frame = layout_.itemFrame(index)) return viewportRect(*frame).toAlignedRect();
    return {};
}

void CMSegmentedView::keyPressEvent(QKeyEvent* event) {
    const std::int64_t count = numberOfItems();
    std::optional<std::int64_t> target;
    // The keypad flag is masked out so that keypad arrows count too; with Shift, Ctrl or Alt held
    // the key goes to the base class.
    if (count > 0 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A selection past the end is pulled in first: index 7 of 3 segments counts as 2, so Left
        // goes to 1.
        const std::int64_t current = std::clamp<std::int64_t>(selectedIndex_, 0, count - 1);
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            target = std::max<std::int64_t>(0, current - 1);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            target = std::min(count - 1, current + 1);
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = count - 1;
            break;
        default:
            break;
        }
    }
    if (!target) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    // At an end the key is consumed but the delegate is not asked again; the strip still scrolls
    // back to the selection, also after a refusal.
    if (*target != selectedIndex_) tapSegment(*target);
    scrollToSegment(selectedIndex_);
}

void CMSegmentedView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void CMSegmentedView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void CMSegmentedView::mouseReleaseEvent(QMouseEvent* event) {
    // Selection happens on release, so letting go outside the viewport selects nothing.
    if (event->button() == Qt::LeftButton && viewport()->rect().contains(event->position().toPoint())) {
        if (auto index = segmentAt(event->position().toPoint())) {
            tapSegment(*index);
            return;
        }
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void CMSegmentedView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    prepareLayout();
    scrollToSegment(selectedIndex_);  // the selected page stays in view as the strip narrows
}

void CMSegmentedView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) viewport()->update();  // light and dark colours
}

// Paints back to front: track, shadow, tile and focus outline, then titles and split lines. Only
// the segments in the visible part are drawn, using the frames the last prepareLayout made.
void CMSegmentedView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Appearance::styleOf(palette()) == InterfaceStyle::dark;
    const double offset = horizontalScrollBar()->value();

    const std::int64_t count = numberOfItems();
    if (count == 0) return;

    QPainterPath track;
    track.addRoundedRect(viewportRect(layout_.backgroundDecorationFrame(offset)), cornerRadius, cornerRadius);
    painter.fillPath(track, dark ? QColor(44, 44, 46) : QColor(233, 233, 233));

    const CMRect visible{offset, 0, static_cast<double>(viewport()->width()),
                         static_cast<double>(viewport()->height())};
    const auto items = layout_.itemsInRect(visible);
    bool selectedVisible = false;
    // The tile's frame is asked for only when the selected index is among the visible segments,
    // which also rules out an index without a segment.
    for (std::size_t i : items) selectedVisible |= static_cast<std::int64_t>(i) == selectedIndex_;
    if (selectedVisible) {
        const QRectF tile = viewportRect(layout_.selectedDecorationFrame(selectedIndex_));
        QPainterPath shadow;
        // Moved right by 1 and grown by 1, the shadow shows 2 pixels at the right, 1 above and
        // below and none at the left.
        shadow.addRoundedRect(tile.translated(1, 0).adjusted(-1, -1, 1, 1), cornerRadius, cornerRadius);
        painter.fillPath(shadow, QColor(0, 0, 0, 20));
        QPainterPath path;
        path.addRoundedRect(tile, cornerRadius, cornerRadius);
        painter.fillPath(path, dark ? QColor(90, 90, 90) : QColor(Qt::white));
        if (hasFocus()) {  // where the keyboard is
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.drawPath(path);
            painter.setPen(Qt::NoPen);
        }
    }

    const QColor textColor = palette().color(QPalette::Text);
    const QColor separator = palette().color(QPalette::Mid);
    const double lineHeight = QFontMetricsF(regularFont()).height();
    for (std::size_t i : items) {
        const auto index = static_cast<std::int64_t>(i);
        const CMSegmentedItemState state = CMSegmentedItemState::of(index, selectedIndex_, count);
        const QRectF frame = viewportRect(layout_.cacheLayoutAttributes()[i]);
        painter.setFont(state.isSelectedCell ? mediumFont() : regularFont());
        painter.setPen(textColor);
        painter.drawText(frame, Qt::AlignCenter, QString::fromStdString(dataSource_->titleForItem(*this, index)));
        if (state.showsSplitLine()) {
            const QRectF line(frame.right() + 2 - 1, frame.center().y() - lineHeight / 2, 1, lineHeight);
            painter.fillRect(line, separator);
        }
    }
}

}  // namespace cobblemere
