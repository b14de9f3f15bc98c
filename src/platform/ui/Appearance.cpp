/*
 * Reads the interface style and the plain background from a palette's active colours; the
 * overloads without a palette use the application's.
 */
#include "platform/ui/Appearance.h"

#include <QApplication>

namespace cobblemere {

InterfaceStyle Appearance::styleOf(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    // Only the contrast counts: window 40 with text 220 is dark, and equal lightness is light.
    return window.lightness() < text.lightness() ? InterfaceStyle::dark : InterfaceStyle::light;
}

InterfaceStyle Appearance::current() { return styleOf(QApplication::palette()); }

QColor Appearance::systemBackgroundColor(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Base);
}

QColor Appearance::systemBackgroundColor() { return systemBackgroundColor(QApplication::palette()); }

}  // namespace cobblemere
