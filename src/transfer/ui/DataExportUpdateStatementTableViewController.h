/*
 * Declares an options page with a single row of its own; the rest comes from the common export
 * page.
 */
#pragma once

#include "transfer/ui/DataExportCommonTableViewController.h"

namespace cobblemere {

// The UPDATE statements page: "Include Transaction", stored.
class DataExportUpdateStatementTableViewController : public DataExportCommonTableViewController {
    Q_OBJECT
public:
    using DataExportCommonTableViewController::DataExportCommonTableViewController;
    ExportDataProtocolExportType exportType() const override;

protected:
    // Has to agree with makeOptionCell, which returns null for a row other than 0.
    int numberOfOptionRows() const override { return 1; }
    QWidget* makeOptionCell(int row) override;
};

}  // namespace cobblemere
