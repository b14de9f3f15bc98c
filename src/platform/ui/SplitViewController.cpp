/*
 * Lays out two child screens side by side in a splitter and shows only one when the view gets
 * narrow. Width changes reach updateCollapsed() through an event filter, while button presses and
 * setters change primaryHidden_, topColumn_ or preferredMode_. A change on these paths ends in
 * applyVisibility(), which refreshes the bar buttons and then sets each child's visibility and
 * appeared state from isColumnShown(). There primaryHidden_ counts only in the wide layout and
 * topColumn_ only in the collapsed one.
 */
#include "platform/ui/SplitViewController.h"

#include <QEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace cobblemere {

SplitViewController::SplitViewController(QObject* parent) : ViewController(parent) {}

QWidget* SplitViewController::loadView() {
    auto* root = new QWidget();
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, root);
    splitter_->setChildrenCollapsible(false);
    layout->addWidget(splitter_);
    root->installEventFilter(this);
    return root;
}

void SplitViewController::loadChildViews() {
    // Children set before the view existed are put in here; those set later are added by
    // setViewController().
    if (primary_) splitter_->insertWidget(0, primary_->view());
    if (secondary_) splitter_->addWidget(secondary_->view());
    // When the window grows, the extra width goes to the second pane, and the first keeps its own.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
}

ViewController* SplitViewController::viewController(Column column) const {
    return column == Column::primary ? primary_.data() : secondary_.data();
}

void SplitViewController::setViewController(ViewController* controller, Column column) {
    QPointer<ViewController>& slot = column == Column::primary ? primary_ : secondary_;
    if (slot == controller) return;
    if (ViewController* old = slot) {
        // The old child is told it disappeared while its view is still in place, and is deleted
        // only from the event loop, so a call that came from that child can still return into it.
        old->setAppeared(false);
        if (old->isViewLoaded()) old->view()->setParent(nullptr);
        old->removeFromParentViewController();
        old->deleteLater();
    }
    slot = controller;
    if (!controller) {
        updateColumnButtons();
        return;
    }
    addChildViewController(controller);
    if (splitter_) {
        if (column == Column::primary) {
            // Index 0 keeps the primary column on the left, even when the secondary one was set
            // first.
            splitter_->insertWidget(0, controller->view());
        } else {
            splitter_->addWidget(controller->view());
        }
    }
    controller->didMoveToParentViewController(this);
    applyVisibility();
}

void SplitViewController::setPreferredDisplayMode(DisplayMode mode) {
    preferredMode_ = mode;
    primaryHidden_ = mode == DisplayMode::secondaryOnly;
    applyVisibility();
}

SplitViewController::DisplayMode SplitViewController::displayMode() const {
    // Collapsed always reads as secondaryOnly, even with the primary column on top.
    return isColumnShown(Column::primary) && !collapsed_ ? DisplayMode::oneBesideSecondary : DisplayMode::secondaryOnly;
}

BarButtonItem* SplitViewController::displayModeButtonItem() {
    if (!modeButton_) {
        modeButton_ = new BarButtonItem(
            localizedString("Sidebar"),
            [this] {
                if (collapsed_) {
                    showColumn(topColumn_ == Column::primary ? Column::secondary : Column::primary);
                } else {
                    primaryHidden_ = !primaryHidden_;
                    applyVisibility();
                }
            },
            this);
        // modeButton_ is set by now, which matters because updateColumnButtons() can call back
        // into this method; with a null pointer it would recurse without end.
        updateColumnButtons();
    }
    return modeButton_;
}

BarButtonItem* SplitViewController::secondaryColumnButtonItem() {
    if (!secondaryButton_) {
        secondaryButton_ = new BarButtonItem(
            "", [this] { showColumn(Column::secondary); }, this);
        updateColumnButtons();
    }
    return secondaryButton_;
}

namespace {

std::string shownTitle(ViewController* controller) {
    // A navigation controller stands for the screen on top of its stack; the title in that
    // screen's navigation item goes before its own.
    if (auto* navigation = qobject_cast<NavigationController*>(controller)) {
        if (ViewController* top = navigation->topViewController()) controller = top;
    }
    if (!controller) return {};
    return controller->navigationItem().title().empty() ? controller->title() : controller->navigationItem().title();
}

}  // namespace

void SplitViewController::updateColumnButtons() {
    auto* primaryBar = qobject_cast<NavigationController*>(primary_.data());
    auto* secondaryBar = qobject_cast<NavigationController*>(secondary_.data());
    if (primaryBar && secondaryBar) {
        // Bars carry the toggle by themselves only when a person would otherwise be stuck.
        const bool toggle = collapsed_ || preferredMode_ == DisplayMode::automatic;
        if (toggle) {
            BarButtonItem* mode = displayModeButtonItem();
            if (collapsed_) {
                const std::string title = shownTitle(primary_);
                mode->setTitle("‹ " + (title.empty() ? localizedString("Sidebar") : title));
                mode->setAccessibleName(localizedString("Show Sidebar"));
            } else {
                mode->setTitle(localizedString("Sidebar"));
                mode->setAccessibleName(localizedString(primaryHidden_ ? "Show Sidebar" : "Hide Sidebar"));
            }
        }
        // A wide split set to oneBesideSecondary or secondaryOnly has toggle false, so its bar is
        // given no button.
        secondaryBar->setColumnButtonItem(toggle ? modeButton_ : nullptr);
        if (collapsed_) {
            BarButtonItem* back = secondaryColumnButtonItem();
            const std::string title = shownTitle(secondary_);
            back->setTitle((title.empty() ? localizedString("Detail") : title) + " ›");
            back->setAccessibleName(localizedFormat("Show %@", {title.empty() ? localizedString("Detail") : title}));
        }
        primaryBar->setColumnButtonItem(collapsed_ ? secondaryButton_ : nullptr);
    } else {
        if (primaryBar) primaryBar->setColumnButtonItem(nullptr);
        if (secondaryBar) secondaryBar->setColumnButtonItem(nullptr);
    }
}

void SplitViewController::setCollapseWidth(int width) {
    collapseWidth_ = width;
    updateCollapsed();
}

void SplitViewController::showColumn(Column column) {
    // Collapsed, only topColumn_ changes, so a sidebar hidden earlier is still hidden once the
    // view is wide again. In the wide layout asking for the secondary column changes nothing, as
    // it is never hidden there.
    if (collapsed_) {
        topColumn_ = column;
    } else if (column == Column::primary) {
        primaryHidden_ = false;
    }
    applyVisibility();
}

bool SplitViewController::isColumnShown(Column column) const {
    const ViewController* controller = viewController(column);
    if (!controller) return false;
    if (collapsed_) return topColumn_ == column;
    return column == Column::secondary || !primaryHidden_;
}

QList<ViewController*> SplitViewController::childrenShown() const {
    QList<ViewController*> shown;
    for (Column c : {Column::primary, Column::secondary}) {
        if (isColumnShown(c)) shown.append(viewController(c));
    }
    return shown;
}

bool SplitViewController::eventFilter(QObject* watched, QEvent* event) {
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Resize) updateCollapsed();
    return ViewController::eventFilter(watched, event);
}

void SplitViewController::updateCollapsed() {
    if (!isViewLoaded()) return;
    // With the default of 640, a width of 639 collapses and 640 keeps both columns.
    const bool narrow = view()->width() < collapseWidth_;
    if (narrow == collapsed_) return;
    collapsed_ = narrow;
    if (collapsed_) {
        // The top column is picked anew at each collapse; without topColumnForCollapsing the
        // secondary one wins if there is one.
        Column proposed = secondary_ ? Column::secondary : Column::primary;
        topColumn_ = topColumnForCollapsing ? topColumnForCollapsing(*this, proposed) : proposed;
    }
    applyVisibility();
}

void SplitViewController::applyVisibility() {
    updateColumnButtons();
    for (Column c : {Column::primary, Column::secondary}) {
        ViewController* controller = viewController(c);
        if (!controller) continue;
        const bool shown = isColumnShown(c);
        if (splitter_ && controller->isViewLoaded()) controller->view()->setVisible(shown);
        // Children count as appeared only while this container does; childrenShown() names the
        // same set.
        if (isAppeared()) controller->setAppeared(shown);
    }
}

}  // namespace cobblemere
