/*
 * Divides a container between a top screen and a wrapped bottom screen. The one piece of layout
 * state is splitConstraint_, the wanted bottom height: handlePan updates it from a drag, and
 * layoutPanes turns it into geometry after a drag or a resize of the container. Resizing leaves
 * the wanted height alone, so a pane squeezed by a small container regains its height when the
 * container grows.
 */
#include "foundation/ui/CMVerticalSplitViewController.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/ui/NavigationController.h"

namespace cobblemere {

CMVerticalSplitViewController::CMVerticalSplitViewController(QObject* parent) : ViewController(parent) {}

void CMVerticalSplitViewController::embedTopAndBottom(ViewController* top, ViewController* bottom) {
    // A second call changes nothing, since top_ is already set.
    if (!top || !bottom || top_) return;
    top_ = top;
    embedChildViewController(top);  // loads this view first, so viewDidLoad has set the limits
    wrapper_ = new CMVerticalSplitBottomViewController();
    wrapper_->embedBottom(bottom);
    embedChildViewController(wrapper_);
    wrapper_->onDrag = [this](DragPhase phase, const QPoint& global) {
        handlePan(phase, view()->mapFromGlobal(global).y());
    };
    // Until this is set, layoutPanes and handlePan return early, so events during the embedding do
    // no layout.
    splitConstraint_ = initialBottomHeight;
    view()->installEventFilter(this);
    layoutPanes();
}

double CMVerticalSplitViewController::navigationBarBottom() {
    NavigationController* navigation = navigationController();
    if (!navigation || navigation->isNavigationBarHidden() || !navigation->navigationBar()) return 0;
    QWidget* bar = navigation->navigationBar();
    const QPoint barBottom = bar->mapToGlobal(QPoint(0, bar->height()));
    // A bar that ends above the container's top edge covers none of it and counts as 0.
    return std::max(0, view()->mapFromGlobal(barBottom).y());
}

void CMVerticalSplitViewController::handlePan(DragPhase phase, double y) {
    if (phase != DragPhase::changed || !splitConstraint_) return;
    const double height = view()->height();
    splitConstraint_ = clampedSplitBottomHeight(y, height, navigationBarBottom(), {topMinHeight, bottomMinHeight});
    layoutPanes();
}

bool CMVerticalSplitViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view() && event->type() == QEvent::Resize) layoutPanes();
    return ViewController::eventFilter(watched, event);
}

void CMVerticalSplitViewController::layoutPanes() {
    if (!top_ || !wrapper_ || !splitConstraint_) return;
    const QRect bounds = view()->rect();
    // A wanted height of 115 in a container 80 high gives the bottom pane 80 and the top pane 0.
    const int bottomHeight = std::clamp(static_cast<int>(std::lround(*splitConstraint_)), 0, bounds.height());
    top_->view()->setGeometry(0, 0, bounds.width(), bounds.height() - bottomHeight);
    wrapper_->view()->setGeometry(0, bounds.height() - bottomHeight, bounds.width(), bottomHeight);
    // A hidden view gets its resize event only when shown; lay the wrapper out now.
    wrapper_->layoutChildren();
}

}  // namespace cobblemere
