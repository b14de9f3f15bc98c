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

}  // namespace cobblemere
