#include "app/ui/MainWindow.h"

#include "browser/ui/BrowseFileListTabBarController.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/ui/EditMenu.h"

namespace cobblemere {

MainWindow::MainWindow(QWidget* parent) : Window(parent), browser_(new BrowseFileListTabBarController()) {
    setWindowTitle(QString::fromStdString(CobblemereConstants::bundleName()));
    // Smaller where the screen is: every control stays on it.
    setDefaultFrameSize(QSize(1100, 720));
    EditMenu::installShortcuts(this);
}

MainWindow::~MainWindow() {
    // Never installed: the window's teardown does not know it.
    if (browser_ && rootViewController() != browser_) delete browser_.data();
}

ViewController* MainWindow::initialViewController() const {
    if (ViewController* root = rootViewController()) return root;
    return browser_;
}

void MainWindow::makeKeyAndVisible() {
    if (browser_ && !rootViewController()) setRootViewController(browser_);
    show();
    raise();
    activateWindow();
}

}  // namespace cobblemere
