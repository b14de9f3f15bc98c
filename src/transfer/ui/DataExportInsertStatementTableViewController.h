#pragma once

#include "transfer/ui/DataExportCommonTableViewController.h"

namespace cobblemere {

// The INSERT statements page: "Include Create Table" and "Include Transaction", both stored.
class DataExportInsertStatementTableViewController : public DataExportCommonTableViewController {
    Q_OBJECT
public:
    using DataExportCommonTableViewController::DataExportCommonTableViewController;
    ExportDataProtocolExportType exportType() const override;

protected:
    int numberOfOptionRows() const override { return 2; }
    QWidget* makeOptionCell(int row) override;
};

}  // namespace cobblemere
