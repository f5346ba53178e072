// The pure geometry of a renderer: flattened splines, the ends of an arc, the
// perspective matrix of a four-corner image placement, image crops, the box a
// fitted brush is spread over, and the size a too-large bitmap is drawn at.
// No device objects here: every function is plain arithmetic on doubles, so a
// renderer on any platform draws the same shapes and the host tests them.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>
#include "view/draw/renderer.h"

namespace tev {

// False when a coordinate is a NaN or an infinity: such a shape is skipped.
bool all_finite(const std::vector<DrawPoint>& points);

// A Catmull-Rom spline through the points (three or more), flattened: the
// first point, then 25 points per segment at t = 0.04, 0.08 ... 1, each
// segment ending exactly on its point. Closed: one segment more, back to the
// first point (which the figure's close joins). Two points answer themselves.
std::vector<DrawPoint> spline_points(const std::vector<DrawPoint>& points, bool closed);

// An elliptical arc about `centre` from `start` over `sweep` degrees (positive:
// clockwise on the screen, y growing downwards). A sweep of a whole turn or
// more is the whole ellipse (`full`), and nothing else is meaningful then.
struct ArcEnds {
    bool full = false;
    DrawPoint start, end;
    bool clockwise = true, large = false;
};
ArcEnds arc_ends(DrawPoint centre, DrawPoint radii, double start, double sweep);
// The same arc as cubic Bezier segments of at most a quarter turn each: the
// start point, then three points (two controls, the end) a segment. Empty
// for a full turn. For systems whose path arcs are not to be relied on.
std::vector<DrawPoint> arc_beziers(DrawPoint centre, DrawPoint radii, double start, double sweep);
// The shape dialect's arc from `from` to `to` on an ellipse of radii rx, ry
// whose axes are turned by `rotation` degrees, as Bezier segments in the
// same form (the start point first). `clockwise` and `large` choose one of
// the four arcs through both ends; radii too small to reach are grown until
// they do. Equal ends: the start alone (no segment); a zero radius: one
// straight segment.
std::vector<DrawPoint> endpoint_arc_beziers(DrawPoint from, DrawPoint to, double rx, double ry, double rotation,
                                            bool clockwise, bool large);

// A 4x4 matrix in row order for row vectors: (x, y, z, 1) x m.
struct Matrix44 {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    Matrix44 then(const Matrix44& b) const;
    // (x, y, 0, 1) through the matrix, divided by its w.
    DrawPoint map(DrawPoint p) const;
};

// The matrix that lays a width x height image onto the quadrilateral of its
// corners top-left, top-right, bottom-right, bottom-left: image scaled to the
// unit square, bent by the projective part, then the affine map of the two
// edges from the top-left corner. Nullopt when the corners make no such map
// (three on a line, or the projective part's denominator zero).
std::optional<Matrix44> perspective_matrix(double width, double height, DrawPoint top_left, DrawPoint top_right,
                                           DrawPoint bottom_right, DrawPoint bottom_left);
// The corners of an `image` placement by three or four points, in that order
// (three: the fourth is (first x, third y)).
std::vector<DrawPoint> placement_corners(const std::vector<DrawPoint>& points);

// `crop` (offset, size) of a width x height image: the source rectangle,
// ordered and clamped to the image, and how far the destination moves so that
// what lay left of or above the image stays empty. Nullopt when nothing of
// the image is left.
struct Crop {
    double left = 0, top = 0, right = 0, bottom = 0;  // source, in pixels
    DrawPoint shift;                                  // added to the destination's top-left
};
std::optional<Crop> crop_source(double width, double height, DrawPoint offset, DrawPoint size);

// An axis-aligned box (ordered corners).
struct DrawBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};
DrawBox ordered_box(DrawPoint a, DrawPoint b);
// The box a brush fitted to a shape is spread over: the box of the shape's own
// points, grown by half the line width on every side (what the stroke covers).
DrawBox shape_box(const std::vector<DrawPoint>& points, double line_width);

// The size a bitmap of width x height is made at when a side passes the
// device's limit: scaled down evenly so that both fit (each side at least 1).
struct BitmapSize {
    uint32_t width = 0, height = 0;
};
BitmapSize bitmap_fit(uint32_t width, uint32_t height, uint32_t limit);

}  // namespace tev
