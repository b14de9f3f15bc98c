#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

namespace cobblemere {

class CMLabelSwitchTableViewCell;

class CMLabelSwitchTableViewCellDelegate {
public:
    virtual ~CMLabelSwitchTableViewCellDelegate() = default;
    virtual void labelSwitchTableViewCellValueChanged(CMLabelSwitchTableViewCell& cell, QCheckBox& switchButton) = 0;
};

// A form row: a title on the leading side and a switch on the trailing side. The user's
// toggles go to the delegate (not owned); without one they change only the switch.
class CMLabelSwitchTableViewCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* reuseIdentifier = "Label Switch Cell";

    explicit CMLabelSwitchTableViewCell(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return titleLabel_; }
    QCheckBox* switchButton() const { return switchButton_; }
    CMLabelSwitchTableViewCellDelegate* delegate = nullptr;

private:
    void setUp();
    void enableSwitchValueChanged();

    QLabel* titleLabel_ = nullptr;
    QCheckBox* switchButton_ = nullptr;
};

}  // namespace cobblemere
