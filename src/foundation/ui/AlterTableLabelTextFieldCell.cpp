/*
 * Builds a form row from a title label and a line edit, using the page's field when one is handed
 * in and a plain one otherwise, and turns the field's end of editing into the row's own signal.
 */
#include "foundation/ui/AlterTableLabelTextFieldCell.h"

#include <QHBoxLayout>

namespace cobblemere {

AlterTableLabelTextFieldCell::AlterTableLabelTextFieldCell(QLineEdit* textField, QWidget* parent)
    : QWidget(parent), titleLabel_(new QLabel(this)), textField_(textField ? textField : new QLineEdit) {
    // The row owns the field from here, a handed-in one too, and deletes it with itself.
    textField_->setParent(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(12);
    titleLabel_->setMinimumWidth(110);
    layout->addWidget(titleLabel_, 0, Qt::AlignVCenter);
    layout->addWidget(textField_, 1, Qt::AlignVCenter);
    // Return leaves the field, which ends editing; editingFinished comes once either way.
    connect(textField_, &QLineEdit::returnPressed, textField_, [field = textField_] { field->clearFocus(); });
    connect(textField_, &QLineEdit::editingFinished, this, [this] { emit textFieldDidEndEditing(textField_); });
}

void AlterTableLabelTextFieldCell::setTitle(const std::string& title) {
    titleLabel_->setText(QString::fromStdString(title));
    textField_->setAccessibleName(QString::fromStdString(title));
}

}  // namespace cobblemere
