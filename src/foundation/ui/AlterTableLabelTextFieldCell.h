#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace cobblemere {

// A designer form row: a title and a one-line value field. The page may hand in its own field
// (the designer's value fields keep NULL apart from text); without one the row makes a plain
// field. Return ends editing; every end of editing is reported once.
class AlterTableLabelTextFieldCell : public QWidget {
    Q_OBJECT
public:
    explicit AlterTableLabelTextFieldCell(QLineEdit* textField = nullptr, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return titleLabel_; }
    QLineEdit* textField() const { return textField_; }
    // The title, also the field's accessible name.
    void setTitle(const std::string& title);

signals:
    void textFieldDidEndEditing(QLineEdit* textField);

private:
    QLabel* titleLabel_;
    QLineEdit* textField_;
};

}  // namespace cobblemere
