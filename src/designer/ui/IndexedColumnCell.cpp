/*
 * Lays out three flat buttons of equal stretch and a delete button in one row, and turns their
 * clicks into the cell's own signals. It keeps no column data, so the code that creates it fills
 * in the texts.
 */
#include "designer/ui/IndexedColumnCell.h"

#include <QHBoxLayout>

namespace cobblemere {

IndexedColumnCell::IndexedColumnCell(QWidget* parent)
    : QWidget(parent),
      fieldButton_(new QPushButton(this)),
      collationButton_(new QPushButton(this)),
      sortButton_(new QPushButton(this)),
      deleteButton_(new QToolButton(this)) {
    deleteButton_->setText(QStringLiteral("\u2212"));
    deleteButton_->setAutoRaise(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 8, 4);
    layout->setSpacing(8);
    for (QPushButton* button : {fieldButton_, collationButton_, sortButton_}) {
        button->setFlat(true);
        layout->addWidget(button, 1);
    }
    layout->addWidget(deleteButton_, 0);
    // clicked carries a bool, so a lambda sends the button in its place; deletePressed takes no
    // argument and is connected directly.
    connect(fieldButton_, &QPushButton::clicked, this, [this] { emit fieldButtonPressed(fieldButton_); });
    connect(collationButton_, &QPushButton::clicked, this, [this] { emit collationButtonPressed(collationButton_); });
    connect(sortButton_, &QPushButton::clicked, this, [this] { emit sortButtonPressed(sortButton_); });
    connect(deleteButton_, &QToolButton::clicked, this, &IndexedColumnCell::deletePressed);
}

}  // namespace cobblemere
