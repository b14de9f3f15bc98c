#include "app/ui/AppDelegate.h"

#include "app/TemporaryFolders.h"
#include "browser/PreviewData.h"
#include "data/ui/CellEditorSeams.h"
#include "editor/TextDocumentRegistry.h"
#include "editor/ui/CMTextView.h"
#include "editor/ui/CSVTextViewController.h"
#include "editor/ui/SpreadsheetTextEditor.h"
#include "foundation/preferences/UbiquitousKeyValueStoreHandler.h"
#include "foundation/ui/EditMenu.h"
#include "platform/ui/NavigationController.h"
#include "query/ui/QueryDocumentOpener.h"
#include "transfer/CSVVirtualTable.h"
#include "workspace/ui/DatabaseViewController.h"

namespace cobblemere {

namespace {

// The data screens open one cell's text in the value editor of the text screens.
void installCellTextEditor() {
    setCellTextEditorPresenter([](ViewController& from, CellTextEditorRequest request) {
        auto* navigation = from.navigationController();
        if (!navigation) return;
        auto* editor = new SpreadsheetTextEditor;
        editor->setPresetText(request.presetText);
        editor->setReadOnly(request.readOnly);
        editor->setSavePressedCallback(std::move(request.save));
        navigation->pushViewController(editor, true);
    });
}

}  // namespace

bool AppDelegate::didFinishLaunching() {
    installCSVModuleRegistration();
    CSVTextViewController::registerFileOpener();
    registerDatabaseOpener();
    registerQueryDocumentOpener();
    installCellTextEditor();
    registerAppMenuItems();
    removeTemporaryFilterFolder();
    prepareRootViewController();
    keyValueStoreHandler_ = &UbiquitousKeyValueStoreHandler::shared();
    return true;
}

void AppDelegate::willTerminate() {
    TextDocumentRegistry::shared().saveAllDocuments();
    removeQuickLookPreviewFolder();
    removeQuickLookFolder();
}

}  // namespace cobblemere
