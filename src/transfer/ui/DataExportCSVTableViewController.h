/*
 * Declares an export page whose two option rows are made by row number: the base asks
 * makeOptionCell() for rows 0 and 1 and puts the cells in section 1. The page is also the delegate
 * of its own delimiter cell.
 */
#pragma once

#include "foundation/ui/LabelSegmentedControlCell.h"
#include "transfer/ui/DataExportCommonTableViewController.h"

namespace cobblemere {

// The CSV page: "Include Header" and the "Delimiter" (tab, comma, semicolon), both stored.
class DataExportCSVTableViewController : public DataExportCommonTableViewController,
                                         public LabelSegmentedControlCellDelegate {
    Q_OBJECT
public:
    using DataExportCommonTableViewController::DataExportCommonTableViewController;

    ExportDataProtocolExportType exportType() const override;
    void labelSegmentedControlCellSegmentedControlValueDidChange(LabelSegmentedControlCell&,
                                                                 CMSegmentedControl&) override;

protected:
    int numberOfOptionRows() const override { return 2; }
    QWidget* makeOptionCell(int row) override;
};

}  // namespace cobblemere
