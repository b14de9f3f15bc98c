#pragma once

#include <QList>
#include <functional>

#include "platform/ui/ViewController.h"

class QTabWidget;

namespace cobblemere {

// Screens side by side as tabs; each tab is titled after its screen. Only the selected screen
// appears.
class TabBarController : public ViewController {
    Q_OBJECT
public:
    explicit TabBarController(QObject* parent = nullptr);

    const QList<ViewController*>& viewControllers() const { return tabs_; }
    void setViewControllers(const QList<ViewController*>& controllers);  // takes ownership
    int selectedIndex() const { return selected_; }
    ViewController* selectedViewController() const;
    void setSelectedIndex(int index);
    void setSelectedViewController(ViewController* controller);

    // Asked before the user switches tabs; false keeps the current tab.
    std::function<bool(TabBarController&, ViewController*)> shouldSelect;
    std::function<void(TabBarController&, ViewController*)> didSelect;

    QTabWidget* tabWidget() const { return tabWidget_; }

protected:
    QWidget* loadView() override;
    void loadChildViews() override;
    QList<ViewController*> childrenShown() const override;

private:
    void select(int index, bool byUser);

    QList<ViewController*> tabs_;
    QTabWidget* tabWidget_ = nullptr;
    int selected_ = -1;
    bool updating_ = false;
};

}  // namespace cobblemere
