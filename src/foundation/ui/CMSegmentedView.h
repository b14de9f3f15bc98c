#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <cstdint>
#include <optional>
#include <string>

class QToolButton;

#include "foundation/CMSegmentedViewLayout.h"

namespace cobblemere {

class CMSegmentedView;

// Supplies the strip's segments.
class CMSegmentedViewDataSource {
public:
    virtual ~CMSegmentedViewDataSource() = default;
    virtual std::int64_t numberOfItems(CMSegmentedView& segmentedView) = 0;
    virtual std::string titleForItem(CMSegmentedView& segmentedView, std::int64_t index) = 0;
};

// Vetoes taps and hears selections.
class CMSegmentedViewDelegate {
public:
    virtual ~CMSegmentedViewDelegate() = default;
    // The selection was set; read selectedIndex() from the view.
    virtual void didSelect(CMSegmentedView& segmentedView) = 0;
    // Whether a tap may select the segment.
    virtual bool shouldSelect(CMSegmentedView& segmentedView, std::int64_t index) = 0;
};

// A horizontally scrolling strip of text tabs with one selected tab: a rounded track behind
// all segments, a raised tile under the selected one, and split lines between the others.
// The data source and delegate are not owned; their owner clears them before it goes.
// When the segments are wider than the strip, arrow buttons at both ends scroll it (as does
// the mouse wheel), and a selected segment is scrolled into view.
class CMSegmentedView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CMSegmentedView(QWidget* parent = nullptr);

    CMSegmentedViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(CMSegmentedViewDataSource* dataSource);
    CMSegmentedViewDelegate* delegate() const { return delegate_; }
    void setDelegate(CMSegmentedViewDelegate* delegate) { delegate_ = delegate; }

    bool isCenterContent() const { return layout_.isCenterContent; }
    void setCenterContent(bool centred);

    // Where the segments are wider than the strip, each may give up part of its padding, down
    // to `padding`, before the arrows show: for owners whose every title should show at once.
    // By default (the layout's padding) segments keep their width.
    double minimumTitlePadding() const { return minimumTitlePadding_; }
    void setMinimumTitlePadding(double padding);

    // Not checked against the number of segments; the owner keeps it valid.
    std::int64_t selectedIndex() const { return selectedIndex_; }
    // Stores the index, redraws (everything when not animated, else only the segments that
    // change) and tells the delegate, as a tap does. Owners call it with animated false after
    // their titles change.
    void setSelectedIndex(std::int64_t index, bool animated);

    // What a tap on a segment does: asks the delegate, then selects it, animated.
    void tapSegment(std::int64_t index);

    // The geometry in content coordinates, for drawing and for tests.
    const CMSegmentedViewLayout& segmentLayout() const { return layout_; }
    std::int64_t numberOfItems();
    // The segment under a point of the viewport, if any.
    std::optional<std::int64_t> segmentAt(const QPoint& viewportPoint) const;
    // A segment's frame in viewport coordinates; empty for an index without a segment.
    QRect segmentRect(std::int64_t index) const;

    static const QFont& regularFont();
    static const QFont& mediumFont();

    QSize sizeHint() const override;

    // Scrolls the strip the least way that shows the whole segment.
    void scrollToSegment(std::int64_t index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Left and Right (Up and Down too) move to the neighbouring segment, Home and End to the
    // ends, each asking the delegate as a tap does.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void prepareLayout();
    QRectF viewportRect(const CMRect& contentRect) const;
    // Shows the arrows while the segments overflow, enabled towards hidden ones.
    void updateScrollArrows();
    // Scrolls by most of the visible width: -1 back, 1 forward.
    void scrollPage(int direction);

    QToolButton* scrollBackButton_ = nullptr;
    QToolButton* scrollForwardButton_ = nullptr;

    CMSegmentedViewLayout layout_;
    CMSegmentedViewDataSource* dataSource_ = nullptr;
    CMSegmentedViewDelegate* delegate_ = nullptr;
    std::int64_t selectedIndex_ = 0;
    double minimumTitlePadding_ = CMSegmentedViewLayout::titlePadding;
};

}  // namespace cobblemere
