// The analytic outline of a drawn convex object: the convex hull of its projected corners, and how far a
// pixel centre lies inside it.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

using Point2 = std::pair<double, double>;

// Convex hull, counter-clockwise (monotone chain).
inline std::vector<Point2> convexHull(std::vector<Point2> p) {
    std::sort(p.begin(), p.end());
    std::vector<Point2> h(2 * p.size());
    auto cross = [](const Point2& o, const Point2& a, const Point2& b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    h.resize(k - 1);
    return h;
}

// Distance of (x, y) from the nearest edge of a hull as convexHull gives it, in pixels; negative outside.
inline double insideBy(const std::vector<Point2>& hull, double x, double y) {
    double d = 1e9;
    for (size_t i = 0; i < hull.size(); ++i) {
        const Point2& a = hull[i];
        const Point2& b = hull[(i + 1) % hull.size()];
        const double ex = b.first - a.first, ey = b.second - a.second;
        d = std::min(d, (ex * (y - a.second) - ey * (x - a.first)) / std::hypot(ex, ey));
    }
    return d;
}
