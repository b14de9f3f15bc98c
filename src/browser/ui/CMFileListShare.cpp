/*
 * Offers a menu for copying a set of files to the clipboard or saving copies in a chosen folder.
 * present() returns while the menu is still open, so its actions keep their own copies of the path
 * list. Copying expands the list with companion files first, while saving passes each path to
 * CompanionFileOperations::copyItem().
 */
#include "browser/ui/CMFileListShare.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include "browser/CompanionFileOperations.h"
#include "platform/LocalizedString.h"
#include "platform/ui/DocumentPicker.h"

namespace cobblemere {

namespace fs = std::filesystem;

// Each path is followed directly by its companions, in the order given; repeated paths are kept.
std::vector<fs::path> CMFileListShare::filesWithCompanions(const std::vector<fs::path>& urls) {
    std::vector<fs::path> files;
    for (const fs::path& url : urls) {
        files.push_back(url);
        for (const fs::path& companion : CompanionFileOperations::existingCompanions(url)) files.push_back(companion);
    }
    return files;
}

void CMFileListShare::copyToClipboard(const std::vector<fs::path>& urls) {
    // The clipboard takes ownership in setMimeData(), so this is not deleted here.
    auto* data = new QMimeData();
    QList<QUrl> list;
    QString text;
    for (const fs::path& file : filesWithCompanions(urls)) {
        list.append(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        if (!text.isEmpty()) text += '\n';
        text += QString::fromStdString(file.string());
    }
    data->setUrls(list);
    data->setText(text);
    QApplication::clipboard()->setMimeData(data);
}

std::optional<std::string> CMFileListShare::saveCopies(const std::vector<fs::path>& urls, const fs::path& folder) {
    for (const fs::path& url : urls) {
        // The first failure ends the loop, and copies made before it stay in the folder.
        if (auto error = CompanionFileOperations::copyItem(url, folder / url.filename())) {
            return localizedFormat("Could not save a copy of \"%@\".", {url.filename().string()}) + " " +
                   error->message;
        }
    }
    return std::nullopt;
}

void CMFileListShare::present(QWidget* parent, const QPoint& globalPosition, std::vector<fs::path> urls) {
    if (urls.empty()) return;
    auto* menu = new QMenu(parent);
    // popup() does not block, so the menu lives on the heap and deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QString::fromStdString(localizedString("Copy")));
    QObject::connect(copy, &QAction::triggered, menu, [urls] { copyToClipboard(urls); });
    QAction* save = menu->addAction(QString::fromStdString(localizedString("Save As...")));
    // Tied to the parent, not the menu, because the picker and its callback go on after the menu
    // has closed.
    QObject::connect(save, &QAction::triggered, parent, [parent, urls] {
        DocumentPicker::Options options;
        options.title = localizedString("Save As...");
        options.directories = true;
        options.savesInto = true;
        DocumentPicker::open(parent, options, [parent, urls](std::vector<fs::path> folders) {
            if (folders.empty()) return;
            if (auto error = saveCopies(urls, folders.front())) {
                auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(localizedString("Save As...")),
                                            QString::fromStdString(*error), QMessageBox::Ok, parent);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->open();
            }
        });
    });
    menu->popup(globalPosition);
}

}  // namespace cobblemere
