// The portable half of a draw context: pen and fill kinds, line width, the 3x2
// matrices of the drawing and of each brush, the shadow list, the clip stack
// and the saved states, as typed containers. A renderer keeps one and does
// what it says with its own device objects.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>
#include "view/draw/renderer.h"

namespace tev {

// A 3x2 matrix for row vectors: (x, y) maps to (x m11 + y m21 + dx, x m12 + y m22 + dy).
struct Matrix32 {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    static Matrix32 rotation(double degrees, DrawPoint centre);
    static Matrix32 scaling(double sx, double sy, DrawPoint centre);
    static Matrix32 translation(DrawPoint by);
    static Matrix32 skew(double x_degrees, double y_degrees, DrawPoint centre);

    // this x b: this first, then b.
    Matrix32 then(const Matrix32& b) const;
    DrawPoint map(DrawPoint p) const;
    // False (and unchanged) when the matrix has no inverse.
    bool invert();
    // Maps the axes onto the axes (also by a quarter turn): a rectangle stays a rectangle.
    bool axis_aligned() const;
};

// Brush kinds: 0 none, 1 solid, 2 gradient with its own geometry, 3 gradient
// fitted to each shape, 4 image or pattern.
enum BrushKind : int { BRUSH_NONE = 0, BRUSH_SOLID = 1, BRUSH_PLACED = 2, BRUSH_FITTED = 3, BRUSH_IMAGE = 4 };

// What one save keeps and one restore brings back.
struct DrawStateFields {
    int pen_kind = BRUSH_SOLID, fill_kind = BRUSH_NONE;
    int saved_pen_kind = BRUSH_NONE;  // the pen's kind while the line width is 0
    double line_width = 1;
    DrawColor pen_color{0, false}, fill_color{0, false};
    LineJoin join = LineJoin::miter;
    LineCap cap = LineCap::flat;
    std::vector<double> dashes;
    bool anti_alias = true;
    Matrix32 matrix, pen_matrix, fill_matrix;
    std::vector<Shadow> shadows;
};

class DrawState {
public:
    DrawStateFields f;

    void set_solid(BrushSide side, std::optional<DrawColor> color);
    void set_brush_kind(BrushSide side, int kind);
    void set_line_width(double width);
    bool outline_on() const { return f.pen_kind != BRUSH_NONE; }
    bool fill_on() const { return f.fill_kind != BRUSH_NONE; }

    // The matrix a transformation command changes, or nullptr when it names a
    // brush that has no transform of its own (none or solid).
    Matrix32* target(TransformTarget t);
    // Puts m before the current transform of the target (no-op without one).
    bool apply(TransformTarget t, const Matrix32& m);

    // Clips: the first 32 are tracked as axis-aligned or layered; every clip
    // beyond them is a layer. push returns whether it is axis-aligned, pop
    // whether the one removed was.
    bool push_clip(bool rectangle);
    bool pop_clip();
    uint32_t clip_depth() const { return clip_depth_; }

    // A restore pops the clips pushed since its save: `popped` receives, from
    // the last, whether each was axis-aligned.
    void push_state();
    bool pop_state(std::vector<bool>* popped);
    size_t saved_count() const { return saved_.size(); }

private:
    uint32_t clip_depth_ = 0;
    uint32_t clip_is_rect_ = 0;  // bit n - 1: clip n (1..32) is axis-aligned
    struct Saved {
        DrawStateFields fields;
        uint32_t clip_depth;
    };
    std::vector<Saved> saved_;
};

}  // namespace tev
