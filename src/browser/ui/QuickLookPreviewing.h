#pragma once

#include <memory>
#include <string>

#include "browser/PreviewData.h"

namespace cobblemere {

class ViewController;

// What a screen with a preview button has: one preview file at a time in this process's preview
// folder. Each press makes a new item (a new file name) and removes the previous file; the last
// file goes when the screen does. The screen bases mix it in.
class QuickLookPreviewing {
public:
    virtual ~QuickLookPreviewing();

    // What the preview shows; the base shows the empty text.
    virtual std::shared_ptr<const QuickLookPreviewData> previewData() const;

    const CMQLPreviewItem& tempPreviewItem() const { return tempPreviewItem_; }
    // Stores the item, then removes the previous item's file.
    void setTempPreviewItem(CMQLPreviewItem item);
    virtual void renewTempPreviewItem();
    // Writes previewData() into the item's file. False with the reason when nothing was written.
    bool writePreviewFile(std::string& error);

protected:
    // Renews the item, writes it (a failure shows an empty preview) and pushes the preview on the
    // screen's navigation controller; without one nothing is shown.
    void showQuickLookPreview(ViewController& screen);

private:
    CMQLPreviewItem tempPreviewItem_{std::nullopt};
};

}  // namespace cobblemere
