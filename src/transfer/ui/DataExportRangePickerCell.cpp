/*
 * Fills a combo box with the titles of the offered ranges and reports the user's choice to a
 * delegate. A combo box index is also the position in supportedRangeTypes_, which is how a picked
 * row finds its range, so the two are replaced together. The owner sets the ranges first and then
 * selects one of them.
 */
#include "transfer/ui/DataExportRangePickerCell.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

#include "platform/LocalizedString.h"
#include "platform/ui/AccessibleValueControl.h"

namespace cobblemere {

DataExportRangePickerCell::DataExportRangePickerCell(QWidget* parent)
    : QWidget(parent), rangeTitleLabel_(new QLabel(this)), pickerView_(new QComboBox(this)) {
    const QString title = QString::fromStdString(localizedString("Range"));
    rangeTitleLabel_->setText(title);
    rangeTitleLabel_->setBuddy(pickerView_);
    AccessibleValueControl::nameComboBox(pickerView_, title);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(8);
    layout->addWidget(rangeTitleLabel_, 1, Qt::AlignVCenter);
    layout->addWidget(pickerView_, 0, Qt::AlignVCenter);
    // Only the user's choices reach the delegate (activated is not emitted for setCurrentIndex).
    connect(pickerView_, &QComboBox::activated, this, &DataExportRangePickerCell::userPicked);
}

void DataExportRangePickerCell::setSupportedRangeTypes(std::vector<ExportDataProtocolExportRangeType> rangeTypes) {
    supportedRangeTypes_ = std::move(rangeTypes);
    // Clearing and refilling the combo box changes its current index; the blocker keeps those
    // changes from being signalled.
    const QSignalBlocker blocker(pickerView_);
    pickerView_->clear();
    for (const auto& range : supportedRangeTypes_) pickerView_->addItem(QString::fromStdString(range.title()));
}

// A range that is not offered leaves the current choice in place.
void DataExportRangePickerCell::selectRange(const ExportDataProtocolExportRangeType& rangeType) {
    for (std::size_t i = 0; i < supportedRangeTypes_.size(); ++i) {
        if (supportedRangeTypes_[i] == rangeType) {
            const QSignalBlocker blocker(pickerView_);
            pickerView_->setCurrentIndex(static_cast<int>(i));
            return;
        }
    }
}

void DataExportRangePickerCell::userPicked(int row) {
    // Rejects an index outside the list before it is used for the lookup: with three ranges, 0 to
    // 2 pass and -1 or 3 do not.
    if (row < 0 || row >= static_cast<int>(supportedRangeTypes_.size())) return;
    if (delegate)
        delegate->dataExportRangePickerCellDidPickRange(*this, supportedRangeTypes_[static_cast<std::size_t>(row)]);
}

}  // namespace cobblemere
