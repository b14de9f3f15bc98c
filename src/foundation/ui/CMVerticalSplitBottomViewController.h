#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/ui/ViewController.h"

namespace cobblemere {

// The bottom pane of a vertical split: a 20-point split line with a grab handle and two
// hairlines, and the embedded bottom screen below it.
class CMVerticalSplitBottomViewController : public ViewController {
    Q_OBJECT
public:
    static constexpr int splitLineHeight = 20;
    static constexpr int grabHandleWidth = 80;
    static constexpr int grabHandleHeight = 5;

    explicit CMVerticalSplitBottomViewController(QObject* parent = nullptr);

    QWidget* splitLineView();
    // Embeds the bottom screen under the split line.
    void embedBottom(ViewController* bottom);
    // Lays the split line and the bottom screen out in the current size.
    void layoutChildren();

    // Told of each press, move and release on the split line, with the pointer's global
    // position.
    enum class DragPhase { began, changed, ended };
    std::function<void(DragPhase phase, const QPoint& globalPosition)> onDrag;

protected:
    QWidget* loadView() override;

private:
    void setUpSplitLine(QWidget* view);

    QPointer<QWidget> splitLineView_;
    ViewController* bottom_ = nullptr;
};

}  // namespace cobblemere
