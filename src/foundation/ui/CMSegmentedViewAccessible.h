#pragma once

#include <QAccessibleWidget>
#include <QHash>

namespace cobblemere {

class CMSegmentedView;

// What a screen reader reads of a segmented strip: a list of page tabs, one per segment, titled
// as shown, the selected one marked selected; pressing a tab selects it as a click does.
class CMSegmentedViewAccessible : public QAccessibleWidget {
public:
    explicit CMSegmentedViewAccessible(CMSegmentedView* view);
    ~CMSegmentedViewAccessible() override;

    // Lets Qt build this interface for every strip; safe to call more than once.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    CMSegmentedView* view() const;

    mutable QHash<int, QAccessible::Id> children_;
};

}  // namespace cobblemere
