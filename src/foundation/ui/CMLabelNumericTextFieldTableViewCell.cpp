/*
 * Couples a number field and a stepper without letting either update the other. The user's edits
 * and steps go to the delegate, which can hand an accepted number back through setValue, the one
 * place that moves the stored value, the field and the stepper together. An event filter notices
 * when the field gains focus and has its text selected.
 */
#include "foundation/ui/CMLabelNumericTextFieldTableViewCell.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

namespace cobblemere {

CMLabelNumericTextFieldTableViewCell::CMLabelNumericTextFieldTableViewCell(QWidget* parent)
    : QWidget(parent),
      titleLabel_(new QLabel(this)),
      numberTextField_(new QLineEdit(this)),
      stepper_(new CMStepper(this)) {
    numberTextField_->setAlignment(Qt::AlignRight);
    numberTextField_->setMaximumWidth(120);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(8);
    layout->addWidget(titleLabel_, 1, Qt::AlignVCenter);
    layout->addWidget(numberTextField_, 0, Qt::AlignVCenter);
    layout->addWidget(stepper_, 0, Qt::AlignVCenter);
    // textEdited: the user's edits only, not setValue.
    connect(numberTextField_, &QLineEdit::textEdited, this,
            &CMLabelNumericTextFieldTableViewCell::textFieldEditingChanged);
    connect(stepper_, &CMStepper::valueChanged, this, &CMLabelNumericTextFieldTableViewCell::stepperValueChanged);
    // The field is a plain QLineEdit, so its focus is watched from outside instead of in a
    // subclass.
    numberTextField_->installEventFilter(this);
}

void CMLabelNumericTextFieldTableViewCell::setTitle(const QString& title) {
    titleLabel_->setText(title);
    numberTextField_->setAccessibleName(title);
    stepper_->setAccessibleTitle(title);
}

// A call made while the user types replaces the text: for "007" read as 7 the field then shows
// "7", with the cursor at the end.
void CMLabelNumericTextFieldTableViewCell::setValue(std::int64_t value) {
    value_ = value;
    numberTextField_->setText(QString::number(static_cast<qlonglong>(value)));
    stepper_->setValue(value);
}

// Only looks on: the event is not swallowed, so the field still does its own focus handling.
bool CMLabelNumericTextFieldTableViewCell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == numberTextField_ && event->type() == QEvent::FocusIn) textFieldDidBeginEditing();
    return QWidget::eventFilter(watched, event);
}

void CMLabelNumericTextFieldTableViewCell::textFieldDidBeginEditing() {
    // After the focus event is done, so a click that gave the focus does not undo the selection.
    QPointer<QLineEdit> field = numberTextField_;
    // The zero delay runs this on a later turn of the event loop, by which time the field may be
    // gone.
    QTimer::singleShot(0, field, [field] {
        if (field) field->selectAll();
    });
}

void CMLabelNumericTextFieldTableViewCell::textFieldEditingChanged() {
    // value_ still holds the old number here; the new text is in the passed field.
    if (delegate) delegate->numericCellTextChanged(*this, *numberTextField_);
}

void CMLabelNumericTextFieldTableViewCell::stepperValueChanged() {
    // Without a delegate a step moves the stepper alone, and the field keeps its text.
    if (delegate) delegate->numericCellStepperChanged(*this, *stepper_);
}

}  // namespace cobblemere
