#include "app/ui/Application.h"

#include <QApplication>
#include <QMainWindow>

#include "foundation/ui/EditMenu.h"
#include "platform/ui/MainExecutor.h"

namespace cobblemere {

int runApplication(int argc, char** argv, const std::vector<std::string>& /*files*/) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Cobblemere");
    installQtMainExecutor();
    registerAppMenuItems();
    QMainWindow window;
    window.setWindowTitle("Cobblemere");
    window.resize(1100, 720);
    EditMenu::installShortcuts(&window);
    window.show();
    return app.exec();
}

}  // namespace cobblemere
