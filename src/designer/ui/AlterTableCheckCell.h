#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

namespace cobblemere {

// One table CHECK: its expression in a text field and a button that deletes it.
class AlterTableCheckCell : public QWidget {
    Q_OBJECT
public:
    explicit AlterTableCheckCell(QWidget* parent = nullptr);

    QLineEdit* textField() const { return textField_; }
    // The check's CONSTRAINT name, read-only; hidden for an unnamed check.
    QLabel* nameLabel() const { return nameLabel_; }
    QToolButton* deleteButton() const { return deleteButton_; }

signals:
    void textFieldDidEndEditing(QLineEdit* textField);
    void deletePressed();

private:
    QLabel* nameLabel_;
    QLineEdit* textField_;
    QToolButton* deleteButton_;
};

}  // namespace cobblemere
