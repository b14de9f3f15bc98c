/*
 * Puts an icon and a title in a row, with the title taking the spare width.
 */
#include "foundation/ui/CMImageLabelTableViewCell.h"

#include <QHBoxLayout>

namespace cobblemere {

CMImageLabelTableViewCell::CMImageLabelTableViewCell(QWidget* parent)
    : QWidget(parent), iconImageView_(new CMRoundedImageView(5, this)), titleLabel_(new QLabel(this)) {
    // The fixed size keeps the titles of several rows in line whatever the images measure.
    iconImageView_->setFixedSize(29, 29);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(12);
    layout->addWidget(iconImageView_, 0, Qt::AlignVCenter);
    layout->addWidget(titleLabel_, 1, Qt::AlignVCenter);
}

}  // namespace cobblemere
