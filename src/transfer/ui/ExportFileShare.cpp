#include "transfer/ui/ExportFileShare.h"

#include <QFile>
#include <QMenu>
#include <QPointer>
#include <memory>
#include <system_error>

#include "foundation/FileUtilities.h"
#include "platform/LocalizedString.h"
#include "platform/ui/PopupPlacement.h"
#include "transfer/ui/DataExportButtonCell.h"

namespace cobblemere {

namespace {

// The share menu, with the completion also run when the menu closes without a choice.
void presentShareMenu(QWidget* anchor, ShareItem item, std::function<void(std::optional<std::string>)> completion) {
    auto finished = std::make_shared<bool>(false);
    auto finishOnce = [finished, completion](const std::optional<std::string>& error) {
        if (*finished) return;
        *finished = true;
        if (completion) completion(error);
    };
    QMenu* menu = ShareSheet::makeMenu(anchor, std::move(item), finishOnce);
    auto chosen = std::make_shared<bool>(false);
    QObject::connect(menu, &QMenu::triggered, menu, [chosen](QAction*) { *chosen = true; });
    // A click hides the menu before the action fires; decide once both have been delivered.
    QObject::connect(menu, &QMenu::aboutToHide, anchor, [anchor, chosen, finishOnce] {
        QMetaObject::invokeMethod(
            anchor,
            [chosen, finishOnce] {
                if (!*chosen) finishOnce(std::nullopt);
            },
            Qt::QueuedConnection);
    });
    // A menu whose anchor goes away closes without a choice.
    QObject::connect(anchor, &QObject::destroyed, menu, [finishOnce] { finishOnce(std::nullopt); });
    // Under the link that asked for it, inside the screen; a link row is as wide as the sheet,
    // so the menu hangs from its centred title, not from the sheet's edge.
    const auto* link = qobject_cast<const DataExportButtonCell*>(anchor);
    popUpMenu(menu, link ? globalAnchor(link, link->titleRect()) : globalAnchor(anchor));
}

ExportSharePresenter& sharePresenter() {
    static ExportSharePresenter presenter;
    return presenter;
}

std::optional<std::string> removeFile(const std::filesystem::path& url) {
    std::error_code ec;
    const bool removed = removeItemIfExists(url, ec);
    if (!removed || ec) return ec ? ec.message() : localizedString("The file could not be removed.");
    return std::nullopt;
}

}  // namespace

void setExportSharePresenter(ExportSharePresenter presenter) { sharePresenter() = std::move(presenter); }

void shareExportFile(QWidget* anchor, const std::filesystem::path& url, const std::string& mimeType,
                     std::function<void(ExportShareOutcome)> done) {
    ShareItem item;
    QFile file(QString::fromStdString(url.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        ExportShareOutcome outcome;
        outcome.saveError = file.errorString().toStdString();
        outcome.removeError = removeFile(url);
        if (done) done(std::move(outcome));
        return;
    }
    item.data = file.readAll();
    file.close();
    item.mimeType = mimeType;
    item.suggestedFileName = url.filename().string();

    auto completion = [url, done](std::optional<std::string> saveError) {
        ExportShareOutcome outcome;
        outcome.saveError = std::move(saveError);
        outcome.removeError = removeFile(url);
        if (done) done(std::move(outcome));
    };
    if (sharePresenter())
        sharePresenter()(anchor, std::move(item), std::move(completion));
    else
        presentShareMenu(anchor, std::move(item), std::move(completion));
}

}  // namespace cobblemere
