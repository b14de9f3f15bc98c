/*
 * Builds the delimited-text export type from the base page's range and two stored preferences, and
 * makes the option cells that edit those preferences. A change in a cell is written straight to
 * its preference, and exportType() reads the preferences again on each call, so no copy of the
 * options is kept here.
 */
#include "transfer/ui/DataExportCSVTableViewController.h"

#include <QButtonGroup>

#include "foundation/preferences/ExportPreferences.h"
#include "foundation/ui/AlterTableLabelSwitchCell.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AccessibleValueControl.h"
#include "transfer/DataImportCSVSettings.h"

namespace cobblemere {

ExportDataProtocolExportType DataExportCSVTableViewController::exportType() const {
    return ExportDataProtocolExportType::csv(
        rangeType(), ExportPreferences::csvIncludeHeader.wrappedValue(),
        std::string(1, csvDelimiterCharacter(ExportPreferences::csvDelimiter.wrappedValue())));
}

QWidget* DataExportCSVTableViewController::makeOptionCell(int row) {
    if (row == 0) return makeSwitchCell("Include Header Cell", "Include Header", ExportPreferences::csvIncludeHeader);
    auto* cell = new LabelSegmentedControlCell;
    cell->setObjectName(QStringLiteral("Delimiter Cell"));
    cell->titleLabel()->setText(QString::fromStdString(localizedString("Delimiter")));
    CMSegmentedControl* segments = cell->segmentedControl();
    segments->setAccessibleName(QString::fromStdString(localizedString("Delimiter")));
    int index = 0;
    // The segments' order must match the delimiter's raw values: the stored value is cast to an
    // index below, and a picked index is turned back into a delimiter by the delegate method.
    for (const char* title : {"Tab", "Comma", "Semicolon"}) segments->insertSegment(localizedString(title), index++);
    segments->setSelectedSegmentIndex(static_cast<int>(ExportPreferences::csvDelimiter.wrappedValue()));
    AccessibleValueControl::readAsRadioButtons(segments->findChild<QButtonGroup*>());
    cell->delegate = this;
    return cell;
}

void DataExportCSVTableViewController::labelSegmentedControlCellSegmentedControlValueDidChange(
    LabelSegmentedControlCell&, CMSegmentedControl& control) {
    // An index that yields no delimiter leaves the stored choice unchanged.
    if (auto delimiter = csvDelimiterFromRawValue(control.selectedSegmentIndex()))
        ExportPreferences::csvDelimiter.setWrappedValue(*delimiter);
}

}  // namespace cobblemere
