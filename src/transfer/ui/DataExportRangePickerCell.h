#pragma once

#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <vector>

#include "transfer/ExportDataProtocolExportRangeType.h"

namespace cobblemere {

class DataExportRangePickerCell;

class DataExportRangePickerCellDelegate {
public:
    virtual ~DataExportRangePickerCellDelegate() = default;
    virtual void dataExportRangePickerCellDidPickRange(DataExportRangePickerCell& cell,
                                                       const ExportDataProtocolExportRangeType& rangeType) = 0;
};

// The "Range" row of the export pages: one choice per offered range, titled by the range.
class DataExportRangePickerCell : public QWidget {
    Q_OBJECT
public:
    explicit DataExportRangePickerCell(QWidget* parent = nullptr);

    const std::vector<ExportDataProtocolExportRangeType>& supportedRangeTypes() const { return supportedRangeTypes_; }
    void setSupportedRangeTypes(std::vector<ExportDataProtocolExportRangeType> rangeTypes);
    // Shows the first offered range of the same kind, without telling the delegate.
    void selectRange(const ExportDataProtocolExportRangeType& rangeType);

    QLabel* rangeTitleLabel() const { return rangeTitleLabel_; }
    QComboBox* pickerView() const { return pickerView_; }
    DataExportRangePickerCellDelegate* delegate = nullptr;

private:
    void userPicked(int row);

    std::vector<ExportDataProtocolExportRangeType> supportedRangeTypes_;
    QLabel* rangeTitleLabel_;
    QComboBox* pickerView_;
};

}  // namespace cobblemere
