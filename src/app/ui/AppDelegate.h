#pragma once

#include <QPointer>

#include "app/ui/CMAppDelegateProtocol.h"
#include "app/ui/MainWindow.h"

namespace cobblemere {

class UbiquitousKeyValueStoreHandler;

// The application's launch and exit steps around its one window.
class AppDelegate : public CMAppDelegateProtocol {
public:
    AppDelegate() = default;

    MainWindow* window() const override { return window_; }
    void setWindow(MainWindow* window) override { window_ = window; }

    // In this order: the shared edit-menu items, removal of the last run's unsaved filters, the
    // root browser's preparation, the key-value mirror's handler (made once per process).
    bool didFinishLaunching();
    // Removes this run's preview files.
    void willTerminate();

    UbiquitousKeyValueStoreHandler* keyValueStoreHandler() const { return keyValueStoreHandler_; }

private:
    QPointer<MainWindow> window_;
    UbiquitousKeyValueStoreHandler* keyValueStoreHandler_ = nullptr;
};

}  // namespace cobblemere
