#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <string>

namespace cobblemere {

class CMLabelSwitchCell;

class CMLabelSwitchCellDelegate {
public:
    virtual ~CMLabelSwitchCellDelegate() = default;
    virtual void labelSwitchCellValueChanged(CMLabelSwitchCell& cell, QCheckBox& switchButton) = 0;
};

// A form row: a title with an optional subtitle under it, and a switch on the trailing side.
class CMLabelSwitchCell : public QWidget {
    Q_OBJECT
public:
    // The stack's spacing with and without a subtitle.
    static constexpr int defaultSpacing = 0;
    static constexpr int systemSpacing = 8;

    explicit CMLabelSwitchCell(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* subTitleLabel() const { return subTitleLabel_; }
    QVBoxLayout* stackView() const { return stackView_; }
    QCheckBox* switchButton() const { return switchButton_; }
    CMLabelSwitchCellDelegate* delegate = nullptr;

    std::string subtitle() const { return subTitleLabel_->text().toStdString(); }
    // Shows the subtitle, spaced from the title only when there is one.
    void setSubtitle(const std::string& subtitle);

private:
    void setUp();
    void enableSwitchValueChanged();

    QLabel* titleLabel_ = nullptr;
    QLabel* subTitleLabel_ = nullptr;
    QVBoxLayout* stackView_ = nullptr;
    QCheckBox* switchButton_ = nullptr;
};

}  // namespace cobblemere
