/*
 * Lays out a title beside a flat button and reports clicks with the button itself, so a receiver
 * can update its text or place a menu by it.
 */
#include "foundation/ui/AlterTableLabelButtonCell.h"

#include <QHBoxLayout>

namespace cobblemere {

AlterTableLabelButtonCell::AlterTableLabelButtonCell(QWidget* parent)
    : QWidget(parent), titleLabel_(new QLabel(this)), detailButton_(new QPushButton(this)) {
    detailButton_->setFlat(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(12);
    layout->addWidget(titleLabel_, 1, Qt::AlignVCenter);
    layout->addWidget(detailButton_, 0, Qt::AlignVCenter);
    connect(detailButton_, &QPushButton::clicked, this, [this] { emit detailButtonPressed(detailButton_); });
}

void AlterTableLabelButtonCell::setTitle(const std::string& title) {
    titleLabel_->setText(QString::fromStdString(title));
    // The button's text is only the current choice, so its accessible name says what is being
    // chosen.
    detailButton_->setAccessibleName(QString::fromStdString(title));
}

}  // namespace cobblemere
