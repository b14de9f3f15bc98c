/*
 * Lets the user step a 64-bit integer within a range using two buttons. A click goes through
 * increment or decrement to userSet, which stores the value through setValue and then emits
 * valueChanged, while calling setValue or a limit setter directly stays silent. Every store ends
 * in refreshButtons, so a button is disabled as long as the value sits at its limit.
 */
#include "foundation/ui/CMStepper.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <algorithm>
#include <limits>

#include "platform/LocalizedString.h"

namespace cobblemere {

CMStepper::CMStepper(QWidget* parent) : QWidget(parent), minus_(new QToolButton(this)), plus_(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    minus_->setText(QStringLiteral("\u2212"));
    plus_->setText(QStringLiteral("+"));
    layout->addWidget(minus_);
    layout->addWidget(plus_);
    connect(minus_, &QToolButton::clicked, this, &CMStepper::decrement);
    connect(plus_, &QToolButton::clicked, this, &CMStepper::increment);
    refreshButtons();
}

void CMStepper::setAccessibleTitle(const QString& title) {
    const std::string what = title.toStdString();
    setAccessibleName(title);
    minus_->setAccessibleName(QString::fromStdString(localizedFormat("Decrease %@", {what})));
    plus_->setAccessibleName(QString::fromStdString(localizedFormat("Increase %@", {what})));
}

void CMStepper::setValue(std::int64_t value) {
    value_ = std::clamp(value, minimum_, maximum_);
    refreshButtons();
}

// A minimum above the maximum pulls the maximum up, because std::clamp needs an ordered range:
// with 0 to 100, a minimum of 150 makes both limits and the value 150.
void CMStepper::setMinimumValue(std::int64_t minimum) {
    minimum_ = minimum;
    maximum_ = std::max(maximum_, minimum_);
    setValue(value_);
}

void CMStepper::setMaximumValue(std::int64_t maximum) {
    maximum_ = maximum;
    minimum_ = std::min(minimum_, maximum_);
    setValue(value_);
}

void CMStepper::increment() {
    // Saturating, so a step at the edge of the 64-bit range cannot overflow.
    const std::int64_t room = maximum_ - value_;
    userSet(room < step_ ? maximum_ : value_ + step_);
}

void CMStepper::decrement() {
    // With value 3, minimum 0 and step 5, the room is 3, so the step lands on 0 and not on -2.
    const std::int64_t room = value_ - minimum_;
    userSet(room < step_ ? minimum_ : value_ - step_);
}

void CMStepper::userSet(std::int64_t value) {
    // A step taken at a limit arrives with the value unchanged and emits nothing.
    if (value == value_) return;
    setValue(value);
    emit valueChanged();
}

void CMStepper::refreshButtons() {
    minus_->setEnabled(value_ > minimum_);
    plus_->setEnabled(value_ < maximum_);
}

}  // namespace cobblemere
