#pragma once

#include "browser/ui/QuickLookPreviewing.h"
#include "platform/ui/ViewController.h"

namespace cobblemere {

// A screen that can show its current content as a preview (see QuickLookPreviewing).
class QuickLookPreviewBaseViewController : public ViewController, public QuickLookPreviewing {
    Q_OBJECT
public:
    explicit QuickLookPreviewBaseViewController(QObject* parent = nullptr);

    void quickLookButtonPressed() { showQuickLookPreview(*this); }
};

}  // namespace cobblemere
