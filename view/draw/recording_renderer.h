// A renderer that draws nothing and writes down every call it gets, with what
// the draw context makes of it (ordered box corners, which shapes are filled
// or outlined, axis-aligned clips or layers, state restores): the host's
// renderer for the dialect's tests, benchmark and fuzzing.
#pragma once
#include <string>
#include <vector>
#include "runtime/cell.h"
#include "view/draw/draw_state.h"
#include "view/draw/renderer.h"

namespace tev {

class RecordingRenderer final : public Renderer {
public:
    // `target` is the image drawn into (an image drawn into itself is
    // recorded as `self`), or nullptr for a window.
    explicit RecordingRenderer(const Cell* target = nullptr);

    // One line per call, in Tev syntax: "box 10x10 50x50 outline".
    const std::vector<std::string>& calls() const { return calls_; }
    const DrawState& state() const { return state_; }
    // Failures to report, for the error paths: text() and image() answer
    // false, shape_end() answers false.
    bool fail_text = false, fail_image = false, fail_shape = false;
    // begin() answers false: a target that cannot be made.
    bool fail_begin = false;
    // With recording off only the state is kept (the benchmark's mode).
    bool recording = true;

    // Pushes the calls as a block of blocks, one per call.
    Cell* push_calls_block() const;

    bool begin() override;
    void end() override;
    void set_anti_alias(bool on) override;
    void set_solid(BrushSide side, std::optional<DrawColor> color) override;
    void set_gradient(BrushSide side, const Gradient& gradient) override;
    void set_bitmap_brush(BrushSide side, const Cell* image, const BrushArea& area) override;
    void begin_pattern(BrushSide side, DrawPoint size, const BrushArea& area) override;
    void end_pattern(bool complete) override;
    void set_line_width(double width) override;
    void set_line_join(LineJoin join) override;
    void set_line_cap(LineCap cap) override;
    void set_line_pattern(const std::vector<double>& dashes) override;
    void set_font(const view::FontSpec& font, view::NewFontNatives* made) override;
    void line(const std::vector<DrawPoint>& points) override;
    void triangle(DrawPoint a, DrawPoint b, DrawPoint c) override;
    void polygon(const std::vector<DrawPoint>& points) override;
    void box(DrawPoint a, DrawPoint b, std::optional<double> radius) override;
    void circle(DrawPoint centre, double rx, double ry) override;
    void ellipse(DrawPoint top_left, DrawPoint size) override;
    void arc(DrawPoint centre, DrawPoint radii, double start, double sweep, bool closed) override;
    void curve(const std::vector<DrawPoint>& points) override;
    void spline(const std::vector<DrawPoint>& points, bool closed) override;
    bool text(DrawPoint at, const TextDrawing& text) override;
    bool image(const Cell* image, const ImagePlacement& placement) override;
    void set_shadow(std::optional<Shadow> shadow) override;
    void shape_begin(bool for_clip) override;
    void shape_move(DrawPoint to, bool relative) override;
    void shape_lines(const std::vector<DrawPoint>& points, bool relative) override;
    void shape_hv_line(bool horizontal, double value, bool relative) override;
    void shape_curves(ShapeCurve kind, const std::vector<DrawPoint>& points, bool relative) override;
    void shape_arc(DrawPoint end, double rx, double ry, double angle, bool sweep, bool large, bool relative) override;
    void shape_close() override;
    bool shape_end() override;
    void push_clip_rect(DrawPoint a, DrawPoint b, ClipMode mode) override;
    void push_clip_shape(ClipMode mode) override;
    void pop_clip() override;
    void rotate(TransformTarget t, double angle, std::optional<DrawPoint> centre) override;
    void scale(TransformTarget t, double sx, double sy, std::optional<DrawPoint> centre) override;
    void translate(TransformTarget t, DrawPoint by) override;
    void skew(TransformTarget t, double ax, double ay, std::optional<DrawPoint> centre) override;
    void transform(TransformTarget t, std::optional<DrawPoint> centre, double angle, double sx, double sy,
                   DrawPoint translation) override;
    void set_matrix(TransformTarget t, const double m[6]) override;
    void reset_matrix(TransformTarget t) override;
    void invert_matrix(TransformTarget t) override;
    void push_state() override;
    void pop_state() override;

private:
    DrawState state_;
    std::vector<std::string> calls_;
    uint32_t target_store_ = 0;  // the target image's store node, 0 for a window
    std::vector<int> pattern_sides_;

    // The line is made only while recording.
    template <class F> void record(F line) {
        if (recording) calls_.push_back(line());
    }
    // The paint a shape gets now: "outline", "fill", "both" or "none".
    std::string paint(bool fillable = true) const;
    std::string shadows() const;
    void unclipped(bool axis);
    void transformed(const char* what, TransformTarget t, const Matrix32& m, std::string args);
};

}  // namespace tev
