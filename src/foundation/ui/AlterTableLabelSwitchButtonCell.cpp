/*
 * Builds a constraint row whose switch and conflict button report user actions as signals. The
 * chosen clause is kept as text in the cell and changes only through setOnConflict, so the
 * receiver of a button press must call that to show a new choice.
 */
#include "foundation/ui/AlterTableLabelSwitchButtonCell.h"

#include <QGridLayout>

#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

AlterTableLabelSwitchButtonCell::AlterTableLabelSwitchButtonCell(QWidget* parent)
    : QWidget(parent),
      titleLabel_(new QLabel(this)),
      enableSwitch_(new QCheckBox(this)),
      onConflictTitleLabel_(new QLabel(QString::fromStdString(localizedString("On Conflict")), this)),
      onConflictButton_(new QPushButton(this)) {
    onConflictTitleLabel_->setForegroundRole(QPalette::PlaceholderText);
    onConflictButton_->setFlat(true);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(2);
    layout->addWidget(titleLabel_, 0, 0);
    layout->addWidget(enableSwitch_, 0, 1, Qt::AlignRight);
    layout->addWidget(onConflictTitleLabel_, 1, 0);
    layout->addWidget(onConflictButton_, 1, 1, Qt::AlignRight);
    layout->setColumnStretch(0, 1);
    // Puts the default keyword in place at once, so the button and onConflict() are not empty
    // before a caller chooses.
    setOnConflict({});
    // Only user clicks are reported; setChecked from code emits nothing here.
    connect(enableSwitch_, &QCheckBox::clicked, this, [this] { emit enableSwitchValueChanged(enableSwitch_); });
    connect(onConflictButton_, &QPushButton::clicked, this,
            [this] { emit onConflictButtonPressed(onConflictButton_); });
}

void AlterTableLabelSwitchButtonCell::setTitle(const std::string& title) {
    titleLabel_->setText(QString::fromStdString(title));
    enableSwitch_->setAccessibleName(QString::fromStdString(title));
    // A title of "Unique" names the button "Unique On Conflict" in English.
    onConflictButton_->setAccessibleName(QString::fromStdString(localizedFormat("%@ On Conflict", {title})));
}

void AlterTableLabelSwitchButtonCell::setOnConflict(const std::string& clause) {
    // The stored text is the shown text, so callers must compare with the default keyword, not
    // with an empty string.
    onConflict_ = clause.empty() ? localizedDefaultKeyword() : clause;
    onConflictButton_->setText(QString::fromStdString(onConflict_));
}

}  // namespace cobblemere
