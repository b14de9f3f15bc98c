#pragma once

#include "data/ui/CMDataViewController.h"
#include "database/CMDatabaseView.h"

namespace cobblemere {

// The data screen of one view: browses, sorts, limits and exports like the base and edits
// nothing; a second touch on a blob or a multi-line text opens it in a read-only editor.
class ViewDataViewController : public CMDataViewController<CMDatabaseView> {
public:
    explicit ViewDataViewController(QObject* parent = nullptr) : CMDataViewController(parent) {}

    void didChangeSelection(SpreadsheetView& view, const std::optional<SpreadsheetSelection>& previous,
                            const std::optional<SpreadsheetSelection>& current,
                            SpreadsheetSelectionChangeCause cause) override;
    void openTextEditor(SpreadsheetView& view, const SQLiteValue& value) override;
    void openHexEditor(SpreadsheetView& view, const SQLiteValue& value) override;

protected:
    void viewDidLoad() override;
};

}  // namespace cobblemere
