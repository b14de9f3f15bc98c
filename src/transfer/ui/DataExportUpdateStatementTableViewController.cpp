/*
 * Turns the stored transaction preference into the export type for UPDATE statements, and builds
 * the one cell that edits the same preference.
 */
#include "transfer/ui/DataExportUpdateStatementTableViewController.h"

#include "foundation/preferences/ExportPreferences.h"
#include "foundation/ui/AlterTableLabelSwitchCell.h"

namespace cobblemere {

ExportDataProtocolExportType DataExportUpdateStatementTableViewController::exportType() const {
    // The preference is read on each call, so the result follows the value stored at that moment.
    return ExportDataProtocolExportType::updateStatement(
        rangeType(), ExportPreferences::updateStatementIncludeTransaction.wrappedValue());
}

QWidget* DataExportUpdateStatementTableViewController::makeOptionCell(int row) {
    if (row != 0) return nullptr;
    return makeSwitchCell("Include Transaction Cell", "Include Transaction",
                          ExportPreferences::updateStatementIncludeTransaction);
}

}  // namespace cobblemere
