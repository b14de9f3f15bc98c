/*
 * Computes a dragged pane's height, applying its minimum first and the cap last.
 */
#include "foundation/CMVerticalSplitLayout.h"

#include <algorithm>

namespace cobblemere {

double clampedSplitBottomHeight(double y, double viewHeight, double barBottom, const CMVerticalSplitLimits& limits) {
    const double wanted = std::max(limits.bottomMinHeight, viewHeight - y);
    const double topLimit = std::max(barBottom, limits.topMinHeight);
    // Height 100, y 20, bar 70: min(30, 80) = 30.
    return std::max(0.0, std::min(viewHeight - topLimit, wanted));
}

}  // namespace cobblemere
