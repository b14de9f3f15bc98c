/*
 * Builds a widget with a bold, enlarged title centred above a wrapped, muted detail line; both
 * labels start empty and are filled through their accessors.
 */
#include "browser/ui/CMFileListEmptyFilePlaceholder.h"

#include <QLabel>
#include <QVBoxLayout>

namespace cobblemere {

CMFileListEmptyFilePlaceholder::CMFileListEmptyFilePlaceholder(QWidget* parent)
    : QWidget(parent), titleLabel_(new QLabel(this)), detialLabel_(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    QFont font = titleLabel_->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    titleLabel_->setFont(font);
    titleLabel_->setAlignment(Qt::AlignCenter);
    detialLabel_->setAlignment(Qt::AlignCenter);
    detialLabel_->setWordWrap(true);
    detialLabel_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(titleLabel_);
    layout->addWidget(detialLabel_);
    // Takes the spare height, so both labels stay together at the top.
    layout->addStretch();
}

}  // namespace cobblemere
