#pragma once

#include <QLabel>
#include <QWidget>

#include "foundation/ui/CMSegmentedControl.h"

namespace cobblemere {

class LabelSegmentedControlCell;

// Optional to answer: a delegate that does not override it hears nothing.
class LabelSegmentedControlCellDelegate {
public:
    virtual ~LabelSegmentedControlCellDelegate() = default;
    virtual void labelSegmentedControlCellSegmentedControlValueDidChange(LabelSegmentedControlCell&,
                                                                         CMSegmentedControl&) {}
};

// A title with a segmented control on the trailing side.
class LabelSegmentedControlCell : public QWidget {
    Q_OBJECT
public:
    explicit LabelSegmentedControlCell(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return titleLabel_; }
    CMSegmentedControl* segmentedControl() const { return segmentedControl_; }
    LabelSegmentedControlCellDelegate* delegate = nullptr;

private:
    void segmentedControlValueDidChange();

    QLabel* titleLabel_;
    CMSegmentedControl* segmentedControl_;
};

}  // namespace cobblemere
