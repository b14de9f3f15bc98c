#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace cobblemere {

// A title and a button showing the current choice; the button opens the choices.
class AlterTableLabelButtonCell : public QWidget {
    Q_OBJECT
public:
    explicit AlterTableLabelButtonCell(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return titleLabel_; }
    QPushButton* detailButton() const { return detailButton_; }
    // The title, also the button's accessible name.
    void setTitle(const std::string& title);

signals:
    void detailButtonPressed(QPushButton* button);

private:
    QLabel* titleLabel_;
    QPushButton* detailButton_;
};

}  // namespace cobblemere
