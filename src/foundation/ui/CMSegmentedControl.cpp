/*
 * Builds a row of checkable buttons whose id in the exclusive group equals their place in the
 * layout, so a segment index serves directly as a button id. Insertion renumbers the buttons and
 * then reapplies the selection; a click delivers its id to userSelect, which compares it with the
 * stored selection.
 */
#include "foundation/ui/CMSegmentedControl.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <algorithm>

namespace cobblemere {

CMSegmentedControl::CMSegmentedControl(QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)), layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idClicked, this, &CMSegmentedControl::userSelect);
}

int CMSegmentedControl::numberOfSegments() const { return static_cast<int>(group_->buttons().size()); }

void CMSegmentedControl::insertSegment(const std::string& title, int index) {
    index = std::clamp(index, 0, numberOfSegments());
    auto* button = new QPushButton(QString::fromStdString(title), this);
    button->setCheckable(true);
    layout_->insertWidget(index, button);
    group_->addButton(button);
    // An insertion at or before the selected segment shifts it right, so the same button stays
    // selected: with 2 selected, inserting at 1 makes it 3.
    if (selected_ >= index) ++selected_;
    rebuildIds();
}

void CMSegmentedControl::removeAllSegments() {
    for (QAbstractButton* button : group_->buttons()) {
        group_->removeButton(button);
        delete button;
    }
    selected_ = noSegment;
}

std::string CMSegmentedControl::titleForSegment(int index) const {
    QAbstractButton* button = group_->button(index);
    return button ? button->text().toStdString() : std::string();
}

void CMSegmentedControl::rebuildIds() {
    // Ids follow the layout order.
    for (int i = 0; i < layout_->count(); ++i)
        if (auto* button = qobject_cast<QAbstractButton*>(layout_->itemAt(i)->widget())) group_->setId(button, i);
    setSelectedSegmentIndex(selected_);
}

void CMSegmentedControl::setSelectedSegmentIndex(int index) {
    selected_ = index >= 0 && index < numberOfSegments() ? index : noSegment;
    for (QAbstractButton* button : group_->buttons()) {
        // Keeps the buttons' own toggled signals quiet while code sets the checks.
        const QSignalBlocker block(button);
        button->setChecked(group_->id(button) == selected_);
    }
}

void CMSegmentedControl::userSelect(int index) {
    if (index < 0 || index >= numberOfSegments()) return;
    // Taken before the selection is overwritten; a click on the current segment emits nothing.
    const bool changed = index != selected_;
    setSelectedSegmentIndex(index);
    if (changed) emit valueChanged();
}

}  // namespace cobblemere
