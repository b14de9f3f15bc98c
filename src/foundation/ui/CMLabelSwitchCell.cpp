/*
 * Stacks a title over a subtitle beside a switch, and passes the user's switch changes to the
 * delegate. The delegate is looked up at each change, so it may be set or replaced after
 * construction.
 */
#include "foundation/ui/CMLabelSwitchCell.h"

#include <QHBoxLayout>

namespace cobblemere {

CMLabelSwitchCell::CMLabelSwitchCell(QWidget* parent) : QWidget(parent) { setUp(); }

void CMLabelSwitchCell::setUp() {
    titleLabel_ = new QLabel(this);
    titleLabel_->setWordWrap(true);
    subTitleLabel_ = new QLabel(this);
    subTitleLabel_->setWordWrap(true);
    subTitleLabel_->setForegroundRole(QPalette::PlaceholderText);
    QFont small = subTitleLabel_->font();
    // Scaled from the font in use: 10 points become 8.7.
    small.setPointSizeF(small.pointSizeF() * 0.87);
    subTitleLabel_->setFont(small);
    switchButton_ = new QCheckBox(this);

    // Has no parent yet; addLayout below hands it to the row's layout.
    stackView_ = new QVBoxLayout();
    stackView_->setSpacing(defaultSpacing);
    stackView_->addWidget(titleLabel_);
    stackView_->addWidget(subTitleLabel_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 18, 12);
    layout->setSpacing(8);
    layout->addLayout(stackView_, 1);
    layout->addWidget(switchButton_, 0, Qt::AlignVCenter);
    // clicked leaves out setChecked, so an owner setting the state does not call its own delegate.
    connect(switchButton_, &QCheckBox::clicked, this, &CMLabelSwitchCell::enableSwitchValueChanged);
}

void CMLabelSwitchCell::setSubtitle(const std::string& subtitle) {
    subTitleLabel_->setText(QString::fromStdString(subtitle));
    // An empty subtitle label stays in the stack, so the gap is removed instead: "" gives 0, other
    // text 8.
    stackView_->setSpacing(subtitle.empty() ? defaultSpacing : systemSpacing);
}

void CMLabelSwitchCell::enableSwitchValueChanged() {
    if (delegate) delegate->labelSwitchCellValueChanged(*this, *switchButton_);
}

}  // namespace cobblemere
