#include "app/ui/AppDelegate.h"

#include <QApplication>
#include <QTimer>

#include "app/AppStoreReviewRequester.h"
#include "app/TemporaryFolders.h"
#include "browser/PreviewData.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "designer/ui/CMAlterTableViewController.h"
#include "editor/TextDocumentRegistry.h"
#include "editor/ui/CMTextView.h"
#include "editor/ui/CSVTextViewController.h"
#include "editor/ui/SpreadsheetTextEditor.h"
#include "foundation/preferences/UbiquitousKeyValueStoreHandler.h"
#include "foundation/ui/AppRoutes.h"
#include "foundation/ui/EditMenu.h"
#include "platform/ui/NavigationController.h"
#include "query/ui/QueryDocumentOpener.h"
#include "server/ApplicationInfo.h"
#include "server/ui/ShareServerViewController.h"
#include "transfer/CSVVirtualTable.h"
#include "workspace/ui/DatabaseViewController.h"

namespace cobblemere {

namespace {

// Every hand-off between screens of different modules, in one place. A route left unset here is a
// screen this build does not have; its control says so or is disabled.
void installRoutes() {
    AppRoutes& routes = appRoutes();

    // One cell's text in the value editor of the text screens.
    routes.cellTextEditor = [](ViewController& from, CellTextEditorRequest request) {
        auto* navigation = from.navigationController();
        if (!navigation) return;
        auto* editor = new SpreadsheetTextEditor;
        editor->setPresetText(request.presetText);
        editor->setReadOnly(request.readOnly);
        editor->setSavePressedCallback(std::move(request.save));
        navigation->pushViewController(editor, true);
    };

    // A blob in the hex editor.
    routes.cellHexEditor = {};

    // The export sheet of the data screens and the results pane.
    routes.dataExportSheet = {};

    // The filter editor of the data screens.
    routes.filterEditor = {};

    // The CSV import form.
    routes.importCSVScreen = {};

    // The database comparison form.
    routes.databaseDiffScreen = {};

    // The space statistics.
    routes.statisticsScreen = {};

    // The schema designer.
    routes.alterTableScreen = [](std::shared_ptr<CMLocalDatabaseTable> table, SchemaDidChange schemaDidChange) {
        return makeAlterTableViewController(std::move(table), std::move(schemaDidChange));
    };

    // The settings.
    routes.settingsScreen = {};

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
    QPointer<MainWindow> window = delegate.window();
    ViewController::setDoneDismissHook([window] {
        AppStoreReviewRequester::incrementProcessCompletedCount();
        QPointer<ViewController> browser =
            window ? dynamic_cast<BrowseFileListTabBarController*>(window->initialViewController()) : nullptr;
        AppStoreReviewRequester::Presenter presenter{
            [browser] { return !browser.isNull(); },
            [browser] { return browser && browser->presentedViewController() != nullptr; },
            [browser] { return browser && browser->isViewLoaded() && browser->view()->window() != nullptr; },
        };
        AppStoreReviewRequester::requestReviewIfAppropriate(
            appShortVersion(), std::move(presenter), [](std::chrono::milliseconds delay, std::function<void()> step) {
                QTimer::singleShot(delay, qApp, std::move(step));
            });
    });
}

}  // namespace

bool AppDelegate::didFinishLaunching() {
    installCSVModuleRegistration();
    CSVTextViewController::registerFileOpener();
    registerDatabaseOpener();
    registerQueryDocumentOpener();
    installRoutes();
    registerAppMenuItems();
    removeTemporaryFilterFolder();
    prepareRootViewController();
    keyValueStoreHandler_ = &UbiquitousKeyValueStoreHandler::shared();
    installReviewPromptCounting(*this);
    return true;
}

void AppDelegate::willTerminate() {
    TextDocumentRegistry::shared().saveAllDocuments();
    removeQuickLookPreviewFolder();
    removeQuickLookFolder();
}

}  // namespace cobblemere
