/*
 * Lays out a title and a dimmed detail text that share one line, as a display-only row.
 */
#include "foundation/ui/AlterTableLabelDetailCell.h"

#include <QHBoxLayout>

namespace cobblemere {

AlterTableLabelDetailCell::AlterTableLabelDetailCell(QWidget* parent)
    : QWidget(parent), titleLabel_(new QLabel(this)), detailLabel_(new QLabel(this)) {
    detailLabel_->setForegroundRole(QPalette::PlaceholderText);
    detailLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A long detail wraps within the width left by the title, which has no stretch, instead of
    // widening the row.
    detailLabel_->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    layout->addWidget(titleLabel_, 0, Qt::AlignVCenter);
    layout->addWidget(detailLabel_, 1, Qt::AlignVCenter);
    // The row under the cell takes the clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace cobblemere
