#pragma once

#include <vector>

class QWidget;

namespace cobblemere {

// The Tab order of a form whose rows or pages are made after it is shown. Qt puts a widget that
// joins a shown window at the end of the window's Tab chain, wherever it is drawn; these put the
// controls back in the order they are laid out.

// The controls under `root` (root itself included) that can take the keyboard, in their present
// Tab order. A control that hands the keyboard to a proxy among its children (a compound
// control) stands for them.
std::vector<QWidget*> focusableControls(QWidget* root);

// Links the controls one after another in the Tab chain, in the given order, from where the
// first one is; the rest of the window's chain keeps its order. A control moves alone, or with
// its children when it is compound: give them as focusableControls lists them. Null entries,
// repeats, widgets that take no focus and those of another window are left out.
void chainInTabOrder(const std::vector<QWidget*>& controls);

}  // namespace cobblemere
