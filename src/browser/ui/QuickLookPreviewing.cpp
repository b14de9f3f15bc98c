/*
 * Gives a screen one preview file at a time: storing an item removes the file of the one it
 * replaces, and the destructor removes the last. A press of the button renews the item, writes the
 * file and pushes the preview in that order, because writing goes to the current item and the
 * pushed controller receives the same item.
 */
#include "browser/ui/QuickLookPreviewing.h"

#include "browser/ui/QuickLookPreviewViewController.h"
#include "platform/ui/NavigationController.h"

namespace cobblemere {

QuickLookPreviewing::~QuickLookPreviewing() { removePreviewItemFile(tempPreviewItem_); }

std::shared_ptr<const QuickLookPreviewData> QuickLookPreviewing::previewData() const {
    return std::make_shared<TextPreviewData>("");
}

void QuickLookPreviewing::setTempPreviewItem(CMQLPreviewItem item) {
    auto previous = std::move(tempPreviewItem_);
    tempPreviewItem_ = std::move(item);
    // Storing an item with the same URL keeps the file, since the new item still points to it.
    if (previous.previewItemURL != tempPreviewItem_.previewItemURL) removePreviewItemFile(previous);
}

void QuickLookPreviewing::renewTempPreviewItem() { setTempPreviewItem(makeQuickLookPreviewItem(*previewData())); }

bool QuickLookPreviewing::writePreviewFile(std::string& error) {
    return cobblemere::writePreviewFile(tempPreviewItem_, *previewData(), error);
}

void QuickLookPreviewing::showQuickLookPreview(ViewController& screen) {
    renewTempPreviewItem();
    std::string ignored;  // the preview shows what could be written
    writePreviewFile(ignored);
    if (auto* navigation = screen.navigationController())
        navigation->pushViewController(new QuickLookPreviewViewController(tempPreviewItem_), true);
}

}  // namespace cobblemere
