/*
 * Builds window-modal file dialogs and hands the chosen paths to a completion once the dialog
 * finishes. open() and save() get a dialog from makeDialog(), set the accept and file modes, and
 * leave it to finish() to connect the result and show it. A user default links one save to the
 * next: finish() writes the folder, and saveFolder() reads it back when a saving dialog is given
 * no start folder.
 */
#include "platform/ui/DocumentPicker.h"

#include <QFileDialog>

#include "platform/Folders.h"
#include "platform/LocalizedString.h"
#include "platform/UserDefaults.h"

namespace cobblemere {

namespace {

// Kept across starts, as a desktop's file dialogs remember where the user saved.
constexpr const char* saveFolderKey = "DocumentPickerSaveFolder";

void rememberSaveFolder(const std::filesystem::path& folder) {
    if (!folder.empty()) UserDefaults::standard().set(saveFolderKey, PropertyValue(folder.string()));
}

}  // namespace

std::filesystem::path DocumentPicker::saveFolder() {
    std::error_code error;
    // The overload taking an error code does not throw, so a remembered folder that was deleted or
    // can't be reached just falls through to the documents folder.
    if (const std::optional<std::string> last = UserDefaults::standard().stringValue(saveFolderKey);
        last && !last->empty() && std::filesystem::is_directory(*last, error))
        return *last;
    try {
        return Folders::documents();
    } catch (const std::exception&) {
        return {};  // no documents folder to make: the dialog opens where it would
    }
}

std::string DocumentPicker::nameFilter(const std::vector<std::string>& extensions) {
    if (extensions.empty()) return localizedString("All Files") + " (*)";
    std::string patterns;
    for (const std::string& e : extensions) {
        // An empty extension would add the pattern "*."; skipping it turns {"db", "", "sqlite"}
        // into "*.db *.sqlite".
        if (e.empty()) continue;
        if (!patterns.empty()) patterns += ' ';
        patterns += "*." + e;
    }
    return localizedString("Files") + " (" + patterns + ")";
}

namespace {

QFileDialog* makeDialog(QWidget* parent, const DocumentPicker::Options& options, bool saving) {
    auto* dialog = new QFileDialog(parent, QString::fromStdString(options.title));
    // The dialog deletes itself when closed, so no caller keeps a pointer to it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // A start folder given by the caller wins even when saving, and the remembered one is not
    // looked up.
    const std::filesystem::path start =
        options.startFolder.empty() && saving ? DocumentPicker::saveFolder() : options.startFolder;
    if (!start.empty()) dialog->setDirectory(QString::fromStdString(start.string()));
    if (!options.directories)
        dialog->setNameFilter(QString::fromStdString(DocumentPicker::nameFilter(options.extensions)));
    return dialog;
}

// `saving`: the chosen place is remembered as the folder saved to last (a picked folder itself,
// else the folder of the picked file).
void finish(QFileDialog* dialog, DocumentPicker::Completion completion, bool saving) {
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion, saving](int result) {
        std::vector<std::filesystem::path> paths;
        // On cancel the list stays empty: nothing is remembered, but the completion still runs.
        if (result == QDialog::Accepted) {
            for (const QString& f : dialog->selectedFiles()) paths.emplace_back(f.toStdString());
        }
        if (saving && !paths.empty()) {
            const bool folder = dialog->fileMode() == QFileDialog::Directory;
            // Saving "/data/out/a.db" remembers "/data/out", while picking the folder "/data/out"
            // remembers that folder itself, not "/data".
            rememberSaveFolder(folder ? paths.front() : paths.front().parent_path());
        }
        if (completion) completion(std::move(paths));
    });
    dialog->open();
}

}  // namespace

void DocumentPicker::open(QWidget* parent, const Options& options, Completion completion) {
    QFileDialog* dialog = makeDialog(parent, options, options.savesInto);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (options.directories) {
        dialog->setFileMode(QFileDialog::Directory);
    } else {
        dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    finish(dialog, std::move(completion), options.savesInto);
}

void DocumentPicker::save(QWidget* parent, const std::string& suggestedName, const Options& options,
                          Completion completion) {
    QFileDialog* dialog = makeDialog(parent, options, true);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(QString::fromStdString(suggestedName));
    // A name typed without a suffix gets the first extension: with {"db", "sqlite"}, "notes" is
    // returned as "notes.db".
    if (!options.extensions.empty()) dialog->setDefaultSuffix(QString::fromStdString(options.extensions.front()));
    finish(dialog, std::move(completion), true);
}

}  // namespace cobblemere
