// The renderer's pure geometry: splines, arcs, perspective, crops, boxes.
#include "view/draw/draw_geometry.h"
#include <algorithm>
#include <cmath>

namespace tev {

namespace {
constexpr double PI = 3.14159265358979323846;
}

bool all_finite(const std::vector<DrawPoint>& points) {
    for (const DrawPoint& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

// ================================================================== splines

namespace {

constexpr int SPLINE_STEPS = 25;

// One Catmull-Rom segment from p1 to p2, its start point left out.
void catmull_rom(std::vector<DrawPoint>& out, DrawPoint p0, DrawPoint p1, DrawPoint p2, DrawPoint p3) {
    for (int i = 1; i <= SPLINE_STEPS; ++i) {
        double t = double(i) / SPLINE_STEPS, t2 = t * t, t3 = t2 * t;
        auto axis = [&](double a, double b, double c, double d) {
            return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (3 * b - a - 3 * c + d) * t3);
        };
        out.push_back({axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y)});
    }
}

}  // namespace

std::vector<DrawPoint> spline_points(const std::vector<DrawPoint>& p, bool closed) {
    size_t n = p.size();
    if (n < 3) return p;
    std::vector<DrawPoint> out;
    out.reserve(1 + (n + 1) * SPLINE_STEPS);
    out.push_back(p[0]);
    catmull_rom(out, closed ? p[n - 1] : p[0], p[0], p[1], p[2]);
    for (size_t i = 0; i + 3 < n; ++i) catmull_rom(out, p[i], p[i + 1], p[i + 2], p[i + 3]);
    if (closed) {
        catmull_rom(out, p[n - 3], p[n - 2], p[n - 1], p[0]);
        catmull_rom(out, p[n - 2], p[n - 1], p[0], p[1]);
    } else {
        catmull_rom(out, p[n - 3], p[n - 2], p[n - 1], p[n - 1]);
    }
    return out;
}

// ================================================================== arcs

ArcEnds arc_ends(DrawPoint c, DrawPoint r, double start, double sweep) {
    ArcEnds out;
    if (sweep >= 359.999 || sweep <= -359.999) {
        out.full = true;
        return out;
    }
    double a = start * PI / 180, b = (start + sweep) * PI / 180;
    // an angle on an ellipse names a direction from the centre: the point's
    // own parameter differs from it unless the radii are equal
    if (r.x != r.y) {
        a = std::atan2(std::sin(a) * r.x, std::cos(a) * r.y);
        b = std::atan2(std::sin(b) * r.x, std::cos(b) * r.y);
        if (std::fabs(a - b) > PI) (a > b ? a : b) -= 2 * PI;
    }
    out.start = {c.x + r.x * std::cos(a), c.y + r.y * std::sin(a)};
    out.end = {c.x + r.x * std::cos(b), c.y + r.y * std::sin(b)};
    out.clockwise = sweep >= 0;
    out.large = sweep >= 180 || sweep <= -180;
    return out;
}

namespace {

// Cubic Bezier segments of at most a quarter turn along the ellipse about `c`
// with radii `r`, its axes turned by `phi` radians, from parameter t0 over
// d: the start point, then two controls and the end a segment.
std::vector<DrawPoint> ellipse_beziers(DrawPoint c, DrawPoint r, double phi, double t0, double d) {
    int n = std::max(1, int(std::ceil(std::fabs(d) / (PI / 2) - 1e-9)));
    double step = d / n, k = 4.0 / 3.0 * std::tan(step / 4);
    double cp = std::cos(phi), sp = std::sin(phi);
    auto turned = [&](double x, double y) { return DrawPoint{x * cp - y * sp, x * sp + y * cp}; };
    auto at = [&](double t) {
        DrawPoint p = turned(r.x * std::cos(t), r.y * std::sin(t));
        return DrawPoint{c.x + p.x, c.y + p.y};
    };
    auto along = [&](double t) { return turned(-r.x * std::sin(t), r.y * std::cos(t)); };
    std::vector<DrawPoint> out{at(t0)};
    for (int i = 0; i < n; ++i) {
        double a = t0 + i * step, b = a + step;
        DrawPoint p0 = at(a), p3 = at(b), v0 = along(a), v3 = along(b);
        out.push_back({p0.x + k * v0.x, p0.y + k * v0.y});
        out.push_back({p3.x - k * v3.x, p3.y - k * v3.y});
        out.push_back(p3);
    }
    return out;
}

}  // namespace

std::vector<DrawPoint> arc_beziers(DrawPoint c, DrawPoint r, double start, double sweep) {
    if (sweep >= 359.999 || sweep <= -359.999) return {};
    // the ends' own parameters, the way between them taken in the sweep's direction
    auto param = [&](double degrees) {
        double t = degrees * PI / 180;
        return r.x == r.y ? t : std::atan2(std::sin(t) * r.x, std::cos(t) * r.y);
    };
    double t0 = param(start), d = param(start + sweep) - t0;
    if (r.x == r.y) d = sweep * PI / 180;
    else if (sweep >= 0) d = std::fmod(std::fmod(d, 2 * PI) + 2 * PI, 2 * PI);
    else d = -std::fmod(std::fmod(-d, 2 * PI) + 2 * PI, 2 * PI);
    return ellipse_beziers(c, r, 0, t0, d);
}

std::vector<DrawPoint> endpoint_arc_beziers(DrawPoint from, DrawPoint to, double rx, double ry, double rotation,
                                            bool clockwise, bool large) {
    if (from.x == to.x && from.y == to.y) return {from};
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx == 0 || ry == 0) return {from, from, to, to};  // no ellipse: the straight way
    double phi = std::fmod(rotation, 360.0) * PI / 180, cp = std::cos(phi), sp = std::sin(phi);
    // the middle of the chord, in the ellipse's own axes
    double hx = (from.x - to.x) / 2, hy = (from.y - to.y) / 2;
    double x1 = cp * hx + sp * hy, y1 = -sp * hx + cp * hy;
    // radii too small to span the chord grow until they just do
    double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double coef = std::sqrt(std::max(0.0, num / den)) * (large != clockwise ? 1 : -1);
    double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
    DrawPoint centre{cp * cx1 - sp * cy1 + (from.x + to.x) / 2, sp * cx1 + cp * cy1 + (from.y + to.y) / 2};
    double t0 = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
    double t1 = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx);
    double d = t1 - t0;
    if (clockwise && d < 0) d += 2 * PI;
    if (!clockwise && d > 0) d -= 2 * PI;
    std::vector<DrawPoint> out = ellipse_beziers(centre, {rx, ry}, phi, t0, d);
    // exactly on the given ends, whatever the rounding
    out.front() = from;
    out.back() = to;
    return out;
}

// ================================================================== perspective

Matrix44 Matrix44::then(const Matrix44& b) const {
    Matrix44 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += m[i][k] * b.m[k][j];
            out.m[i][j] = s;
        }
    return out;
}

DrawPoint Matrix44::map(DrawPoint p) const {
    double x = p.x * m[0][0] + p.y * m[1][0] + m[3][0];
    double y = p.x * m[0][1] + p.y * m[1][1] + m[3][1];
    double w = p.x * m[0][3] + p.y * m[1][3] + m[3][3];
    return {x / w, y / w};
}

std::optional<Matrix44> perspective_matrix(double width, double height, DrawPoint p0, DrawPoint p1, DrawPoint p2,
                                           DrawPoint p3) {
    if (!(width > 0) || !(height > 0)) return std::nullopt;
    DrawPoint ax{p1.x - p0.x, p1.y - p0.y}, ay{p3.x - p0.x, p3.y - p0.y};
    double d = ax.x * ay.y - ay.x * ax.y;
    if (d == 0) return std::nullopt;
    // the far corner in the frame of the two edges: (1, 1) for a parallelogram
    double u = (ay.y * (p2.x - p0.x) - ay.x * (p2.y - p0.y)) / d;
    double v = (ax.x * (p2.y - p0.y) - ax.y * (p2.x - p0.x)) / d;
    double k = u + v - 1;
    if (std::fabs(k) < 1e-9 || !std::isfinite(u / k) || !std::isfinite(v / k)) return std::nullopt;
    Matrix44 s, bend, affine;
    s.m[0][0] = 1 / width;
    s.m[1][1] = 1 / height;
    bend.m[0][0] = u / k;
    bend.m[1][1] = v / k;
    bend.m[0][3] = bend.m[0][0] - 1;
    bend.m[1][3] = bend.m[1][1] - 1;
    affine.m[0][0] = ax.x;
    affine.m[0][1] = ax.y;
    affine.m[1][0] = ay.x;
    affine.m[1][1] = ay.y;
    affine.m[3][0] = p0.x;
    affine.m[3][1] = p0.y;
    return s.then(bend).then(affine);
}

std::vector<DrawPoint> placement_corners(const std::vector<DrawPoint>& p) {
    std::vector<DrawPoint> out(p.begin(), p.begin() + std::min<size_t>(p.size(), 4));
    if (out.size() == 3) out.push_back({out[0].x, out[2].y});
    return out;
}

// ================================================================== crops and boxes

std::optional<Crop> crop_source(double width, double height, DrawPoint offset, DrawPoint size) {
    DrawBox b = ordered_box(offset, {offset.x + size.x, offset.y + size.y});
    if (!(b.right > 0) || !(b.bottom > 0) || !(b.left < width) || !(b.top < height)) return std::nullopt;
    Crop c;
    // what lies left of or above the image is empty: the image starts that far in
    c.shift = {b.left < 0 ? -b.left : 0, b.top < 0 ? -b.top : 0};
    c.left = std::max(b.left, 0.0);
    c.top = std::max(b.top, 0.0);
    c.right = std::min(b.right, width);
    c.bottom = std::min(b.bottom, height);
    return c;
}

DrawBox ordered_box(DrawPoint a, DrawPoint b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

DrawBox shape_box(const std::vector<DrawPoint>& points, double line_width) {
    if (points.empty()) return {};
    DrawBox b{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const DrawPoint& p : points) {
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
    }
    double h = std::fabs(line_width) / 2;
    return {b.left - h, b.top - h, b.right + h, b.bottom + h};
}

BitmapSize bitmap_fit(uint32_t width, uint32_t height, uint32_t limit) {
    if (width <= limit && height <= limit) return {width, height};
    // the longer side becomes the limit, the other keeps the proportion
    auto other = [&](uint32_t side, uint32_t longer) {
        return std::max<uint32_t>(1, uint32_t(uint64_t(side) * limit / longer));
    };
    if (width >= height) return {limit, other(height, width)};
    return {other(width, height), limit};
}

}  // namespace tev
