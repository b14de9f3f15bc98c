/*
 * Lays out a title, a value field and a chevron button in one row, and forwards the field's end of
 * editing and the button's click as signals of the row. The row opens nothing itself; what a click
 * leads to is left to the signal's listeners.
 */
#include "foundation/ui/AlterTableLabelTextFieldDisclosureCell.h"

#include <QHBoxLayout>

#include "platform/LocalizedString.h"

namespace cobblemere {

AlterTableLabelTextFieldDisclosureCell::AlterTableLabelTextFieldDisclosureCell(QLineEdit* textField, QWidget* parent)
    : QWidget(parent),
      titleLabel_(new QLabel(this)),
      textField_(textField ? textField : new QLineEdit) {
    // The field joins the cell before its button, so Tab goes from the field to the button.
    textField_->setParent(this);
    disclosureButton_ = new QToolButton(this);
    disclosureButton_->setText(QStringLiteral("\u203A"));
    disclosureButton_->setAutoRaise(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 8, 8);
    layout->setSpacing(12);
    titleLabel_->setMinimumWidth(110);
    layout->addWidget(titleLabel_, 0, Qt::AlignVCenter);
    layout->addWidget(textField_, 1, Qt::AlignVCenter);
    layout->addWidget(disclosureButton_, 0, Qt::AlignVCenter);
    // The field is its own context and is captured by pointer, so this connection ends with the
    // field.
    connect(textField_, &QLineEdit::returnPressed, textField_, [field = textField_] { field->clearFocus(); });
    connect(textField_, &QLineEdit::editingFinished, this, [this] { emit textFieldDidEndEditing(textField_); });
    connect(disclosureButton_, &QToolButton::clicked, this,
            &AlterTableLabelTextFieldDisclosureCell::disclosureButtonPressed);
}

void AlterTableLabelTextFieldDisclosureCell::setTitle(const std::string& title) {
    titleLabel_->setText(QString::fromStdString(title));
    textField_->setAccessibleName(QString::fromStdString(title));
    // The button's face is a bare chevron, so without this name a screen reader would have no
    // words for it.
    disclosureButton_->setAccessibleName(QString::fromStdString(localizedFormat("%@ Choices", {title})));
}

}  // namespace cobblemere
