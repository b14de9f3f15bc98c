#pragma once

namespace cobblemere {

// The limits of a vertical split: the least height of each pane.
struct CMVerticalSplitLimits {
    double topMinHeight = 50.0;
    double bottomMinHeight = 50.0;
};

// The bottom pane's height when the split line is dragged to y (in the container's
// coordinates) in a container of the given height whose top must stay clear down to barBottom:
// the height below y, at least bottomMinHeight, but leaving the top pane at least
// max(barBottom, topMinHeight); the top limit wins when both cannot hold. Never negative.
double clampedSplitBottomHeight(double y, double viewHeight, double barBottom, const CMVerticalSplitLimits& limits);

}  // namespace cobblemere
