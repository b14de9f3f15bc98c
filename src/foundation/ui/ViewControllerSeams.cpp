/*
 * Opens the filter editor and the folder browser through functions installed at run time, so this
 * code needs no knowledge of the screens behind them. When no function is installed, the present
 * and push calls return false and drop the request. presentNewFilterEditor also creates the file
 * to be edited before it asks for the editor.
 */
#include "foundation/ui/ViewControllerSeams.h"

#include <QUuid>
#include <system_error>

#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"
#include "foundation/ui/AppRoutes.h"

namespace cobblemere {

namespace {

FolderBrowserPusher& folderPusher() {
    static FolderBrowserPusher value;
    return value;
}

}  // namespace

bool presentFilterEditor(ViewController& host, FilterEditorRequest request) {
    if (!appRoutes().filterEditor) return false;
    appRoutes().filterEditor(host, std::move(request));
    return true;
}

std::optional<std::filesystem::path> presentNewFilterEditor(
    ViewController& host, std::vector<std::string> fields,
    std::function<void(const std::filesystem::path&, const std::any&)> expressionDidApplied,
    std::function<void()> openDidPressed) {
    const std::filesystem::path folder = CobblemereConstants::tempFilterDirectoryURL();
    std::error_code error;
    // The error is not examined here: if the folder could not be made, creating the file in it
    // fails below and the caller gets nullopt.
    std::filesystem::create_directories(folder, error);
    // The name is an upper-case UUID, a dot and the first filter extension, so that list must not
    // be empty.
    const std::string name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() + "." +
                             CobblemereConstants::filterFileExtensions().front();
    const std::filesystem::path file = folder / name;
    // A fresh name; should it be taken after all, nothing there is emptied or reused.
    if (!createFileExclusively(file, error)) return std::nullopt;
    FilterEditorRequest request;
    request.fileURL = file;
    request.fields = std::move(fields);
    request.expressionDidApplied = std::move(expressionDidApplied);
    request.openDidPressed = std::move(openDidPressed);
    // The result is not passed on: the returned path tells the caller that the file exists, not
    // that an editor opened.
    presentFilterEditor(host, std::move(request));
    return file;
}

// An empty pusher uninstalls the current one, after which pushFileListBrowser returns false.
void setFolderBrowserPusher(FolderBrowserPusher pusher) { folderPusher() = std::move(pusher); }

bool pushFileListBrowser(ViewController& host, FolderBrowserRequest request) {
    if (!folderPusher()) return false;
    folderPusher()(host, std::move(request));
    return true;
}

}  // namespace cobblemere
