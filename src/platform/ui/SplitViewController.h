#pragma once

#include <QPointer>
#include <functional>

#include "platform/ui/ViewController.h"

class QSplitter;

namespace cobblemere {

class BarButtonItem;

// Two columns side by side: primary (left) and secondary (right). When the view is narrower
// than collapseWidth() it collapses to one column; the delegate picks which column stays on top
// (proposed: the secondary one). Collapsed, showColumn() switches between the two.
class SplitViewController : public ViewController {
    Q_OBJECT
public:
    enum class Column { primary, secondary };
    enum class DisplayMode { automatic, secondaryOnly, oneBesideSecondary };

    explicit SplitViewController(QObject* parent = nullptr);

    ViewController* viewController(Column column) const;
    void setViewController(ViewController* controller, Column column);  // takes ownership
    // Replaces the secondary column (the usual "show the detail" step) and, collapsed, shows it.
    // Containers that must ask the current detail first override it.
    virtual void showDetailViewController(ViewController* controller) {
        setViewController(controller, Column::secondary);
        if (collapsed_ && controller) showColumn(Column::secondary);
    }

    DisplayMode preferredDisplayMode() const { return preferredMode_; }
    void setPreferredDisplayMode(DisplayMode mode);
    // What shows now: secondaryOnly when the primary column is hidden.
    DisplayMode displayMode() const;
    // A button that hides and shows the primary column; collapsed, it shows the primary column.
    // The secondary column's navigation bar carries it by itself (at its root screen) in an
    // automatic split and whenever the split is collapsed.
    BarButtonItem* displayModeButtonItem();
    // Collapsed with the primary column on top: the button on its bar that shows the secondary
    // column again, titled after the screen there.
    BarButtonItem* secondaryColumnButtonItem();

    int collapseWidth() const { return collapseWidth_; }
    void setCollapseWidth(int width);
    bool isCollapsed() const { return collapsed_; }
    // The column shown while collapsed.
    Column topColumn() const { return topColumn_; }
    void showColumn(Column column);
    bool isColumnShown(Column column) const;

    // Chooses the column on top when collapsing; given the proposed one.
    std::function<Column(SplitViewController&, Column proposed)> topColumnForCollapsing;

    QSplitter* splitter() const { return splitter_; }

protected:
    QWidget* loadView() override;
    void loadChildViews() override;
    QList<ViewController*> childrenShown() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateCollapsed();
    void applyVisibility();
    void updateColumnButtons();

    QPointer<ViewController> primary_;
    QPointer<ViewController> secondary_;
    QSplitter* splitter_ = nullptr;
    BarButtonItem* modeButton_ = nullptr;
    BarButtonItem* secondaryButton_ = nullptr;
    DisplayMode preferredMode_ = DisplayMode::automatic;
    bool primaryHidden_ = false;
    bool collapsed_ = false;
    Column topColumn_ = Column::secondary;
    int collapseWidth_ = 640;
};

}  // namespace cobblemere
