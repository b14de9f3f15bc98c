#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <cstdint>
#include <limits>
#include <utility>

#include "foundation/ui/CMStepper.h"

namespace cobblemere {

class CMLabelNumericTextFieldTableViewCell;

class CMLabelNumericTextFieldTableViewCellDelegate {
public:
    virtual ~CMLabelNumericTextFieldTableViewCellDelegate() = default;
    // Every edit of the field's text.
    virtual void numericCellTextChanged(CMLabelNumericTextFieldTableViewCell& cell, QLineEdit& textField) = 0;
    // Every step of the stepper.
    virtual void numericCellStepperChanged(CMLabelNumericTextFieldTableViewCell& cell, CMStepper& stepper) = 0;
};

// A title with a number field and a stepper. The cell neither parses nor clamps: the delegate
// reads the field or the stepper and stores what it accepts. Owners configure it in this
// order: delegate, title, allowedRange, the stepper's limits, value.
class CMLabelNumericTextFieldTableViewCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* reuseIdentifier = "Label Numberic TextField Cell";

    explicit CMLabelNumericTextFieldTableViewCell(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return titleLabel_; }
    // Shows the title and names the field and the stepper's buttons after it.
    void setTitle(const QString& title);
    QLineEdit* numberTextField() const { return numberTextField_; }
    CMStepper* stepper() const { return stepper_; }
    CMLabelNumericTextFieldTableViewCellDelegate* delegate = nullptr;

    // The values the owner accepts (closed); kept for the owner, not enforced by the cell.
    std::pair<std::int64_t, std::int64_t> allowedRange{0, std::numeric_limits<std::int64_t>::max()};

    std::int64_t value() const { return value_; }
    // Shows the value in the field and puts the stepper there.
    void setValue(std::int64_t value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textFieldEditingChanged();
    void stepperValueChanged();
    void textFieldDidBeginEditing();

    QLabel* titleLabel_;
    QLineEdit* numberTextField_;
    CMStepper* stepper_;
    std::int64_t value_ = 0;
};

}  // namespace cobblemere
