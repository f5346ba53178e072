// The renderers' pure geometry: each function against hand-worked cases.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "view/draw/draw_geometry.h"

namespace tev {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double PI = 3.14159265358979323846;

void expect_near(DrawPoint got, DrawPoint want, const char* what, double eps = 1e-9) {
    EXPECT_NEAR(got.x, want.x, eps) << what;
    EXPECT_NEAR(got.y, want.y, eps) << what;
}

// A spline passes through every one of its points, 25 flattened points a
// segment, and a closed one comes back to the first; a straight run of
// evenly spaced points stays on its line.
TEST(DrawGeometry, SplinesPassThroughTheirPoints) {
    struct Case {
        std::vector<DrawPoint> points;
        bool closed;
        size_t segments;
    };
    const Case cases[] = {
        {{{0, 0}, {50, 0}, {50, 50}}, false, 2},
        {{{0, 0}, {50, 0}, {50, 50}}, true, 3},
        {{{0, 0}, {10, 30}, {40, 5}, {80, 60}, {90, 0}}, false, 4},
        {{{0, 0}, {10, 30}, {40, 5}, {80, 60}, {90, 0}}, true, 5},
        {{{0, 0}, {10, 10}, {20, 20}, {30, 30}}, false, 3},
    };
    for (const Case& c : cases) {
        std::vector<DrawPoint> out = spline_points(c.points, c.closed);
        ASSERT_EQ(out.size(), 1 + 25 * c.segments);
        for (size_t i = 0; i < c.points.size(); ++i) expect_near(out[25 * i], c.points[i], "through its point");
        if (c.closed) expect_near(out.back(), c.points[0], "closed: back to the first");
        else expect_near(out.back(), c.points.back(), "open: ends on the last");
    }
    // evenly spaced on a diagonal: every flattened point on it, in order
    std::vector<DrawPoint> line = spline_points(cases[4].points, false);
    for (size_t i = 1; i < line.size(); ++i) {
        EXPECT_NEAR(line[i].x, line[i].y, 1e-9);
        EXPECT_GE(line[i].x, line[i - 1].x);
    }
    // two points are the straight line itself
    std::vector<DrawPoint> two{{1, 2}, {3, 4}};
    EXPECT_EQ(spline_points(two, false).size(), 2u);
}

// Arc ends: degrees clockwise from the x axis, the whole turn a full ellipse,
// an ellipse's angle a direction from the centre.
TEST(DrawGeometry, ArcEnds) {
    struct Case {
        DrawPoint centre, radii;
        double start, sweep;
        bool full;
        DrawPoint from, to;
        bool clockwise, large;
    };
    const double h = std::sqrt(0.5);
    const Case cases[] = {
        {{50, 50}, {40, 40}, 0, 360, true, {}, {}, true, false},
        {{50, 50}, {40, 40}, 90, -400, true, {}, {}, true, false},
        {{50, 50}, {40, 40}, 0, 270, false, {90, 50}, {50, 10}, true, true},
        {{50, 50}, {40, 40}, 0, 90, false, {90, 50}, {50, 90}, true, false},
        {{50, 50}, {40, 40}, 90, -180, false, {50, 90}, {50, 10}, false, true},
        {{0, 0}, {20, 10}, 0, 90, false, {20, 0}, {0, 10}, true, false},
        // 45 degrees on a 20x10 ellipse: the point on the diagonal, not the parameter's
        {{0, 0}, {20, 10}, 0, 45, false, {20, 0}, {20 * 10 / std::sqrt(500.0), 20 * 10 / std::sqrt(500.0)}, true, false},
        {{0, 0}, {10, 10}, 45, 10, false, {10 * h, 10 * h}, {10 * std::cos(55 * PI / 180), 10 * std::sin(55 * PI / 180)}, true, false},
    };
    for (const Case& c : cases) {
        ArcEnds a = arc_ends(c.centre, c.radii, c.start, c.sweep);
        EXPECT_EQ(a.full, c.full) << c.start << " " << c.sweep;
        if (c.full) continue;
        expect_near(a.start, c.from, "start", 1e-6);
        expect_near(a.end, c.to, "end", 1e-6);
        EXPECT_EQ(a.clockwise, c.clockwise) << c.sweep;
        EXPECT_EQ(a.large, c.large) << c.sweep;
    }
}

// Arcs as Bezier segments: they start and end where the arc's ends are, take
// at most a quarter turn a segment, and their middle stays on the ellipse.
TEST(DrawGeometry, ArcBeziersFollowTheEllipse) {
    struct Case {
        DrawPoint centre, radii;
        double start, sweep;
        size_t segments;
    };
    const Case cases[] = {
        {{50, 50}, {40, 40}, 0, 270, 3}, {{50, 50}, {40, 40}, 0, 90, 1}, {{50, 50}, {40, 40}, 90, -180, 2},
        {{0, 0}, {20, 10}, 0, 45, 1},    {{0, 0}, {20, 10}, 30, 300, 3} /* 262 degrees of its parameter */, {{5, 5}, {30, 12}, 200, -100, 2},
    };
    for (const Case& c : cases) {
        std::vector<DrawPoint> b = arc_beziers(c.centre, c.radii, c.start, c.sweep);
        ASSERT_EQ(b.size(), 1 + 3 * c.segments) << c.start << " " << c.sweep;
        ArcEnds ends = arc_ends(c.centre, c.radii, c.start, c.sweep);
        expect_near(b.front(), ends.start, "starts at the start", 1e-9);
        expect_near(b.back(), ends.end, "ends at the end", 1e-9);
        for (size_t i = 0; i + 3 < b.size(); i += 3) {
            // the curve's middle point, on the ellipse within a thousandth of a radius
            DrawPoint m{(b[i].x + 3 * b[i + 1].x + 3 * b[i + 2].x + b[i + 3].x) / 8,
                        (b[i].y + 3 * b[i + 1].y + 3 * b[i + 2].y + b[i + 3].y) / 8};
            double ex = (m.x - c.centre.x) / c.radii.x, ey = (m.y - c.centre.y) / c.radii.y;
            EXPECT_NEAR(std::sqrt(ex * ex + ey * ey), 1.0, 1e-3) << c.start << " " << c.sweep;
        }
    }
    EXPECT_TRUE(arc_beziers({0, 0}, {5, 5}, 0, 360).empty());
}

// The shape dialect's arc between two ends: each of the four arcs through
// (10, 0) and (0, 10) with radius 10, by its curve's middle point; a turned
// ellipse still meets both ends; radii too small grow into a half ellipse.
TEST(DrawGeometry, EndpointArcsChooseTheirArc) {
    const double h = 10 * std::sqrt(0.5);
    struct Case {
        DrawPoint from, to;
        double rx, ry, rotation;
        bool clockwise, large;
        size_t segments;
        DrawPoint middle;  // of the whole arc
    };
    const Case cases[] = {
        {{10, 0}, {0, 10}, 10, 10, 0, true, false, 1, {h, h}},                    // about 0x0, the short way
        {{10, 0}, {0, 10}, 10, 10, 0, false, false, 1, {10 - h, 10 - h}},         // about 10x10
        {{10, 0}, {0, 10}, 10, 10, 0, true, true, 3, {10 + h, 10 + h}},           // about 10x10, the long way
        {{10, 0}, {0, 10}, 10, 10, 0, false, true, 3, {-h, -h}},                  // about 0x0, the long way
        {{0, 0}, {20, 0}, 1, 1, 0, true, false, 2, {10, -10}},                    // grown to radius 10
        {{0, 0}, {0, 40}, 20, 10, 90, false, false, 2, {-10, 20}},                // turned: 10 wide across
    };
    for (const Case& c : cases) {
        std::vector<DrawPoint> b = endpoint_arc_beziers(c.from, c.to, c.rx, c.ry, c.rotation, c.clockwise, c.large);
        ASSERT_EQ(b.size(), 1 + 3 * c.segments) << c.clockwise << c.large;
        expect_near(b.front(), c.from, "starts at its start");
        expect_near(b.back(), c.to, "ends at its end");
        // the arc's middle: the end of the middle segment, or the middle of the middle one
        size_t n = c.segments, i = 3 * (n / 2);
        DrawPoint m = n % 2 == 0 ? b[i]
                                 : DrawPoint{(b[i].x + 3 * b[i + 1].x + 3 * b[i + 2].x + b[i + 3].x) / 8,
                                             (b[i].y + 3 * b[i + 1].y + 3 * b[i + 2].y + b[i + 3].y) / 8};
        expect_near(m, c.middle, "passes its middle", 0.02);
    }
    EXPECT_EQ(endpoint_arc_beziers({3, 4}, {3, 4}, 5, 5, 0, true, false).size(), 1u);
    std::vector<DrawPoint> flat = endpoint_arc_beziers({0, 0}, {8, 0}, 0, 5, 0, true, false);
    ASSERT_EQ(flat.size(), 4u);
    expect_near(flat.back(), {8, 0}, "a zero radius goes straight");
}

// The perspective matrix takes the image's corners to the quadrilateral's; a
// quadrilateral equal to the image's own rectangle is the identity, and a
// rectangle elsewhere a plain scaling and move.
TEST(DrawGeometry, PerspectiveMatrixMapsCornersOntoTheQuadrilateral) {
    struct Case {
        double w, h;
        DrawPoint q[4];  // top-left, top-right, bottom-right, bottom-left
    };
    const Case cases[] = {
        {40, 20, {{0, 0}, {40, 0}, {40, 20}, {0, 20}}},
        {40, 20, {{10, 5}, {90, 5}, {90, 45}, {10, 45}}},
        {2, 2, {{0, 0}, {100, 10}, {80, 90}, {5, 70}}},
        {8, 4, {{20, 20}, {60, 30}, {50, 50}, {10, 40}}},
    };
    for (const Case& c : cases) {
        std::optional<Matrix44> m = perspective_matrix(c.w, c.h, c.q[0], c.q[1], c.q[2], c.q[3]);
        ASSERT_TRUE(m.has_value());
        const DrawPoint corners[4] = {{0, 0}, {c.w, 0}, {c.w, c.h}, {0, c.h}};
        for (int i = 0; i < 4; ++i) expect_near(m->map(corners[i]), c.q[i], "corner", 1e-6);
    }
    std::optional<Matrix44> same = perspective_matrix(40, 20, {0, 0}, {40, 0}, {40, 20}, {0, 20});
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(same->m[i][j], i == j ? 1 : 0, 1e-12);
    std::optional<Matrix44> moved = perspective_matrix(40, 20, {10, 5}, {90, 5}, {90, 45}, {10, 45});
    expect_near(moved->map({20, 10}), {50, 25}, "a rectangle: scaled and moved");
    // corners that make no map: an edge of length zero, all on one line
    EXPECT_FALSE(perspective_matrix(4, 4, {0, 0}, {0, 0}, {4, 4}, {0, 4}));
    EXPECT_FALSE(perspective_matrix(4, 4, {0, 0}, {1, 1}, {2, 2}, {3, 3}));
    EXPECT_FALSE(perspective_matrix(0, 4, {0, 0}, {4, 0}, {4, 4}, {0, 4}));
    // three points: the fourth below the first, level with the third
    std::vector<DrawPoint> three = placement_corners({{1, 2}, {9, 2}, {9, 7}});
    ASSERT_EQ(three.size(), 4u);
    expect_near(three[3], {1, 7}, "fourth corner");
}

// Crops: ordered, clamped to the image; what lay outside before it moves the
// destination so that the image keeps its place; nothing left, no crop.
TEST(DrawGeometry, CropsAreClampedToTheImage) {
    struct Case {
        DrawPoint offset, size;
        bool some;
        Crop want;
    };
    const Case cases[] = {
        {{0, 0}, {10, 10}, true, {0, 0, 10, 10, {0, 0}}},
        {{2, 3}, {4, 5}, true, {2, 3, 6, 8, {0, 0}}},
        {{6, 8}, {-4, -5}, true, {2, 3, 6, 8, {0, 0}}},       // a negative size: ordered
        {{-5, -2}, {10, 30}, true, {0, 0, 5, 20, {5, 2}}},     // before the image, past its end
        {{5, 5}, {100, 100}, true, {5, 5, 10, 20, {0, 0}}},
        {{-10, 0}, {10, 5}, false, {}},                        // right edge at 0
        {{0, -7}, {3, 2}, false, {}},                          // bottom edge below 0
        {{10, 0}, {5, 5}, false, {}},                          // from the right edge on
    };
    for (const Case& c : cases) {
        std::optional<Crop> got = crop_source(10, 20, c.offset, c.size);
        ASSERT_EQ(got.has_value(), c.some) << c.offset.x << "x" << c.offset.y;
        if (!got) continue;
        EXPECT_EQ(got->left, c.want.left);
        EXPECT_EQ(got->top, c.want.top);
        EXPECT_EQ(got->right, c.want.right);
        EXPECT_EQ(got->bottom, c.want.bottom);
        expect_near(got->shift, c.want.shift, "shift");
    }
}

// The box a fitted brush spans: the shape's own points and half the stroke
// on every side; finite checks; too-large bitmaps scaled evenly to the limit.
TEST(DrawGeometry, BoxesFinitenessAndBitmapFit) {
    DrawBox b = shape_box({{10, 40}, {30, 0}, {0, 20}}, 4);
    EXPECT_EQ(b.left, -2);
    EXPECT_EQ(b.top, -2);
    EXPECT_EQ(b.right, 32);
    EXPECT_EQ(b.bottom, 42);
    DrawBox o = ordered_box({50, 50}, {10, 20});
    EXPECT_EQ(o.left, 10);
    EXPECT_EQ(o.top, 20);
    EXPECT_EQ(o.width(), 40);
    EXPECT_EQ(o.height(), 30);

    EXPECT_TRUE(all_finite({{1, 2}, {-1e300, 1e300}}));
    EXPECT_FALSE(all_finite({{1, 2}, {NaN, 0}}));
    EXPECT_FALSE(all_finite({{0, -INF}}));

    struct Fit {
        uint32_t w, h, want_w, want_h;
    };
    const Fit fits[] = {
        {100, 50, 100, 50}, {16384, 16384, 16384, 16384}, {16385, 1, 16384, 1},
        {32768, 1000, 16384, 500}, {1000, 65535, 250, 16384},
    };
    for (const Fit& f : fits) {
        BitmapSize s = bitmap_fit(f.w, f.h, 16384);
        EXPECT_EQ(s.width, f.want_w) << f.w << "x" << f.h;
        EXPECT_EQ(s.height, f.want_h) << f.w << "x" << f.h;
    }
}

}  // namespace
}  // namespace tev
