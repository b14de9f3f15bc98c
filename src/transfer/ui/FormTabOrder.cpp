#include "transfer/ui/FormTabOrder.h"

#include <QWidget>
#include <algorithm>

namespace cobblemere {

std::vector<QWidget*> focusableControls(QWidget* root) {
    std::vector<QWidget*> out;
    if (!root) return out;
    // A widget that hands the keyboard to a proxy under it is one control with its children:
    // Qt moves them with it.
    const auto inListedControl = [&out](const QWidget* w) {
        return std::any_of(out.begin(), out.end(), [w](QWidget* c) { return c->focusProxy() && c->isAncestorOf(w); });
    };
    const auto take = [&](QWidget* w) {
        if (w->focusPolicy() != Qt::NoFocus && !inListedControl(w)) out.push_back(w);
    };
    take(root);
    QWidget* window = root->window();
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (w != root && root->isAncestorOf(w)) take(w);
    }
    return out;
}

void chainInTabOrder(const std::vector<QWidget*>& controls) {
    QWidget* previous = nullptr;
    std::vector<QWidget*> placed;
    for (QWidget* w : controls) {
        // Qt leaves a widget that takes no focus where it is.
        if (!w || w->focusPolicy() == Qt::NoFocus || std::find(placed.begin(), placed.end(), w) != placed.end())
            continue;
        if (previous && w->window() != previous->window()) continue;
        if (previous) QWidget::setTabOrder(previous, w);
        placed.push_back(w);
        previous = w;
    }
}

}  // namespace cobblemere
