// The Direct2D renderer: tev::Renderer over a DrawState and one device
// context, whatever that context draws into (an image's premultiplied copy,
// a window's back buffer). A target opens the context and closes it.
#pragma once
#include <d2d1_1.h>
#include <dwrite.h>
#include <functional>
#include <vector>
#include "gui-windows/win_d2d_factories.h"
#include "os/image.h"
// <windows.h> names a user32 call DrawState: the portable class keeps the name
#ifdef DrawState
#undef DrawState
#endif
#include "view/draw/draw_geometry.h"
#include "view/draw/draw_state.h"
#include "view/draw/renderer.h"

namespace tev::gui_windows {

// Where a drawing goes. open answers the device context, between its
// BeginDraw and the caller's EndDraw (null: the drawing does not open);
// close ends the drawing (the context's clips are all popped by then).
class D2DTarget {
public:
    virtual ~D2DTarget() = default;
    virtual ID2D1DeviceContext* open() = 0;
    virtual void close() = 0;
    // The image drawn into, so that drawing it into itself is known (null: a window).
    virtual os::Bitmap* image() const { return nullptr; }
    // A copy of what is drawn so far (for an image drawn into itself), or null.
    virtual ID2D1Bitmap* snapshot() { return nullptr; }
    // Whether device bitmaps made here may be cached in the image store
    // (the shared window context's device): 0 when not, else its generation.
    virtual uint32_t cache_generation() const { return 0; }
};

class D2DRenderer final : public Renderer {
public:
    explicit D2DRenderer(D2DTarget& target) : target_(target) {}
    ~D2DRenderer() override;

    // The drawing already open (a face's `drawing` event): its context, no
    // begin or end of our own.
    void attach(ID2D1DeviceContext* dc);
    // The face's background before its commands: a colour (none: transparent).
    void clear(std::optional<DrawColor> color);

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
    // The device objects that go with the portable fields of one state.
    struct Objects {
        ID2D1Brush* pen = nullptr;
        ID2D1Brush* fill = nullptr;
        ID2D1StrokeStyle* stroke = nullptr;
        IDWriteTextFormat* format = nullptr;
        bool pen_radial = false, fill_radial = false;  // a fitted gradient's kind
        std::optional<DrawColor> text_color;           // from the font; else the pen's
        bool underline = false, strike = false;
    };
    struct Pattern {
        BrushSide side;
        BrushArea area;
        ID2D1Image* old_target;
        ID2D1Bitmap1* tile;
    };

    D2DTarget& target_;
    ID2D1DeviceContext* dc_ = nullptr;
    bool own_drawing_ = false;
    DrawState state_;
    Objects o_;
    std::vector<Objects> saved_;
    std::vector<Pattern> patterns_;
    // Device bitmaps of this drawing's images, when the store cannot keep them.
    std::vector<std::pair<os::Bitmap*, ID2D1Bitmap*>> bitmaps_;
    // The shape path being built.
    ID2D1PathGeometry* path_ = nullptr;
    ID2D1GeometrySink* sink_ = nullptr;
    bool figure_open_ = false, path_hollow_ = true, last_was_curve_ = false;
    DrawPoint current_, last_control_;
    std::vector<DrawPoint> path_points_;

    void hold(Objects& o);
    void drop(Objects& o);
    void apply_transform();
    ID2D1Brush*& brush(BrushSide side) { return side == BrushSide::pen ? o_.pen : o_.fill; }
    bool solid_brush(ID2D1Brush*& slot, DrawColor color);
    void rebuild_stroke();
    ID2D1Bitmap* device_bitmap(const Cell* image);
    void fit(BrushSide side, const DrawBox* box);
    double half_width() const;
    bool shadowed(const DrawBox& extent, const std::function<void()>& draw);
    void paint(ID2D1Geometry* g, const std::vector<DrawPoint>& extent, bool fillable);
    void paint_figure(const std::vector<DrawPoint>& points, bool closed, bool filled);
    void end_figure(bool closed);
    void drop_path();
    void unclip(bool axis);
    void transformed(TransformTarget t, const Matrix32& m);
};

// The one pixel format of the renderer's bitmaps: premultiplied BGRA.
D2D1_BITMAP_PROPERTIES1 bitmap_properties(D2D1_BITMAP_OPTIONS options, float dpi = 96);
// A bitmap to draw into (a pattern's tile, a shadowed shape) of `width` x
// `height` DIPs at the context's DPI, at least one and at most `limit`
// pixels a side; null when the device refuses it.
ID2D1Bitmap1* make_offscreen_bitmap(ID2D1DeviceContext* dc, double width, double height, uint32_t limit);

// The tests' seam: when set, stroke styles are made through it (a failure
// cannot be provoked otherwise).
extern HRESULT (*d2d_stroke_style_hook)(const D2D1_STROKE_STYLE_PROPERTIES* properties, const float* dashes,
                                        UINT32 count, ID2D1StrokeStyle** out);

}  // namespace tev::gui_windows
