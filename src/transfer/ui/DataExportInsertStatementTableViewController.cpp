/*
 * Supplies the INSERT statements page with its export type and its two switch cells, while the
 * base class runs the export. The switches store their flips in the preferences that exportType()
 * reads, so the next export picks them up.
 */
#include "transfer/ui/DataExportInsertStatementTableViewController.h"

#include "foundation/preferences/ExportPreferences.h"
#include "foundation/ui/AlterTableLabelSwitchCell.h"

namespace cobblemere {

ExportDataProtocolExportType DataExportInsertStatementTableViewController::exportType() const {
    return ExportDataProtocolExportType::insertStatement(
        rangeType(), ExportPreferences::insertStatementIncludeCreateTable.wrappedValue(),
        ExportPreferences::insertStatementIncludeTransaction.wrappedValue());
}

QWidget* DataExportInsertStatementTableViewController::makeOptionCell(int row) {
    if (row == 0)
        return makeSwitchCell("Include Create Table Cell", "Include Create Table",
                              ExportPreferences::insertStatementIncludeCreateTable);
    // Any row but 0 ends here; numberOfOptionRows() keeps that to row 1.
    return makeSwitchCell("Include Transaction Cell", "Include Transaction",
                          ExportPreferences::insertStatementIncludeTransaction);
}

}  // namespace cobblemere
