#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "app/HandOverMessage.h"
#include "app/IntentDefinitions.h"
#include "app/ui/CMAppDelegateProtocol.h"
#include "app/ui/MainWindow.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/AlertController.h"

namespace cobblemere {

class UbiquitousKeyValueStoreHandler;
class RunQueryIntentHandler;
class ImportCSVIntentHandler;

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

    // Intents handed to the application. Each runs off the main thread under the progress
    // overlay ("Running query..." / "Importing CSV..."); its response goes to `reply` (the
    // waiting command, if any) and, unless it succeeded, into an "Error" alert. While one of a
    // kind runs, another of that kind is answered at once with a busy refusal.
    using IntentReply = std::function<void(HandOverReply)>;
    void performRunQueryIntent(const RunQueryIntent& intent, IntentReply reply = {});
    void finishRunQueryIntent(const RunQueryIntentResponse& response);
    void performImportCSVIntent(const ImportCSVIntent& intent, IntentReply reply = {});
    void finishImportCSVIntent(const ImportCSVIntentResponse& response);
    void hideProgressHUD();
    bool isRunningQueryIntent() const { return static_cast<bool>(runQueryIntentHandler_); }
    bool isImportingCSVIntent() const { return static_cast<bool>(importCSVIntentHandler_); }
    // Any hand-over: files open as acceptHandedOverFiles decides, intents run as above.
    void handleHandOver(HandOverRequest request, IntentReply reply);
    // An "Error" alert over whatever the window shows, so that the user sees it.
    void showError(const std::string& message);
    // One alert with what the stores could not use of the user's files and not shown yet.
    void showStoreNotices();

private:
    ViewController* rootViewController() const;
    void showIntentError(const std::optional<std::string>& message, const std::string& fallback);
    void presentAlert(const std::string& title, const std::string& message);
    // Presents the alert on a later turn of the main queue, then calls `presented`.
    void presentAlert(AlertController* alert, std::function<void()> presented);

    std::shared_ptr<RunQueryIntentHandler> runQueryIntentHandler_;
    IntentReply runQueryReply_;
    std::shared_ptr<ImportCSVIntentHandler> importCSVIntentHandler_;
    IntentReply importCSVReply_;
    // Work finishing after the delegate is gone finds this expired.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);

    QPointer<MainWindow> window_;
    UbiquitousKeyValueStoreHandler* keyValueStoreHandler_ = nullptr;
    ObserverToken storeNoticesToken_;
    QPointer<AlertController> storeNoticesAlert_;  // the alert saying them, until it is dismissed
    bool storeNoticesAlertWaiting_ = false;         // ... made but not presented yet
};

}  // namespace cobblemere
