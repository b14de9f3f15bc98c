/*
 * Builds a title-and-switch row and forwards a click on the switch to the delegate together with
 * the cell, so one delegate can serve several rows.
 */
#include "foundation/ui/CMLabelSwitchTableViewCell.h"

#include <QHBoxLayout>

namespace cobblemere {

CMLabelSwitchTableViewCell::CMLabelSwitchTableViewCell(QWidget* parent) : QWidget(parent) { setUp(); }

void CMLabelSwitchTableViewCell::setUp() {
    titleLabel_ = new QLabel(this);
    // Lets a long title grow the row in height rather than in width.
    titleLabel_->setWordWrap(true);
    switchButton_ = new QCheckBox(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);
    layout->addWidget(titleLabel_, 1, Qt::AlignVCenter);
    layout->addWidget(switchButton_, 0, Qt::AlignVCenter);
    // clicked: the user's toggles only, not the owner setting the state.
    connect(switchButton_, &QCheckBox::clicked, this, &CMLabelSwitchTableViewCell::enableSwitchValueChanged);
}

void CMLabelSwitchTableViewCell::enableSwitchValueChanged() {
    // The box has already changed here, so the delegate reads the new state from the passed
    // switch.
    if (delegate) delegate->labelSwitchTableViewCellValueChanged(*this, *switchButton_);
}

}  // namespace cobblemere
