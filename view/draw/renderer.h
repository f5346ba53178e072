// The renderer interface of the draw dialect: one call per dialect command, its
// arguments already checked and turned into plain typed values.
//
// The interpreter (view/draw/draw_dialect.h) never reads a renderer's state; a
// renderer never reads the command block. end, end_pattern and pop_state are
// also called while a draw error unwinds: they must not raise. Fonts and
// texts come described (the view layer reads the objects); an image stays a
// language value, handed over as a cell that is valid for the call only: the
// collector may move it at the next allocation.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>
#include "runtime/cell.h"

namespace tev {

namespace view {
struct FontSpec;
struct TextSpec;
struct LaidOutText;
struct NewFontNatives;
}  // namespace view

struct DrawPoint {
    double x = 0, y = 0;
};

// A colour as the dialect reads it from a tuple: R in the low byte, then G, B
// and alpha, where alpha is transparency (0 opaque). `has_alpha` tells whether
// the tuple carried a fourth byte.
struct DrawColor {
    uint32_t rgba = 0;
    bool has_alpha = false;
};

enum class BrushSide : uint8_t { pen, fill };
// What a transformation command changes: the drawing, or the pen's or the
// fill's own brush transform.
enum class TransformTarget : uint8_t { drawing, pen, fill };
enum class LineJoin : uint8_t { miter, bevel, round, miter_bevel };
enum class LineCap : uint8_t { flat, square, round };
enum class GradientKind : uint8_t { linear, radial, diamond };
enum class GradientSpread : uint8_t { pad, repeat, reflect };
enum class TileMode : uint8_t { tile, flip_x, flip_y, flip_xy, clamp };
enum class ClipMode : uint8_t { replace, intersect, union_, xor_, exclude };
enum class ShapeCurve : uint8_t { curve, curv, qcurve, qcurv };

struct GradientStop {
    DrawColor color;
    double position = 0;  // 0..1 along the gradient, already resolved
};

// A gradient brush in either of the dialect's forms. Stops hold at least two
// colours, positions resolved (a stop without its own offset gets the running
// one, which grows by 1 / (stops - 1) from 0).
struct Gradient {
    GradientKind kind = GradientKind::linear;
    std::vector<GradientStop> stops;
    bool positional = false;
    // Stop-list form: `geometry` holds 0 points (fitted to each shape), for
    // linear the start and end, for radial the centre (radius in `radius`) and
    // optionally the focal point.
    std::vector<DrawPoint> geometry;
    double radius = 0;
    GradientSpread spread = GradientSpread::pad;
    // Positional form: origin, integer start and stop offsets, angle and scales.
    DrawPoint origin;
    int32_t start = 0, stop = 0;
    double angle = 0, scale_x = 1, scale_y = 1;
};

struct BrushArea {
    std::optional<DrawPoint> start, end;  // source rectangle; defaults: 0x0 and the full size
    TileMode tile = TileMode::tile;
};

struct Shadow {
    DrawPoint offset;
    double blur = 0, spread = 0;
    DrawColor color;  // opaque black when not given
    bool inset = false;
};

// `image`: destination points (0 to 4) and an optional crop (offset, size).
struct ImagePlacement {
    std::vector<DrawPoint> points;
    bool cropped = false;
    DrawPoint crop_offset, crop_size;
    std::optional<DrawColor> key;
    bool border = false;
};

// A text to draw, described by the view layer (view/backend.h). A string of
// the dialect goes in the drawing's font, unbounded; a face's text in its
// own font and para within its size, with its runs when it is a rich-text
// face; a rich-text face that keeps its layout hands that over instead,
// laid out already (by this platform, for its current devices). A face's
// colour fills its size first, even when it has no text to draw.
struct TextDrawing {
    enum class Source : uint8_t { string, face, kept, fill_only };
    Source source = Source::string;
    const view::TextSpec* spec = nullptr;    // string and face: the text, font, para, size, runs
    const view::LaidOutText* kept = nullptr;  // kept: the face's layout, valid for the call
    std::optional<DrawColor> fill;
    DrawPoint fill_size;
    // Natives made for the face's font go here, for the view layer to keep in it.
    view::NewFontNatives* made = nullptr;
};

class Renderer {
public:
    virtual ~Renderer() = default;

    // The drawing as a whole: opened before the first command, closed after
    // the last (also after an error), whatever the block did in between.
    // begin answers whether the drawing opened: when it did not (its target
    // could not be made) no command and no end follow, and nothing is raised.
    virtual bool begin() = 0;
    virtual void end() = 0;

    // Pens, fills and line attributes.
    virtual void set_anti_alias(bool on) = 0;
    virtual void set_solid(BrushSide side, std::optional<DrawColor> color) = 0;  // nullopt: off
    virtual void set_gradient(BrushSide side, const Gradient& gradient) = 0;
    // `image` is an image! cell.
    virtual void set_bitmap_brush(BrushSide side, const Cell* image, const BrushArea& area) = 0;
    // A pattern brush: the interpreter draws the pattern's block through this
    // same renderer between the two calls; `complete` is false when the block
    // raised an error (the brush is then not made, and the error goes on).
    virtual void begin_pattern(BrushSide side, DrawPoint size, const BrushArea& area) = 0;
    virtual void end_pattern(bool complete) = 0;
    virtual void set_line_width(double width) = 0;
    virtual void set_line_join(LineJoin join) = 0;
    virtual void set_line_cap(LineCap cap) = 0;
    virtual void set_line_pattern(const std::vector<double>& dashes) = 0;  // empty: solid
    // The font of the strings drawn next; natives made for it go to *made,
    // which the view layer keeps in the font.
    virtual void set_font(const view::FontSpec& font, view::NewFontNatives* made) = 0;

    // Shapes.
    virtual void line(const std::vector<DrawPoint>& points) = 0;     // two or more
    virtual void triangle(DrawPoint a, DrawPoint b, DrawPoint c) = 0;
    virtual void polygon(const std::vector<DrawPoint>& points) = 0;  // three or more
    virtual void box(DrawPoint a, DrawPoint b, std::optional<double> radius) = 0;
    virtual void circle(DrawPoint centre, double rx, double ry) = 0;
    virtual void ellipse(DrawPoint top_left, DrawPoint size) = 0;
    virtual void arc(DrawPoint centre, DrawPoint radii, double start, double sweep, bool closed) = 0;
    virtual void curve(const std::vector<DrawPoint>& points) = 0;    // three or four
    virtual void spline(const std::vector<DrawPoint>& points, bool closed) = 0;  // two or more
    // False when the renderer could not draw the text.
    virtual bool text(DrawPoint at, const TextDrawing& text) = 0;
    // `image` is an image! cell; false when the renderer could not take its pixels.
    virtual bool image(const Cell* image, const ImagePlacement& placement) = 0;
    virtual void set_shadow(std::optional<Shadow> shadow) = 0;  // nullopt: `off`, clears the list

    // The shape path (`shape`, and `clip` with a shape block).
    virtual void shape_begin(bool for_clip) = 0;
    virtual void shape_move(DrawPoint to, bool relative) = 0;
    virtual void shape_lines(const std::vector<DrawPoint>& points, bool relative) = 0;
    virtual void shape_hv_line(bool horizontal, double value, bool relative) = 0;
    // Whole segments only: 3 points per `curve` segment, 2 per `curv` and
    // `qcurve`, 1 per `qcurv`.
    virtual void shape_curves(ShapeCurve kind, const std::vector<DrawPoint>& points, bool relative) = 0;
    virtual void shape_arc(DrawPoint end, double rx, double ry, double angle, bool sweep, bool large,
                           bool relative) = 0;
    virtual void shape_close() = 0;
    // Ends the path and paints it; false when it could not be drawn.
    virtual bool shape_end() = 0;

    // Clips: a rectangle, or the shape path just built with shape_begin(true).
    virtual void push_clip_rect(DrawPoint a, DrawPoint b, ClipMode mode) = 0;
    virtual void push_clip_shape(ClipMode mode) = 0;
    virtual void pop_clip() = 0;

    // Transformations (angles in degrees).
    virtual void rotate(TransformTarget t, double angle, std::optional<DrawPoint> centre) = 0;
    virtual void scale(TransformTarget t, double sx, double sy, std::optional<DrawPoint> centre) = 0;
    virtual void translate(TransformTarget t, DrawPoint by) = 0;
    virtual void skew(TransformTarget t, double ax, double ay, std::optional<DrawPoint> centre) = 0;
    virtual void transform(TransformTarget t, std::optional<DrawPoint> centre, double angle, double sx,
                           double sy, DrawPoint translation) = 0;
    virtual void set_matrix(TransformTarget t, const double m[6]) = 0;  // m11 m12 m21 m22 dx dy
    virtual void reset_matrix(TransformTarget t) = 0;
    virtual void invert_matrix(TransformTarget t) = 0;

    // The whole drawing state, saved and restored in pairs (also when the
    // block between them raised an error); a restore also removes the clips
    // pushed since its save.
    virtual void push_state() = 0;
    virtual void pop_state() = 0;
};

}  // namespace tev
