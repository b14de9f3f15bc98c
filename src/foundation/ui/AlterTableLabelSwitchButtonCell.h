#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <string>

namespace cobblemere {

// A constraint row: a title, a switch that turns the constraint on, and its conflict clause
// on a button.
class AlterTableLabelSwitchButtonCell : public QWidget {
    Q_OBJECT
public:
    explicit AlterTableLabelSwitchButtonCell(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return titleLabel_; }
    QCheckBox* enableSwitch() const { return enableSwitch_; }
    QLabel* onConflictTitleLabel() const { return onConflictTitleLabel_; }
    QPushButton* onConflictButton() const { return onConflictButton_; }
    // The title; the switch is named after it, the button "<title> On Conflict".
    void setTitle(const std::string& title);

    // Never empty: the empty clause reads and shows as "DEFAULT".
    const std::string& onConflict() const { return onConflict_; }
    void setOnConflict(const std::string& clause);

signals:
    void enableSwitchValueChanged(QCheckBox* control);
    void onConflictButtonPressed(QPushButton* button);

private:
    QLabel* titleLabel_;
    QCheckBox* enableSwitch_;
    QLabel* onConflictTitleLabel_;
    QPushButton* onConflictButton_;
    std::string onConflict_;
};

}  // namespace cobblemere
