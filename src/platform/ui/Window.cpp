#include "platform/ui/Window.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/ui/ViewController.h"

namespace cobblemere {

Window::Window(QWidget* parent) : QWidget(parent), stack_(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
}

Window::~Window() {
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
    if (isVisible()) controller->setAppeared(true);
}

void Window::uncover(ViewController* controller) {
    const qsizetype index = covers_.indexOf(controller);
    if (index < 0) return;
    const bool wasTop = topViewController() == controller;
    controller->setAppeared(false);
    covers_.removeAt(index);
    stack_->removeWidget(controller->view());
    controller->view()->setParent(nullptr);
    if (!wasTop) return;
    if (ViewController* top = topViewController()) {
        stack_->setCurrentWidget(top->view());
        if (isVisible()) top->setAppeared(true);
    }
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
