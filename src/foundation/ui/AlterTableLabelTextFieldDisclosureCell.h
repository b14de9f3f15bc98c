#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

namespace cobblemere {

// A title, a one-line value field and a disclosure button that opens the value's choices.
class AlterTableLabelTextFieldDisclosureCell : public QWidget {
    Q_OBJECT
public:
    explicit AlterTableLabelTextFieldDisclosureCell(QLineEdit* textField = nullptr, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return titleLabel_; }
    QLineEdit* textField() const { return textField_; }
    QToolButton* disclosureButton() const { return disclosureButton_; }
    // The title; the field is named after it, the button "<title> Choices".
    void setTitle(const std::string& title);

signals:
    void textFieldDidEndEditing(QLineEdit* textField);
    void disclosureButtonPressed();

private:
    QLabel* titleLabel_;
    QLineEdit* textField_;
    QToolButton* disclosureButton_;
};

}  // namespace cobblemere
