#include "data/ui/CMDataViewController.h"

#include "foundation/ui/AppRoutes.h"

namespace cobblemere {

std::string localizedSingleStatementRequired() {
    return localizedString("The rows can only be read by a single SELECT statement; nothing was run.");
}

void presentDataExportSheet(ViewController& from, ExportDataProtocol& source) {
    if (appRoutes().dataExportSheet) {
        appRoutes().dataExportSheet(from, source);
    } else {
        from.showAlert(localizedToolNotAvailable());
    }
}

std::string filterDisplayName(const std::filesystem::path& url) {
    if (urlIsInsideTemporaryDirectory(url)) return localizedString("Untitled");
    std::error_code error;
    return (std::filesystem::is_directory(url, error) ? url.filename() : url.stem()).string();
}

void showFilterApplied(BarButtonItem* button, bool applied) {
    if (!button) return;
    button->setCheckable(true);
    button->setChecked(applied);
    QFont font = button->font();
    font.setBold(applied);
    button->setFont(font);
}

}  // namespace cobblemere
