#include "app/ui/Application.h"

#include <QApplication>
#include <QMainWindow>

namespace cobblemere {

int runApplication(int argc, char** argv, const std::vector<std::string>& /*files*/) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Cobblemere");
    QMainWindow window;
    window.setWindowTitle("Cobblemere");
    window.resize(1100, 720);
    window.show();
    return app.exec();
}

}  // namespace cobblemere
