#pragma once

#include <QColor>
#include <QFont>

#include "foundation/CMColor.h"
#include "foundation/preferences/CMTextAppearance.h"

namespace cobblemere {

// A theme colour as a Qt colour; components are held within 0...1.
QColor toQColor(const CMColor& color);
CMColor fromQColor(const QColor& color);

// The font of a theme. A family this system does not have (the default "Menlo-Regular"
// included) gives the system's fixed-width font at the theme's size; the theme keeps its name.
QFont toQFont(const CMFont& font);

}  // namespace cobblemere
