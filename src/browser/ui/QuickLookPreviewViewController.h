#pragma once

#include "browser/PreviewData.h"
#include "platform/ui/ViewController.h"

namespace cobblemere {

// The in-application preview of one preview file: text in a read-only view, images zoomable,
// anything else offered for saving. Nothing is handed to another program.
class QuickLookPreviewViewController : public ViewController {
    Q_OBJECT
public:
    explicit QuickLookPreviewViewController(CMQLPreviewItem item, QObject* parent = nullptr);
    const CMQLPreviewItem& item() const { return item_; }

    enum class Kind { text, image, other };
    Kind kind() const { return kind_; }

protected:
    QWidget* loadView() override;

private:
    CMQLPreviewItem item_;
    Kind kind_ = Kind::other;
};

}  // namespace cobblemere
