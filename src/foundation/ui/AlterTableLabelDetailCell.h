#pragma once

#include <QLabel>
#include <QWidget>

namespace cobblemere {

// A title with a detail text on the trailing side. Clicks go to the row under it.
class AlterTableLabelDetailCell : public QWidget {
    Q_OBJECT
public:
    explicit AlterTableLabelDetailCell(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* detailLabel() const { return detailLabel_; }

private:
    QLabel* titleLabel_;
    QLabel* detailLabel_;
};

}  // namespace cobblemere
