/*
 * Builds the primary-key row as a two-column grid, titles at the left and controls at the right,
 * and reports the user's actions as signals that carry the control acted on. The row applies no
 * rule between its controls, and its two buttons pick nothing by themselves. The owner answers the
 * signals and writes the results back through the accessors and setOnConflict.
 */
#include "foundation/ui/AlterTablePrimaryKeyCell.h"

#include <QGridLayout>

#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

namespace {

// Takes the key of a localized text, not the text to show; the parent owns the label.
QLabel* makeLabel(const char* key, QWidget* parent) {
    return new QLabel(QString::fromStdString(localizedString(key)), parent);
}

}  // namespace

AlterTablePrimaryKeyCell::AlterTablePrimaryKeyCell(QWidget* parent)
    : QWidget(parent),
      primaryKeyTitleLabel_(makeLabel("Primary Key", this)),
      primaryKeyEnableSwitch_(new QCheckBox(this)),
      autoIncrementTitleLabel_(makeLabel("Auto Increment", this)),
      autoIncrementEnableSwitch_(new QCheckBox(this)),
      sortTitleLabel_(makeLabel("Sort", this)),
      sortButton_(new QPushButton(this)),
      onConflictTitleLabel_(makeLabel("On Conflict", this)),
      onConflictButton_(new QPushButton(this)),
      sequenceNumberTitleLabel_(makeLabel("Sequence Number", this)),
      sequenceNumber_(new QLabel(this)) {
    // The check boxes have no text and the buttons show only a value, so the accessible names come
    // from the titles beside them.
    primaryKeyEnableSwitch_->setAccessibleName(primaryKeyTitleLabel_->text());
    autoIncrementEnableSwitch_->setAccessibleName(autoIncrementTitleLabel_->text());
    sortButton_->setAccessibleName(sortTitleLabel_->text());
    onConflictButton_->setAccessibleName(
        QString::fromStdString(localizedFormat("%@ On Conflict", {localizedString("Primary Key")})));
    sequenceNumber_->setAccessibleName(sequenceNumberTitleLabel_->text());
    sortButton_->setFlat(true);
    onConflictButton_->setFlat(true);
    // The primary-key title keeps the normal text colour; the four lines under it are greyed as
    // its details.
    for (QLabel* label : {autoIncrementTitleLabel_, sortTitleLabel_, onConflictTitleLabel_, sequenceNumberTitleLabel_})
        label->setForegroundRole(QPalette::PlaceholderText);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(2);
    layout->addWidget(primaryKeyTitleLabel_, 0, 0);
    layout->addWidget(primaryKeyEnableSwitch_, 0, 1, Qt::AlignRight);
    layout->addWidget(autoIncrementTitleLabel_, 1, 0);
    layout->addWidget(autoIncrementEnableSwitch_, 1, 1, Qt::AlignRight);
    layout->addWidget(sortTitleLabel_, 2, 0);
    layout->addWidget(sortButton_, 2, 1, Qt::AlignRight);
    layout->addWidget(onConflictTitleLabel_, 3, 0);
    layout->addWidget(onConflictButton_, 3, 1, Qt::AlignRight);
    layout->addWidget(sequenceNumberTitleLabel_, 4, 0);
    layout->addWidget(sequenceNumber_, 4, 1, Qt::AlignRight);
    // The title column takes the spare width, which keeps the controls at the right edge.
    layout->setColumnStretch(0, 1);
    sortButton_->setText(QString::fromStdString(localizedDefaultKeyword()));
    // Goes through the setter so that the stored clause and the button agree from the start.
    setOnConflict({});
    // clicked follows the user's action and not setChecked, so an owner filling in the row does
    // not get its own change back as a signal.
    connect(primaryKeyEnableSwitch_, &QCheckBox::clicked, this,
            [this] { emit primaryKeySwitchValueChanged(primaryKeyEnableSwitch_); });
    connect(autoIncrementEnableSwitch_, &QCheckBox::clicked, this,
            [this] { emit autoIncrementSwitchValueChanged(autoIncrementEnableSwitch_); });
    connect(sortButton_, &QPushButton::clicked, this, [this] { emit sortButtonPressed(sortButton_); });
    connect(onConflictButton_, &QPushButton::clicked, this,
            [this] { emit onConflictButtonPressed(onConflictButton_); });
}

void AlterTablePrimaryKeyCell::setOnConflict(const std::string& clause) {
    // The default word is stored as well as shown: "" comes back from onConflict() as that word,
    // while "ABORT" comes back unchanged.
    onConflict_ = clause.empty() ? localizedDefaultKeyword() : clause;
    onConflictButton_->setText(QString::fromStdString(onConflict_));
}

}  // namespace cobblemere
