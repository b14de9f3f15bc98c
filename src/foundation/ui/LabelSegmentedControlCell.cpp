/*
 * Lays out a title beside a segmented control and passes the control's valueChanged signal on to
 * the delegate.
 */
#include "foundation/ui/LabelSegmentedControlCell.h"

#include <QHBoxLayout>

namespace cobblemere {

LabelSegmentedControlCell::LabelSegmentedControlCell(QWidget* parent)
    : QWidget(parent), titleLabel_(new QLabel(this)), segmentedControl_(new CMSegmentedControl(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(8);
    // The title takes all the spare width, which keeps the control at the trailing edge.
    layout->addWidget(titleLabel_, 1, Qt::AlignVCenter);
    layout->addWidget(segmentedControl_, 0, Qt::AlignVCenter);
    connect(segmentedControl_, &CMSegmentedControl::valueChanged, this,
            &LabelSegmentedControlCell::segmentedControlValueDidChange);
}

void LabelSegmentedControlCell::segmentedControlValueDidChange() {
    // The delegate is not owned; reset it to null before destroying it.
    if (delegate) delegate->labelSegmentedControlCellSegmentedControlValueDidChange(*this, *segmentedControl_);
}

}  // namespace cobblemere
