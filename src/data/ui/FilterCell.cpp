/*
 * Builds the two kinds of row widget that the filter editor puts in its table. A condition row
 * lays out its controls and turns their signals and the Delete key into delegate calls that pass
 * the row itself, so the receiver can work out which condition is meant; with no delegate set, the
 * signals do nothing. A button row just runs the function it was given.
 */
#include "data/ui/FilterCell.h"

#include <QHBoxLayout>
#include <QKeyEvent>

#include "platform/LocalizedString.h"
#include "platform/ui/AccessibleValueControl.h"

namespace cobblemere {

FilterCell::FilterCell(QWidget* parent)
    : QWidget(parent),
      logicCompoundButton_(new QPushButton(this)),
      fieldButton_(new QPushButton(this)),
      operatorButton_(new QPushButton(this)),
      valueTextField_(new QLineEdit(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    logicCompoundButton_->setFixedWidth(56);
    AccessibleValueControl::nameButton(logicCompoundButton_, QString::fromStdString(localizedString("Logic")));
    fieldButton_->setMinimumWidth(110);
    AccessibleValueControl::nameButton(fieldButton_, QString::fromStdString(localizedString("Field")));
    operatorButton_->setMinimumWidth(100);
    AccessibleValueControl::nameButton(operatorButton_, QString::fromStdString(localizedString("Operator")));
    valueTextField_->setPlaceholderText(QString::fromStdString(localizedString("Value")));
    valueTextField_->setAccessibleName(QString::fromStdString(localizedString("Value")));
    layout->addWidget(logicCompoundButton_);
    // Stretch 1 here and 2 on the value field share out the extra width, so the value grows about
    // twice as fast, while the logic button stays at 56.
    layout->addWidget(fieldButton_, 1);
    layout->addWidget(operatorButton_);
    layout->addWidget(valueTextField_, 2);
    connect(logicCompoundButton_, &QPushButton::clicked, this, [this] {
        if (delegate_) delegate_->logicCompoundButtonPressed(*this);
    });
    connect(fieldButton_, &QPushButton::clicked, this, [this] {
        if (delegate_) delegate_->fieldButtonPressed(*this);
    });
    connect(operatorButton_, &QPushButton::clicked, this, [this] {
        if (delegate_) delegate_->operatorButtonPressed(*this);
    });
    // textEdited fires for the user's typing but not for setText, so filling the row from the tree
    // is not reported back as an edit.
    connect(valueTextField_, &QLineEdit::textEdited, this, [this] {
        if (delegate_) delegate_->valueTextFieldEditingChanged(*this);
    });
    connect(valueTextField_, &QLineEdit::returnPressed, this, [this] { valueTextField_->clearFocus(); });
}

void FilterCell::keyPressEvent(QKeyEvent* event) {
    // Reaches the row from its buttons; the value field keeps Delete for its text.
    if (event->key() == Qt::Key_Delete && delegate_) {
        // Returning without the base call leaves the event accepted, so it does not go on to the
        // parent widgets.
        delegate_->deleteRequested(*this);
        return;
    }
    QWidget::keyPressEvent(event);
}

FilterButtonCell::FilterButtonCell(const QString& title, std::function<void()> pressed, QWidget* parent)
    : QWidget(parent), titleButton_(new QPushButton(title, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    titleButton_->setFlat(true);
    layout->addWidget(titleButton_);
    layout->addStretch(1);
    connect(titleButton_, &QPushButton::clicked, this, [pressed = std::move(pressed)] {
        if (pressed) pressed();
    });
}

}  // namespace cobblemere
