#include "platform/ui/ViewController.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "platform/DispatchQueue.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopupPlacement.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace cobblemere {

namespace {

std::function<void()>& doneDismissHook() {
    static std::function<void()> hook;
    return hook;
}

void installShortcut(QWidget* view, const KeyCommand& command) {
    auto* shortcut = new QShortcut(command.keys, view);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    auto action = command.action;
    QObject::connect(shortcut, &QShortcut::activated, view, [action] {
        if (action) action();
    });
}

// Where a popover points, in global coordinates: its source rectangle, the shown button of its
// bar button item, else the middle of the host window.
QRect popoverAnchor(const PopoverPresentation& source, QWidget* hostWindow) {
    if (source.sourceView) return globalAnchor(source.sourceView, source.sourceRect);
    if (source.barButtonItem) {
        if (QWidget* shown = source.barButtonItem->shownWidget()) return globalAnchor(shown);
    }
    const QRect window = globalAnchor(hostWindow);
    return {window.center(), QSize(1, 1)};
}

// Sizes the popover to its content (lists showing their rows' whole text, as far as the screen
// allows) and places it beside its anchor, inside the screen.
void placePopover(QDialog* dialog, const PopoverPresentation& source, QWidget* hostWindow) {
    const QRect anchor = popoverAnchor(source, hostWindow);
    const QRect screen = availableScreenArea(anchor);
    for (TableView* table : dialog->findChildren<TableView*>()) {
        table->setMinimumWidth(std::min(table->contentWidth(), screen.width() * 9 / 10));
    }
    dialog->ensurePolished();
    dialog->setGeometry(placePopup(dialog->sizeHint(), anchor, screen));
}

template <typename T>
T* ancestorOfType(const ViewController* start) {
    for (ViewController* p = start->parentViewController(); p; p = p->parentViewController()) {
        if (auto* match = qobject_cast<T*>(p)) return match;
    }
    return nullptr;
}

}  // namespace

ViewController::ViewController(QObject* parent) : QObject(parent) {}

ViewController::~ViewController() {
    if (parent_) parent_->children_.removeAll(this);
    for (ViewController* child : children_) child->parent_ = nullptr;
    if (presenting_ && presenting_->presented_ == this) presenting_->presented_ = nullptr;
    // A screen still presented over this one may outlive our members (it is deleted with our
    // QObject children): it must not reach back into them.
    if (presented_) presented_->presenting_ = nullptr;
    if (coveredWindow_) coveredWindow_->uncover(this);
    delete view_.data();
    if (container_) container_->deleteLater();
}

QWidget* ViewController::view() {
    if (!view_) {
        view_ = loadView();
        if (!view_) view_ = new QWidget();
        // Commands added before the view existed; those added from here on install themselves.
        const std::size_t waiting = keyCommands_.size();
        for (std::size_t i = 0; i < waiting; ++i) installShortcut(view_, keyCommands_[i]);
        loadChildViews();
        viewDidLoad();
    }
    return view_;
}

QWidget* ViewController::loadView() { return new QWidget(); }

void ViewController::setTitle(std::string title) {
    title_ = std::move(title);
    emit titleChanged();
}

NavigationItem& ViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = new NavigationItem(this);
    return *navigationItem_;
}

void ViewController::setToolbarItems(QList<BarButtonItem*> items) {
    toolbarItems_ = std::move(items);
    emit toolbarItemsChanged();
}

void ViewController::addKeyCommand(KeyCommand command) {
    if (view_) installShortcut(view_, command);
    keyCommands_.push_back(std::move(command));
}

void ViewController::addChildViewController(ViewController* child) {
    if (!child || child == this || child->parent_ == this) return;
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    child->parent_ = this;
    child->setParent(this);
    children_.append(child);
}

void ViewController::removeFromParentViewController() {
    if (!parent_) return;
    willMoveToParentViewController(nullptr);
    parent_->children_.removeAll(this);
    parent_ = nullptr;
    setParent(nullptr);
    didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const {
    return ancestorOfType<NavigationController>(this);
}

SplitViewController* ViewController::splitViewController() const { return ancestorOfType<SplitViewController>(this); }

TabBarController* ViewController::tabBarController() const { return ancestorOfType<TabBarController>(this); }

void ViewController::setAppeared(bool appeared) {
    if (appeared == appeared_) return;
    if (appeared) {
        view();
        viewWillAppear();
        appeared_ = true;
        for (ViewController* child : childrenShown()) child->setAppeared(true);
        viewDidAppear();
    } else {
        viewWillDisappear();
        for (ViewController* child : children_) child->setAppeared(false);
        appeared_ = false;
        viewDidDisappear();
    }
}

// --- Presentation ---

void ViewController::present(ViewController* controller, bool animated, std::function<void()> completion) {
    if (!controller || controller == this) return;
    if (presented_) {
        // One presentation per screen: a second one stacks on top of the first.
        presented_->present(controller, animated, std::move(completion));
        return;
    }
    controller->removeFromParentViewController();
    controller->setParent(this);
    controller->presenting_ = this;
    presented_ = controller;
    attachPresented(controller);
    if (completion) completion();
}

namespace {

// A presented window takes the keyboard: the control its screen chose, else its first list,
// field or default button, else its first control in tab order.
void focusFirstControl(QWidget* window) {
    QWidget* chosen = window->focusWidget();
    if (chosen && chosen->isVisible() && chosen->isEnabled()) {
        chosen->setFocus(Qt::OtherFocusReason);
        return;
    }
    auto rank = [](QWidget* w) {
        if (qobject_cast<QAbstractItemView*>(w)) return 0;
        if (qobject_cast<QLineEdit*>(w)) return 1;
        if (auto* button = qobject_cast<QPushButton*>(w); button && button->isDefault()) return 2;
        return 3;
    };
    QWidget* best = nullptr;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (!window->isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (!best || rank(w) < rank(best)) best = w;
    }
    if (best) best->setFocus(Qt::TabFocusReason);
}

// The same, and while a loading overlay in the window leaves it nothing to take, again once the
// overlay goes, unless the keyboard went to another window meanwhile (one presented over it).
void focusFirstControlWhenUsable(QWidget* window) {
    focusFirstControl(window);
    if (QWidget* focus = QApplication::focusWidget(); focus && window->isAncestorOf(focus)) return;
    for (ProgressHUD* overlay : window->findChildren<ProgressHUD*>()) {
        if (overlay->isHidden()) continue;
        QPointer<QWidget> presented(window);
        QPointer<QWidget> behind(window->parentWidget() ? window->parentWidget()->window() : nullptr);
        QObject::connect(overlay, &QObject::destroyed, window, [presented, behind] {
            if (!presented || !presented->isVisible()) return;
            QWidget* focus = QApplication::focusWidget();
            if (focus && focus->window() != presented && focus->window() != behind) return;
            if (focus && presented->isAncestorOf(focus)) return;
            focusFirstControlWhenUsable(presented);
        });
        return;
    }
}

// The controls a focused widget could be told apart by: same kind, object name and accessible
// name, shown, enabled and in the Tab chain; under `root`, in Tab order.
std::vector<QWidget*> lookAlikes(QWidget* root, const QMetaObject* kind, const QString& objectName,
                                 const QString& accessibleName) {
    std::vector<QWidget*> out;
    QWidget* window = root->window();
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (!root->isAncestorOf(w) || w->metaObject() != kind || w->objectName() != objectName ||
            w->accessibleName() != accessibleName || !w->isVisible() || !w->isEnabled() ||
            !(w->focusPolicy() & Qt::TabFocus))
            continue;
        out.push_back(w);
    }
    return out;
}

// The control that had the keyboard when a screen was presented, and how to find the one that
// took its place when its row or form was rebuilt meanwhile: by its kind and names, and its
// place among its look-alikes under each of its ancestors. Kept as a child of the presented
// screen.
class FocusReturnPlace : public QObject {
public:
    FocusReturnPlace(QWidget* focused, QObject* owner) : QObject(owner), widget_(focused) {
        kind_ = focused->metaObject();
        objectName_ = focused->objectName();
        accessibleName_ = focused->accessibleName();
        for (QWidget* a = focused->parentWidget(); a; a = a->isWindow() ? nullptr : a->parentWidget()) {
            const std::vector<QWidget*> alike = lookAlikes(a, kind_, objectName_, accessibleName_);
            const auto at = std::find(alike.begin(), alike.end(), focused);
            if (at == alike.end()) break;  // not in the Tab chain: only the widget itself comes back
            ancestors_.emplace_back(a, static_cast<std::size_t>(at - alike.begin()));
        }
    }

    static FocusReturnPlace* of(const QObject* owner) {
        for (QObject* child : owner->children()) {
            if (auto* place = dynamic_cast<FocusReturnPlace*>(child)) return place;
        }
        return nullptr;
    }

    // The widget itself while it is shown, else its look-alike at the same place under its
    // nearest ancestor still shown.
    QWidget* target() const {
        auto usable = [](QWidget* w) { return w && w->isVisible() && w->isEnabled() && w->window()->isVisible(); };
        if (usable(widget_)) return widget_;
        for (const auto& [ancestor, index] : ancestors_) {
            if (!usable(ancestor)) continue;
            const std::vector<QWidget*> alike = lookAlikes(ancestor, kind_, objectName_, accessibleName_);
            return index < alike.size() ? alike[index] : nullptr;
        }
        return nullptr;
    }

private:
    QPointer<QWidget> widget_;
    const QMetaObject* kind_ = nullptr;
    QString objectName_, accessibleName_;
    std::vector<std::pair<QPointer<QWidget>, std::size_t>> ancestors_;  // nearest first, with the place
};

class UserDismissalGuard : public QObject {
public:
    UserDismissalGuard(QDialog* dialog, ViewController* controller) : QObject(dialog), controller_(controller) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!controller_ || !controller_->blocksUserDismissal()) return false;
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return true;
        return false;
    }

private:
    QPointer<ViewController> controller_;
};

}  // namespace

bool ViewController::blocksUserDismissal() const {
    if (modalInPresentation_) return true;
    for (ViewController* child : children_) {
        if (child->blocksUserDismissal()) return true;
    }
    return false;
}

void ViewController::attachPresented(ViewController* controller) {
    QWidget* hostWindow = view()->window();
    const ModalPresentationStyle style = controller->presentationStyle_;
    if (style == ModalPresentationStyle::fullScreen) {
        if (auto* window = qobject_cast<Window*>(hostWindow)) {
            controller->coveredWindow_ = window;
            window->cover(controller);
            return;
        }
        // Not inside a window of ours: the screen gets its own window.
        QWidget* v = controller->view();
        v->setParent(hostWindow, Qt::Window);
        v->setWindowTitle(QString::fromStdString(controller->title()));
        v->show();
        controller->setAppeared(true);
        return;
    }

    auto* dialog = new QDialog(hostWindow);
    controller->container_ = dialog;
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller->view());
    // Named after the screen it shows: a navigation stack's top screen, whose title the stack's
    // own (empty) title does not carry; the stack renames it as its top screen changes.
    auto nameDialog = [dialog, controller] {
        QString title = QString::fromStdString(controller->title());
        if (auto* stack = qobject_cast<NavigationController*>(controller); stack && title.isEmpty())
            title = stack->titleLabel()->text();
        dialog->setWindowTitle(title);
    };
    nameDialog();
    connect(controller, &ViewController::titleChanged, dialog, nameDialog);
    if (style == ModalPresentationStyle::popover) {
        dialog->setWindowFlags(Qt::Popup);
        placePopover(dialog, controller->popover_, hostWindow);
    } else {
        dialog->setWindowModality(Qt::WindowModal);
        QSize size = controller->preferredContentSize();
        if (!size.isValid()) {
            size = style == ModalPresentationStyle::formSheet ? QSize(540, 620) : QSize(760, 640);
            size = size.boundedTo(hostWindow->size().expandedTo(QSize(320, 240)));
        }
        dialog->resize(size);
    }
    new UserDismissalGuard(dialog, controller);
    // Where the keyboard was: it goes back there when the screen is dismissed.
    delete FocusReturnPlace::of(controller);
    if (QWidget* focused = QApplication::focusWidget()) new FocusReturnPlace(focused, controller);
    // Closed by the user (Escape, the window's close button, a click outside a popover).
    QPointer<ViewController> guard(controller);
    connect(dialog, &QDialog::finished, controller, [guard] {
        if (guard && guard->presenting_ && !guard->dismissing_) guard->dismiss(false);
    });
    dialog->show();
    controller->setAppeared(true);
    // Its lists have their rows now: sized and placed again to show them whole.
    if (style == ModalPresentationStyle::popover) placePopover(dialog, controller->popover_, hostWindow);
    focusFirstControlWhenUsable(dialog);
}

void ViewController::dismiss(bool animated, std::function<void()> completion) {
    if (presented_) {
        ViewController* target = presented_;
        if (target->presented_) target->dismiss(animated);  // close the chain from its top
        target->dismissing_ = true;
        target->setAppeared(false);
        target->detachPresented();
        // The keyboard goes back where it was (or to the control that replaced that one), not to
        // whatever follows the closed window.
        const FocusReturnPlace* place = FocusReturnPlace::of(target);
        if (QWidget* back = place ? place->target() : nullptr) {
            back->window()->activateWindow();
            back->setFocus(Qt::OtherFocusReason);
        }
        presented_ = nullptr;
        target->presenting_ = nullptr;
        target->deleteLater();
        if (completion) completion();
        return;
    }
    // Nothing presented here: close the presentation this screen is part of.
    for (ViewController* p = this; p; p = p->parent_) {
        if (p->presenting_) {
            p->presenting_->dismiss(animated, std::move(completion));
            return;
        }
    }
    // Nothing to dismiss: the completion does not run, since nothing happened.
}

void ViewController::detachPresented() {
    if (coveredWindow_) {
        coveredWindow_->uncover(this);
        coveredWindow_ = nullptr;
        return;
    }
    if (container_) {
        QDialog* dialog = container_;
        container_ = nullptr;
        if (view_) {
            view_->hide();
            view_->setParent(nullptr);
        }
        dialog->hide();
        dialog->deleteLater();
        return;
    }
    if (view_) view_->hide();
}

void ViewController::finishDismissal(std::function<void()> completion) { dismiss(true, std::move(completion)); }

// --- Utilities ---

void ViewController::embedChildViewController(ViewController* child) {
    if (!child) return;
    addChildViewController(child);
    child->view()->setParent(view());
    child->view()->show();
    child->didMoveToParentViewController(this);
    if (appeared_) child->setAppeared(true);
}

void ViewController::showAlert(const std::string& title, const std::optional<std::string>& message) {
    QPointer<ViewController> self(this);
    DispatchQueue::main().async([self, title, message] {
        if (!self) return;
        auto* alert = new AlertController(title, message, AlertController::Style::alert);
        alert->addAction(AlertAction{localizedString("OK"), AlertAction::Style::defaultStyle, {}});
        self->present(alert, true);
    });
}

QWidget* ViewController::progressHUDHost() {
    if (auto* tabs = tabBarController()) return tabs->view();
    if (auto* navigation = navigationController()) return navigation->view();
    return view();
}

void ViewController::showProgressHUD(const std::optional<std::string>& text, QWidget* view) {
    ProgressHUD::show(view ? view : progressHUDHost(), text ? *text : localizedString("Loading..."));
}

void ViewController::hideProgressHUD(QWidget* view) { ProgressHUD::hide(view ? view : progressHUDHost()); }

void ViewController::asyncExec(const std::optional<std::string>& hudText, std::function<void()> work,
                               std::function<void()> beforeHideHUD, std::function<void()> afterHideHUD) {
    QPointer<QWidget> host = progressHUDHost();
    ProgressHUD::show(host, hudText ? *hudText : localizedString("Loading..."));
    QPointer<ViewController> self(this);
    // Each call gets its own queue, so two runs on one screen proceed independently. The queue
    // is released on the main thread once the work is done.
    auto queue = std::make_shared<DispatchQueue>("async exec");
    auto keep = queue;
    queue->async([keep, self, host, work = std::move(work), beforeHideHUD = std::move(beforeHideHUD),
                  afterHideHUD = std::move(afterHideHUD)]() mutable {
        if (work) work();
        DispatchQueue::main().async([keep = std::move(keep), self, host, beforeHideHUD = std::move(beforeHideHUD),
                                     afterHideHUD = std::move(afterHideHUD)]() mutable {
            if (self && beforeHideHUD) beforeHideHUD();
            if (host) ProgressHUD::hide(host);
            if (self && afterHideHUD) afterHideHUD();
            keep.reset();
        });
    });
}

void ViewController::showSplitViewDisplayModeButton() {
    SplitViewController* split = splitViewController();
    if (!split || split->preferredDisplayMode() != SplitViewController::DisplayMode::automatic) return;
    navigationItem().setLeftBarButtonItem(split->displayModeButtonItem());
    navigationItem().setLeftItemsSupplementBackButton(true);
}

void ViewController::addCancelToDismissButton() {
    navigationItem().setLeftBarButtonItem(new BarButtonItem(
        BarButtonItem::SystemItem::cancel, [this] { cancelToDismissButtonPressed(); }, this));
}

void ViewController::addDoneToDismissButton() {
    navigationItem().setLeftBarButtonItem(new BarButtonItem(
        BarButtonItem::SystemItem::done, [this] { doneToDismissButtonPressed(); }, this));
}

void ViewController::cancelToDismissButtonPressed() { dismiss(true); }

void ViewController::doneToDismissButtonPressed() {
    dismiss(true, [] {
        if (doneDismissHook()) doneDismissHook()();
    });
}

void ViewController::setDoneDismissHook(std::function<void()> hook) { doneDismissHook() = std::move(hook); }

void ViewController::setUpSearchController() {
    if (navigationItem().searchField()) return;
    QLineEdit* field = navigationItem().installSearchField();
    connect(field, &QLineEdit::textChanged, this,
            [this](const QString& text) { updateSearchResults(text.toStdString()); });
}

}  // namespace cobblemere
