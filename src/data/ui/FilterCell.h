#pragma once

#include <QLineEdit>
#include <functional>
#include <QPushButton>
#include <QWidget>

namespace cobblemere {

class FilterCell;

// What a condition row reports; the filter editor changes the tree.
class FilterCellDelegate {
public:
    virtual ~FilterCellDelegate() = default;
    virtual void logicCompoundButtonPressed(FilterCell&) {}
    virtual void fieldButtonPressed(FilterCell&) {}
    virtual void operatorButtonPressed(FilterCell&) {}
    virtual void valueTextFieldEditingChanged(FilterCell&) {}
    virtual void deleteRequested(FilterCell&) {}
};

// One condition of the filter editor: logic word, field and operator buttons and the value
// field. It holds no filter state; every touch goes to its delegate. Return in the value field
// closes the keyboard; the Delete key (outside the value field) asks to delete the condition.
class FilterCell : public QWidget {
    Q_OBJECT
public:
    explicit FilterCell(QWidget* parent = nullptr);

    QPushButton* logicCompoundButton() const { return logicCompoundButton_; }
    QPushButton* fieldButton() const { return fieldButton_; }
    QPushButton* operatorButton() const { return operatorButton_; }
    QLineEdit* valueTextField() const { return valueTextField_; }
    void setDelegate(FilterCellDelegate* delegate) { delegate_ = delegate; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* logicCompoundButton_;
    QPushButton* fieldButton_;
    QPushButton* operatorButton_;
    QLineEdit* valueTextField_;
    FilterCellDelegate* delegate_ = nullptr;
};

// A row with one button: "Add Filter" (reported to the handler) or "Reset Filter".
class FilterButtonCell : public QWidget {
    Q_OBJECT
public:
    FilterButtonCell(const QString& title, std::function<void()> pressed, QWidget* parent = nullptr);
    QPushButton* titleButton() const { return titleButton_; }

private:
    QPushButton* titleButton_;
};

}  // namespace cobblemere
