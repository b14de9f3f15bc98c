#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/KeyCommand.h"

#include <QWidget>
#include <QDialog>

namespace cobblemere {

class BarButtonItem;
class NavigationController;
class NavigationItem;
class SplitViewController;
class TabBarController;
class Window;

enum class ModalPresentationStyle {
    fullScreen,  // covers the window's content until dismissed
    pageSheet,   // a window-modal dialog
    formSheet,   // a smaller window-modal dialog
    popover,     // a popup anchored at its source
};

// Where a popover points: a bar button, or a rectangle of a widget.
struct PopoverPresentation {
    QPointer<QWidget> sourceView;
    QRect sourceRect;  // in sourceView's coordinates; empty = the whole widget
    QPointer<BarButtonItem> barButtonItem;
};

// A container that names the screen carrying its navigation buttons.
class HasFirstContentViewController {
public:
    virtual ~HasFirstContentViewController() = default;
    virtual class ViewController* firstContentViewController() const = 0;
};

// One screen: owns a lazily built view, follows the appearance lifecycle, has a navigation item
// and toolbar items, may contain children and may present another screen. Screens run on the
// UI thread; only showAlert may be called from any thread.
class ViewController : public QObject {
    Q_OBJECT
public:
    explicit ViewController(QObject* parent = nullptr);
    ~ViewController() override;

    // The view, built on first use by loadView() followed by viewDidLoad().
    QWidget* view();
    bool isViewLoaded() const { return view_ != nullptr; }

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    NavigationItem& navigationItem();
    const QList<BarButtonItem*>& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(QList<BarButtonItem*> items);

    // Keyboard shortcuts answered while focus is inside this screen's view.
    void addKeyCommand(KeyCommand command);
    const std::vector<KeyCommand>& keyCommands() const { return keyCommands_; }

    // Containment.
    ViewController* parentViewController() const { return parent_; }
    const QList<ViewController*>& childViewControllers() const { return children_; }
    void addChildViewController(ViewController* child);  // takes ownership
    void removeFromParentViewController();               // gives ownership back to the caller
    // Told around a change of parent; containers call didMove after adding a child.
    virtual void willMoveToParentViewController(ViewController*) {}
    virtual void didMoveToParentViewController(ViewController*) {}
    NavigationController* navigationController() const;
    SplitViewController* splitViewController() const;
    TabBarController* tabBarController() const;

    // Presentation. The presented screen is owned by this one and deleted after dismissal.
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
    PopoverPresentation& popoverPresentation() { return popover_; }
    void present(ViewController* controller, bool animated = true, std::function<void()> completion = {});
    // Dismisses what this screen presents, or, when it presents nothing, this screen itself (or
    // the presented container it lives in).
    void dismiss(bool animated = true, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return presented_; }
    ViewController* presentingViewController() const { return presenting_; }
    // The dialog or popup that shows this screen while it is presented as a sheet or popover.
    QDialog* presentationContainer() const { return container_; }
    // While this screen or a screen it contains says so, the user cannot close the sheet or
    // popover it is shown in (Escape, the close button); dismiss() still closes it.
    bool isModalInPresentation() const { return modalInPresentation_; }
    void setModalInPresentation(bool modal) { modalInPresentation_ = modal; }
    bool blocksUserDismissal() const;

    bool isAppeared() const { return appeared_; }
    // Drives the appearance callbacks of this screen and the children it shows; containers and
    // windows call it, screens do not.
    void setAppeared(bool appeared);

    // --- Utilities every screen has ---

    // Adds the child and its view; the caller lays the view out.
    void embedChildViewController(ViewController* child);
    // A one-button alert presented by this screen. Safe from any thread: always scheduled on the
    // main queue, never shown at once.
    void showAlert(const std::string& title, const std::optional<std::string>& message = std::nullopt);
    // The progress overlay on the given view, or on the default host (the tab bar controller's
    // view, else the navigation controller's, else this screen's).
    void showProgressHUD(const std::optional<std::string>& text = std::nullopt, QWidget* view = nullptr);
    void hideProgressHUD(QWidget* view = nullptr);
    QWidget* progressHUDHost();
    // Runs the work on its own new serial queue labelled "async exec" under the overlay; then,
    // on the main queue, beforeHideHUD, hiding the overlay, afterHideHUD. The callbacks are
    // skipped when the screen is gone by then.
    void asyncExec(const std::optional<std::string>& hudText, std::function<void()> work,
                   std::function<void()> beforeHideHUD = {}, std::function<void()> afterHideHUD = {});
    void showSplitViewDisplayModeButton();
    void addCancelToDismissButton();
    void addDoneToDismissButton();
    void cancelToDismissButtonPressed();
    void doneToDismissButtonPressed();
    // Installs the navigation item's search field and routes its text to updateSearchResults.
    void setUpSearchController();

    // Called after a Done button closed a screen (the application counts completed processes).
    static void setDoneDismissHook(std::function<void()> hook);

signals:
    void titleChanged();
    void toolbarItemsChanged();

protected:
    // The size a sheet showing this screen should have; invalid = the style's default.
    virtual QSize preferredContentSize() { return {}; }
    // Builds the view; the default is an empty widget.
    virtual QWidget* loadView();
    // Containers put their children's views into their own here: after this screen's view is
    // set, so a child that reaches for its container's view while loading finds it (instead of
    // loading a second one), and before viewDidLoad.
    virtual void loadChildViews() {}
    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}
    // The search field's text changed.
    virtual void updateSearchResults(const std::string&) {}
    // The children whose views are on screen while this screen is; containers narrow it.
    virtual QList<ViewController*> childrenShown() const { return children_; }
    // Called by the dismissal path before the presented screen is torn down.
    void finishDismissal(std::function<void()> completion);

    friend class Window;

private:
    void attachPresented(ViewController* controller);
    void detachPresented();

    QPointer<QWidget> view_;
    std::string title_;
    NavigationItem* navigationItem_ = nullptr;
    QList<BarButtonItem*> toolbarItems_;
    std::vector<KeyCommand> keyCommands_;
    ViewController* parent_ = nullptr;
    QList<ViewController*> children_;
    QPointer<ViewController> presented_;
    ViewController* presenting_ = nullptr;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::pageSheet;
    PopoverPresentation popover_;
    QPointer<QDialog> container_;
    QPointer<Window> coveredWindow_;
    bool appeared_ = false;
    bool dismissing_ = false;
    bool modalInPresentation_ = false;
};

}  // namespace cobblemere
