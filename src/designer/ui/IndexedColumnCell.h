#pragma once

#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace cobblemere {

// One indexed column: its field, collation and sort order on buttons that open their choices,
// and a button that takes it off the list.
class IndexedColumnCell : public QWidget {
    Q_OBJECT
public:
    explicit IndexedColumnCell(QWidget* parent = nullptr);

    QPushButton* fieldButton() const { return fieldButton_; }
    QPushButton* collationButton() const { return collationButton_; }
    QPushButton* sortButton() const { return sortButton_; }
    QToolButton* deleteButton() const { return deleteButton_; }

signals:
    void fieldButtonPressed(QPushButton* button);
    void collationButtonPressed(QPushButton* button);
    void sortButtonPressed(QPushButton* button);
    void deletePressed();

private:
    QPushButton* fieldButton_;
    QPushButton* collationButton_;
    QPushButton* sortButton_;
    QToolButton* deleteButton_;
};

}  // namespace cobblemere
