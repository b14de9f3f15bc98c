/*
 * Builds a menu that copies an item to the clipboard or saves it to a file the user picks.
 * makeMenu() wires both actions, and present() pops that menu up. Each action keeps its own copy
 * of the item and the completion, since both run after the call has returned.
 */
#include "platform/ui/ShareSheet.h"

#include <QMenu>

#include <cstring>

#include "platform/AtomicFileWriter.h"
#include "platform/LocalizedString.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DocumentPicker.h"

namespace cobblemere {

void ShareSheet::copy(const ShareItem& item) {
    // An engaged text wins over the bytes, even when it is an empty string; data and mimeType
    // count only without text.
    if (item.text) {
        Clipboard::setString(item.text);
    } else {
        Clipboard::setData(QString::fromStdString(item.mimeType), item.data);
    }
}

bool ShareSheet::saveAs(const ShareItem& item, const std::filesystem::path& path, std::string& error) {
    // The one careful writer: a hidden temporary beside the file, the folder flushed after the
    // rename, the replaced file's permissions and owner kept.
    AtomicFileWriter writer(path);
    // A view into the item, without a copy; the length is explicit, so zero bytes inside the data
    // are written too.
    const std::string_view bytes =
        item.text ? std::string_view(*item.text) : std::string_view(item.data.constData(), item.data.size());
    if (writer.open() && writer.write(bytes) && writer.commit()) return true;
    error = localizedFormat("Cannot write %@: %@", {path.string(), std::strerror(writer.errorCode())});
    return false;
}

QMenu* ShareSheet::makeMenu(QWidget* parent, ShareItem item,
                            std::function<void(std::optional<std::string> error)> completion) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copyAction = menu->addAction(QString::fromStdString(localizedString("Copy")));
    QObject::connect(copyAction, &QAction::triggered, menu, [item, completion] {
        copy(item);
        if (completion) completion(std::nullopt);
    });
    QAction* saveAction = menu->addAction(QString::fromStdString(localizedString("Save As...")));
    // Saving is tied to the parent, which the picker needs, and not to the menu, which deletes
    // itself on closing.
    QObject::connect(saveAction, &QAction::triggered, parent, [parent, item, completion] {
        DocumentPicker::Options options;
        const std::filesystem::path suggested(item.suggestedFileName);
        // The picker takes the extension without its dot: "notes.txt" gives ".txt", then "txt".
        if (suggested.has_extension()) options.extensions = {suggested.extension().string().substr(1)};
        DocumentPicker::save(parent, item.suggestedFileName, options, [item, completion](auto paths) {
            if (paths.empty()) return;  // cancelled: nothing written, nothing reported
            std::string error;
            const bool saved = saveAs(item, paths.front(), error);
            if (completion) completion(saved ? std::nullopt : std::optional<std::string>(error));
        });
    });
    return menu;
}

void ShareSheet::present(QWidget* parent, const QPoint& globalPosition, ShareItem item,
                         std::function<void(std::optional<std::string> error)> completion) {
    makeMenu(parent, std::move(item), std::move(completion))->popup(globalPosition);
}

}  // namespace cobblemere
