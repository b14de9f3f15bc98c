/*
 * Wires the application together at launch, runs requests handed over by other processes, and
 * shows errors and store notices as alerts. A query or CSV import runs on a detached thread and
 * comes back through the main queue, where its finish method shows a failure, frees the slot and
 * answers the requester. Queued work holds a weak reference to `lifetime_` and checks it before
 * touching the delegate, which may be gone by then. Alerts pass through one queued function that
 * puts them over the topmost screen.
 */
#include "app/ui/AppDelegate.h"

#include <QApplication>
#include <QTimer>

#include <thread>

#include "app/AppStoreReviewRequester.h"
#include "app/ImportCSVIntentHandler.h"
#include "app/IntentJSON.h"
#include "app/RunQueryIntentHandler.h"
#include "app/ui/Application.h"
#include "foundation/LocalizedTexts.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AlertController.h"
#include "app/TemporaryFolders.h"
#include "browser/PreviewData.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "data/ui/FilterEditorTableViewController.h"
#include "designer/ui/CMAlterTableViewController.h"
#include "editor/TextDocumentRegistry.h"
#include "editor/ui/CMTextView.h"
#include "editor/ui/CSVTextViewController.h"
#include "editor/ui/SpreadsheetTextEditor.h"
#include "foundation/ApplicationInfo.h"
#include "foundation/preferences/UbiquitousKeyValueStoreHandler.h"
#include "foundation/ui/AppRoutes.h"
#include "foundation/ui/EditMenu.h"
#include "hexeditor/ui/CMHexEditorViewController.h"
#include "platform/StoreNotices.h"
#include "platform/ui/NavigationController.h"
#include "query/ui/QueryDocumentOpener.h"
#include "server/ui/ShareServerViewController.h"
#include "settings/ui/SettingsTableViewController.h"
#include "transfer/CSVVirtualTable.h"
#include "transfer/ui/DataExportViewController.h"
#include "transfer/ui/DataImportCSVTableViewController.h"
#include "workspace/ui/DatabaseDiffTableViewController.h"
#include "workspace/ui/DatabaseViewController.h"
#include "workspace/ui/StatisticsSpreadSheetViewController.h"

namespace cobblemere {

namespace {

// Every hand-off between screens of different modules, in one place. A route left unset here is a
// screen this build does not have; its control says so or is disabled.
void installRoutes() {
    AppRoutes& routes = appRoutes();

    // One cell's text in the value editor of the text screens.
    routes.cellTextEditor = [](ViewController& from, CellTextEditorRequest request) {
        // A screen outside a navigation controller has nowhere to push the editor, so the request
        // is dropped and its save callback is not called.
        auto* navigation = from.navigationController();
        if (!navigation) return;
        auto* editor = new SpreadsheetTextEditor;
        editor->setPresetText(request.presetText);
        editor->setReadOnly(request.readOnly);
        editor->setSavePressedCallback(std::move(request.save));
        navigation->pushViewController(editor, true);
    };

    // A blob in the hex editor: editable with a save callback, read-only without one.
    routes.cellHexEditor = [](ViewController& from, CellHexEditorRequest request) {
        // The grid's preview hands its navigation controller itself.
        auto* navigation = qobject_cast<NavigationController*>(&from);
        if (!navigation) navigation = from.navigationController();
        if (!navigation) return;
        auto* editor = new CMHexEditorViewController;
        editor->setPresetData(std::move(request.presetData));
        editor->setReadonlyMode(request.readOnly);
        editor->setSaveButtonPressedCallback(std::move(request.save));
        navigation->pushViewController(editor, true);
    };

    // The export sheet of the data screens and the results pane.
    routes.dataExportSheet = [](ViewController& from, ExportDataProtocol& source) {
        DataExportViewController::presentExport(from, source);
    };

    // The filter editor of the data screens, as a sheet on the filter file.
    routes.filterEditor = [](ViewController& host, FilterEditorRequest request) {
        FilterEditorTableViewController::presentEditor(host, std::move(request));
    };

    // The CSV import form.
    routes.importCSVScreen = [](const std::filesystem::path& databaseURL, SchemaDidChange schemaDidChange) {
        auto* screen = new DataImportCSVTableViewController;
        screen->databaseURL = databaseURL;
        screen->schemaDidChange = std::move(schemaDidChange);
        return screen;
    };

    // The database comparison form.
    routes.databaseDiffScreen = [](const std::filesystem::path& databaseURL) -> ViewController* {
        auto* form = new DatabaseDiffTableViewController;
        // Without a path the form keeps whatever `database1URL` it was constructed with.
        if (!databaseURL.empty()) form->database1URL = databaseURL;
        return form;
    };

    // The space statistics.
    routes.statisticsScreen = [](std::shared_ptr<CMDatabaseProtocol> database) -> ViewController* {
        return new StatisticsSpreadSheetViewController(std::move(database));
    };

    // The schema designer.
    routes.alterTableScreen = [](std::shared_ptr<CMLocalDatabaseTable> table, SchemaDidChange schemaDidChange) {
        return makeAlterTableViewController(std::move(table), std::move(schemaDidChange));
    };

    // The settings.
    routes.settingsScreen = [] { return makeSettingsScreen(); };

    // The web server's Connect screen, modal with its own navigation bar.
    routes.connectScreen = []() -> ViewController* {
        auto* navigation = new NavigationController(new ShareServerViewController());
        navigation->setModalPresentationStyle(ModalPresentationStyle::formSheet);
        return navigation;
    };
}

// A document screen closed with Done counts as a finished piece of work; the rating prompt is
// asked for over the browser's tab bar controller.
void installReviewPromptCounting(const AppDelegate& delegate) {
    // The hook is stored outside the delegate and may run after the window is destroyed; the
    // QPointer then reads as null instead of dangling.
    QPointer<MainWindow> window = delegate.window();
    ViewController::setDoneDismissHook([window] {
        AppStoreReviewRequester::incrementProcessCompletedCount();
        QPointer<ViewController> browser =
            window ? dynamic_cast<BrowseFileListTabBarController*>(window->initialViewController()) : nullptr;
        // These are callables rather than values because the request can be delayed: each one
        // looks at the browser again when asked. If the window's first screen is of another class,
        // the cast gives null and the first check answers false.
        AppStoreReviewRequester::Presenter presenter{
            [browser] { return !browser.isNull(); },
            [browser] { return browser && browser->presentedViewController() != nullptr; },
            [browser] { return browser && browser->isViewLoaded() && browser->view()->window() != nullptr; },
        };
        AppStoreReviewRequester::requestReviewIfAppropriate(
            appShortVersion(), std::move(presenter), [](std::chrono::milliseconds delay, std::function<void()> step) {
                // With qApp as context, Qt drops the pending step if the application object is
                // destroyed first.
                QTimer::singleShot(delay, qApp, std::move(step));
            });
    });
}

}  // namespace

// Openers, routes and menu items are registered before prepareRootViewController, so they are in
// place when the first screens are made. The clean-up of old temporaries also comes before that
// point.
bool AppDelegate::didFinishLaunching() {
    installCSVModuleRegistration();
    CSVTextViewController::registerFileOpener();
    FilterEditorTableViewController::registerFileOpener();
    registerDatabaseOpener();
    registerQueryDocumentOpener();
    installRoutes();
    registerAppMenuItems();
    removeTemporaryFilterFolder();
    removeLeftoverSaveTemporaries();
    prepareRootViewController();
    keyValueStoreHandler_ = &UbiquitousKeyValueStoreHandler::shared();
    installReviewPromptCounting(*this);
    // What was set aside or left out of the user's stored files is said once, also later on.
    std::weak_ptr<int> alive = lifetime_;
    // The alert is left to the main queue, since the notification handler itself should do no
    // interface work. The weak reference is tested there, just before `this` is used.
    auto showSoon = [this, alive](const Notification&) {
        DispatchQueue::main().async([this, alive] {
            if (alive.lock()) showStoreNotices();
        });
    };
    // Observing starts before the first showing, so a notice added between the two is not missed.
    storeNoticesToken_ = NotificationCenter::defaultCenter().addObserver(StoreNotices::didAddNotification, showSoon);
    showStoreNotices();
    return true;
}

void AppDelegate::showStoreNotices() {
    // This test comes before takePending, so that without a root screen the messages are not taken
    // and then lost.
    if (!rootViewController()) return;
    const auto messages = StoreNotices::takePending();
    if (messages.empty()) return;
    std::string text;
    // Messages are separated by an empty line: "a" and "b" become "a", an empty line, "b".
    for (const auto& message : messages) text += (text.empty() ? "" : "\n\n") + message;
    // One alert says them all: what arrives while it is waiting or shown joins it.
    if (storeNoticesAlert_ && (storeNoticesAlertWaiting_ || storeNoticesAlert_->presentingViewController())) {
        storeNoticesAlert_->setMessage(storeNoticesAlert_->message().value_or("") + "\n\n" + text);
        return;
    }
    auto* alert = new AlertController(localizedString("Not Everything Stored Could Be Used"), text,
                                      AlertController::Style::alert);
    alert->addAction(AlertAction{localizedString("OK"), AlertAction::Style::defaultStyle, {}});
    storeNoticesAlert_ = alert;
    // Presentation is only queued, so until it runs the alert has no presenting controller.
    // Without this flag a second call in that gap would create another alert instead of extending
    // this one.
    storeNoticesAlertWaiting_ = true;
    presentAlert(alert, [this, alive = std::weak_ptr<int>(lifetime_)] {
        // From here on the alert's presenting controller tells whether it is still shown.
        if (alive.lock()) storeNoticesAlertWaiting_ = false;
    });
}

ViewController* AppDelegate::rootViewController() const { return window_ ? window_->initialViewController() : nullptr; }

void AppDelegate::showIntentError(const std::optional<std::string>& message, const std::string& fallback) {
    showError(message.value_or(fallback));
}

void AppDelegate::showError(const std::string& message) { presentAlert(localizedError(), message); }

void AppDelegate::presentAlert(const std::string& title, const std::string& message) {
    auto* alert = new AlertController(title, message, AlertController::Style::alert);
    alert->addAction(AlertAction{localizedString("OK"), AlertAction::Style::defaultStyle, {}});
    presentAlert(alert, {});
}

void AppDelegate::presentAlert(AlertController* alert, std::function<void()> presented) {
    // Both pointers are weak because the window or the alert may be destroyed before the queued
    // block runs.
    QPointer<ViewController> root = rootViewController();
    QPointer<AlertController> guarded = alert;
    // Over whatever is shown by then (another run's alert too), so that no error goes unseen.
    DispatchQueue::main().async([root, guarded, presented = std::move(presented)] {
        if (guarded && root) {
            // Follows the chain of presented screens to its end: if the root shows a sheet and the
            // sheet shows an alert, the new alert goes over that alert.
            ViewController* top = root;
            while (top->presentedViewController()) top = top->presentedViewController();
            top->present(guarded, true);
        } else if (guarded) {
            // With no root nothing takes over the alert, so it is deleted here.
            delete guarded.data();
        }
        // Called even when nothing could be shown, so a caller waiting on it, such as the store
        // notices flag, does not stay stuck.
        if (presented) presented();
    });
}

void AppDelegate::hideProgressHUD() {
    if (ViewController* root = rootViewController()) root->hideProgressHUD();
}

namespace {

// Runs `work` on its own thread and `done` with its result on the main queue, unless the
// delegate is gone by then.
template <typename Result>
void runOffMainThread(std::weak_ptr<int> alive, std::function<Result()> work, std::function<void(Result)> done) {
    // The thread is detached and nobody joins it, so `work` must own all it uses. It must not
    // throw either: an exception leaving a thread function ends the process.
    std::thread([alive = std::move(alive), work = std::move(work), done = std::move(done)] {
        // Held by shared pointer so that copies of the queued block share one result, which is
        // then moved into `done`.
        auto result = std::make_shared<Result>(work());
        DispatchQueue::main().async([alive, result, done] {
            if (alive.lock()) done(std::move(*result));
        });
    }).detach();
}

// For "running a query" the error reads "the application is already running a query; try again
// when it has finished".
HandOverReply busyReply(const std::string& what) {
    HandOverReply reply;
    reply.busy = true;
    reply.error = "the application is already " + what + "; try again when it has finished";
    return reply;
}

}  // namespace

void AppDelegate::performRunQueryIntent(const RunQueryIntent& intent, IntentReply reply) {
    // A set handler marks a query in progress. A second request is turned away without touching
    // the first one's handler or reply. Imports have their own marker, so a query does not block
    // an import.
    if (runQueryIntentHandler_) {
        if (reply) reply(busyReply("running a query"));
        return;
    }
    if (ViewController* root = rootViewController()) root->showProgressHUD(localizedString("Running query..."));
    runQueryIntentHandler_ = std::make_shared<RunQueryIntentHandler>();
    runQueryReply_ = std::move(reply);
    // The worker gets its own share of the handler and a copy of the intent, so neither depends on
    // the delegate staying alive. The in-background argument of handle() stays false, so the run
    // is not offered to a running application.
    auto handler = runQueryIntentHandler_;
    runOffMainThread<RunQueryIntentResponse>(
        lifetime_, [handler, intent] { return handler->handle(intent); },
        [this](RunQueryIntentResponse response) { finishRunQueryIntent(response); });
}

void AppDelegate::finishRunQueryIntent(const RunQueryIntentResponse& response) {
    // Success returns to whoever asked: the waiting command prints the results.
    if (response.code != RunQueryIntentResponseCode::success) {
        showIntentError(response.errorMessage, localizedString("Run query error."));
    }
    hideProgressHUD();
    // The slot is freed before the reply is called, so a new query started from within the reply
    // is not refused as busy.
    runQueryIntentHandler_.reset();
    // The exchange empties the member first, so the reply is called at most once, and one stored
    // by a new query meanwhile is not overwritten.
    if (auto reply = std::exchange(runQueryReply_, {})) {
        HandOverReply answer;
        // Accepted means that the request was run, even if the query failed; the failure itself
        // travels in the response.
        answer.accepted = true;
        answer.response = IntentJSON::toJSON(response);
        reply(std::move(answer));
    }
}

// Follows the same steps as a query, with its own handler and reply members: refuse when busy,
// store both, run off the main thread, finish on the main queue.
void AppDelegate::performImportCSVIntent(const ImportCSVIntent& intent, IntentReply reply) {
    if (importCSVIntentHandler_) {
        if (reply) reply(busyReply("importing CSV"));
        return;
    }
    if (ViewController* root = rootViewController()) root->showProgressHUD(localizedString("Importing CSV..."));
    importCSVIntentHandler_ = std::make_shared<ImportCSVIntentHandler>();
    importCSVReply_ = std::move(reply);
    auto handler = importCSVIntentHandler_;
    runOffMainThread<ImportCSVIntentResponse>(
        lifetime_, [handler, intent] { return handler->handle(intent); },
        [this](ImportCSVIntentResponse response) { finishImportCSVIntent(response); });
}

void AppDelegate::finishImportCSVIntent(const ImportCSVIntentResponse& response) {
    if (response.code != ImportCSVIntentResponseCode::success) {
        showIntentError(response.errorMessage, localizedString("Importing CSV error."));
    }
    hideProgressHUD();
    importCSVIntentHandler_.reset();
    // As with queries, handler and reply are both cleared before the answer goes out, and a failed
    // import is still answered as accepted, with its error code in the response.
    if (auto reply = std::exchange(importCSVReply_, {})) {
        HandOverReply answer;
        answer.accepted = true;
        answer.response = IntentJSON::toJSON(response);
        reply(std::move(answer));
    }
}

void AppDelegate::handleHandOver(HandOverRequest request, IntentReply reply) {
    switch (request.kind) {
    case HandOverRequest::Kind::open: {
        HandOverReply answer;
        // Files are opened at once and answered before returning, while the other two kinds keep
        // the reply until their work is done. Here `reply` is called unchecked, so it must not be
        // empty.
        answer.accepted = acceptHandedOverFiles(*this, request.files, answer.error);
        reply(std::move(answer));
        return;
    }
    case HandOverRequest::Kind::runQuery:
        // The request must carry the intent that belongs to its kind, since it is dereferenced
        // without a test.
        performRunQueryIntent(*request.runQuery, std::move(reply));
        return;
    case HandOverRequest::Kind::importCSV:
        performImportCSVIntent(*request.importCSV, std::move(reply));
        return;
    }
}

void AppDelegate::willTerminate() {
    // Documents are saved first, while the preview folders removed below still exist.
    TextDocumentRegistry::shared().saveAllDocuments();
    removeQuickLookPreviewFolder();
    removeQuickLookFolder();
}

}  // namespace cobblemere
