#pragma once

#include "browser/ui/QuickLookPreviewing.h"
#include "platform/ui/TableViewController.h"

namespace cobblemere {

// A table screen (a form) that can show its current content as a preview (see
// QuickLookPreviewing).
class QuickLookPreviewBaseTableViewController : public TableViewController, public QuickLookPreviewing {
    Q_OBJECT
public:
    explicit QuickLookPreviewBaseTableViewController(QObject* parent = nullptr);

    void quickLookButtonPressed() { showQuickLookPreview(*this); }
};

}  // namespace cobblemere
