#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>

class QToolButton;

namespace cobblemere {

// A pair of − and + buttons that step an integer value within a range. valueChanged is
// emitted for the user's steps only, not for setValue.
class CMStepper : public QWidget {
    Q_OBJECT
public:
    explicit CMStepper(QWidget* parent = nullptr);

    std::int64_t value() const { return value_; }
    void setValue(std::int64_t value);  // held within the range
    std::int64_t minimumValue() const { return minimum_; }
    std::int64_t maximumValue() const { return maximum_; }
    void setMinimumValue(std::int64_t minimum);
    void setMaximumValue(std::int64_t maximum);
    std::int64_t stepValue() const { return step_; }
    void setStepValue(std::int64_t step) { step_ = step > 0 ? step : 1; }

    // Names the buttons after what they step ("Decrease Tab Width", "Increase Tab Width").
    void setAccessibleTitle(const QString& title);

    // The user's steps.
    void increment();
    void decrement();
    QToolButton* incrementButton() const { return plus_; }
    QToolButton* decrementButton() const { return minus_; }

signals:
    void valueChanged();

private:
    void userSet(std::int64_t value);
    void refreshButtons();

    std::int64_t value_ = 0;
    std::int64_t minimum_ = 0;
    std::int64_t maximum_ = 100;
    std::int64_t step_ = 1;
    QToolButton* minus_;
    QToolButton* plus_;
};

}  // namespace cobblemere
