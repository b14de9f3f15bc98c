/*
 * Exposes the strip to assistive technology as a page tab list with one page tab per segment. The
 * list creates a tab the first time it is asked for, registers it with QAccessible and keeps only
 * its id by index; later calls resolve that id. A tab holds no copy of its segment: title, place
 * and state are read from the view at each call, and a press goes through tapSegment, so the
 * delegate can refuse it as for a click.
 */
#include "foundation/ui/CMSegmentedViewAccessible.h"

#include <QPointer>
#include <QScrollBar>

#include "foundation/ui/CMSegmentedView.h"
#include "platform/ui/AccessibleFactory.h"

namespace cobblemere {

namespace {

// One segment of a strip, as a page tab.
class SegmentAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SegmentAccessible(CMSegmentedView* view, int index) : view_(view), index_(index) {}

    // The count is asked anew each time, so a tab whose segment has gone turns invalid while a
    // client still holds it.
    bool isValid() const override { return view_ && index_ < view_->numberOfItems(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid() || !view_->dataSource()) return {};
        return QString::fromStdString(view_->dataSource()->titleForItem(*view_, index_));
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = view_->segmentRect(index_);
        // Segment frames are in viewport coordinates; QAccessible expects screen coordinates.
        return QRect(view_->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        const bool selected = view_->selectedIndex() == index_;
        s.selected = selected;
        // The focus belongs to the strip as a whole, so the selected tab stands in for it.
        s.focused = selected && view_->hasFocus();
        if (!view_->isEnabled()) s.disabled = true;
        if (!view_->viewport()->rect().intersects(view_->segmentRect(index_))) s.offscreen = true;
        if (!view_->isVisible()) s.invisible = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid()) view_->tapSegment(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Turns null when the view is destroyed, which makes isValid false for a tab that outlives it.
    QPointer<CMSegmentedView> view_;
    int index_;
};

}  // namespace

CMSegmentedViewAccessible::CMSegmentedViewAccessible(CMSegmentedView* view)
    : QAccessibleWidget(view, QAccessible::PageTabList) {}

CMSegmentedViewAccessible::~CMSegmentedViewAccessible() {
    // The tabs have no QObject whose destruction would clear them from QAccessible's cache, so the
    // list deletes them by id.
    for (QAccessible::Id id : std::as_const(children_)) QAccessible::deleteAccessibleInterface(id);
}

void CMSegmentedViewAccessible::install() {
    installAccessibleFor<CMSegmentedView, CMSegmentedViewAccessible>();
}

CMSegmentedView* CMSegmentedViewAccessible::view() const { return static_cast<CMSegmentedView*>(widget()); }

int CMSegmentedViewAccessible::childCount() const { return static_cast<int>(view()->numberOfItems()); }

QAccessibleInterface* CMSegmentedViewAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    // Reusing the entry keeps one interface and one id per index; entries past the end survive a
    // shrinking strip and serve again if it grows.
    if (auto it = children_.constFind(index); it != children_.constEnd()) return QAccessible::accessibleInterface(*it);
    auto* segment = new SegmentAccessible(view(), index);
    children_.insert(index, QAccessible::registerAccessibleInterface(segment));
    return segment;
}

int CMSegmentedViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child) return -1;
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
    for (auto it = children_.constBegin(); it != children_.constEnd(); ++it) {
        // A cached tab past the current end is no longer a child: index 4 after the strip shrinks
        // to 3 segments gives -1.
        if (it.value() == id) return it.key() < childCount() ? it.key() : -1;
    }
    return -1;
}

QAccessibleInterface* CMSegmentedViewAccessible::childAt(int x, int y) const {
    const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
    if (auto index = view()->segmentAt(local)) return child(static_cast<int>(*index));
    return nullptr;
}

}  // namespace cobblemere
