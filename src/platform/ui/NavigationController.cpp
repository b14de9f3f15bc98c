/*
 * Keeps a stack of screens and draws the bar, the page and the toolbar from the one on top.
 * Pushing, popping and replacing change stack_ first, then settle what is shown, and only after
 * that get rid of dropped screens. refreshBars() rebuilds the bars from the current state; it runs
 * after stack changes and when a watched screen or its navigation item signals one. Until the view
 * is loaded, changes are only recorded, and loadChildViews() and viewDidLoad() catch up with them.
 */
#include "platform/ui/NavigationController.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/UnsavedWork.h"

namespace cobblemere {

namespace {

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the layout it would still be drawn, at a size of its own, until deleted.
            w->hide();
            // Deletion waits for the event loop because a rebuild can start inside this button's
            // own click, for example when its handler changes the screen's title.
            w->deleteLater();
        }
        // takeAt() hands the layout item over to the caller; deleting it leaves the widget alone.
        delete item;
    }
}

// Keeps the button's accessible name with its item's (a symbol title gets a spoken name).
void followAccessibleName(QToolButton* button, BarButtonItem* item) {
    auto apply = [button, item] { button->setAccessibleName(QString::fromStdString(item->accessibleName())); };
    apply();
    // With the button as context, the connection ends when the button is deleted, so buttons of
    // earlier rebuilds don't pile up as listeners on a long-lived item.
    QObject::connect(item, &QAction::changed, button, apply);
}

QToolButton* buttonFor(BarButtonItem* item) {
    auto* button = new QToolButton();
    // The button takes its text, enabled state and click from the action, so later changes to the
    // item reach it without a rebuild.
    button->setDefaultAction(item);
    button->setAutoRaise(true);
    followAccessibleName(button, item);
    if (item->style() == BarButtonItem::Style::done) {
        QFont font = button->font();
        font.setBold(true);
        button->setFont(font);
    }
    return button;
}

void addButton(QHBoxLayout* layout, BarButtonItem* item) {
    QToolButton* button = buttonFor(item);
    layout->addWidget(button);
    button->show();
}

std::string displayTitle(ViewController* controller) {
    const std::string& own = controller->navigationItem().title();
    return own.empty() ? controller->title() : own;
}

}  // namespace

// The root is pushed before a view exists, so it only enters the stack here and gets its page in
// loadChildViews().
NavigationController::NavigationController(ViewController* root, QObject* parent) : ViewController(parent) {
    if (root) pushViewController(root, false);
}

QWidget* NavigationController::loadView() {
    auto* root = new QWidget();
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    bar_ = new QWidget(root);
    bar_->setObjectName("NavigationBar");
    auto* barLayout = new QVBoxLayout(bar_);
    barLayout->setContentsMargins(4, 2, 4, 2);
    auto* row = new QHBoxLayout();
    back_ = new QToolButton(bar_);
    back_->setObjectName("BackButton");
    back_->setAutoRaise(true);
    back_->setArrowType(Qt::LeftArrow);
    back_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back_->setAccessibleName(QString::fromStdString(localizedString("Back")));
    // Going back leaves the top screen: its unsaved work is asked about first.
    connect(back_, &QToolButton::clicked, this, [this] {
        ViewController* top = topViewController();
        if (!top || stack_.size() < 2) return;
        // The callback holds weak pointers and compares the top again, so an answer that comes
        // after the stack or screen is gone, or after another screen has come on top, pops
        // nothing.
        QPointer<NavigationController> self(this);
        QPointer<ViewController> leaving(top);
        confirmLeaving(*top, [self, leaving] {
            if (self && leaving && self->topViewController() == leaving) self->popViewController(true);
        });
    });
    // Alt+Left goes back in the stack that holds the focus; with several stacks in one window
    // (a split view's columns) a window-wide shortcut would be ambiguous and do nothing. The
    // window takes the key when the focus is in no stack.
    auto* backKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), root);
    backKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(backKey, &QShortcut::activated, this, [this] {
        // Clicking the button instead of popping sends the key through the same question about
        // unsaved work.
        if (back_->isVisible()) {
            back_->click();
            return;
        }
        // At the root of a collapsed split's detail column, back is the other column.
        SplitViewController* split = splitViewController();
        if (!split || !split->isCollapsed() || split->topColumn() != SplitViewController::Column::secondary) return;
        // This stack may sit deeper inside the column, so the loop climbs to the ancestor directly
        // below the split and compares that one with the detail column's controller.
        const ViewController* column = this;
        while (column->parentViewController() && column->parentViewController() != split)
            column = column->parentViewController();
        if (column == split->viewController(SplitViewController::Column::secondary))
            split->showColumn(SplitViewController::Column::primary);
    });
    row->addWidget(back_);
    leftItems_ = new QHBoxLayout();
    row->addLayout(leftItems_);
    titleLabel_ = new QLabel(bar_);
    titleLabel_->setAlignment(Qt::AlignCenter);
    QFont font = titleLabel_->font();
    font.setBold(true);
    titleLabel_->setFont(font);
    row->addWidget(titleLabel_, 1);
    rightItems_ = new QHBoxLayout();
    row->addLayout(rightItems_);
    barLayout->addLayout(row);
    searchRow_ = new QWidget(bar_);
    auto* searchLayout = new QHBoxLayout(searchRow_);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(searchRow_);
    layout->addWidget(bar_);

    pages_ = new QStackedWidget(root);
    layout->addWidget(pages_, 1);
    toolbar_ = new QToolBar(root);
    toolbar_->setObjectName("Toolbar");
    layout->addWidget(toolbar_);

    return root;
}

// Gives pages to the screens stacked before the view was loaded; later ones get theirs as they are
// added. Needs pages_, which loadView() creates.
void NavigationController::loadChildViews() {
    for (ViewController* controller : stack_) pages_->addWidget(controller->view());
    if (topViewController()) pages_->setCurrentWidget(topViewController()->view());
}

void NavigationController::viewDidLoad() { refreshBars(); }

// Call once for a screen entering the stack, as a second call would double its redraws;
// removeFromStack() undoes the connections. Screens below the top are watched too, because the
// back button shows the title of the one beneath.
void NavigationController::watch(ViewController* controller) {
    connect(controller, &ViewController::titleChanged, this, [this] { refreshBars(); });
    connect(controller, &ViewController::toolbarItemsChanged, this, [this] { refreshBars(); });
    connect(&controller->navigationItem(), &NavigationItem::changed, this, [this] { refreshBars(); });
}

QList<ViewController*> NavigationController::childrenShown() const {
    if (ViewController* top = topViewController()) return {top};
    return {};
}

void NavigationController::pushViewController(ViewController* controller, bool) {
    // A screen can be in the stack only once; pushing it again, or pushing null, changes nothing.
    if (!controller || stack_.contains(controller)) return;
    ViewController* oldTop = topViewController();
    addChildViewController(controller);
    stack_.append(controller);
    watch(controller);
    // The page has to be in pages_ before show() makes it the current one.
    if (isViewLoaded()) pages_->addWidget(controller->view());
    controller->didMoveToParentViewController(this);
    show(controller, oldTop);
}

bool NavigationController::popViewController(bool) {
    if (stack_.size() < 2) return false;
    ViewController* popped = stack_.last();
    stack_.removeLast();
    // The screen below is shown before the popped one is taken out, so pages_ never has to pick a
    // replacement page itself.
    show(topViewController(), popped);
    removeFromStack(popped);
    return true;
}

void NavigationController::popToRootViewController(bool animated) {
    if (!stack_.isEmpty()) popToViewController(stack_.first(), animated);
}

// With the stack A, B, C, D, popping to B finds index 1, sets C and D aside, trims the stack to
// two, shows B and then removes C and D. A screen that is not in the stack, or is already on top,
// changes nothing.
void NavigationController::popToViewController(ViewController* controller, bool) {
    const qsizetype index = stack_.indexOf(controller);
    if (index < 0 || index == stack_.size() - 1) return;
    ViewController* oldTop = topViewController();
    QList<ViewController*> popped = stack_.mid(index + 1);
    stack_.resize(index + 1);
    show(controller, oldTop);
    for (ViewController* p : popped) removeFromStack(p);
}

// Makes the stack equal to the given list, keeping screens found in both and deleting those left
// out.
void NavigationController::setViewControllers(const QList<ViewController*>& controllers, bool) {
    ViewController* oldTop = topViewController();
    QList<ViewController*> removed;
    for (ViewController* c : stack_) {
        if (!controllers.contains(c)) removed.append(c);
    }
    stack_.clear();
    for (ViewController* c : controllers) {
        // Nulls and repeats are dropped: A, null, A, B becomes A, B.
        if (!c || stack_.contains(c)) continue;
        // A screen that stays is already a child, with its page and connections, so only newcomers
        // are set up; watching one twice would double its redraws.
        if (c->parentViewController() != this) {
            addChildViewController(c);
            watch(c);
            if (isViewLoaded()) pages_->addWidget(c->view());
            c->didMoveToParentViewController(this);
        }
        stack_.append(c);
    }
    // Going from A, B to A, C shows C in place of B, and B is removed afterwards. When only
    // screens below change, the top keeps its appearance, but the bars are redrawn because the
    // back button may need another title or may have to go.
    if (topViewController() != oldTop) {
        show(topViewController(), removed.contains(oldTop) || stack_.contains(oldTop) ? oldTop : nullptr);
    } else {
        refreshBars();
    }
    for (ViewController* c : removed) removeFromStack(c);
}

// Final for the screen: the stack deletes it, so a caller must not push it again. Deletion is
// deferred because the pop may have been started by the screen's own code.
void NavigationController::removeFromStack(ViewController* controller) {
    controller->setAppeared(false);
    disconnect(controller, nullptr, this, nullptr);
    // watch() connects to the navigation item as well as to the screen, so both have to be cut.
    disconnect(&controller->navigationItem(), nullptr, this, nullptr);
    // A screen whose view was never loaded has no page to remove.
    if (isViewLoaded() && controller->isViewLoaded()) pages_->removeWidget(controller->view());
    controller->removeFromParentViewController();
    controller->deleteLater();
}

// Moves appearance from the old top to the new: the old one disappears first, then page and bars
// are switched, and the new one appears last. Without a shown stack, only page and bars change.
// Either pointer may be null, as for the first push or an emptied stack.
void NavigationController::show(ViewController* newTop, ViewController* oldTop) {
    if (isAppeared() && oldTop && oldTop != newTop) oldTop->setAppeared(false);
    if (isViewLoaded() && newTop) pages_->setCurrentWidget(newTop->view());
    refreshBars();
    if (isAppeared() && newTop) newTop->setAppeared(true);
}

void NavigationController::setColumnButtonItem(BarButtonItem* item) {
    if (columnButton_ == item) return;
    columnButton_ = item;
    refreshBars();
}

void NavigationController::setToolbarHidden(bool hidden) {
    toolbarHidden_ = hidden;
    refreshBars();
}

void NavigationController::setNavigationBarHidden(bool hidden) {
    barHidden_ = hidden;
    refreshBars();
}

void NavigationController::refreshBars() {
    // Setters may run before the view exists; viewDidLoad() draws what they stored.
    if (!isViewLoaded()) return;
    ViewController* top = topViewController();
    bar_->setVisible(!barHidden_);
    // A bar button with the keyboard is made anew below: the keyboard stays with its item, or
    // with the button in its place ("Select" becoming "Done").
    QPointer<QAction> focusedItem;
    QHBoxLayout* focusedSide = nullptr;
    int focusedIndex = -1;
    if (auto* focused = qobject_cast<QToolButton*>(QApplication::focusWidget())) {
        for (QHBoxLayout* side : {leftItems_, rightItems_}) {
            if (const int at = side->indexOf(focused); at >= 0) {
                focusedItem = focused->defaultAction();
                focusedSide = side;
                focusedIndex = at;
            }
        }
    }
    clearLayout(leftItems_);
    clearLayout(rightItems_);
    // Unlike the buttons, the search field belongs to the navigation item and keeps its typed
    // text, so it is only detached here and can be put back below.
    if (auto* old = searchRow_->layout()->itemAt(0)) {
        if (old->widget()) {
            old->widget()->hide();
            old->widget()->setParent(nullptr);
        }
        delete searchRow_->layout()->takeAt(0);
    }
    // With an empty stack there is no item to read, so the bar is left blank and the toolbar
    // hidden.
    if (!top) {
        back_->hide();
        titleLabel_->clear();
        toolbar_->hide();
        searchRow_->hide();
        return;
    }
    NavigationItem& item = top->navigationItem();
    // Going back needs a screen below. With two screens and a "Cancel" item on the left, the back
    // button shows only if the item says that left items supplement it.
    const bool canGoBack = stack_.size() > 1 && !item.hidesBackButton() &&
                           (item.leftBarButtonItems().isEmpty() || item.leftItemsSupplementBackButton());
    back_->setVisible(canGoBack);
    if (stack_.size() > 1) {
        std::string below = displayTitle(stack_[stack_.size() - 2]);
        back_->setText(QString::fromStdString(below.empty() ? localizedString("Back") : below));
    }
    // Shown at once, not on the next turn of the event loop as a layout would.
    if (columnButton_ && stack_.size() == 1 && !item.leftBarButtonItems().contains(columnButton_.data())) {
        addButton(leftItems_, columnButton_);
    }
    for (BarButtonItem* b : item.leftBarButtonItems()) addButton(leftItems_, b);
    for (BarButtonItem* b : item.rightBarButtonItems()) addButton(rightItems_, b);
    if (focusedSide) {
        QWidget* successor = nullptr;
        for (QHBoxLayout* side : {leftItems_, rightItems_}) {
            for (int i = 0; i < side->count(); ++i) {
                auto* button = qobject_cast<QToolButton*>(side->itemAt(i)->widget());
                // The item is searched on both sides, so the focus follows it even if it moved
                // across the bar.
                if (button && focusedItem && button->defaultAction() == focusedItem) successor = button;
            }
        }
        // If the item is gone, its old place decides: focus from index 1 goes to the new button at
        // index 1, but with one button left, 1 < 1 fails and none is chosen.
        if (!successor && focusedIndex < focusedSide->count()) successor = focusedSide->itemAt(focusedIndex)->widget();
        if (successor && successor->isEnabled()) successor->setFocus(Qt::OtherFocusReason);
    }
    titleLabel_->setText(QString::fromStdString(displayTitle(top)));
    // A presented stack's sheet is named after the screen on top (a reader announces it).
    if (QDialog* sheet = presentationContainer(); sheet && title().empty()) sheet->setWindowTitle(titleLabel_->text());
    if (QLineEdit* search = item.searchField()) {
        searchRow_->layout()->addWidget(search);
        search->show();
        searchRow_->show();
    } else {
        searchRow_->hide();
    }
    toolbar_->clear();
    for (BarButtonItem* b : top->toolbarItems()) {
        // An expanding empty widget stands in for the flexible space: Add, space, Trash puts Add
        // at one end and Trash at the other.
        if (b->systemItem() == BarButtonItem::SystemItem::flexibleSpace && b->isSystemItem()) {
            auto* spacer = new QWidget();
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            toolbar_->addWidget(spacer);
        } else {
            toolbar_->addAction(b);
            if (auto* button = qobject_cast<QToolButton*>(toolbar_->widgetForAction(b))) {
                followAccessibleName(button, b);
                // In the Tab chain like the bar's buttons (a toolbar's buttons take no focus).
                button->setFocusPolicy(Qt::TabFocus);
            }
        }
    }
    // toolbarHidden_ starts out true, so toolbar items alone show nothing until
    // setToolbarHidden(false) is called.
    toolbar_->setVisible(!toolbarHidden_ && !top->toolbarItems().isEmpty());
}

}  // namespace cobblemere
