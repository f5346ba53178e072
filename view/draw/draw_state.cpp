// The portable half of a draw context: brush kinds, matrices, shadows, clips, saves.
#include "view/draw/draw_state.h"
#include <cmath>
#include "runtime/check.h"

namespace tev {

// ================================================================== matrices

namespace {
// Shared by `radians`, which the rotation and skew builders use to turn degrees into the radians
// that std::sin, std::cos and std::tan take.
constexpr double PI = 3.14159265358979323846;
double radians(double degrees) { return degrees * PI / 180.0; }
}  // namespace

// Row-vector form with s = sin and k = cos, so x' = x k - y s and y' = x s + y k: a positive angle
// turns clockwise on a y-down screen. The translation keeps the centre fixed. For example, 90
// degrees about (10, 0) gives {0, 1, -1, 0, 10, -10}, which maps (20, 0) to (10, 10) and (10, 0)
// to itself.
Matrix32 Matrix32::rotation(double degrees, DrawPoint c) {
    double s = std::sin(radians(degrees)), k = std::cos(radians(degrees));
    // about the centre: the centre maps to itself
    return {k, s, -s, k, c.x - c.x * k + c.y * s, c.y - c.x * s - c.y * k};
}

// Scaling about the centre, which stays fixed. For example, sx = 2 about (5, 5) gives dx = -5, and
// (5, 5) still maps to (5, 5).
Matrix32 Matrix32::scaling(double sx, double sy, DrawPoint c) {
    return {sx, 0, 0, sy, c.x - sx * c.x, c.y - sy * c.y};
}

Matrix32 Matrix32::translation(DrawPoint by) { return {1, 0, 0, 1, by.x, by.y}; }

// x' = x + (y - c.y) tan(x_degrees) and y' = y + (x - c.x) tan(y_degrees), so the centre maps to
// itself. An angle of 90 degrees makes the tangent huge and the matrix unusable.
Matrix32 Matrix32::skew(double x_degrees, double y_degrees, DrawPoint c) {
    double tx = std::tan(radians(x_degrees)), ty = std::tan(radians(y_degrees));
    return {1, ty, tx, 1, -c.y * tx, -c.x * ty};
}

// The affine product: the linear parts multiply, and this matrix's translation goes through b's
// linear part before b's own translation is added.
Matrix32 Matrix32::then(const Matrix32& b) const {
    return {m11 * b.m11 + m12 * b.m21, m11 * b.m12 + m12 * b.m22,
            m21 * b.m11 + m22 * b.m21, m21 * b.m12 + m22 * b.m22,
            dx * b.m11 + dy * b.m21 + b.dx, dx * b.m12 + dy * b.m22 + b.dy};
}

DrawPoint Matrix32::map(DrawPoint p) const { return {p.x * m11 + p.y * m21 + dx, p.x * m12 + p.y * m22 + dy}; }

// The 2x2 inverse over the determinant d. The new translation is the old one sent back through the
// inverse linear part, negated. A zero, NaN or infinite d leaves the matrix untouched.
bool Matrix32::invert() {
    double d = m11 * m22 - m12 * m21;
    if (d == 0 || !std::isfinite(d)) return false;
    Matrix32 r{m22 / d, -m12 / d, -m21 / d, m11 / d, 0, 0};
    r.dx = -(dx * r.m11 + dy * r.m21);
    r.dy = -(dx * r.m12 + dy * r.m22);
    *this = r;
    return true;
}

// Either no cross terms (scale only) or no diagonal (a quarter turn swaps the axes). The tolerance
// absorbs cos(90 degrees) not being exactly 0.
bool Matrix32::axis_aligned() const {
    const double eps = 1e-6;
    return (std::fabs(m12) < eps && std::fabs(m21) < eps) || (std::fabs(m11) < eps && std::fabs(m22) < eps);
}

// ================================================================== brushes

void DrawState::set_solid(BrushSide side, std::optional<DrawColor> color) {
    // Turning the fill off keeps fill_color, so it stays as the last one set.
    if (side == BrushSide::fill) {
        f.fill_kind = color ? BRUSH_SOLID : BRUSH_NONE;
        if (color) f.fill_color = *color;
        return;
    }
    // Turning the pen off also clears the kind parked for a zero width, so a later non-zero line
    // width does not bring the outline back.
    if (!color) {
        f.pen_kind = f.saved_pen_kind = BRUSH_NONE;
        return;
    }
    f.pen_color = *color;
    // Goes through set_brush_kind so that a pen chosen at line width 0 waits in saved_pen_kind.
    set_brush_kind(side, BRUSH_SOLID);
}

// Every new brush starts with an identity matrix, so transforms applied to the previous brush are
// dropped.
void DrawState::set_brush_kind(BrushSide side, int kind) {
    if (side == BrushSide::fill) {
        f.fill_kind = kind;
        f.fill_matrix = Matrix32{};
        return;
    }
    f.pen_matrix = Matrix32{};
    // while the width is 0 the outline stays off; the kind waits for a width
    if (f.line_width == 0) {
        f.saved_pen_kind = kind;
        f.pen_kind = BRUSH_NONE;
    } else {
        f.pen_kind = kind;
    }
}

// Only a change to or from 0 moves the pen kind. For example, solid at width 2, then width 0,
// parks solid and turns the pen off; width 3 after that brings solid back. Setting 0 twice parks
// nothing new.
void DrawState::set_line_width(double width) {
    if (width == 0 && f.line_width != 0) {
        f.saved_pen_kind = f.pen_kind;
        f.pen_kind = BRUSH_NONE;
    } else if (width != 0 && f.line_width == 0) {
        f.pen_kind = f.saved_pen_kind;
    }
    f.line_width = width;
}

// ================================================================== transforms

Matrix32* DrawState::target(TransformTarget t) {
    // Only placed, fitted and image brushes (kind 2 and above) own a matrix.
    switch (t) {
    case TransformTarget::drawing: return &f.matrix;
    case TransformTarget::pen: return f.pen_kind >= BRUSH_PLACED ? &f.pen_matrix : nullptr;
    case TransformTarget::fill: return f.fill_kind >= BRUSH_PLACED ? &f.fill_matrix : nullptr;
    }
    return nullptr;
}

// m goes before the current matrix, so the new transform acts in the target's existing local
// coordinates.
bool DrawState::apply(TransformTarget t, const Matrix32& m) {
    Matrix32* current = target(t);
    if (!current) return false;
    *current = m.then(*current);
    return true;
}

// ================================================================== clips and saves

bool DrawState::push_clip(bool rectangle) {
    // The depth grows even past 32, where no bit is kept. A rectangle under a rotated or skewed
    // drawing matrix becomes a layer.
    ++clip_depth_;
    bool axis = rectangle && clip_depth_ <= 32 && f.matrix.axis_aligned();
    if (axis) clip_is_rect_ |= 1u << (clip_depth_ - 1);
    return axis;
}

bool DrawState::pop_clip() {
    TEV_ASSERT(clip_depth_ > 0);
    // beyond the 32 tracked clips every clip is a layer: no bit to read
    bool axis = clip_depth_ <= 32 && (clip_is_rect_ >> (clip_depth_ - 1)) & 1;
    // push only ever sets bits, so the bit is cleared here for the next clip pushed at this depth.
    if (clip_depth_ <= 32) clip_is_rect_ &= ~(1u << (clip_depth_ - 1));
    --clip_depth_;
    return axis;
}

// The clip depth is saved with the fields so that a restore knows how many clips to pop.
void DrawState::push_state() { saved_.push_back({f, clip_depth_}); }

bool DrawState::pop_state(std::vector<bool>* popped) {
    // A restore with no save changes nothing and reports false.
    if (saved_.empty()) return false;
    Saved s = std::move(saved_.back());
    saved_.pop_back();
    // Clips are popped from the deepest down before the fields are restored.
    while (clip_depth_ > s.clip_depth) {
        bool axis = pop_clip();
        if (popped) popped->push_back(axis);
    }
    // the whole saved record, shadow list included
    f = std::move(s.fields);
    return true;
}

}  // namespace tev
