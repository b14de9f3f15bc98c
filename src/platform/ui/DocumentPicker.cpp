#include "platform/ui/DocumentPicker.h"

#include <QFileDialog>

#include "platform/LocalizedString.h"

namespace cobblemere {

std::string DocumentPicker::nameFilter(const std::vector<std::string>& extensions) {
    if (extensions.empty()) return localizedString("All Files") + " (*)";
    std::string patterns;
    for (const std::string& e : extensions) {
        if (e.empty()) continue;
        if (!patterns.empty()) patterns += ' ';
        patterns += "*." + e;
    }
    return localizedString("Files") + " (" + patterns + ")";
}

namespace {

QFileDialog* makeDialog(QWidget* parent, const DocumentPicker::Options& options) {
    auto* dialog = new QFileDialog(parent, QString::fromStdString(options.title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    if (!options.startFolder.empty()) dialog->setDirectory(QString::fromStdString(options.startFolder.string()));
    if (!options.directories)
        dialog->setNameFilter(QString::fromStdString(DocumentPicker::nameFilter(options.extensions)));
    return dialog;
}

void finish(QFileDialog* dialog, DocumentPicker::Completion completion) {
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
        std::vector<std::filesystem::path> paths;
        if (result == QDialog::Accepted) {
            for (const QString& f : dialog->selectedFiles()) paths.emplace_back(f.toStdString());
        }
        if (completion) completion(std::move(paths));
    });
    dialog->open();
}

}  // namespace

void DocumentPicker::open(QWidget* parent, const Options& options, Completion completion) {
    QFileDialog* dialog = makeDialog(parent, options);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (options.directories) {
        dialog->setFileMode(QFileDialog::Directory);
    } else {
        dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    finish(dialog, std::move(completion));
}

void DocumentPicker::save(QWidget* parent, const std::string& suggestedName, const Options& options,
                          Completion completion) {
    QFileDialog* dialog = makeDialog(parent, options);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(QString::fromStdString(suggestedName));
    if (!options.extensions.empty()) dialog->setDefaultSuffix(QString::fromStdString(options.extensions.front()));
    finish(dialog, std::move(completion));
}

}  // namespace cobblemere
