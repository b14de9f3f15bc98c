#pragma once

#include <QLabel>
#include <QWidget>

#include "platform/ui/TableView.h"

class QHBoxLayout;

namespace cobblemere {

// A title with a detail value on the trailing side and an optional accessory; the detail sits
// 16 points from the edge without an accessory and 2 points from the accessory with one.
class RightDetailTableViewCell : public QWidget {
    Q_OBJECT
public:
    explicit RightDetailTableViewCell(QWidget* parent = nullptr);

    QLabel* textTitleLabel() const { return textTitleLabel_; }
    QLabel* textDetailLabel() const { return textDetailLabel_; }
    // The gap after the detail label.
    int textDetailLabelTrailConstraint() const { return trail_; }

    TableViewCell::Accessory accessoryType() const { return accessory_; }
    void setAccessoryType(TableViewCell::Accessory accessory);

private:
    QLabel* textTitleLabel_;
    QLabel* textDetailLabel_;
    QLabel* accessoryLabel_;
    QHBoxLayout* layout_;
    TableViewCell::Accessory accessory_ = TableViewCell::Accessory::none;
    int trail_ = 16;
};

}  // namespace cobblemere
