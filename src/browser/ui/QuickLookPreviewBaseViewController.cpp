#include "browser/ui/QuickLookPreviewBaseViewController.h"

#include "browser/ui/QuickLookPreviewViewController.h"
#include "platform/ui/NavigationController.h"

namespace cobblemere {

QuickLookPreviewBaseViewController::QuickLookPreviewBaseViewController(QObject* parent) : ViewController(parent) {}

QuickLookPreviewBaseViewController::~QuickLookPreviewBaseViewController() { removePreviewItemFile(tempPreviewItem_); }

std::shared_ptr<const QuickLookPreviewData> QuickLookPreviewBaseViewController::previewData() const {
    return std::make_shared<TextPreviewData>("");
}

void QuickLookPreviewBaseViewController::setTempPreviewItem(CMQLPreviewItem item) {
    auto previous = std::move(tempPreviewItem_);
    tempPreviewItem_ = std::move(item);
    if (previous.previewItemURL != tempPreviewItem_.previewItemURL) removePreviewItemFile(previous);
}

void QuickLookPreviewBaseViewController::renewTempPreviewItem() {
    setTempPreviewItem(makeQuickLookPreviewItem(*previewData()));
}

bool QuickLookPreviewBaseViewController::writePreviewFile(std::string& error) {
    return cobblemere::writePreviewFile(tempPreviewItem_, *previewData(), error);
}

void QuickLookPreviewBaseViewController::quickLookButtonPressed() {
    renewTempPreviewItem();
    std::string ignored;  // the preview shows what could be written
    writePreviewFile(ignored);
    if (auto* navigation = navigationController())
        navigation->pushViewController(new QuickLookPreviewViewController(tempPreviewItem_), true);
}

}  // namespace cobblemere
