#pragma once

#include <QRect>
#include <QSize>

class QMenu;
class QWidget;

namespace cobblemere {

// Where a popup (a popover or a menu) of the given size goes beside its anchor, both in global
// coordinates, so that it lies wholly inside the screen's available area: below the anchor with
// their left edges aligned; above it when there is no room below; right-aligned with the anchor
// when it would run past the right edge; and pushed (and at worst shrunk) inside the screen
// when neither side has room.
QRect placePopup(QSize size, const QRect& anchor, const QRect& screen);

// The available area of the screen showing the anchor (global coordinates); the primary
// screen's when no screen holds it.
QRect availableScreenArea(const QRect& anchor);

// The anchor rectangle of a widget in global coordinates: `rect` in the widget's own
// coordinates, or the whole widget when `rect` is empty.
QRect globalAnchor(const QWidget* widget, const QRect& rect = {});

// Shows the menu beside the anchor (global coordinates), inside the screen.
void popUpMenu(QMenu* menu, const QRect& anchor);

}  // namespace cobblemere
