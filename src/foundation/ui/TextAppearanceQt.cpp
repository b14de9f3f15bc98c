/*
 * Converts theme colours and fonts to their Qt counterparts, and colours back again, replacing
 * values Qt could not use.
 */
#include "foundation/ui/TextAppearanceQt.h"

#include <QFontDatabase>
#include <algorithm>
#include <cmath>

#include "foundation/preferences/PreferencesFontAndColor.h"

namespace cobblemere {

namespace {

// 1.5 becomes 1 and -0.2 becomes 0. NaN would pass through std::clamp unchanged, so non-finite
// values are caught first and give 0.
float unit(double value) { return std::isfinite(value) ? static_cast<float>(std::clamp(value, 0.0, 1.0)) : 0.0f; }

}  // namespace

QColor toQColor(const CMColor& color) {
    return QColor::fromRgbF(unit(color.red), unit(color.green), unit(color.blue), unit(color.alpha));
}

CMColor fromQColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

QFont toQFont(const CMFont& font) {
    const QString family = QString::fromStdString(font.name);
    QFont result = !family.isEmpty() && QFontDatabase::hasFamily(family)
                       ? QFont(family)
                       : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Qt accepts only point sizes above zero, so the theme's size goes through boundedFontSize
    // first.
    result.setPointSizeF(
        PreferencesFontAndColor::boundedFontSize(font.pointSize, CMTextAppearance::defaultTextFont().pointSize));
    return result;
}

}  // namespace cobblemere
