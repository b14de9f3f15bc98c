#pragma once

#include <QColor>
#include <QPalette>

namespace cobblemere {

enum class InterfaceStyle { light, dark };

// Light or dark is read from the palette: a window colour darker than mid-grey means dark.
struct Appearance {
    static InterfaceStyle styleOf(const QPalette& palette);
    static InterfaceStyle current();  // from the application palette
    static bool isDark() { return current() == InterfaceStyle::dark; }
    // The background a plain screen shows, following the palette.
    static QColor systemBackgroundColor(const QPalette& palette);
    static QColor systemBackgroundColor();
};

}  // namespace cobblemere
