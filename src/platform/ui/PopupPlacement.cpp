/*
 * Places popups in global coordinates, below their anchor where there is room. globalAnchor()
 * gives the anchor, availableScreenArea() the screen around it, and placePopup() fits the size
 * between them; popUpMenu() joins the last two for a menu.
 */
#include "platform/ui/PopupPlacement.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace cobblemere {

QRect placePopup(QSize size, const QRect& anchor, const QRect& screen) {
    // The inner max keeps the upper bound at 1 or more, as std::clamp needs bounds in order.
    const int width = std::clamp(size.width(), 1, std::max(1, screen.width()));
    const int height = std::clamp(size.height(), 1, std::max(1, screen.height()));
    const int screenRight = screen.x() + screen.width();    // one past the last column
    const int screenBottom = screen.y() + screen.height();  // one past the last row
    const int anchorRight = anchor.x() + anchor.width();
    const int anchorBottom = anchor.y() + anchor.height();

    int y = anchorBottom;
    // On a screen 768 high, an anchor at y 700, 20 high, with a popup of 100 would end at 820, so
    // the popup goes to 600.
    if (anchorBottom + height > screenBottom) {
        if (anchor.y() - height >= screen.y()) {
            y = anchor.y() - height;  // flipped above
        } else {
            // Room on neither side: as close below as the screen allows, over the anchor.
            y = screenBottom - height;
        }
    }
    int x = anchor.x();
    if (x + width > screenRight) x = anchorRight - width;  // flipped to end at the anchor's right
    x = std::clamp(x, screen.x(), screenRight - width);
    y = std::clamp(y, screen.y(), screenBottom - height);
    return {x, y, width, height};
}

QRect availableScreenArea(const QRect& anchor) {
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect globalAnchor(const QWidget* widget, const QRect& rect) {
    if (!widget) return {};
    // An empty rectangle stands for the whole widget.
    const QRect local = rect.isEmpty() ? widget->rect() : rect;
    return {widget->mapToGlobal(local.topLeft()), local.size()};
}

void popUpMenu(QMenu* menu, const QRect& anchor) {
    if (!menu) return;
    // Polishing applies the style first, so the size hint measures the menu as it will be drawn.
    menu->ensurePolished();
    const QRect place = placePopup(menu->sizeHint(), anchor, availableScreenArea(anchor));
    menu->popup(place.topLeft());
}

}  // namespace cobblemere
