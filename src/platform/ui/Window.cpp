#include "platform/ui/Window.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>
#include <QVBoxLayout>

#include "platform/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopupPlacement.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/UnsavedWork.h"
#include "platform/ui/ViewController.h"

namespace cobblemere {

Window::Window(QWidget* parent) : QWidget(parent), stack_(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
}

Window::~Window() {
    if (frameSaveTimer_ && frameSaveTimer_->isActive()) saveFrame();
    // Screens own their views; take the views out before the stack deletes them.
    for (auto& cover : covers_) {
        if (cover && cover->isViewLoaded()) cover->view()->setParent(nullptr);
    }
    if (root_) {
        root_->setAppeared(false);
        delete root_.data();
    }
}

void Window::setRootViewController(ViewController* controller) {
    if (root_ == controller) return;
    if (root_) {
        root_->setAppeared(false);
        stack_->removeWidget(root_->view());
        root_->deleteLater();
    }
    root_ = controller;
    if (!controller) return;
    controller->setParent(this);
    stack_->insertWidget(0, controller->view());
    if (covers_.isEmpty()) stack_->setCurrentIndex(0);
    if (isVisible() && covers_.isEmpty()) controller->setAppeared(true);
}

ViewController* Window::topViewController() const {
    for (auto it = covers_.rbegin(); it != covers_.rend(); ++it) {
        if (*it) return it->data();
    }
    return root_;
}

void Window::cover(ViewController* controller) {
    ViewController* covered = topViewController();
    if (covered) covered->setAppeared(false);
    covers_.append(controller);
    stack_->addWidget(controller->view());
    stack_->setCurrentWidget(controller->view());
    connect(controller, &ViewController::titleChanged, this, &Window::updateWindowTitle);
    if (auto* container = dynamic_cast<HasFirstContentViewController*>(controller)) {
        if (ViewController* first = container->firstContentViewController()) {
            connect(first, &ViewController::titleChanged, this, &Window::updateWindowTitle);
        }
    }
    updateWindowTitle();
    if (isVisible()) controller->setAppeared(true);
}

void Window::updateWindowTitle() {
    if (covers_.isEmpty() && baseTitle_.isNull()) return;
    if (baseTitle_.isNull()) baseTitle_ = windowTitle();
    std::string name;
    if (!covers_.isEmpty()) {
        ViewController* top = topViewController();
        name = top ? top->title() : std::string();
        if (name.empty()) {
            if (auto* container = dynamic_cast<HasFirstContentViewController*>(top)) {
                if (ViewController* first = container->firstContentViewController()) name = first->title();
            }
        }
    }
    setWindowTitle(name.empty() ? baseTitle_ : QString::fromStdString(name) + QStringLiteral(" — ") + baseTitle_);
}

void Window::uncover(ViewController* controller) {
    const qsizetype index = covers_.indexOf(controller);
    if (index < 0) return;
    const bool wasTop = topViewController() == controller;
    controller->setAppeared(false);
    covers_.removeAt(index);
    disconnect(controller, &ViewController::titleChanged, this, &Window::updateWindowTitle);
    if (auto* container = dynamic_cast<HasFirstContentViewController*>(controller)) {
        if (ViewController* first = container->firstContentViewController()) disconnect(first, nullptr, this, nullptr);
    }
    stack_->removeWidget(controller->view());
    controller->view()->setParent(nullptr);
    updateWindowTitle();
    if (!wasTop) return;
    if (ViewController* top = topViewController()) {
        stack_->setCurrentWidget(top->view());
        if (isVisible()) top->setAppeared(true);
    }
}

namespace {

// The shown bar buttons under a widget, leftmost first.
QList<QToolButton*> shownButtons(QWidget* root) {
    QList<QToolButton*> buttons;
    for (QToolButton* b : root->findChildren<QToolButton*>()) {
        if (b->isVisible() && b->isEnabled()) buttons.append(b);
    }
    std::sort(buttons.begin(), buttons.end(), [](QToolButton* a, QToolButton* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    return buttons;
}

// A control that takes typed text: Escape there belongs to the field, never to the screen.
bool isTextEntry(QWidget* widget) {
    if (auto* line = qobject_cast<QLineEdit*>(widget)) return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(widget)) return !text->isReadOnly();
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) return !text->isReadOnly();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->isEditable();
    return qobject_cast<QAbstractSpinBox*>(widget) != nullptr;
}

// Whether the screen shows a split of a sidebar and the screen it opened (the database window).
bool showsSplit(ViewController* controller) {
    if (dynamic_cast<SplitViewController*>(controller)) return true;
    for (ViewController* child : controller->childViewControllers()) {
        if (showsSplit(child)) return true;
    }
    return false;
}

bool isDoneOrCancel(const BarButtonItem* item) {
    return item && item->isSystemItem() &&
           (item->systemItem() == BarButtonItem::SystemItem::done ||
            item->systemItem() == BarButtonItem::SystemItem::cancel);
}

// The button Escape clicks when no control took the key: the covering screen's own Done or
// Cancel, unless the focus is in a field or the screen is split. A split screen's Done leaves
// all it shows (the database window: its filters, rows and edits); Escape there closes only
// what is open in it (a menu, a picker, an edit), which took the key before it came here.
QToolButton* escapeButton(const Window& window) {
    ViewController* top = window.topViewController();
    if (!top || top == window.rootViewController() || !top->isViewLoaded() || showsSplit(top)) return nullptr;
    if (QWidget* focus = QApplication::focusWidget()) {
        if (focus != top->view() && !top->view()->isAncestorOf(focus)) return nullptr;
        if (isTextEntry(focus)) return nullptr;
    }
    // The covering screen's own Done or Cancel: on its bar, or on its first content's.
    QList<ViewController*> owners{top};
    if (auto* container = dynamic_cast<HasFirstContentViewController*>(top)) {
        if (ViewController* first = container->firstContentViewController()) owners.append(first);
    }
    const QList<QToolButton*> shown = shownButtons(top->view());
    for (ViewController* owner : owners) {
        NavigationItem& bar = owner->navigationItem();
        for (BarButtonItem* item : bar.leftBarButtonItems() + bar.rightBarButtonItems()) {
            if (!isDoneOrCancel(item)) continue;
            for (QToolButton* button : shown) {
                if (button->defaultAction() == item) return button;
            }
        }
    }
    return nullptr;
}

// The window whose close a person agreed to, with every question about unsaved work answered.
QPointer<Window> closeConfirmed;

}  // namespace

void Window::keyPressEvent(QKeyEvent* event) {
    ViewController* top = topViewController();
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (QToolButton* button = escapeButton(*this)) button->click();
        return;
    }
    if (top && top->isViewLoaded() && event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier) {
        // The rightmost shown back button: the detail's, where a split shows two stacks.
        QToolButton* back = nullptr;
        for (QToolButton* b : shownButtons(top->view())) {
            if (b->objectName() == QLatin1String("BackButton")) back = b;
        }
        if (back) {
            back->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

bool Window::setFrameAutosaveName(const std::string& name, UserDefaults& store) {
    frameName_ = name;
    frameStore_ = &store;
    if (!frameSaveTimer_) {
        // Moves and resizes come in bursts while the user drags: saved once the burst ends.
        frameSaveTimer_ = new QTimer(this);
        frameSaveTimer_->setSingleShot(true);
        frameSaveTimer_->setInterval(500);
        connect(frameSaveTimer_, &QTimer::timeout, this, &Window::saveFrame);
    }
    const std::optional<PropertyValue::Bytes> stored = store.bytesValue(name);
    if (!stored || stored->empty()) return false;
    const QByteArray geometry(reinterpret_cast<const char*>(stored->data()), static_cast<qsizetype>(stored->size()));
    // restoreGeometry moves a frame that lies off every screen of today back onto one; one
    // larger than that screen's available area (a smaller screen than last time) is made to fit.
    if (!restoreGeometry(geometry)) return false;
    fitIntoScreen();
    return true;
}

namespace {

// The window's frame around its content: the real one once shown, else what a desktop's title
// bar and borders usually take.
QMargins frameMarginsOf(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect content = window.geometry();
    if (window.isVisible() && frame != content) {
        return {content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
                frame.bottom() - content.bottom()};
    }
    const int titleBar = std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window), 30);
    return {2, titleBar, 2, 4};
}

// The frame no larger than the area, moved the least way into it.
QRect fittedInside(QRect frame, const QRect& area) {
    frame.setSize(frame.size().boundedTo(area.size()));
    frame.moveTo(std::clamp(frame.x(), area.x(), area.x() + area.width() - frame.width()),
                 std::clamp(frame.y(), area.y(), area.y() + area.height() - frame.height()));
    return frame;
}

}  // namespace

void Window::setDefaultFrameSize(QSize size) {
    const QMargins margins = frameMarginsOf(*this);
    const QRect area = availableScreenArea(frameGeometry());
    QRect frame(QPoint(), size.grownBy(margins).boundedTo(area.size()));
    frame.moveCenter(area.center());
    setGeometry(fittedInside(frame, area).marginsRemoved(margins));
}

void Window::fitIntoScreen() {
    const QMargins margins = frameMarginsOf(*this);
    const QRect frame = geometry().marginsAdded(margins);
    const QRect area = availableScreenArea(frame);
    // A window that fits stays where it is (its real frame may be smaller than the allowance).
    const bool fits = frame.width() <= area.width() && frame.height() <= area.height() && area.contains(geometry());
    if (!fits) setGeometry(fittedInside(frame, area).marginsRemoved(margins));
}

void Window::saveFrame() {
    if (!frameStore_ || frameName_.empty()) return;
    if (frameSaveTimer_) frameSaveTimer_->stop();
    const QByteArray geometry = saveGeometry();
    frameStore_->set(frameName_, PropertyValue(PropertyValue::Bytes(geometry.begin(), geometry.end())));
}

void Window::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (frameSaveTimer_ && isVisible()) frameSaveTimer_->start();
}

void Window::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (frameSaveTimer_ && isVisible()) frameSaveTimer_->start();
}

void Window::closeEvent(QCloseEvent* event) {
    // Closing (the window's button, the desktop ending the session, quitting) never drops
    // unwritten work: the window stays until every question is answered; Cancel keeps it open.
    // The screen on top first, then the ones it covers.
    QList<QPointer<ViewController>> screens;
    for (auto it = covers_.rbegin(); it != covers_.rend(); ++it) screens.append(*it);
    screens.append(root_);
    const bool unsaved = std::any_of(screens.begin(), screens.end(), [](const QPointer<ViewController>& screen) {
        return screen && hasUnsavedWork(*screen);
    });
    if (closeConfirmed != this && unsaved) {
        event->ignore();
        QPointer<Window> self(this);
        confirmLeavingInTurn(std::move(screens), [self] {
            if (!self) return;
            closeConfirmed = self;
            self->close();
            closeConfirmed = nullptr;
        });
        return;
    }
    if (isVisible()) saveFrame();
    QWidget::closeEvent(event);
}

void Window::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (ViewController* top = topViewController()) top->setAppeared(true);
}

void Window::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (ViewController* top = topViewController()) top->setAppeared(false);
}

}  // namespace cobblemere
