#pragma once

#include <QList>
#include <QPointer>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

class QLabel;
class QHBoxLayout;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace cobblemere {

// A stack of screens with a navigation bar (back button titled after the screen below, the top
// screen's title, bar buttons and search field) and a toolbar showing the top screen's toolbar
// items. Only the top screen is shown.
class NavigationController : public ViewController, public HasFirstContentViewController {
    Q_OBJECT
public:
    explicit NavigationController(ViewController* root = nullptr, QObject* parent = nullptr);

    const QList<ViewController*>& viewControllers() const { return stack_; }
    void setViewControllers(const QList<ViewController*>& controllers, bool animated = false);
    ViewController* topViewController() const { return stack_.isEmpty() ? nullptr : stack_.last(); }
    ViewController* firstContentViewController() const override { return stack_.isEmpty() ? nullptr : stack_.first(); }

    void pushViewController(ViewController* controller, bool animated = true);
    // The popped screens are deleted once control returns to the event loop. The root stays.
    bool popViewController(bool animated = true);
    void popToRootViewController(bool animated = true);
    void popToViewController(ViewController* controller, bool animated = true);

    // A button of the container around this stack (a split view's column toggle), shown first on
    // the left of the bar while the root screen is on top, unless that screen shows it itself.
    BarButtonItem* columnButtonItem() const { return columnButton_; }
    void setColumnButtonItem(BarButtonItem* item);

    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden);
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden);

    // The bar's parts, for screens that style them and for tests.
    QWidget* navigationBar() const { return bar_; }
    QToolButton* backButton() const { return back_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QToolBar* toolbar() const { return toolbar_; }

protected:
    QWidget* loadView() override;
    void loadChildViews() override;
    void viewDidLoad() override;
    QList<ViewController*> childrenShown() const override;

private:
    void show(ViewController* newTop, ViewController* oldTop);
    void removeFromStack(ViewController* controller);
    void refreshBars();
    void watch(ViewController* controller);

    QList<ViewController*> stack_;
    QPointer<BarButtonItem> columnButton_;
    QWidget* bar_ = nullptr;
    QHBoxLayout* leftItems_ = nullptr;
    QHBoxLayout* rightItems_ = nullptr;
    QWidget* searchRow_ = nullptr;
    QToolButton* back_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    bool toolbarHidden_ = true;
    bool barHidden_ = false;
};

}  // namespace cobblemere
