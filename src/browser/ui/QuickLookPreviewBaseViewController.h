#pragma once

#include <memory>

#include "browser/PreviewData.h"
#include "platform/ui/ViewController.h"

namespace cobblemere {

// A screen that can show its current content as a preview. It owns one preview file at a time
// in this process's preview folder: each press makes a new item (a new file name) and removes
// the previous file; the last file goes when the screen does.
class QuickLookPreviewBaseViewController : public ViewController {
    Q_OBJECT
public:
    explicit QuickLookPreviewBaseViewController(QObject* parent = nullptr);
    ~QuickLookPreviewBaseViewController() override;

    // What the preview shows; the base shows the empty text.
    virtual std::shared_ptr<const QuickLookPreviewData> previewData() const;

    const CMQLPreviewItem& tempPreviewItem() const { return tempPreviewItem_; }
    // Stores the item, then removes the previous item's file.
    void setTempPreviewItem(CMQLPreviewItem item);
    virtual void renewTempPreviewItem();
    // Writes previewData() into the item's file. False with the reason when nothing was written.
    bool writePreviewFile(std::string& error);
    // Renews the item, writes it (a failure shows an empty preview) and pushes the preview on the
    // navigation controller; without one nothing is shown.
    void quickLookButtonPressed();

private:
    CMQLPreviewItem tempPreviewItem_{std::nullopt};
};

}  // namespace cobblemere
