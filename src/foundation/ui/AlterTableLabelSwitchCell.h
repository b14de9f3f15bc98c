#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

namespace cobblemere {

class AlterTableLabelSwitchCell;

// Optional to answer: a delegate that does not override it hears nothing.
class AlterTableLabelSwitchCellDelegate {
public:
    virtual ~AlterTableLabelSwitchCellDelegate() = default;
    virtual void alterTableLabelSwitchCellEnableSwitchValueChanged(AlterTableLabelSwitchCell&, QCheckBox&) {}
};

// The table designer's title-and-switch row.
class AlterTableLabelSwitchCell : public QWidget {
    Q_OBJECT
public:
    explicit AlterTableLabelSwitchCell(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return titleLabel_; }
    QCheckBox* switchButton() const { return switchButton_; }
    AlterTableLabelSwitchCellDelegate* delegate = nullptr;

private:
    void enableSwitchValueChanged();

    QLabel* titleLabel_;
    QCheckBox* switchButton_;
};

}  // namespace cobblemere
