#include "data/ui/CMDataViewController.h"

namespace cobblemere {

namespace {
std::function<void(ViewController&, ExportDataProtocol&)>& exportSheetPresenter() {
    static std::function<void(ViewController&, ExportDataProtocol&)> presenter;
    return presenter;
}
}  // namespace

std::string localizedSingleStatementRequired() {
    return localizedString("The rows can only be read by a single SELECT statement; nothing was run.");
}

void setDataExportSheetPresenter(std::function<void(ViewController& from, ExportDataProtocol& source)> presenter) {
    exportSheetPresenter() = std::move(presenter);
}

void presentDataExportSheet(ViewController& from, ExportDataProtocol& source) {
    if (exportSheetPresenter()) exportSheetPresenter()(from, source);
}

}  // namespace cobblemere
