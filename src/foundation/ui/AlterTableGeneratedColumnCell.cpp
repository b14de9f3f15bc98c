/*
 * Builds the generated-column row on a three-column grid and passes user actions on as signals.
 * The cell keeps no state beyond its widgets: whoever uses it sets the switch, expression and
 * store type through the accessors and listens for the signals. Only the information button is
 * handled here.
 */
#include "foundation/ui/AlterTableGeneratedColumnCell.h"

#include <QGridLayout>
#include <QStyle>

#include "foundation/ui/OpenExternalURL.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

AlterTableGeneratedColumnCell::AlterTableGeneratedColumnCell(QWidget* parent)
    : QWidget(parent),
      titleLabel_(new QLabel(QString::fromStdString(localizedString("Generated")), this)),
      switchButton_(new QCheckBox(this)),
      expressionTextField_(new QLineEdit(this)),
      storeTypeTitleLabel_(new QLabel(QString::fromStdString(localizedString("Store Type")), this)),
      storeTypeButton_(new QPushButton(this)),
      infoButton_(new QToolButton(this)) {
    // The check box has no text of its own, so a screen reader needs this name.
    switchButton_->setAccessibleName(titleLabel_->text());
    expressionTextField_->setPlaceholderText(QString::fromStdString(localizedString("Expression")));
    // Joins the two localized words, giving "Generated Expression" in English.
    expressionTextField_->setAccessibleName(QString::fromStdString(
        localizedFormat("%@ %@", {localizedString("Generated"), localizedString("Expression")})));
    storeTypeButton_->setAccessibleName(storeTypeTitleLabel_->text());
    storeTypeButton_->setFlat(true);
    storeTypeTitleLabel_->setForegroundRole(QPalette::PlaceholderText);
    infoButton_->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    infoButton_->setIconSize(QSize(16, 16));
    infoButton_->setAutoRaise(true);
    infoButton_->setAccessibleName(QString::fromStdString(localizedString("About Generated Columns")));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(4);
    layout->addWidget(titleLabel_, 0, 0);
    layout->addWidget(infoButton_, 0, 1, Qt::AlignLeft);
    layout->addWidget(switchButton_, 0, 2, Qt::AlignRight);
    // Spans all three columns, so the expression gets the full width.
    layout->addWidget(expressionTextField_, 1, 0, 1, 3);
    layout->addWidget(storeTypeTitleLabel_, 2, 0);
    layout->addWidget(storeTypeButton_, 2, 2, Qt::AlignRight);
    // The middle column takes the spare width, which keeps the information button beside the title
    // and pushes the switch to the trailing edge.
    layout->setColumnStretch(1, 1);
    // Uses clicked, which setChecked does not emit, so filling the cell from code does not look
    // like a user's change.
    connect(switchButton_, &QCheckBox::clicked, this, [this] { emit switchValueChanged(switchButton_); });
    // Return gives up the focus, which ends the editing.
    connect(expressionTextField_, &QLineEdit::returnPressed, expressionTextField_,
            [field = expressionTextField_] { field->clearFocus(); });
    // Fires on leaving the field as well as on Return, so text is reported even when the user just
    // moves on.
    connect(expressionTextField_, &QLineEdit::editingFinished, this,
            [this] { emit textFieldDidEndEditing(expressionTextField_); });
    connect(storeTypeButton_, &QPushButton::clicked, this, &AlterTableGeneratedColumnCell::storeTypeButtonPressed);
    connect(infoButton_, &QToolButton::clicked, this, [] { openExternalURL(documentationURL); });
}

}  // namespace cobblemere
