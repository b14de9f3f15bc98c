/*
 * Arranges a title, a detail value and an optional accessory mark in one row. The gaps around the
 * detail depend on the accessory, so setAccessoryType sets the mark, its visibility and the
 * margins together.
 */
#include "foundation/ui/RightDetailTableViewCell.h"

#include <QHBoxLayout>

namespace cobblemere {

RightDetailTableViewCell::RightDetailTableViewCell(QWidget* parent)
    : QWidget(parent),
      textTitleLabel_(new QLabel(this)),
      textDetailLabel_(new QLabel(this)),
      accessoryLabel_(new QLabel(this)),
      layout_(new QHBoxLayout(this)) {
    textDetailLabel_->setForegroundRole(QPalette::PlaceholderText);
    textDetailLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout_->setSpacing(0);
    layout_->addWidget(textTitleLabel_, 1, Qt::AlignVCenter);
    // The layout's own spacing is 0, which leaves this as the one fixed gap between title and
    // detail.
    layout_->addSpacing(8);
    layout_->addWidget(textDetailLabel_, 0, Qt::AlignVCenter);
    layout_->addWidget(accessoryLabel_, 0, Qt::AlignVCenter);
    // Run once here to hide the empty accessory label and replace the layout's default margins.
    setAccessoryType(TableViewCell::Accessory::none);
}

void RightDetailTableViewCell::setAccessoryType(TableViewCell::Accessory accessory) {
    accessory_ = accessory;
    trail_ = accessory == TableViewCell::Accessory::none ? 16 : 2;
    switch (accessory) {
    case TableViewCell::Accessory::none:
        accessoryLabel_->clear();
        break;
    case TableViewCell::Accessory::disclosureIndicator:
        accessoryLabel_->setText(QStringLiteral("\u203A"));
        break;
    case TableViewCell::Accessory::checkmark:
        accessoryLabel_->setText(QStringLiteral("\u2713"));
        break;
    }
    accessoryLabel_->setVisible(accessory != TableViewCell::Accessory::none);
    // The trailing gap sits between the detail and the accessory, or the edge without one.
    accessoryLabel_->setContentsMargins(trail_, 0, 0, 0);
    // Without an accessory the hidden label takes no room and the right margin is 16. With one,
    // the label's left margin is 2 and the right margin 8.
    layout_->setContentsMargins(16, 11, accessory == TableViewCell::Accessory::none ? trail_ : 8, 11);
}

}  // namespace cobblemere
