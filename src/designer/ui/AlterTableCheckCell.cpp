/*
 * Lays out one row for editing an expression, with an optional name label, a text field and a
 * delete button, and passes the end of editing and the delete press on as its own signals.
 */
#include "designer/ui/AlterTableCheckCell.h"

#include <QHBoxLayout>

#include "platform/LocalizedString.h"

namespace cobblemere {

AlterTableCheckCell::AlterTableCheckCell(QWidget* parent)
    : QWidget(parent),
      nameLabel_(new QLabel(this)),
      textField_(new QLineEdit(this)),
      deleteButton_(new QToolButton(this)) {
    nameLabel_->setForegroundRole(QPalette::PlaceholderText);
    // A hidden label takes no room in the layout.
    nameLabel_->hide();
    textField_->setPlaceholderText(QString::fromStdString(localizedString("Expression")));
    deleteButton_->setText(QStringLiteral("\u2212"));
    deleteButton_->setAutoRaise(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 8, 6);
    layout->setSpacing(8);
    layout->addWidget(nameLabel_, 0);
    layout->addWidget(textField_, 1);
    layout->addWidget(deleteButton_, 0);
    connect(textField_, &QLineEdit::returnPressed, textField_, [field = textField_] { field->clearFocus(); });
    // QLineEdit sends editingFinished on Return and on loss of focus, so clicking elsewhere also
    // ends the edit.
    connect(textField_, &QLineEdit::editingFinished, this, [this] { emit textFieldDidEndEditing(textField_); });
    connect(deleteButton_, &QToolButton::clicked, this, &AlterTableCheckCell::deletePressed);
}

}  // namespace cobblemere
