#pragma once

#include <QPointer>

#include "browser/ui/BrowseFileListTabBarController.h"
#include "platform/ui/Window.h"

namespace cobblemere {

// The application's one window. It is made with its first screen, the document browser, which
// stays unloaded until the window is first shown, so launch preparation can configure it.
class MainWindow : public Window {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The browser the window shows; installed as root on first show.
    BrowseFileListTabBarController* browser() const { return browser_; }
    // The root screen now, or the one it will show.
    ViewController* initialViewController() const;

    // Installs the browser as root (loading it) and shows the window.
    void makeKeyAndVisible();

protected:
    // While a script runs (its screen may be gone), closing asks first: quitting stops it.
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<BrowseFileListTabBarController> browser_;
    // Set while the close agreed to despite running scripts goes on.
    bool quitWhileRunningAgreed_ = false;
};

}  // namespace cobblemere
