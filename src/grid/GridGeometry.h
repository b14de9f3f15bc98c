#pragma once

#include <algorithm>

namespace cobblemere {

// Plain geometry of the grid in points. Doubles hold whole-point offsets exactly far beyond
// any grid size (2^53), so a grid of hundreds of millions of rows keeps exact coordinates.
struct GridPoint {
    double x = 0;
    double y = 0;
    bool operator==(const GridPoint&) const = default;
};

struct GridSize {
    double width = 0;
    double height = 0;
    bool operator==(const GridSize&) const = default;
};

struct GridInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
};

struct GridRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const GridRect&) const = default;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool isZero() const { return x == 0 && y == 0 && width == 0 && height == 0; }

    // The common part of two rectangles; the zero rectangle when they do not overlap.
    GridRect intersection(const GridRect& other) const {
        double left = std::max(minX(), other.minX());
        double top = std::max(minY(), other.minY());
        double right = std::min(maxX(), other.maxX());
        double bottom = std::min(maxY(), other.maxY());
        if (right <= left || bottom <= top) return {};
        return {left, top, right - left, bottom - top};
    }
};

}  // namespace cobblemere
