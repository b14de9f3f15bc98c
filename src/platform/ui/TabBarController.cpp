/*
 * Keeps a list of child screens and mirrors it in a tab widget, which exists only once the view is
 * loaded; until then tabs_ and selected_ alone hold the state. Switching tabs goes through
 * select(), whether from code or from a click, while setting new screens starts again at the
 * first. updating_ marks index changes made by this class, so the currentChanged signal they raise
 * is not taken for a click.
 */
#include "platform/ui/TabBarController.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/LocalizedString.h"

namespace cobblemere {

TabBarController::TabBarController(QObject* parent) : ViewController(parent) {}

QWidget* TabBarController::loadView() {
    auto* root = new QWidget();
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    tabWidget_ = new QTabWidget(root);
    tabWidget_->setDocumentMode(true);
    auto name = [this] {
        tabWidget_->setAccessibleName(QString::fromStdString(title().empty() ? localizedString("Tabs") : title()));
    };
    name();
    // The tab widget is the connection's context, so the lambda cannot run after that widget is
    // gone.
    connect(this, &ViewController::titleChanged, tabWidget_, name);
    layout->addWidget(tabWidget_);
    return root;
}

void TabBarController::loadChildViews() {
    updating_ = true;
    for (ViewController* c : tabs_) tabWidget_->addTab(c->view(), QString::fromStdString(c->title()));
    if (selected_ >= 0) tabWidget_->setCurrentIndex(selected_);
    updating_ = false;
    connect(tabWidget_, &QTabWidget::currentChanged, this, [this](int index) {
        if (!updating_) select(index, true);
    });
}

void TabBarController::setViewControllers(const QList<ViewController*>& controllers) {
    ViewController* previous = selectedViewController();
    if (previous) previous->setAppeared(false);
    updating_ = true;
    for (ViewController* old : tabs_) {
        if (controllers.contains(old)) continue;
        if (tabWidget_) tabWidget_->removeTab(tabWidget_->indexOf(old->view()));
        old->removeFromParentViewController();
        old->deleteLater();
    }
    // clear() takes the pages out without deleting them, so screens that stay are added again
    // below in the new order.
    if (tabWidget_) tabWidget_->clear();
    tabs_.clear();
    for (ViewController* c : controllers) {
        if (!c || tabs_.contains(c)) continue;
        // A screen kept from the previous list already has its parent and its title connection;
        // connecting again would run the handler twice.
        if (c->parentViewController() != this) {
            addChildViewController(c);
            c->didMoveToParentViewController(this);
            connect(c, &ViewController::titleChanged, this, [this, c] {
                if (tabWidget_) {
                    tabWidget_->setTabText(tabWidget_->indexOf(c->view()), QString::fromStdString(c->title()));
                }
            });
        }
        tabs_.append(c);
        if (tabWidget_) tabWidget_->addTab(c->view(), QString::fromStdString(c->title()));
    }
    // The first tab is selected even when the previously selected screen is still in the list.
    selected_ = tabs_.isEmpty() ? -1 : 0;
    if (tabWidget_ && selected_ >= 0) tabWidget_->setCurrentIndex(0);
    updating_ = false;
    if (isAppeared() && selectedViewController()) selectedViewController()->setAppeared(true);
}

ViewController* TabBarController::selectedViewController() const {
    return selected_ >= 0 && selected_ < tabs_.size() ? tabs_[selected_] : nullptr;
}

void TabBarController::setSelectedIndex(int index) { select(index, false); }

void TabBarController::setSelectedViewController(ViewController* controller) {
    const qsizetype index = tabs_.indexOf(controller);
    if (index >= 0) select(static_cast<int>(index), false);
}

QList<ViewController*> TabBarController::childrenShown() const {
    if (ViewController* c = selectedViewController()) return {c};
    return {};
}

void TabBarController::select(int index, bool byUser) {
    if (index < 0 || index >= tabs_.size() || index == selected_) return;
    ViewController* target = tabs_[index];
    if (byUser && shouldSelect && !shouldSelect(*this, target)) {
        updating_ = true;
        // The tab widget has already switched when it reports a click, so a refusal has to put the
        // old index back.
        if (tabWidget_) tabWidget_->setCurrentIndex(selected_);
        updating_ = false;
        return;
    }
    ViewController* old = selectedViewController();
    // The old screen disappears before selected_ changes and the new one appears after it, so each
    // hears of it while it is the selected one.
    if (isAppeared() && old) old->setAppeared(false);
    selected_ = index;
    if (tabWidget_ && tabWidget_->currentIndex() != index) {
        updating_ = true;
        tabWidget_->setCurrentIndex(index);
        updating_ = false;
    }
    if (isAppeared()) target->setAppeared(true);
    if (byUser && didSelect) didSelect(*this, target);
}

}  // namespace cobblemere
