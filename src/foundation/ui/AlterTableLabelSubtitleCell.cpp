/*
 * Stacks a dimmed, wrapping detail text under a title, as a display-only row.
 */
#include "foundation/ui/AlterTableLabelSubtitleCell.h"

#include <QVBoxLayout>

namespace cobblemere {

AlterTableLabelSubtitleCell::AlterTableLabelSubtitleCell(QWidget* parent)
    : QWidget(parent), titleLabel_(new QLabel(this)), detailLabel_(new QLabel(this)) {
    detailLabel_->setForegroundRole(QPalette::PlaceholderText);
    detailLabel_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(2);
    layout->addWidget(titleLabel_);
    layout->addWidget(detailLabel_);
    // Applies to the child labels too, so clicks anywhere on the cell reach the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace cobblemere
