// The folder screen's own work with files: new items through the name prompt, rename,
// duplicate and delete of its rows, and importing files into the shown folder.

#include <QFile>
#include <QLineEdit>
#include <algorithm>

#include "browser/CompanionFileOperations.h"
#include "browser/ui/CompanionWriteBack.h"
#include "browser/ui/FileItemCreation.h"
#include "browser/FileItemNaming.h"
#include "browser/ui/CMFileListBrowser.h"
#include "browser/ui/CMFileNamePrompt.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileTypeDetection.h"
#include "foundation/FileUtilities.h"
#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/DocumentPicker.h"

namespace cobblemere {

namespace fs = std::filesystem;
using C = CobblemereConstants;

namespace {

// The extension list must not be empty, since its first entry is used. For {"csv"} the result is
// the localized word for untitled followed by ".csv".
std::string untitledName(const std::vector<std::string>& extensions) {
    return localizedUntitled() + "." + extensions.front();
}

}  // namespace

void CMFileListBrowser::showError(const FileError& error) { showAlert(localizedError(), error.message); }

// Sorted so that the import picker, the rename check and the drops all see the extensions in one
// stable order, whatever order the type lookup returns them in.
std::vector<std::string> CMFileListBrowser::allowedPathExtensions() const {
    std::vector<std::string> extensions = filenameExtensions(list_->allowedUTIs());
    std::sort(extensions.begin(), extensions.end());
    return extensions;
}

// --- New items ---

void CMFileListBrowser::promptNewDatabase(CMLocalDatabase::JournalMode mode) {
    // The journal mode is captured by value because the creation runs only after the user confirms
    // the name, long after this call has returned.
    createFileItem({localizedString("New Database"), localizedString("Please enter a database name"),
                    C::databaseFileExtensions(), untitledName(C::databaseFileExtensions()), false,
                    [mode](const fs::path& url) { return FileItemCreation::createDatabase(url, mode); }});
}

// The script is read from the program's Qt resources; an empty result means that it could not be
// opened.
std::optional<std::string> CMFileListBrowser::sampleDatabaseScript() {
    QFile file(QStringLiteral(":/browser/Sample.sql"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll().toStdString();
}

void CMFileListBrowser::promptNewSampleDatabase() {
    createFileItem({localizedString("New Sample Database"), localizedString("Please enter a database name"),
                    C::databaseFileExtensions(), localizedString("Sample.db"), false, [](const fs::path& url) {
                        // The script is loaded only once a name has been accepted. If it is
                        // unavailable, the error goes back through runCreation, which shows it
                        // like any other failed creation, and no database is attempted.
                        std::optional<std::string> script = sampleDatabaseScript();
                        if (!script)
                            return std::optional<FileError>(
                                FileError::withMessage(localizedString("The sample database is not available.")));
                        return FileItemCreation::createDatabaseFromScript(url, *script);
                    }});
}

void CMFileListBrowser::promptNewSQLFile() {
    createFileItem({localizedString("New SQL File"), localizedString("Please enter a file name"),
                    C::sqlScriptFileExtensions(), untitledName(C::sqlScriptFileExtensions()), false,
                    &FileItemCreation::createEmptyFile});
}

void CMFileListBrowser::promptNewCSVFile() {
    const std::vector<std::string> csv{"csv"};
    createFileItem({localizedString("New CSV File"), localizedString("Please enter a file name"), csv,
                    untitledName(csv), false, &FileItemCreation::createEmptyFile});
}

void CMFileListBrowser::promptNewFilterFile() {
    createFileItem({localizedString("New Filter File"), localizedString("Please enter a file name"),
                    C::filterFileExtensions(), untitledName(C::filterFileExtensions()), false,
                    &FileItemCreation::createEmptyFile});
}

// A folder has no extensions to check, so the list stays empty and the flag makes the naming rules
// and the prompt treat the name as a folder's.
void CMFileListBrowser::promptNewFolder() {
    createFileItem({localizedString("Create New Folder"),
                    localizedString("Please enter a folder name"),
                    {},
                    localizedString("untitled folder"),
                    true,
                    &FileItemCreation::createFolder});
}

// Every new item goes through here: prompt for a name, turn it into a URL, check that it is free,
// then create. A refused or taken name leads back to this method with a changed initialName, so
// the loop lasts until the user cancels or a name is accepted.
void CMFileListBrowser::createFileItem(NewItemRequest request) {
    // The extension list is tested before untitledName is called, because that function needs at
    // least one entry.
    if (request.initialName.empty()) {
        request.initialName = request.isFolder || request.allowedExtensions.empty()
                                  ? localizedString("untitled folder")
                                  : untitledName(request.allowedExtensions);
    }
    QPointer<CMFileListBrowser> self(this);
    const bool isFolder = request.isFolder;
    AlertController* prompt = CMFileNamePrompt::make(
        {request.title, request.message, request.initialName, isFolder, [self, request](const std::string& text) {
             if (!self) return;
             // The folder is read when the name is confirmed, not when the prompt opened, so the
             // item lands in the folder the screen shows at that moment.
             const fs::path folder = self->directory();
             FileItemNaming::Target target =
                 FileItemNaming::newItemURL(folder, text, request.allowedExtensions, request.isFolder);
             if (!target.url) {
                 // A refused name says why; the prompt comes back with what was typed.
                 NewItemRequest again = request;
                 again.initialName = text;
                 auto* alert = new AlertController(localizedError(), target.problem, AlertController::Style::alert);
                 alert->addAction(AlertAction{localizedOK(), AlertAction::Style::cancel, [self, again] {
                                                  if (self) self->createFileItem(again);
                                              }});
                 self->present(alert, true);
                 return;
             }
             // A taken name is settled with the user before anything is written. runCreation is
             // reached only with a URL that was free at this check or whose file was just removed
             // for replacement.
             if (fileExistsIncludingICloudPlaceholder(*target.url)) {
                 self->presentFileExistsAlert(request, *target.url);
                 return;
             }
             self->runCreation(request, *target.url);
         }});
    // Editing starts from the completion of the presentation, when the prompt is on screen. It is
    // tracked weakly because it may already be closed by then.
    QPointer<AlertController> shown(prompt);
    present(prompt, true, [shown, isFolder] {
        if (shown) CMFileNamePrompt::beginEditing(*shown, isFolder);
    });
}

// The request's create function returns an error, or nothing on success. Only a success reaches
// didCreateFileItem, so a failed creation neither opens a file nor announces one.
void CMFileListBrowser::runCreation(const NewItemRequest& request, const fs::path& url) {
    if (std::optional<FileError> error = request.create(url)) {
        showError(*error);
        return;
    }
    didCreateFileItem(url, request.isFolder);
}

void CMFileListBrowser::presentFileExistsAlert(NewItemRequest request, const fs::path& url) {
    const std::string name = url.filename().string();
    QPointer<CMFileListBrowser> self(this);
    NewItemRequest again = request;
    // Asking again offers the final file name, including any extension the naming rules added,
    // rather than the text first suggested.
    again.initialName = name;
    auto promptAgain = [self, again] {
        if (self) self->createFileItem(again);
    };
    AlertController* alert = nullptr;
    // Only a file is replaced: a folder of that name (or a new folder's name) stays taken.
    if (request.isFolder || !FileItemCreation::isReplaceable(url)) {
        alert = new AlertController(localizedFormat(localizedNameTaken(), {name}), std::nullopt,
                                    AlertController::Style::alert);
        alert->addAction(AlertAction{localizedOK(), AlertAction::Style::cancel, promptAgain});
    } else {
        alert = new AlertController(localizedFormat(localizedReplaceConfirmation(), {name}), localizedReplaceWarning(),
                                    AlertController::Style::alert);
        alert->addAction(AlertAction{localizedReplace(), AlertAction::Style::defaultStyle, [self, request, url] {
                                         if (!self) return;
                                         // The old file has to be out of the way before the new
                                         // one is created. If it cannot be removed, the error is
                                         // shown and creation is not tried.
                                         if (std::optional<FileError> error = FileItemCreation::removeForReplace(url)) {
                                             self->showError(*error);
                                             return;
                                         }
                                         self->runCreation(request, url);
                                     }});
        alert->addAction(AlertAction{localizedCancel(), AlertAction::Style::cancel, promptAgain});
        // Index 1 is Cancel, the second action added, so the preferred choice is the one that
        // keeps the existing file.
        alert->setPreferredAction(1);
    }
    present(alert, true);
}

// A new file is opened straight away, while a new folder only appears in the list. The event is
// posted in both cases, so lists learn of the item either way.
void CMFileListBrowser::didCreateFileItem(const fs::path& url, bool isFolder) {
    if (!isFolder) openFileItem(CMFileItem::make(url), true);
    CMFileList::postEvent(CMFileList::Event::fileItemDidAdd(CMFileItem::make(url)));
}

// --- Rename, duplicate, delete ---

void CMFileListBrowser::fileListCellDidRequestDuplicate(CMFileListCell& cell) {
    // A cell whose item is no longer a row ignores the command.
    auto it = std::find(rows().begin(), rows().end(), cell.fileItem);
    if (it != rows().end()) duplicateFileItem(*it);
}

void CMFileListBrowser::fileListCellDidRequestRename(CMFileListCell& cell) {
    // The cell may outlive its row across a reload, so its item is looked up among the current
    // rows and the command is dropped if it is not there.
    auto it = std::find(rows().begin(), rows().end(), cell.fileItem);
    if (it != rows().end()) renameFileItem(*it);
}

void CMFileListBrowser::duplicateFileItem(const CMFileItemPtr& item) {
    if (!item) return;
    const fs::path url = item->fileURL();
    // The item's own URL is passed as the wanted place too. It is taken by the item itself, so the
    // result is a free variation of that name.
    const fs::path destination = CompanionFileOperations::uniqueDestination(url, url);
    // The path to follow is set before the copy, so that it is in place when the list change
    // brings the new row. A failed copy clears it again; otherwise a later, unrelated change could
    // still look for it.
    followItemAfterChange(CMFileItem::make(destination)->normalisedPath());
    if (std::optional<FileError> error = CMFileList::copyFileItem(item, destination)) {
        followItemAfterChange({});
        showError(*error);
    }
}

void CMFileListBrowser::renameFileItem(const CMFileItemPtr& item) {
    if (item) presentRenamePrompt(item);
}

// An empty proposedName means that the prompt starts with the current name. The alerts below pass
// the refused or taken name instead, so the user corrects what was typed rather than starting
// over.
void CMFileListBrowser::presentRenamePrompt(const CMFileItemPtr& item, const std::string& proposedName) {
    const fs::path url = item->fileURL();
    const bool isFolder = urlIsDirectory(url);
    QPointer<CMFileListBrowser> self(this);
    AlertController* prompt = CMFileNamePrompt::make(
        {localizedString("Rename") + " \"" + url.filename().string() + "\"", localizedString("Please enter a new name"),
         proposedName.empty() ? url.filename().string() : proposedName, isFolder,
         [self, item, isFolder](const std::string& text) {
             if (!self) return;
             FileItemNaming::Target target =
                 FileItemNaming::renameURL(item->fileURL(), text, self->allowedPathExtensions(), isFolder);
             // The naming result has three cases, and the order of the checks tells them apart: a
             // problem means the name is refused, no problem and no URL means it is unchanged, and
             // a URL is the new place. Testing the URL first would pass off a refused name as an
             // unchanged one.
             if (target.problem) {
                 auto* alert = new AlertController(localizedError(), target.problem, AlertController::Style::alert);
                 alert->addAction(AlertAction{localizedOK(), AlertAction::Style::cancel, [self, item, text] {
                                                  if (self) self->presentRenamePrompt(item, text);
                                              }});
                 self->present(alert, true);
                 return;
             }
             if (!target.url) return;  // the same name: nothing to do
             if (fileExistsIncludingICloudPlaceholder(*target.url)) {
                 self->presentNameTakenAlert(item, target.url->filename().string());
                 return;
             }
             // Set before the move for the same reason as in duplicateFileItem: the row under the
             // new name is then highlighted when the change arrives.
             self->followItemAfterChange(CMFileItem::make(*target.url)->normalisedPath());
             if (std::optional<FileError> error = CMFileList::moveFileItem(item, *target.url)) self->showError(*error);
         }});
    QPointer<AlertController> shown(prompt);
    present(prompt, true, [shown, isFolder] {
        if (shown) CMFileNamePrompt::beginEditing(*shown, isFolder);
    });
}

void CMFileListBrowser::presentNameTakenAlert(const CMFileItemPtr& item, const std::string& takenName) {
    QPointer<CMFileListBrowser> self(this);
    auto* alert = new AlertController(localizedFormat(localizedNameTaken(), {takenName}), std::nullopt,
                                      AlertController::Style::alert);
    alert->addAction(AlertAction{localizedOK(), AlertAction::Style::defaultStyle, [self, item, takenName] {
                                     if (self) self->presentRenamePrompt(item, takenName);
                                 }});
    present(alert, true);
}

// Only asks; the deletion runs from the alert's actions. They capture the items themselves, not
// row numbers, so a reload while the alert is open cannot redirect the deletion to other rows.
void CMFileListBrowser::deleteFileItems(const std::vector<CMFileItemPtr>& items) {
    if (items.empty()) return;
    // One item is named in quotes, such as "notes.csv"; three items give the localized form of "3
    // item(s)".
    const std::string subject = items.size() == 1 ? "\"" + items.front()->fileURL().filename().string() + "\""
                                                  : localizedFormat("%d item(s)", {std::to_string(items.size())});
    const std::string warningSubject = items.size() == 1 ? localizedThisItem() : localizedTheseItems();
    // A companion that holds what its database needs says what deleting it loses.
    std::vector<CompanionState> atRisk = CompanionWriteBack::atRisk(items);
    std::string message;
    // Each companion at risk adds its own line above the general warning, so the specific loss is
    // read first.
    for (const CompanionState& state : atRisk) message += state.warning() + "\n";
    message += localizedFormat(localizedDeleteWarning(), {warningSubject});
    auto* alert = new AlertController(localizedFormat(localizedDeleteConfirmation(), {subject}), message,
                                      AlertController::Style::alert);
    QPointer<CMFileListBrowser> self(this);
    if (!atRisk.empty()) {
        // A single button serves the whole selection, so its label has to suit a mix: one
        // companion of the walWithChanges kind is enough for the writing label, and the restoring
        // label appears only when there is none.
        const bool anyWal = std::any_of(atRisk.begin(), atRisk.end(), [](const CompanionState& state) {
            return state.kind == CompanionState::Kind::walWithChanges;
        });
        alert->addAction(AlertAction{localizedString(anyWal ? "Write Changes First" : "Restore Database First"),
                                     AlertAction::Style::defaultStyle, [self, items, atRisk] {
                                         if (self) CompanionWriteBack::writeBackThenDelete(*self, items, atRisk);
                                     }});
    }
    alert->addAction(AlertAction{localizedDelete(), AlertAction::Style::destructive, [self, items] {
                                     // The removal does not depend on this screen: once confirmed
                                     // it runs even if the screen has closed. Only reporting the
                                     // error needs it, hence the check inside the callback.
                                     CMFileList::removeFileItems(items, [self](const std::optional<FileError>& error) {
                                         // On the recents' queue: showAlert hops to the main queue.
                                         if (error && self) self->showError(*error);
                                     });
                                 }});
    alert->addAction(AlertAction{localizedCancel(), AlertAction::Style::cancel, {}});
    // Points at Cancel, whose index depends on the optional first action. Without companions at
    // risk the actions are Delete 0 and Cancel 1; with them the extra button takes 0, Delete 1 and
    // Cancel 2.
    alert->setPreferredAction(atRisk.empty() ? 1 : 2);
    present(alert, true);
}

std::vector<ContextAction> CMFileListBrowser::contextActions(TableView&, IndexPath indexPath) {
    CMFileItemPtr item = itemAt(indexPath);
    // No menu for a missing row, while picking a file or during multiple selection. The actions
    // hold the item and a weak screen pointer, as they may run after the list has changed.
    if (!item || isFilePickerMode || isEditing()) return {};
    QPointer<CMFileListBrowser> self(this);
    std::vector<ContextAction> actions{
        {localizedString("Duplicate"),
         [self, item] {
             if (self) self->duplicateFileItem(item);
         }},
        {localizedString("Rename"),
         [self, item] {
             if (self) self->renameFileItem(item);
         }},
        // The item the menu was opened on, wherever a reload has moved its row meanwhile.
        {localizedDelete(),
         [self, item] {
             if (self) self->deleteFileItems({item});
         },
         true},
    };
    // New Folder does not concern the row; it is offered only where the screen allows new items.
    if (allowCreateNewFile)
        actions.push_back({localizedString("New Folder"), [self] {
                               if (self) self->promptNewFolder();
                           }});
    return actions;
}

bool CMFileListBrowser::canPerformEditAction(EditMenuAction action) const {
    if (isFilePickerMode) return false;
    switch (action) {
    case EditMenuAction::duplicateFile:
    case EditMenuAction::renameFile:
        // Duplicate and rename need a current row to act on. The cast is there because
        // currentIndexPath is not const, while this query is.
        return !isEditing() && const_cast<CMFileListBrowser*>(this)->currentIndexPath();
    case EditMenuAction::createNewFolder:
        return allowCreateNewFile && !isEditing();
    default:
        return false;
    }
}

void CMFileListBrowser::performEditAction(EditMenuAction action) {
    // Asking again here is what makes the dereferences below valid: for duplicate and rename a
    // pass means that there is a current row. An item that is null all the same is ignored by both
    // methods.
    if (!canPerformEditAction(action)) return;
    switch (action) {
    case EditMenuAction::duplicateFile:
        duplicateFileItem(itemAt(*currentIndexPath()));
        break;
    case EditMenuAction::renameFile:
        renameFileItem(itemAt(*currentIndexPath()));
        break;
    case EditMenuAction::createNewFolder:
        promptNewFolder();
        break;
    default:
        break;
    }
}

// --- Import ---

void CMFileListBrowser::presentImportPicker() {
    DocumentPicker::Options options;
    options.title = localizedString("Import Files");
    options.extensions = allowedPathExtensions();
    options.allowsMultipleSelection = true;
    // Reloading is held off from the moment the picker opens. importPickedDocuments lifts it
    // again, at once for an empty selection and otherwise after the copying has ended.
    disableReloadData = true;
    QPointer<CMFileListBrowser> self(this);
    DocumentPicker::open(view(), options, [self](std::vector<fs::path> urls) {
        if (self) self->importPickedDocuments(std::move(urls));
    });
}

void CMFileListBrowser::importPickedDocuments(std::vector<fs::path> urls) {
    if (urls.empty()) {
        disableReloadData = false;
        return;
    }
    struct Outcome {
        std::vector<fs::path> placed;
        std::optional<FileError> error;
    };
    // Shared between the copying step and the completion: the first fills it in, the second reads
    // it afterwards. It is held by shared pointer because both run after this method has returned.
    auto outcome = std::make_shared<Outcome>();
    const fs::path folder = directory();
    QPointer<CMFileListBrowser> self(this);
    // Each file is copied once, straight into the folder, with its companions; nothing is replaced.
    asyncExec(
        std::nullopt,
        [urls = std::move(urls), folder, outcome] {
            for (const fs::path& url : urls) {
                // The wanted place is the same file name inside the folder. If a file of that name
                // is already there, uniqueDestination picks a free name instead.
                const fs::path destination = CompanionFileOperations::uniqueDestination(url, folder / url.filename());
                if (std::optional<FileError> error = CompanionFileOperations::copyItem(url, destination)) {
                    // A failure does not stop the batch, and only the first one is kept, so the
                    // user sees at most one alert. If the second of three files fails, the other
                    // two are still placed and the second's error is shown.
                    if (!outcome->error) outcome->error = std::move(error);
                    continue;
                }
                outcome->placed.push_back(destination);
            }
            // One event for the whole batch: the list reloads once and shows every new file.
            if (!outcome->placed.empty())
                CMFileList::postEvent(CMFileList::Event::fileItemDidAdd(CMFileItem::make(outcome->placed.front())));
        },
        [self, outcome] {
            self->disableReloadData = false;
            if (outcome->error) self->showError(*outcome->error);
        });
}

}  // namespace cobblemere
