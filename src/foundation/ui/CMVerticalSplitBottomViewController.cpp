/*
 * Builds a wrapper view with a draggable split line on top and an embedded screen filling the
 * rest. The split line only reports the mouse through onDrag and never moves anything itself;
 * whoever sets onDrag resizes the wrapper. Each resize of the wrapper calls back into
 * layoutChildren, which places both children by hand, as there is no Qt layout here.
 */
#include "foundation/ui/CMVerticalSplitBottomViewController.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace cobblemere {

namespace {

// The split line: grouped background, a grey grab handle in the middle, hairlines at top and
// bottom; reports drags to its owner.
class SplitLineWidget : public QWidget {
public:
    explicit SplitLineWidget(CMVerticalSplitBottomViewController* owner, QWidget* parent)
        : QWidget(parent), owner_(owner) {
        setCursor(Qt::SplitVCursor);
        setFixedHeight(CMVerticalSplitBottomViewController::splitLineHeight);
        setObjectName("splitLineView");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        const QColor hairline = palette().color(QPalette::Mid);
        painter.fillRect(QRect(0, 0, width(), 1), hairline);
        painter.fillRect(QRect(0, height() - 1, width(), 1), hairline);
        const QRectF handle((width() - CMVerticalSplitBottomViewController::grabHandleWidth) / 2.0,
                            (height() - CMVerticalSplitBottomViewController::grabHandleHeight) / 2.0,
                            CMVerticalSplitBottomViewController::grabHandleWidth,
                            CMVerticalSplitBottomViewController::grabHandleHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Dark));
        // The radius is half the handle's height of 5, which makes its ends fully round.
        painter.drawRoundedRect(handle, 2.5, 2.5);
    }
    void mousePressEvent(QMouseEvent* event) override {
        report(CMVerticalSplitBottomViewController::DragPhase::began, event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // A move event names no single button, so the held ones are read from buttons().
        if (event->buttons() & Qt::LeftButton) report(CMVerticalSplitBottomViewController::DragPhase::changed, event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        report(CMVerticalSplitBottomViewController::DragPhase::ended, event);
    }

private:
    void report(CMVerticalSplitBottomViewController::DragPhase phase, QMouseEvent* event) {
        // Accepting the event keeps it from going on to the parent widget.
        event->accept();
        // The position is global because the line itself moves during a drag; a position relative
        // to the line would shift with it.
        if (owner_->onDrag) owner_->onDrag(phase, event->globalPosition().toPoint());
    }
    CMVerticalSplitBottomViewController* owner_;
};

// Lays the split line and the bottom screen out whenever the wrapper's size changes.
class BottomWrapperWidget : public QWidget {
public:
    explicit BottomWrapperWidget(std::function<void()> relayout) : relayout_(std::move(relayout)) {}

protected:
    void resizeEvent(QResizeEvent*) override { relayout_(); }

private:
    std::function<void()> relayout_;
};

}  // namespace

CMVerticalSplitBottomViewController::CMVerticalSplitBottomViewController(QObject* parent) : ViewController(parent) {}

QWidget* CMVerticalSplitBottomViewController::loadView() {
    auto* view = new BottomWrapperWidget([this] { layoutChildren(); });
    setUpSplitLine(view);
    return view;
}

void CMVerticalSplitBottomViewController::setUpSplitLine(QWidget* view) {
    splitLineView_ = new SplitLineWidget(this, view);
}

QWidget* CMVerticalSplitBottomViewController::splitLineView() {
    // Asking for the view first gives loadView the chance to run, which creates the split line
    // returned below.
    view();
    return splitLineView_;
}

void CMVerticalSplitBottomViewController::embedBottom(ViewController* bottom) {
    if (!bottom) return;
    // Set before embedding, so that a resize during the embedding can already place the new
    // screen.
    bottom_ = bottom;
    embedChildViewController(bottom);
    layoutChildren();
}

void CMVerticalSplitBottomViewController::layoutChildren() {
    // Without a loaded view there is nothing to lay out, and calling view() below would be too
    // early.
    if (!isViewLoaded()) return;
    QWidget* wrapper = view();
    if (splitLineView_) splitLineView_->setGeometry(0, 0, wrapper->width(), splitLineHeight);
    // A wrapper 115 high leaves the bottom screen 95, starting at y 20. Below a height of 20 the
    // screen gets 0, never a negative height.
    if (bottom_ && bottom_->isViewLoaded())
        bottom_->view()->setGeometry(0, splitLineHeight, wrapper->width(),
                                     std::max(0, wrapper->height() - splitLineHeight));
}

}  // namespace cobblemere
