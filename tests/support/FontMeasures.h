#pragma once

// Judging a font by what it draws, not by what it says of itself: a face's fixed-pitch flag and
// a blank's width differ from one installed font to another (Qt calls Noto Sans Mono not fixed
// pitch, though each of its glyphs is as wide as the others).

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <cmath>

namespace cobblemere::testing {

// Whether the font draws narrow and wide characters, blanks and digits with one advance, as a
// fixed-width face does.
inline bool drawsEvenAdvances(const QFont& font) {
    const QFontMetricsF metrics(font);
    const QString sample = QStringLiteral("iIl1.:' WMm@_0#w");
    const double first = metrics.horizontalAdvance(sample.at(0));
    if (first <= 0) return false;
    for (const QChar c : sample) {
        if (std::abs(metrics.horizontalAdvance(c) - first) > 0.01) return false;
    }
    return true;
}

}  // namespace cobblemere::testing
