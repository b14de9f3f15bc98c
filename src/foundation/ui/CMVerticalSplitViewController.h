#pragma once

#include <optional>

#include "foundation/CMVerticalSplitLayout.h"
#include "foundation/ui/CMVerticalSplitBottomViewController.h"
#include "platform/ui/ViewController.h"

namespace cobblemere {

// Two screens stacked vertically, the bottom one under a split line that the user drags to
// give it more or less height. A subclass calls embedTopAndBottom once and may set the limits
// in its viewDidLoad, which runs while the top screen is embedded.
class CMVerticalSplitViewController : public ViewController {
    Q_OBJECT
public:
    explicit CMVerticalSplitViewController(QObject* parent = nullptr);

    double topMinHeight = 50.0;
    double bottomMinHeight = 50.0;
    double initialBottomHeight = 115.0;

    // The bottom pane's wanted height; nothing before the panes are embedded. When the
    // container is shorter, the bottom pane gets the whole height.
    std::optional<double> splitConstraint() const { return splitConstraint_; }

    void embedTopAndBottom(ViewController* top, ViewController* bottom);
    CMVerticalSplitBottomViewController* bottomWrapper() const { return wrapper_; }

    using DragPhase = CMVerticalSplitBottomViewController::DragPhase;
    // A drag of the split line to y (the container view's coordinates); only moves act.
    void handlePan(DragPhase phase, double y);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the navigation bar ends, in the container view's coordinates (0 without one).
    double navigationBarBottom();
    void layoutPanes();

    std::optional<double> splitConstraint_;
    ViewController* top_ = nullptr;
    CMVerticalSplitBottomViewController* wrapper_ = nullptr;
};

}  // namespace cobblemere
