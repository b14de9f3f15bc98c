/*
 * Builds a row whose title wraps and takes the spare width, while the detail sits before a
 * chevron.
 */
#include "foundation/ui/CMLabelDetailTableViewCell.h"

#include <QHBoxLayout>

namespace cobblemere {

CMLabelDetailTableViewCell::CMLabelDetailTableViewCell(QWidget* parent) : QWidget(parent) { setUp(); }

// The label pointers are null until this has run, so the constructor calls it at once.
void CMLabelDetailTableViewCell::setUp() {
    titleLabel_ = new QLabel(this);
    titleLabel_->setWordWrap(true);
    detailLabel_ = new QLabel(this);
    detailLabel_->setForegroundRole(QPalette::PlaceholderText);
    // No pointer to the chevron is kept, as it does not change after this.
    auto* disclosure = new QLabel(QStringLiteral("\u203A"), this);
    disclosure->setForegroundRole(QPalette::PlaceholderText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 8, 12);
    layout->setSpacing(8);
    layout->addWidget(titleLabel_, 1, Qt::AlignVCenter);
    layout->addWidget(detailLabel_, 0, Qt::AlignVCenter);
    layout->addWidget(disclosure, 0, Qt::AlignVCenter);
}

}  // namespace cobblemere
