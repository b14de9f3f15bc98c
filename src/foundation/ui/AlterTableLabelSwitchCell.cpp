#include "foundation/ui/AlterTableLabelSwitchCell.h"

#include <QHBoxLayout>

namespace cobblemere {

AlterTableLabelSwitchCell::AlterTableLabelSwitchCell(QWidget* parent)
    : QWidget(parent), titleLabel_(new QLabel(this)), switchButton_(new QCheckBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);
    layout->addWidget(titleLabel_, 1, Qt::AlignVCenter);
    layout->addWidget(switchButton_, 0, Qt::AlignVCenter);
    // The switch is called what its label says (a screen reader reads a label's buddy).
    titleLabel_->setBuddy(switchButton_);
    connect(switchButton_, &QCheckBox::clicked, this, &AlterTableLabelSwitchCell::enableSwitchValueChanged);
}

void AlterTableLabelSwitchCell::enableSwitchValueChanged() {
    if (delegate) delegate->alterTableLabelSwitchCellEnableSwitchValueChanged(*this, *switchButton_);
}

}  // namespace cobblemere
