#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace cobblemere {

// The field editor's generated-column row: the switch, the expression, the store type and an
// information button that opens SQLite's page about generated columns.
class AlterTableGeneratedColumnCell : public QWidget {
    Q_OBJECT
public:
    // The page the information button opens.
    static constexpr const char* documentationURL = "https://www.sqlite.org/gencol.html";

    explicit AlterTableGeneratedColumnCell(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return titleLabel_; }
    QCheckBox* switchButton() const { return switchButton_; }
    QLineEdit* expressionTextField() const { return expressionTextField_; }
    QLabel* storeTypeTitleLabel() const { return storeTypeTitleLabel_; }
    QPushButton* storeTypeButton() const { return storeTypeButton_; }
    QToolButton* infoButton() const { return infoButton_; }

signals:
    void switchValueChanged(QCheckBox* control);
    void textFieldDidEndEditing(QLineEdit* textField);
    void storeTypeButtonPressed();

private:
    QLabel* titleLabel_;
    QCheckBox* switchButton_;
    QLineEdit* expressionTextField_;
    QLabel* storeTypeTitleLabel_;
    QPushButton* storeTypeButton_;
    QToolButton* infoButton_;
};

}  // namespace cobblemere
