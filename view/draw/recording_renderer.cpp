// The recording renderer: every call written down as one line of Tev text.
#include "view/draw/recording_renderer.h"
#include <cmath>
#include <cstdio>
#include "datatypes/image.h"
#include "loader/lexer.h"
#include "runtime/value_stack.h"

namespace tev {

namespace {

// Integral values as integers, others in the shortest form that reads back
// (an infinity or a NaN too: the dialect hands them on as it reads them).
std::string num(double v) {
    // Large enough for the %.9g form and for any int written by %d.
    char buf[40];
    // The 1e9 bound keeps int(v) in range. -0.0 passes and prints as 0.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e9) {
        std::snprintf(buf, sizeof buf, "%d", int(v));
        return buf;
    }
    // NaN and the infinities are written in the forms the dialect reads back.
    if (std::isnan(v)) return "1.#NaN";
    if (std::isinf(v)) return v > 0 ? "1.#INF" : "-1.#INF";
    // Nine significant digits. When they round to an integral text, such as 2.0000000001 printing
    // as "2", ".0" is appended so the text still reads as a decimal and not an integer.
    std::snprintf(buf, sizeof buf, "%.9g", v);
    std::string s = buf;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// A pair when both coordinates are integers, else a point2D!.
std::string pt(DrawPoint p) {
    // For example, (3, 4) is written "3x4" and (1.5, 2) is written "(1.5, 2)".
    bool whole = p.x == std::floor(p.x) && p.y == std::floor(p.y) && std::fabs(p.x) < 1e9 && std::fabs(p.y) < 1e9;
    if (whole) return num(p.x) + "x" + num(p.y);
    return "(" + num(p.x) + ", " + num(p.y) + ")";
}

// Words joined by single spaces.
void join(std::string& s, const std::string& word) {
    // No leading space for the first word.
    if (!s.empty()) s += ' ';
    s += word;
}

std::string pts(const std::vector<DrawPoint>& ps) {
    std::string s;
    for (const DrawPoint& p : ps) join(s, pt(p));
    return s;
}

std::string opt_pt(const std::optional<DrawPoint>& p) { return p ? pt(*p) : "none"; }

std::string color(DrawColor c) {
    std::string s = std::to_string(c.rgba & 0xFF) + "." + std::to_string((c.rgba >> 8) & 0xFF) + "." +
                    std::to_string((c.rgba >> 16) & 0xFF);
    if (c.has_alpha) s += "." + std::to_string(c.rgba >> 24);
    return s;
}

const char* side_word(BrushSide s) { return s == BrushSide::pen ? "pen" : "fill-pen"; }
const char* target_word(TransformTarget t) {
    return t == TransformTarget::drawing ? "drawing" : t == TransformTarget::pen ? "pen" : "fill-pen";
}
const char* tile_word(TileMode t) {
    // Indexed by the enumerator's value, so the order of the words must follow the order of the
    // enumerators.
    static const char* const words[] = {"tile", "flip-x", "flip-y", "flip-xy", "clamp"};
    return words[int(t)];
}
const char* mode_word(ClipMode m) {
    // Indexed by the enumerator's value, like the tile words.
    static const char* const words[] = {"replace", "intersect", "union", "xor", "exclude"};
    return words[int(m)];
}
std::string matrix_text(const Matrix32& m) {
    return "[" + num(m.m11) + " " + num(m.m12) + " " + num(m.m21) + " " + num(m.m22) + " " + num(m.dx) + " " +
           num(m.dy) + "]";
}

}  // namespace

// Keeps the target image's w2, or 0 for a window, so that image() can tell when the target is
// drawn into itself.
RecordingRenderer::RecordingRenderer(const Cell* target) : target_store_(target ? target->w2 : 0) {}

std::string RecordingRenderer::paint(bool fillable) const {
    // An open shape passes fillable = false, so only its outline counts.
    bool fill = fillable && state_.fill_on(), outline = state_.outline_on();
    return fill && outline ? "both" : fill ? "fill" : outline ? "outline" : "none";
}

// Boxes, circles and ellipses are drawn through the shadow list while it holds any.
std::string RecordingRenderer::shadows() const {
    return state_.f.shadows.empty() ? "" : " shadows " + std::to_string(state_.f.shadows.size());
}

Cell* RecordingRenderer::push_calls_block() const {
    // Each recorded call is bracketed on a line of its own before the text is handed to
    // transcode_utf8.
    std::string text;
    for (const std::string& c : calls_) text += "[" + c + "]\n";
    // The result goes into a freshly pushed stack cell, and that cell is returned.
    Cell* out = stack_push();
    transcode_utf8(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return out;
}

// ------------------------------------------------------------------ drawing

bool RecordingRenderer::begin() {
    // Every drawing starts from the default state, whatever the previous drawing left.
    state_ = DrawState{};
    record([&] { return std::string(fail_begin ? "begin failed" : "begin"); });
    // fail_begin makes the renderer report a failed start while still recording it.
    return !fail_begin;
}

void RecordingRenderer::end() {
    // the end of a drawing removes every clip still pushed
    while (state_.clip_depth() > 0) unclipped(state_.pop_clip());
    record([&] { return std::string("end"); });
}

void RecordingRenderer::set_anti_alias(bool on) {
    state_.f.anti_alias = on;
    record([&] { return std::string("anti-alias ") + (on ? "on" : "off"); });
}

// The state applies the pen and fill rules, such as a zero width holding the pen back, before the
// call is recorded.
void RecordingRenderer::set_solid(BrushSide side, std::optional<DrawColor> c) {
    state_.set_solid(side, c);
    record([&] { return std::string(side_word(side)) + " " + (c ? color(*c) : "off"); });
}

void RecordingRenderer::set_gradient(BrushSide side, const Gradient& g) {
    static const char* const kinds[] = {"linear", "radial", "diamond"};
    static const char* const spreads[] = {"pad", "repeat", "reflect"};
    std::string stops;
    for (const GradientStop& s : g.stops) join(stops, color(s.color) + " " + num(s.position));
    std::string line = std::string(side_word(side)) + " " + kinds[int(g.kind)] + " [" + stops + "]";
    // The kind decides whether later pen or fill-pen transforms have a matrix to change:
    // positional and placed gradients get BRUSH_PLACED, and those without geometry get
    // BRUSH_FITTED.
    int kind;
    if (g.positional) {
        line += " positional " + pt(g.origin) + " " + std::to_string(g.start) + " " + std::to_string(g.stop) + " " +
                num(g.angle) + " " + num(g.scale_x) + " " + num(g.scale_y);
        kind = BRUSH_PLACED;
    } else if (g.geometry.empty()) {
        line += std::string(" fitted ") + spreads[int(g.spread)];
        kind = BRUSH_FITTED;
    } else {
        // A radius follows the geometry points only for radial and diamond gradients.
        line += " placed [" + pts(g.geometry) + (g.kind == GradientKind::linear ? "" : " " + num(g.radius)) + "] " +
                spreads[int(g.spread)];
        kind = BRUSH_PLACED;
    }
    state_.set_brush_kind(side, kind);
    record([&] { return std::string(line); });
}

void RecordingRenderer::set_bitmap_brush(BrushSide side, const Cell* img, const BrushArea& a) {
    // The brush is recorded by the image's size, not its pixels.
    state_.set_brush_kind(side, BRUSH_IMAGE);
    record([&] {
        return std::string(std::string(side_word(side)) + " bitmap " +
                           pt({double(image_width(img)), double(image_height(img))}) + " " + opt_pt(a.start) + " " +
                           opt_pt(a.end) + " " + tile_word(a.tile));
    });
}

// The pattern's block is drawn in a state of its own, from the identity.
void RecordingRenderer::begin_pattern(BrushSide side, DrawPoint size, const BrushArea& a) {
    record([&] {
        return std::string(std::string(side_word(side)) + " pattern " + pt(size) + " " + opt_pt(a.start) + " " +
                           opt_pt(a.end) + " " + tile_word(a.tile));
    });
    // Remembers the side so that end_pattern knows which brush receives the pattern.
    pattern_sides_.push_back(int(side));
    // The pattern's commands run inside a save, so their settings and clips are undone when the
    // pattern ends.
    state_.push_state();
    state_.f.matrix = Matrix32{};
}

void RecordingRenderer::end_pattern(bool complete) {
    std::vector<bool> popped;
    // Clips left open by the pattern's block are recorded as unclipped before the outcome.
    state_.pop_state(&popped);
    for (bool axis : popped) unclipped(axis);
    BrushSide side = BrushSide(pattern_sides_.back());
    pattern_sides_.pop_back();
    // A dropped pattern leaves the brush kind that pop_state restored.
    if (complete) state_.set_brush_kind(side, BRUSH_IMAGE);
    record([&] { return std::string("pattern ") + (complete ? "made" : "dropped"); });
}

void RecordingRenderer::set_line_width(double w) {
    // Goes through the state so that a width change to or from 0 parks or restores the pen kind.
    state_.set_line_width(w);
    record([&] { return std::string("line-width " + num(w)); });
}

void RecordingRenderer::set_line_join(LineJoin j) {
    // Indexed by the LineJoin value, in the enumerators' order.
    static const char* const words[] = {"miter", "bevel", "round", "miter-bevel"};
    state_.f.join = j;
    record([&] { return std::string("line-join ") + words[int(j)]; });
}

void RecordingRenderer::set_line_cap(LineCap c) {
    static const char* const words[] = {"flat", "square", "round"};
    state_.f.cap = c;
    record([&] { return std::string("line-cap ") + words[int(c)]; });
}

void RecordingRenderer::set_line_pattern(const std::vector<double>& dashes) {
    state_.f.dashes = dashes;
    std::string s;
    for (double d : dashes) join(s, num(d));
    record([&] { return std::string("line-pattern [" + s + "]"); });
}

// Only the fact of a font change is recorded, not the font's details.
void RecordingRenderer::set_font(const view::FontSpec&, view::NewFontNatives*) {
    record([&] { return std::string("font"); });
}

// ------------------------------------------------------------------ shapes

void RecordingRenderer::line(const std::vector<DrawPoint>& p) {
    // two points are one line, never filled; more make a figure, filled when a fill is set
    record([&] { return std::string("line " + pts(p) + " " + paint(p.size() > 2)); });
}

void RecordingRenderer::triangle(DrawPoint a, DrawPoint b, DrawPoint c) {
    record([&] { return std::string("triangle " + pts({a, b, c}) + " " + paint()); });
}

void RecordingRenderer::polygon(const std::vector<DrawPoint>& p) {
    record([&] { return std::string("polygon " + pts(p) + " " + paint()); });
}

void RecordingRenderer::box(DrawPoint a, DrawPoint b, std::optional<double> radius) {
    // The corners are ordered, so box 10x10 0x0 is recorded as "box 0x0 10x10". A radius of 0 is
    // left out.
    DrawPoint tl{std::min(a.x, b.x), std::min(a.y, b.y)}, br{std::max(a.x, b.x), std::max(a.y, b.y)};
    std::string r = radius && *radius != 0 ? " radius " + num(*radius) : "";
    record([&] { return std::string("box " + pt(tl) + " " + pt(br) + r + " " + paint() + shadows()); });
}

// Recorded as the ellipse of its bounding box: centre 5x5 with radii 2 and 2 gives "ellipse 3x3
// 4x4".
void RecordingRenderer::circle(DrawPoint c, double rx, double ry) {
    record([&] {
        return std::string("ellipse " + pt({c.x - rx, c.y - ry}) + " " + pt({2 * rx, 2 * ry}) + " " + paint() +
                           shadows());
    });
}

void RecordingRenderer::ellipse(DrawPoint tl, DrawPoint size) {
    record([&] { return std::string("ellipse " + pt(tl) + " " + pt(size) + " " + paint() + shadows()); });
}

// The same whole-turn threshold as arc_ends. Only a pie is closed, so only a pie can be filled.
void RecordingRenderer::arc(DrawPoint c, DrawPoint r, double start, double sweep, bool closed) {
    // a whole turn is the whole ellipse, and nothing else
    if (sweep >= 359.999 || sweep <= -359.999) return ellipse({c.x - r.x, c.y - r.y}, {2 * r.x, 2 * r.y});
    record([&] {
        return std::string("arc " + pt(c) + " " + pt(r) + " " + num(start) + " " + num(sweep) +
                           (closed ? " pie " : " open ") + paint(closed));
    });
}

void RecordingRenderer::curve(const std::vector<DrawPoint>& p) {
    // A curve is never filled.
    record([&] { return std::string("curve " + pts(p) + " " + paint(false)); });
}

void RecordingRenderer::spline(const std::vector<DrawPoint>& p, bool closed) {
    // Two points make no spline segment and are recorded as a line.
    if (p.size() == 2) return line(p);
    record([&] { return std::string("spline " + pts(p) + (closed ? " closed " : " open ") + paint()); });
}

bool RecordingRenderer::text(DrawPoint at, const TextDrawing& t) {
    using Source = TextDrawing::Source;
    record([&] {
        std::string line = "text " + pt(at) + (t.source == Source::string ? " string" : " face");
        if (t.fill) line += " fill " + color(*t.fill) + " " + pt(t.fill_size);
        if (t.source == Source::kept) line += " kept";
        if (t.source == Source::fill_only) line += " no text";
        return line + (fail_text ? " failed" : "");
    });
    // fail_text makes the call report failure after it has been recorded.
    return !fail_text;
}

bool RecordingRenderer::image(const Cell* img, const ImagePlacement& p) {
    // A target_store_ of 0 (a window) never matches, so "self" appears only when an image is drawn
    // into itself.
    std::string line = "image " + (target_store_ && img->w2 == target_store_
                                       ? std::string("self")
                                       : pt({double(image_width(img)), double(image_height(img))}));
    line += " [" + pts(p.points) + "]";
    if (p.cropped) line += " crop " + pt(p.crop_offset) + " " + pt(p.crop_size);
    if (p.key) line += " key " + color(*p.key);
    if (p.border) line += " border";
    // fail_image marks the line and makes the call report failure.
    if (fail_image) line += " failed";
    record([&] { return std::string(line); });
    return !fail_image;
}

void RecordingRenderer::set_shadow(std::optional<Shadow> s) {
    // Turning the shadow off clears the whole list; each other call adds one more shadow to the
    // list.
    if (!s) {
        state_.f.shadows.clear();
        return record([&] { return std::string("shadow off"); });
    }
    state_.f.shadows.push_back(*s);
    record([&] {
        return std::string("shadow " + pt(s->offset) + " " + num(s->blur) + " " + num(s->spread) + " " +
                           color(s->color) + (s->inset ? " inset" : ""));
    });
}

// ------------------------------------------------------------------ shape path

void RecordingRenderer::shape_begin(bool for_clip) {
    // Opens a path that is drawn or used as a clip; the move, line, curve and arc calls that
    // follow are recorded relative or absolute as given.
    record([&] { return std::string(for_clip ? "path clip" : "path draw"); });
}

void RecordingRenderer::shape_move(DrawPoint to, bool rel) {
    record([&] { return std::string("move " + pt(to) + (rel ? " rel" : " abs")); });
}

void RecordingRenderer::shape_lines(const std::vector<DrawPoint>& p, bool rel) {
    record([&] { return std::string("lines [" + pts(p) + "]" + (rel ? " rel" : " abs")); });
}

void RecordingRenderer::shape_hv_line(bool horizontal, double v, bool rel) {
    record([&] { return std::string(horizontal ? "hline " : "vline ") + num(v) + (rel ? " rel" : " abs"); });
}

void RecordingRenderer::shape_curves(ShapeCurve kind, const std::vector<DrawPoint>& p, bool rel) {
    static const char* const words[] = {"curve", "curv", "qcurve", "qcurv"};
    record([&] { return std::string("curves ") + words[int(kind)] + " [" + pts(p) + "]" + (rel ? " rel" : " abs"); });
}

void RecordingRenderer::shape_arc(DrawPoint end, double rx, double ry, double angle, bool sweep, bool large, bool rel) {
    record([&] {
        return std::string("path-arc " + pt(end) + " " + num(rx) + " " + num(ry) + " " + num(angle) +
                           (sweep ? " sweep" : "") + (large ? " large" : "") + (rel ? " rel" : " abs"));
    });
}

void RecordingRenderer::shape_close() {
    record([&] { return std::string("close"); });
}

bool RecordingRenderer::shape_end() {
    // The paint word uses the pen and fill in effect when the path ends.
    record([&] { return std::string("path end " + paint() + (fail_shape ? " failed" : "")); });
    return !fail_shape;
}

// ------------------------------------------------------------------ clips

void RecordingRenderer::push_clip_rect(DrawPoint a, DrawPoint b, ClipMode mode) {
    // "axis" only when the state accepts the rectangle as axis-aligned; otherwise it is recorded
    // as a layer.
    bool axis = state_.push_clip(true);
    record([&] {
        return std::string("clip ") + (axis ? "axis " : "layer ") + pt(a) + " " + pt(b) + " " + mode_word(mode);
    });
}

void RecordingRenderer::push_clip_shape(ClipMode mode) {
    // A shape clip is always a layer.
    state_.push_clip(false);
    record([&] { return std::string("clip layer shape ") + mode_word(mode); });
}

void RecordingRenderer::pop_clip() { unclipped(state_.pop_clip()); }

void RecordingRenderer::unclipped(bool axis) {
    record([&] { return std::string(axis ? "unclip axis" : "unclip layer"); });
}

// ------------------------------------------------------------------ transformations

// A brush without a transform of its own (none or solid) is left as it is.
void RecordingRenderer::transformed(const char* what, TransformTarget t, const Matrix32& m, std::string args) {
    // A pen or fill-pen without its own matrix is recorded with " ignored".
    bool done = state_.apply(t, m);
    record([&] { return std::string(what) + " " + target_word(t) + " " + args + (done ? "" : " ignored"); });
}

void RecordingRenderer::rotate(TransformTarget t, double angle, std::optional<DrawPoint> c) {
    // Without a centre, the rotation is about the origin.
    transformed("rotate", t, Matrix32::rotation(angle, c.value_or(DrawPoint{})), num(angle) + " " + opt_pt(c));
}

void RecordingRenderer::scale(TransformTarget t, double sx, double sy, std::optional<DrawPoint> c) {
    transformed("scale", t, Matrix32::scaling(sx, sy, c.value_or(DrawPoint{})),
                num(sx) + " " + num(sy) + " " + opt_pt(c));
}

void RecordingRenderer::translate(TransformTarget t, DrawPoint by) {
    transformed("translate", t, Matrix32::translation(by), pt(by));
}

void RecordingRenderer::skew(TransformTarget t, double ax, double ay, std::optional<DrawPoint> c) {
    transformed("skew", t, Matrix32::skew(ax, ay, c.value_or(DrawPoint{})), num(ax) + " " + num(ay) + " " + opt_pt(c));
}

// Rotation about the centre, then scaling, then translation.
void RecordingRenderer::transform(TransformTarget t, std::optional<DrawPoint> c, double angle, double sx, double sy,
                                  DrawPoint by) {
    // The centre applies only to the rotation. Scaling is about the origin, and the translation
    // comes last. For example, 90 degrees about 10x0, scale 2, by 5x5 maps (20, 0) to (10, 10),
    // then (20, 20), then (25, 25).
    DrawPoint centre = c.value_or(DrawPoint{});
    Matrix32 m = Matrix32::rotation(angle, centre).then(Matrix32::scaling(sx, sy, {})).then(Matrix32::translation(by));
    transformed("transform", t, m, opt_pt(c) + " " + num(angle) + " " + num(sx) + " " + num(sy) + " " + pt(by));
}

void RecordingRenderer::set_matrix(TransformTarget t, const double m[6]) {
    // The six values in the order m11, m12, m21, m22, dx, dy, placed before the current matrix
    // like any other transform.
    Matrix32 mm{m[0], m[1], m[2], m[3], m[4], m[5]};
    transformed("matrix", t, mm, matrix_text(mm));
}

void RecordingRenderer::reset_matrix(TransformTarget t) {
    Matrix32* m = state_.target(t);
    // The matrix is reset to identity only when the target has one; otherwise the call is recorded
    // as ignored.
    if (m) *m = Matrix32{};
    record([&] { return std::string("reset-matrix ") + target_word(t) + (m ? "" : " ignored"); });
}

void RecordingRenderer::invert_matrix(TransformTarget t) {
    Matrix32* m = state_.target(t);
    // A singular matrix is left as it was and is recorded as ignored.
    bool done = m && m->invert();
    record([&] { return std::string("invert-matrix ") + target_word(t) + (done ? "" : " ignored"); });
}

// ------------------------------------------------------------------ states

void RecordingRenderer::push_state() {
    state_.push_state();
    record([&] { return std::string("push"); });
}

void RecordingRenderer::pop_state() {
    std::vector<bool> popped;
    // A pop with nothing saved changes no state but is still recorded. Any unclip lines come
    // before "pop".
    state_.pop_state(&popped);
    for (bool axis : popped) unclipped(axis);
    record([&] { return std::string("pop"); });
}

}  // namespace tev
