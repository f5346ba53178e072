// The Direct2D renderer: one dialect call, a few device calls.
//
// The portable fields (brush kinds, matrices, line width, clips, saves) live
// in DrawState; this file keeps only the device objects that go with them
// and makes each call's shape. Every HRESULT is checked: a call that fails
// draws nothing of its shape and the drawing goes on. Coordinates that are
// not finite skip their shape.
#include "gui-windows/win_d2d_renderer.h"
#include <d2d1effects.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include "datatypes/image.h"
#include "datatypes/string.h"
#include "gui-windows/win_d2d.h"
#include "gui-windows/win_d2d_text.h"
#include "gui-windows/win_text_layout.h"
#include "os/win32/image_win32.h"
#include "view/draw/draw_geometry.h"

namespace tev::gui_windows {

// BGRA with premultiplied alpha, the format the device context's targets and WIC sources are drawn
// in. The same DPI goes on both axes.
D2D1_BITMAP_PROPERTIES1 bitmap_properties(D2D1_BITMAP_OPTIONS options, float dpi) {
    D2D1_BITMAP_PROPERTIES1 p{};
    p.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
    p.dpiX = p.dpiY = dpi;
    p.bitmapOptions = options;
    return p;
}

// Makes a bitmap for the given size in DIPs. Non-finite sizes give null. Each side is clamped to
// between 1 and `limit` pixels, so a zero or negative size still gives a 1-pixel bitmap. For
// example, 100.5 DIPs at 144 DPI gives ceil(150.75) = 151 pixels.
ID2D1Bitmap1* make_offscreen_bitmap(ID2D1DeviceContext* dc, double width, double height, uint32_t limit) {
    if (!std::isfinite(width) || !std::isfinite(height)) return nullptr;
    float dpi_x = 96, dpi_y = 96;
    dc->GetDpi(&dpi_x, &dpi_y);
    // The `!(>0)` form also catches zero, negative and NaN DPI.
    if (!(dpi_x > 0)) dpi_x = 96;
    // as many pixels as the DIPs cover at the context's DPI, so that nothing
    // drawn through the bitmap is scaled up
    double pixels_w = std::ceil(width * dpi_x / 96.0), pixels_h = std::ceil(height * dpi_x / 96.0);
    // For example, with limit 4096, a width of 5000 DIPs at 96 DPI gives 4096 pixels.
    UINT32 w = UINT32(std::clamp(pixels_w, 1.0, double(limit))), h = UINT32(std::clamp(pixels_h, 1.0, double(limit)));
    // The bitmap carries the context's DPI, so its GetSize reports DIPs and it lines up with the
    // context's coordinates.
    D2D1_BITMAP_PROPERTIES1 props = bitmap_properties(D2D1_BITMAP_OPTIONS_TARGET, dpi_x);
    ID2D1Bitmap1* b = nullptr;
    if (FAILED(dc->CreateBitmap({w, h}, nullptr, 0, &props, &b))) return nullptr;
    return b;
}

namespace {

D2D1_POINT_2F pt(DrawPoint p) { return {float(p.x), float(p.y)}; }
D2D1_RECT_F rect(const DrawBox& b) { return {float(b.left), float(b.top), float(b.right), float(b.bottom)}; }
D2D1_MATRIX_3X2_F d2d_matrix(const Matrix32& m) {
    D2D1_MATRIX_3X2_F out;
    out._11 = float(m.m11);
    out._12 = float(m.m12);
    out._21 = float(m.m21);
    out._22 = float(m.m22);
    out._31 = float(m.dx);
    out._32 = float(m.dy);
    return out;
}
bool finite(double v) { return std::isfinite(v); }
// An rgba of 0, which d2d_color turns into opaque black. It is the colour both brushes start with
// in attach.
constexpr DrawColor BLACK{0, false};

// Any spread that is neither repeat nor reflect clamps at the gradient's ends.
D2D1_EXTEND_MODE extend_of(GradientSpread s) {
    return s == GradientSpread::repeat ? D2D1_EXTEND_MODE_WRAP
           : s == GradientSpread::reflect ? D2D1_EXTEND_MODE_MIRROR : D2D1_EXTEND_MODE_CLAMP;
}

// Tile modes as extend modes in x and y.
void extends_of(TileMode t, D2D1_EXTEND_MODE* x, D2D1_EXTEND_MODE* y) {
    *x = *y = D2D1_EXTEND_MODE_WRAP;
    // flip_xy mirrors both axes. Any other mode leaves an axis wrapping unless clamp overrides it
    // below.
    if (t == TileMode::flip_x || t == TileMode::flip_xy) *x = D2D1_EXTEND_MODE_MIRROR;
    if (t == TileMode::flip_y || t == TileMode::flip_xy) *y = D2D1_EXTEND_MODE_MIRROR;
    // clamp comes last, so it replaces both axes whatever was set above.
    if (t == TileMode::clamp) *x = *y = D2D1_EXTEND_MODE_CLAMP;
}

// The source rectangle of a bitmap or pattern brush: start to end, clamped to the size.
D2D1_RECT_F brush_source(const BrushArea& a, double w, double h) {
    // A missing start or end defaults to the whole image. For example, with w 100 and h 50, start
    // (120,−10) and end (20,30) clamp to (100,0) and (20,30), and ordered_box makes the rectangle
    // 20,0 to 100,30.
    DrawPoint s = a.start.value_or(DrawPoint{0, 0}), e = a.end.value_or(DrawPoint{w, h});
    DrawBox b = ordered_box({std::clamp(s.x, 0.0, w), std::clamp(s.y, 0.0, h)},
                            {std::clamp(e.x, 0.0, w), std::clamp(e.y, 0.0, h)});
    return rect(b);
}

}  // namespace

// ================================================================== the drawing

D2DRenderer::~D2DRenderer() {
    // a drawing left by an exception still gives its objects back
    drop_path();
    // Releases the live objects, every saved copy, any pattern still open, and the bitmaps made
    // for this drawing.
    drop(o_);
    for (Objects& o : saved_) drop(o);
    for (Pattern& p : patterns_) {
        com_release(p.old_target);
        com_release(p.tile);
    }
    for (auto& b : bitmaps_) b.second->Release();
}

// Each saved copy needs references of its own, because pop_state drops the live set before
// restoring a saved one.
void D2DRenderer::hold(Objects& o) {
    for (IUnknown* u : {static_cast<IUnknown*>(o.pen), static_cast<IUnknown*>(o.fill),
                        static_cast<IUnknown*>(o.stroke), static_cast<IUnknown*>(o.format)})
        if (u) u->AddRef();
}

void D2DRenderer::drop(Objects& o) {
    com_release(o.pen);
    com_release(o.fill);
    com_release(o.stroke);
    com_release(o.format);
}

// dc_ must be set first, because solid_brush creates through it. The resets give a fresh default
// state: black solid pen and fill, the default stroke and the identity transform. own_drawing_ is
// false, so end leaves a context that was handed in open.
void D2DRenderer::attach(ID2D1DeviceContext* dc) {
    dc_ = dc;
    own_drawing_ = false;
    state_ = DrawState{};
    drop(o_);
    solid_brush(o_.pen, BLACK);
    solid_brush(o_.fill, BLACK);
    rebuild_stroke();
    apply_transform();
}

// attach clears own_drawing_, so it is set afterwards. That makes end close the target this
// renderer opened.
bool D2DRenderer::begin() {
    ID2D1DeviceContext* dc = target_.open();
    if (!dc) return false;
    attach(dc);
    own_drawing_ = true;
    dc_->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    return true;
}

void D2DRenderer::clear(std::optional<DrawColor> color) {
    // With no colour, the target is cleared to fully transparent.
    D2D1_COLOR_F c = color ? d2d_color(*color) : D2D1_COLOR_F{0, 0, 0, 0};
    dc_->Clear(&c);
}

void D2DRenderer::end() {
    while (state_.clip_depth() > 0) unclip(state_.pop_clip());
    drop_path();
    if (own_drawing_) target_.close();
    dc_ = nullptr;
}

void D2DRenderer::set_anti_alias(bool on) {
    state_.f.anti_alias = on;
    dc_->SetAntialiasMode(on ? D2D1_ANTIALIAS_MODE_PER_PRIMITIVE : D2D1_ANTIALIAS_MODE_ALIASED);
}

// ================================================================== brushes

// A solid colour into a brush slot: the solid brush there takes it, else a new one.
bool D2DRenderer::solid_brush(ID2D1Brush*& slot, DrawColor color) {
    D2D1_COLOR_F c = d2d_color(color);
    ID2D1SolidColorBrush* solid = nullptr;
    if (slot && SUCCEEDED(slot->QueryInterface(__uuidof(ID2D1SolidColorBrush), reinterpret_cast<void**>(&solid)))) {
        solid->SetColor(&c);
        solid->Release();
        return true;
    }
    if (FAILED(dc_->CreateSolidColorBrush(&c, nullptr, &solid)) || !solid) return false;
    com_release(slot);
    slot = solid;
    return true;
}

void D2DRenderer::set_solid(BrushSide side, std::optional<DrawColor> color) {
    // The state records the colour first. A null colour only turns that side off and touches no
    // brush.
    state_.set_solid(side, color);
    if (!color) return;
    // a brush that cannot be made leaves that side off
    if (!solid_brush(brush(side), *color)) state_.set_solid(side, std::nullopt);
}

// Any failure sets the side to BRUSH_NONE and keeps the old brush object. The positional form
// always clamps; the other forms use the gradient's spread.
void D2DRenderer::set_gradient(BrushSide side, const Gradient& g) {
    std::vector<D2D1_GRADIENT_STOP> stops;
    for (const GradientStop& s : g.stops) stops.push_back({float(s.position), d2d_color(s.color)});
    ID2D1GradientStopCollection* collection = nullptr;
    D2D1_EXTEND_MODE extend = g.positional ? D2D1_EXTEND_MODE_CLAMP : extend_of(g.spread);
    if (FAILED(dc_->CreateGradientStopCollection(stops.data(), UINT32(stops.size()), D2D1_GAMMA_2_2, extend,
                                                 &collection)) || !collection) {
        state_.set_brush_kind(side, BRUSH_NONE);
        return;
    }
    bool radial = g.kind != GradientKind::linear;
    ID2D1Brush* made = nullptr;
    int kind = BRUSH_PLACED;
    // A positional linear gradient runs horizontally from origin+start to origin+stop. For
    // example, origin (10,5), start 0 and stop 40 give (10,5) to (50,5). With two or more geometry
    // points it is placed there. Otherwise it is fitted, and the (0,0)–(1,0) placeholder is
    // replaced by fit for each shape.
    if (!radial) {
        D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES p{{0, 0}, {1, 0}};
        if (g.positional) p = {pt({g.origin.x + g.start, g.origin.y}), pt({g.origin.x + g.stop, g.origin.y})};
        else if (g.geometry.size() >= 2) p = {pt(g.geometry[0]), pt(g.geometry[1])};
        else kind = BRUSH_FITTED;
        ID2D1LinearGradientBrush* b = nullptr;
        if (SUCCEEDED(dc_->CreateLinearGradientBrush(&p, nullptr, collection, &b))) made = b;
    } else {
        D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES p{{1, 1}, {0, 0}, 1, 1};
        // A positional radial gradient gets radius stop−start, so start 10 and stop 30 give 20
        // around the origin. With geometry, a second point becomes the gradient origin's offset
        // from the centre: centre (50,50) and second point (60,40) give (10,−10).
        if (g.positional) {
            float r = float(g.stop - g.start);
            p = {pt(g.origin), {0, 0}, r, r};
        } else if (!g.geometry.empty()) {
            DrawPoint c = g.geometry[0];
            DrawPoint offset = g.geometry.size() > 1 ? DrawPoint{g.geometry[1].x - c.x, g.geometry[1].y - c.y} : DrawPoint{};
            p = {pt(c), pt(offset), float(g.radius), float(g.radius)};
        } else {
            kind = BRUSH_FITTED;
        }
        ID2D1RadialGradientBrush* b = nullptr;
        if (SUCCEEDED(dc_->CreateRadialGradientBrush(&p, nullptr, collection, &b))) made = b;
    }
    // The brush holds what it needs of the collection, so this reference is dropped whether or not
    // a brush was made.
    collection->Release();
    if (!made) {
        state_.set_brush_kind(side, BRUSH_NONE);
        return;
    }
    com_release(brush(side));
    brush(side) = made;
    (side == BrushSide::pen ? o_.pen_radial : o_.fill_radial) = radial;
    state_.set_brush_kind(side, kind);
    // Only the positional form replaces the side's own matrix. The other forms keep whatever
    // transform the side already had.
    if (g.positional) {
        // the positional form's own transform: rotated, then scaled, about the origin
        Matrix32 m;
        if (g.angle != 0) m = Matrix32::rotation(g.angle, {});
        if (g.scale_x != 1 || g.scale_y != 1) m = m.then(Matrix32::scaling(g.scale_x, g.scale_y, {}));
        // the pen's too while a width of 0 holds it off
        (side == BrushSide::pen ? state_.f.pen_matrix : state_.f.fill_matrix) = m;
    }
}

void D2DRenderer::set_bitmap_brush(BrushSide side, const Cell* img, const BrushArea& area) {
    // A bitmap from device_bitmap is borrowed, so it is not released here.
    ID2D1Bitmap* bitmap = device_bitmap(img);
    if (!bitmap) {
        // an image without pixels turns that side off
        state_.set_brush_kind(side, BRUSH_NONE);
        return;
    }
    D2D1_EXTEND_MODE x, y;
    extends_of(area.tile, &x, &y);
    D2D1_SIZE_F size = bitmap->GetSize();
    // The source rectangle is the brush area clamped to the bitmap's size in DIPs, and the tile
    // mode chooses wrap, mirror or clamp per axis.
    D2D1_IMAGE_BRUSH_PROPERTIES p{brush_source(area, size.width, size.height), x, y,
                                  D2D1_INTERPOLATION_MODE_LINEAR};
    ID2D1ImageBrush* b = nullptr;
    if (FAILED(dc_->CreateImageBrush(bitmap, &p, nullptr, &b)) || !b) {
        state_.set_brush_kind(side, BRUSH_NONE);
        return;
    }
    com_release(brush(side));
    brush(side) = b;
    state_.set_brush_kind(side, BRUSH_IMAGE);
}

// The pattern's block is drawn into a tile of its own (a command list cannot
// be closed everywhere), from the identity, in a state of its own.
void D2DRenderer::begin_pattern(BrushSide side, DrawPoint size, const BrushArea& area) {
    // The tile is at most 4096 pixels a side. The pattern is recorded even without a tile, so
    // end_pattern always has one to pop.
    Pattern p{side, area, nullptr, make_offscreen_bitmap(dc_, size.x, size.y, 4096)};
    if (p.tile) {
        // GetTarget adds a reference to the current target, which end_pattern releases after
        // restoring it.
        dc_->GetTarget(&p.old_target);
        dc_->SetTarget(p.tile);
        D2D1_COLOR_F clear{0, 0, 0, 0};
        dc_->Clear(&clear);
    }
    patterns_.push_back(p);
    // The state is saved before the matrix is reset, so the pattern's block draws in the tile's
    // own coordinates and end_pattern's pop_state brings the drawing's state back.
    push_state();
    state_.f.matrix = Matrix32{};
    apply_transform();
}

void D2DRenderer::end_pattern(bool complete) {
    // Pops the state first, restoring the objects and transform saved by begin_pattern, then puts
    // the old target back.
    pop_state();
    Pattern p = patterns_.back();
    patterns_.pop_back();
    if (p.tile) dc_->SetTarget(p.old_target);
    com_release(p.old_target);
    ID2D1ImageBrush* b = nullptr;
    if (complete && p.tile) {
        D2D1_EXTEND_MODE x, y;
        extends_of(p.area.tile, &x, &y);
        D2D1_SIZE_F size = p.tile->GetSize();
        D2D1_IMAGE_BRUSH_PROPERTIES props{brush_source(p.area, size.width, size.height), x, y,
                                          D2D1_INTERPOLATION_MODE_LINEAR};
        if (FAILED(dc_->CreateImageBrush(p.tile, &props, nullptr, &b))) b = nullptr;
    }
    com_release(p.tile);
    // An incomplete pattern only discards its tile and leaves that side's brush as it was.
    if (!complete) return;
    if (!b) {
        state_.set_brush_kind(p.side, BRUSH_NONE);
        return;
    }
    com_release(brush(p.side));
    brush(p.side) = b;
    state_.set_brush_kind(p.side, BRUSH_IMAGE);
}

// ================================================================== line attributes

void D2DRenderer::set_line_width(double w) {
    // A non-finite width is stored as 0.
    state_.set_line_width(finite(w) ? w : 0);
}

// When set, this replaces the factory's CreateStrokeStyle in rebuild_stroke and receives the same
// arguments.
HRESULT (*d2d_stroke_style_hook)(const D2D1_STROKE_STYLE_PROPERTIES*, const float*, UINT32, ID2D1StrokeStyle**) = nullptr;

// The join and cap tables are indexed by the enums' values, so their order must match LineJoin and
// LineCap. Dash lengths are made positive, and non-finite ones are dropped: {4,−2} becomes {4,2},
// and {0,0} draws solid. The start, end and dash caps all use the line cap, with a miter limit of
// 10 and a dash offset of 0.
void D2DRenderer::rebuild_stroke() {
    static const D2D1_LINE_JOIN joins[] = {D2D1_LINE_JOIN_MITER, D2D1_LINE_JOIN_BEVEL, D2D1_LINE_JOIN_ROUND,
                                           D2D1_LINE_JOIN_MITER_OR_BEVEL};
    static const D2D1_CAP_STYLE caps[] = {D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_SQUARE, D2D1_CAP_STYLE_ROUND};
    D2D1_CAP_STYLE cap = caps[int(state_.f.cap)];
    std::vector<float> dashes;
    for (double d : state_.f.dashes)
        if (finite(d)) dashes.push_back(float(std::fabs(d)));
    // dashes that are all zero draw nothing meaningful: solid
    bool dashed = std::any_of(dashes.begin(), dashes.end(), [](float d) { return d > 0; });
    D2D1_STROKE_STYLE_PROPERTIES p{cap, cap, cap, joins[int(state_.f.join)], 10.0f,
                                   dashed ? D2D1_DASH_STYLE_CUSTOM : D2D1_DASH_STYLE_SOLID, 0.0f};
    ID2D1StrokeStyle* made = nullptr;
    const float* given = dashed ? dashes.data() : nullptr;
    UINT32 count = dashed ? UINT32(dashes.size()) : 0;
    // d2d_factory must be non-null here, so drawing assumes d2d_ready succeeded.
    HRESULT hr = d2d_stroke_style_hook ? d2d_stroke_style_hook(&p, given, count, &made)
                                       : d2d_factory()->CreateStrokeStyle(&p, given, count, &made);
    if (FAILED(hr) || !made) return;  // the old style stays
    com_release(o_.stroke);
    o_.stroke = made;
}

void D2DRenderer::set_line_join(LineJoin j) {
    state_.f.join = j;
    rebuild_stroke();
}

void D2DRenderer::set_line_cap(LineCap c) {
    state_.f.cap = c;
    rebuild_stroke();
}

void D2DRenderer::set_line_pattern(const std::vector<double>& dashes) {
    state_.f.dashes = dashes;
    rebuild_stroke();
}

// o_ keeps the returned format and releases it on the next font, on a pop or in the destructor.
// The text colour, underline and strike travel with the font.
void D2DRenderer::set_font(const view::FontSpec& font, view::NewFontNatives* made) {
    FontFormat f = font_text_format(font, made);
    if (!f.format) return;  // the old font stays
    com_release(o_.format);
    o_.format = f.format;
    o_.text_color = f.color;
    o_.underline = f.underline;
    o_.strike = f.strike;
}

// ================================================================== painting

double D2DRenderer::half_width() const { return state_.outline_on() ? state_.f.line_width / 2 : 0; }

// A fitted brush spans the shape's box; an image or pattern starts at its
// corner; every brush keeps its own transform on top.
void D2DRenderer::fit(BrushSide side, const DrawBox* box) {
    ID2D1Brush* b = brush(side);
    if (!b) return;
    int kind = side == BrushSide::pen ? state_.f.pen_kind : state_.f.fill_kind;
    Matrix32 own = side == BrushSide::pen ? state_.f.pen_matrix : state_.f.fill_matrix;
    if (kind <= BRUSH_SOLID) return;
    // With no box (arcs), a fitted gradient keeps the points its last fitted shape gave it and
    // takes only its own matrix. A placed gradient never moves with the box.
    if (box && (kind == BRUSH_FITTED || kind == BRUSH_IMAGE)) {
        if (kind == BRUSH_FITTED) {
            float w = float(box->width()), h = float(box->height());
            if (side == BrushSide::pen ? o_.pen_radial : o_.fill_radial) {
                auto* r = static_cast<ID2D1RadialGradientBrush*>(b);
                r->SetCenter({w / 2, h / 2});
                r->SetGradientOriginOffset({0, 0});
                r->SetRadiusX(std::min(w, h) / 2);
                r->SetRadiusY(std::min(w, h) / 2);
            } else {
                auto* l = static_cast<ID2D1LinearGradientBrush*>(b);
                l->SetStartPoint({0, 0});
                l->SetEndPoint({w, 0});
            }
        }
        own = own.then(Matrix32::translation({box->left, box->top}));
    }
    D2D1_MATRIX_3X2_F m = d2d_matrix(own);
    b->SetTransform(&m);
}

// Fill, then outline; `extent` is what the shape spans (its own points) for fitted brushes.
void D2DRenderer::paint(ID2D1Geometry* g, const std::vector<DrawPoint>& extent, bool fillable) {
    // The box grows by the line width when an outline is on, so fitted brushes cover the stroke as
    // well.
    DrawBox box = shape_box(extent, state_.outline_on() ? state_.f.line_width : 0);
    if (fillable && state_.fill_on() && o_.fill) {
        fit(BrushSide::fill, &box);
        dc_->FillGeometry(g, o_.fill, nullptr);
    }
    if (state_.outline_on() && o_.pen) {
        fit(BrushSide::pen, &box);
        dc_->DrawGeometry(g, o_.pen, float(state_.f.line_width), o_.stroke);
    }
}

// One figure through the points, filled when a fill is set and `filled`.
void D2DRenderer::paint_figure(const std::vector<DrawPoint>& points, bool closed, bool filled) {
    // Fewer than two points, or any non-finite point, draws nothing.
    if (points.size() < 2 || !all_finite(points)) return;
    ID2D1PathGeometry* g = nullptr;
    ID2D1GeometrySink* s = nullptr;
    if (FAILED(d2d_factory()->CreatePathGeometry(&g)) || FAILED(g->Open(&s))) {
        com_release(g);
        return;
    }
    // A hollow figure is never filled, so `fill` also gates the fill in paint.
    bool fill = filled && state_.fill_on();
    s->BeginFigure(pt(points[0]), fill ? D2D1_FIGURE_BEGIN_FILLED : D2D1_FIGURE_BEGIN_HOLLOW);
    for (size_t i = 1; i < points.size(); ++i) s->AddLine(pt(points[i]));
    s->EndFigure(closed ? D2D1_FIGURE_END_CLOSED : D2D1_FIGURE_END_OPEN);
    if (SUCCEEDED(s->Close())) paint(g, points, fill);
    s->Release();
    g->Release();
}

// ================================================================== shapes

void D2DRenderer::line(const std::vector<DrawPoint>& p) {
    // More than two points become an open polyline. Because it begins as a filled figure when a
    // fill is set, its enclosed area is filled as if it were closed.
    if (p.size() > 2) return paint_figure(p, false, true);
    if (p.size() < 2 || !all_finite(p) || !state_.outline_on() || !o_.pen) return;
    // Two points are drawn as a single line with the pen only.
    DrawBox box = shape_box(p, state_.f.line_width);
    fit(BrushSide::pen, &box);
    dc_->DrawLine(pt(p[0]), pt(p[1]), o_.pen, float(state_.f.line_width), o_.stroke);
}

void D2DRenderer::triangle(DrawPoint a, DrawPoint b, DrawPoint c) { paint_figure({a, b, c}, true, true); }

void D2DRenderer::polygon(const std::vector<DrawPoint>& p) { paint_figure(p, true, true); }

// A radius of 0 draws a plain rectangle. draw is shared with shadowed, which runs it into its own
// bitmap under a translated transform, so the same coordinates serve both paths.
void D2DRenderer::box(DrawPoint a, DrawPoint b, std::optional<double> radius) {
    if (!all_finite({a, b}) || (radius && !finite(*radius))) return;
    DrawBox r = ordered_box(a, b);
    DrawBox extent = shape_box({{r.left, r.top}, {r.right, r.bottom}}, state_.outline_on() ? state_.f.line_width : 0);
    D2D1_RECT_F dr = rect(r);
    float rr = radius ? float(*radius) : 0.0f;
    D2D1_ROUNDED_RECT rounded{dr, rr, rr};
    auto draw = [&] {
        if (state_.fill_on() && o_.fill) {
            fit(BrushSide::fill, &extent);
            if (rr != 0) dc_->FillRoundedRectangle(&rounded, o_.fill);
            else dc_->FillRectangle(&dr, o_.fill);
        }
        if (state_.outline_on() && o_.pen) {
            fit(BrushSide::pen, &extent);
            float w = float(state_.f.line_width);
            if (rr != 0) dc_->DrawRoundedRectangle(&rounded, o_.pen, w, o_.stroke);
            else dc_->DrawRectangle(&dr, o_.pen, w, o_.stroke);
        }
    };
    if (!shadowed(extent, draw)) draw();
}

// rx and ry are radii: centre (50,50) with radii 10 and 5 gives top-left (40,45) and size (20,10).
void D2DRenderer::circle(DrawPoint c, double rx, double ry) { ellipse({c.x - rx, c.y - ry}, {2 * rx, 2 * ry}); }

void D2DRenderer::ellipse(DrawPoint tl, DrawPoint size) {
    if (!all_finite({tl, size})) return;
    // A negative size still gives positive radii, and the centre stays at tl+size/2.
    D2D1_ELLIPSE e{pt({tl.x + size.x / 2, tl.y + size.y / 2}), float(std::fabs(size.x) / 2), float(std::fabs(size.y) / 2)};
    DrawBox extent = shape_box({tl, {tl.x + size.x, tl.y + size.y}}, state_.outline_on() ? state_.f.line_width : 0);
    auto draw = [&] {
        if (state_.fill_on() && o_.fill) {
            fit(BrushSide::fill, &extent);
            dc_->FillEllipse(&e, o_.fill);
        }
        if (state_.outline_on() && o_.pen) {
            fit(BrushSide::pen, &extent);
            dc_->DrawEllipse(&e, o_.pen, float(state_.f.line_width), o_.stroke);
        }
    };
    if (!shadowed(extent, draw)) draw();
}

// ================================================================== shadows

namespace {

// The class id passed to CreateEffect for each shadow, which then takes blur and colour
// properties.
const CLSID SHADOW_EFFECT = {0xc67ea361, 0x1863, 0x4e69, {0x89, 0xdb, 0x69, 0x5d, 0x3e, 0x9a, 0x5b, 0x6b}};
// A shadowed shape's bitmap stays below this many pixels a side.
constexpr uint32_t SHADOW_LIMIT = 8192;

}  // namespace

// The shape drawn through its shadows: the shape into a bitmap of its own,
// each shadow blurred from it (a spread shadow from the shape drawn larger
// into a bitmap of its own), then the shape's bitmap over them. False when
// there are no shadows or the shape's bitmap cannot be made: the caller then
// draws the shape alone.
bool D2DRenderer::shadowed(const DrawBox& extent, const std::function<void()>& draw) {
    // Returns false for an empty or NaN extent too, so the caller draws the shape directly.
    if (state_.f.shadows.empty() || !(extent.width() > 0) || !(extent.height() > 0)) return false;
    ID2D1Bitmap1* shape = make_offscreen_bitmap(dc_, extent.width(), extent.height(), SHADOW_LIMIT);
    if (!shape) return false;
    ID2D1Image* old = nullptr;
    dc_->GetTarget(&old);
    // Draws with only the matrix given here, so the shape lands in the bitmap with the extent's
    // corner at (0,0). The drawing's transform is applied later, when the bitmaps are placed back.
    auto draw_into = [&](ID2D1Bitmap1* into, const Matrix32& m) {
        dc_->SetTarget(into);
        D2D1_COLOR_F clear{0, 0, 0, 0};
        dc_->Clear(&clear);
        D2D1_MATRIX_3X2_F dm = d2d_matrix(m);
        dc_->SetTransform(&dm);
        draw();
    };
    Matrix32 to_origin = Matrix32::translation({-extent.left, -extent.top});
    draw_into(shape, to_origin);
    std::vector<std::pair<ID2D1Effect*, DrawPoint>> shadows;
    for (const Shadow& s : state_.f.shadows) {
        ID2D1Bitmap1* source = shape;
        if (s.spread != 0 && finite(s.spread)) {
            // A spread shadow is the shape scaled to the enlarged box. For example, an extent of
            // 100×50 with spread 5 gives 110×60, scaled by 1.1 and 1.2. A shadow whose bitmap
            // cannot be made is skipped.
            double w = extent.width() + 2 * s.spread, h = extent.height() + 2 * s.spread;
            source = w > 0 && h > 0 ? make_offscreen_bitmap(dc_, w, h, SHADOW_LIMIT) : nullptr;
            if (!source) continue;
            draw_into(source, to_origin.then(Matrix32::scaling(w / extent.width(), h / extent.height(), {})));
        } else {
            // The extra reference balances the Release at the end of the loop, which runs for both
            // kinds of source.
            shape->AddRef();
        }
        ID2D1Effect* fx = nullptr;
        if (SUCCEEDED(dc_->CreateEffect(SHADOW_EFFECT, &fx)) && fx) {
            // The effect keeps its input, so the source reference can be released after this.
            fx->SetInput(0, source, TRUE);
            float deviation = float(s.blur / 1.87997);
            D2D1_COLOR_F c = d2d_color(s.color);
            D2D1_VECTOR_4F colour{c.r, c.g, c.b, c.a};
            fx->SetValue(D2D1_SHADOW_PROP_BLUR_STANDARD_DEVIATION, D2D1_PROPERTY_TYPE_FLOAT,
                         reinterpret_cast<const BYTE*>(&deviation), sizeof deviation);
            fx->SetValue(D2D1_SHADOW_PROP_COLOR, D2D1_PROPERTY_TYPE_VECTOR4, reinterpret_cast<const BYTE*>(&colour),
                         sizeof colour);
            // Each shadow is placed at the extent's corner plus its offset, less its spread:
            // extent (10,20), offset (4,4) and spread 5 give (9,19).
            shadows.push_back({fx, {extent.left + s.offset.x - s.spread, extent.top + s.offset.y - s.spread}});
        }
        source->Release();
    }
    // GetTarget added a reference to the old target, released once it is restored. apply_transform
    // then brings back the drawing's matrix that draw_into overwrote.
    dc_->SetTarget(old);
    com_release(old);
    apply_transform();
    // Shadows are composited first, in the order they were set, and the shape's own bitmap goes
    // over them.
    for (auto& [fx, at] : shadows) {
        D2D1_POINT_2F p = pt(at);
        dc_->DrawImage(fx, &p, nullptr, D2D1_INTERPOLATION_MODE_LINEAR, D2D1_COMPOSITE_MODE_SOURCE_OVER);
        fx->Release();
    }
    D2D1_POINT_2F p = pt({extent.left, extent.top});
    dc_->DrawImage(shape, &p, nullptr, D2D1_INTERPOLATION_MODE_LINEAR, D2D1_COMPOSITE_MODE_SOURCE_OVER);
    shape->Release();
    return true;
}

// A full sweep becomes an ellipse. A closed arc is a pie: it starts at the centre, runs a line to
// the arc's start, and closes back to the centre.
void D2DRenderer::arc(DrawPoint c, DrawPoint r, double start, double sweep, bool closed) {
    if (!all_finite({c, r}) || !finite(start) || !finite(sweep)) return;
    ArcEnds a = arc_ends(c, r, start, sweep);
    if (a.full) return ellipse({c.x - r.x, c.y - r.y}, {2 * r.x, 2 * r.y});
    ID2D1PathGeometry* g = nullptr;
    ID2D1GeometrySink* s = nullptr;
    if (FAILED(d2d_factory()->CreatePathGeometry(&g)) || FAILED(g->Open(&s))) {
        com_release(g);
        return;
    }
    bool fill = closed && state_.fill_on();
    s->BeginFigure(pt(closed ? c : a.start), fill ? D2D1_FIGURE_BEGIN_FILLED : D2D1_FIGURE_BEGIN_HOLLOW);
    if (closed) s->AddLine(pt(a.start));
    // as Bezier segments: a path's own arcs are not drawn as arcs everywhere
    std::vector<DrawPoint> b = arc_beziers(c, r, start, sweep);
    // b[0] is the arc's start and each following triple is a segment: seven points give segments
    // 1–3 and 4–6.
    for (size_t i = 1; i + 2 < b.size(); i += 3) {
        D2D1_BEZIER_SEGMENT seg{pt(b[i]), pt(b[i + 1]), pt(b[i + 2])};
        s->AddBezier(&seg);
    }
    s->EndFigure(closed ? D2D1_FIGURE_END_CLOSED : D2D1_FIGURE_END_OPEN);
    if (SUCCEEDED(s->Close())) {
        // arcs paint their brushes unfitted
        if (fill && o_.fill) {
            fit(BrushSide::fill, nullptr);
            dc_->FillGeometry(g, o_.fill, nullptr);
        }
        if (state_.outline_on() && o_.pen) {
            fit(BrushSide::pen, nullptr);
            dc_->DrawGeometry(g, o_.pen, float(state_.f.line_width), o_.stroke);
        }
    }
    s->Release();
    g->Release();
}

// Fewer than three points, or any non-finite point, draws nothing. Points past the fourth are
// ignored. The curve is hollow and never filled.
void D2DRenderer::curve(const std::vector<DrawPoint>& p) {
    if (p.size() < 3 || !all_finite(p)) return;
    ID2D1PathGeometry* g = nullptr;
    ID2D1GeometrySink* s = nullptr;
    if (FAILED(d2d_factory()->CreatePathGeometry(&g)) || FAILED(g->Open(&s))) {
        com_release(g);
        return;
    }
    // three points: the quadratic curve raised to a cubic
    DrawPoint c1 = p[1], c2 = p[2], end = p.size() > 3 ? p[3] : p[2];
    // The cubic's controls lie two-thirds of the way from each end toward the quadratic control:
    // p0 (0,0), p1 (30,30) and p2 (60,0) give (20,20) and (40,20).
    if (p.size() == 3) {
        c1 = {(p[0].x + 2 * p[1].x) / 3, (p[0].y + 2 * p[1].y) / 3};
        c2 = {(p[2].x + 2 * p[1].x) / 3, (p[2].y + 2 * p[1].y) / 3};
    }
    s->BeginFigure(pt(p[0]), D2D1_FIGURE_BEGIN_HOLLOW);
    D2D1_BEZIER_SEGMENT seg{pt(c1), pt(c2), pt(end)};
    s->AddBezier(&seg);
    s->EndFigure(D2D1_FIGURE_END_OPEN);
    if (SUCCEEDED(s->Close())) paint(g, p, false);
    s->Release();
    g->Release();
}

// Two points are a straight line. Otherwise the spline's points are drawn as one figure, closed or
// open.
void D2DRenderer::spline(const std::vector<DrawPoint>& p, bool closed) {
    if (p.size() == 2) return line(p);
    paint_figure(spline_points(p, closed), closed, true);
}

bool D2DRenderer::text(DrawPoint at, const TextDrawing& t) {
    // Non-finite positions, and texts without a layout, still return true with nothing drawn.
    if (!all_finite({at})) return true;
    // A colour carried by the font takes precedence over the pen colour.
    DrawColor pen = o_.text_color ? *o_.text_color : state_.f.pen_color;
    if (t.source != TextDrawing::Source::string) return draw_described_text(dc_, at.x, at.y, t, pen);
    TextRun run = text_run(t.spec->text, o_.format);
    if (!run.layout) return true;  // nothing to draw: a text the system refuses draws nothing
    if (o_.underline || o_.strike) {
        // Underline and strike cover the whole run.
        DWRITE_TEXT_RANGE all{0, UINT32(run.length)};
        if (o_.underline) run.layout->SetUnderline(TRUE, all);
        if (o_.strike) run.layout->SetStrikethrough(TRUE, all);
    }
    ID2D1SolidColorBrush* b = nullptr;
    D2D1_COLOR_F c = d2d_color(pen);
    if (SUCCEEDED(dc_->CreateSolidColorBrush(&c, nullptr, &b))) {
        dc_->DrawTextLayout(pt(at), run.layout, b, D2D1_DRAW_TEXT_OPTIONS_NONE);
        b->Release();
    }
    run.layout->Release();
    return true;
}

// ================================================================== images

// The device bitmap of an image: the store's cached one when the target's
// device can share it, else made (through a scaled source when a side passes
// the device's limit) and kept for this drawing. Null without pixels.
ID2D1Bitmap* D2DRenderer::device_bitmap(const Cell* img) {
    os::Bitmap* store = image_bitmap(img);
    if (!store) return nullptr;
    uint32_t generation = target_.cache_generation();
    if (generation)
        if (IUnknown* cached = os::image_device_bitmap(store, generation)) return static_cast<ID2D1Bitmap*>(cached);
    for (auto& b : bitmaps_)
        if (b.first == store) return b.second;
    IWICBitmapSource* source = os::image_premultiplied_source(store);
    if (!source) return nullptr;
    uint32_t w = image_width(img), h = image_height(img);
    BitmapSize fit = bitmap_fit(w, h, dc_->GetMaximumBitmapSize());
    IWICBitmapSource* scaler = nullptr;
    // Scales only when bitmap_fit gives a size other than the image's own.
    if (fit.width != w || fit.height != h) {
        // past the device's limit: drawn through a source scaled to fit it
        source = scaler = os::image_scaled_source(store, fit.width, fit.height);
        if (!source) return nullptr;
    }
    ID2D1Bitmap1* made = nullptr;
    D2D1_BITMAP_PROPERTIES1 props = bitmap_properties(D2D1_BITMAP_OPTIONS_NONE);
    HRESULT hr = dc_->CreateBitmapFromWicBitmap(source, &props, &made);
    // The scaler is released whether or not creation succeeded. It stays null when no scaling was
    // needed.
    com_release(scaler);
    if (FAILED(hr) || !made) return nullptr;
    // With a generation, the bitmap is handed to the store and this call's own reference is
    // dropped.
    if (generation) {
        os::image_set_device_bitmap(store, made, generation);
        made->Release();
        return made;
    }
    bitmaps_.push_back({store, made});
    return made;
}

// Returns false only when the image has pixels but no device bitmap could be had. Every other
// case, drawn or skipped, returns true.
bool D2DRenderer::image(const Cell* img, const ImagePlacement& place) {
    if (!image_bitmap(img)) return true;  // no pixels: nothing to draw
    if (!all_finite(place.points) || (place.cropped && !all_finite({place.crop_offset, place.crop_size}))) return true;
    double w = image_width(img), h = image_height(img);
    // an image drawn into itself shows what it held before this command
    // (where the target cannot be copied, what it held before this drawing)
    ID2D1Bitmap* bitmap = image_bitmap(img) == target_.image() ? target_.snapshot() : nullptr;
    bool snapshot = bitmap != nullptr;
    if (!bitmap) bitmap = device_bitmap(img);
    if (!bitmap) return false;
    D2D1_SIZE_F made = bitmap->GetSize();
    // Crop coordinates are in image pixels. When the device bitmap was scaled to the device's
    // limit, kx and ky map them into it: 20000 wide into 16384 gives kx 0.8192.
    double kx = made.width / w, ky = made.height / h;  // a bitmap scaled to the device's limit
    DrawBox src{0, 0, w, h};
    DrawPoint shift{};
    if (place.cropped) {
        std::optional<Crop> c = crop_source(w, h, place.crop_offset, place.crop_size);
        if (!c) {
            // A snapshot is this call's own reference, so it is released on every exit after it
            // was taken.
            if (snapshot) bitmap->Release();
            return true;
        }
        src = {c->left, c->top, c->right, c->bottom};
        shift = c->shift;
    }
    D2D1_RECT_F source{float(src.left * kx), float(src.top * ky), float(src.right * kx), float(src.bottom * ky)};
    const auto& p = place.points;
    D2D1_INTERPOLATION_MODE mode = D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC;
    // Three or more points place the image by a perspective matrix onto the placement's corners. A
    // matrix that cannot be made draws nothing.
    if (p.size() >= 3) {
        std::vector<DrawPoint> q = placement_corners(p);
        std::optional<Matrix44> m = perspective_matrix(src.width(), src.height(), q[0], q[1], q[2], q[3]);
        if (m) {
            D2D1_MATRIX_4X4_F m4;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) m4.m[i][j] = float(m->m[i][j]);
            D2D1_RECT_F dest{0, 0, float(src.width()), float(src.height())};
            dc_->DrawBitmap(bitmap, &dest, 1.0f, mode, &source, &m4);
        }
    } else {
        // Two points stretch the image into their box. One point, or none (which uses the origin),
        // places it at its natural size, moved by the crop's shift.
        DrawBox dest;
        if (p.size() == 2) {
            dest = ordered_box(p[0], p[1]);
        } else {
            DrawPoint at = p.empty() ? DrawPoint{} : p[0];
            dest = {at.x + shift.x, at.y + shift.y, at.x + shift.x + src.width(), at.y + shift.y + src.height()};
        }
        D2D1_RECT_F d = rect(dest);
        dc_->DrawBitmap(bitmap, &d, 1.0f, mode, &source, nullptr);
    }
    if (snapshot) bitmap->Release();
    return true;
}

// Boxes, circles and ellipses are drawn through the shadow list while it holds any.
void D2DRenderer::set_shadow(std::optional<Shadow> s) {
    // A null shadow clears the list. Each other call adds one more, so shadows stack.
    if (!s) state_.f.shadows.clear();
    else state_.f.shadows.push_back(*s);
}

// ================================================================== the shape path

void D2DRenderer::drop_path() {
    // Releases the sink before its geometry and forgets the points, leaving no path open.
    com_release(sink_);
    com_release(path_);
    figure_open_ = false;
    path_points_.clear();
}

void D2DRenderer::end_figure(bool closed) {
    // figure_open_ keeps a figure from being ended twice.
    if (sink_ && figure_open_) sink_->EndFigure(closed ? D2D1_FIGURE_END_CLOSED : D2D1_FIGURE_END_OPEN);
    figure_open_ = false;
}

// An implicit first figure begins at (0,0), so lines drawn before any move start from the origin,
// and (0,0) counts toward the extent. Paths for clips are filled with the winding rule; other
// paths use the sink's default fill mode and are hollow when no fill is set.
void D2DRenderer::shape_begin(bool for_clip) {
    drop_path();
    current_ = {0, 0};
    last_was_curve_ = false;
    // Creation failure leaves sink_ null, and every shape_* call then does nothing until the next
    // shape_begin.
    if (FAILED(d2d_factory()->CreatePathGeometry(&path_)) || FAILED(path_->Open(&sink_))) {
        drop_path();
        return;
    }
    path_hollow_ = !for_clip && !state_.fill_on();
    if (for_clip) sink_->SetFillMode(D2D1_FILL_MODE_WINDING);
    sink_->BeginFigure({0, 0}, path_hollow_ ? D2D1_FIGURE_BEGIN_HOLLOW : D2D1_FIGURE_BEGIN_FILLED);
    figure_open_ = true;
    path_points_.push_back(current_);
}

void D2DRenderer::shape_move(DrawPoint to, bool rel) {
    if (!sink_) return;
    // Relative points count from the current point. A non-finite target is ignored and the current
    // figure stays open.
    if (rel) to = {current_.x + to.x, current_.y + to.y};
    if (!all_finite({to})) return;
    end_figure(false);
    current_ = to;
    last_was_curve_ = false;
    sink_->BeginFigure(pt(to), path_hollow_ ? D2D1_FIGURE_BEGIN_HOLLOW : D2D1_FIGURE_BEGIN_FILLED);
    figure_open_ = true;
    path_points_.push_back(to);
}

void D2DRenderer::shape_lines(const std::vector<DrawPoint>& points, bool rel) {
    if (!sink_) return;
    for (DrawPoint p : points) {
        // Each non-finite point is skipped alone, and the rest are still drawn.
        if (rel) p = {current_.x + p.x, current_.y + p.y};
        if (!all_finite({p})) continue;
        sink_->AddLine(pt(p));
        current_ = p;
        path_points_.push_back(p);
    }
    last_was_curve_ = false;
}

void D2DRenderer::shape_hv_line(bool horizontal, double v, bool rel) {
    // Current (10,20), horizontal and relative with v 5 gives (15,20). Vertical and absolute with
    // v 7 gives (10,7).
    DrawPoint to = current_;
    (horizontal ? to.x : to.y) = rel ? (horizontal ? current_.x : current_.y) + v : v;
    shape_lines({to}, false);
}

// Points per segment: curve takes c1, c2 and end; curv takes c2 and end; qcurve takes control and
// end; qcurv takes end. Points left over at the end are ignored. Any non-finite point rejects the
// whole call. Relative points count from the current point at the start of each segment.
void D2DRenderer::shape_curves(ShapeCurve kind, const std::vector<DrawPoint>& points, bool rel) {
    if (!sink_ || !all_finite(points)) return;
    bool cubic = kind == ShapeCurve::curve || kind == ShapeCurve::curv;
    bool smooth = kind == ShapeCurve::curv || kind == ShapeCurve::qcurv;
    size_t per = kind == ShapeCurve::curve ? 3 : kind == ShapeCurve::qcurv ? 1 : 2;
    for (size_t i = 0; i + per <= points.size(); i += per) {
        DrawPoint start = current_;
        auto at = [&](size_t k) {
            DrawPoint p = points[i + k];
            return rel ? DrawPoint{start.x + p.x, start.y + p.y} : p;
        };
        // the smooth forms mirror the last control point about the current point
        DrawPoint first = smooth ? (last_was_curve_ ? DrawPoint{2 * start.x - last_control_.x, 2 * start.y - last_control_.y}
                                                    : start)
                                 : at(0);
        size_t k = smooth ? 0 : 1;
        if (cubic) {
            DrawPoint c2 = at(k), end = at(k + 1);
            D2D1_BEZIER_SEGMENT seg{pt(first), pt(c2), pt(end)};
            sink_->AddBezier(&seg);
            last_control_ = c2;
            current_ = end;
            // Control points are recorded too, so the extent covers the curve's hull.
            path_points_.insert(path_points_.end(), {first, c2, end});
        } else {
            DrawPoint end = at(k);
            D2D1_QUADRATIC_BEZIER_SEGMENT seg{pt(first), pt(end)};
            sink_->AddQuadraticBezier(&seg);
            last_control_ = first;
            current_ = end;
            path_points_.insert(path_points_.end(), {first, end});
        }
        last_was_curve_ = true;
    }
}

void D2DRenderer::shape_arc(DrawPoint end, double rx, double ry, double angle, bool sweep, bool large, bool rel) {
    if (!sink_) return;
    if (rel) end = {current_.x + end.x, current_.y + end.y};
    if (!all_finite({end, {rx, ry}}) || !finite(angle)) return;
    // as Bezier segments, as `arc` is: a path's own arcs are not drawn as arcs everywhere
    std::vector<DrawPoint> b = endpoint_arc_beziers(current_, end, rx, ry, angle, sweep, large);
    for (size_t i = 1; i + 2 < b.size(); i += 3) {
        D2D1_BEZIER_SEGMENT seg{pt(b[i]), pt(b[i + 1]), pt(b[i + 2])};
        sink_->AddBezier(&seg);
        // Control points and the end go into the extent. last_was_curve_ is cleared, so a smooth
        // curve after an arc starts from the current point rather than mirroring.
        path_points_.insert(path_points_.end(), {b[i], b[i + 1]});
    }
    current_ = end;
    last_was_curve_ = false;
    path_points_.push_back(end);
}

void D2DRenderer::shape_close() {
    if (!sink_) return;
    // After closing, a new figure opens at the current point. The current point is not moved back
    // to the closed figure's start.
    end_figure(true);
    sink_->BeginFigure(pt(current_), path_hollow_ ? D2D1_FIGURE_BEGIN_HOLLOW : D2D1_FIGURE_BEGIN_FILLED);
    figure_open_ = true;
    last_was_curve_ = false;
}

bool D2DRenderer::shape_end() {
    if (!sink_) return false;
    // The sink must be closed before the geometry can be drawn. The path is dropped whether or not
    // the close succeeded.
    end_figure(false);
    bool ok = SUCCEEDED(sink_->Close());
    com_release(sink_);
    if (ok) paint(path_, path_points_, true);
    drop_path();
    return ok;
}

// ================================================================== clips

void D2DRenderer::push_clip_rect(DrawPoint a, DrawPoint b, ClipMode) {
    // The state's answer decides between an axis-aligned clip and a layer. pop_clip later gets the
    // same flag back, so each kind of push meets the matching pop. A non-finite corner clips to an
    // empty box.
    bool axis = state_.push_clip(true);
    DrawBox r = ordered_box(a, b);
    if (!all_finite({a, b})) r = {};
    if (axis) {
        D2D1_RECT_F dr = rect(r);
        dc_->PushAxisAlignedClip(&dr, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
        return;
    }
    ID2D1RectangleGeometry* g = nullptr;
    D2D1_RECT_F dr = rect(r);
    if (FAILED(d2d_factory()->CreateRectangleGeometry(&dr, &g))) g = nullptr;
    D2D1_LAYER_PARAMETERS1 p{dr, g, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE, {1, 0, 0, 1, 0, 0}, 1.0f, nullptr,
                             D2D1_LAYER_OPTIONS1_INITIALIZE_FROM_BACKGROUND};
    dc_->PushLayer(&p, nullptr);
    com_release(g);
}

// Closes the current path and uses it as the layer's mask. With no path, or a failed close, the
// layer has no mask and unbounded bounds, so it clips nothing but still takes a pop.
void D2DRenderer::push_clip_shape(ClipMode) {
    state_.push_clip(false);
    ID2D1Geometry* g = nullptr;
    if (sink_) {
        end_figure(true);
        if (SUCCEEDED(sink_->Close())) g = path_;
        com_release(sink_);
    }
    D2D1_LAYER_PARAMETERS1 p{{-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX}, g, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE,
                             {1, 0, 0, 1, 0, 0}, 1.0f, nullptr, D2D1_LAYER_OPTIONS1_INITIALIZE_FROM_BACKGROUND};
    dc_->PushLayer(&p, nullptr);
    drop_path();
}

void D2DRenderer::unclip(bool axis) {
    if (axis) dc_->PopAxisAlignedClip();
    else dc_->PopLayer();
}

void D2DRenderer::pop_clip() { unclip(state_.pop_clip()); }

// ================================================================== transformations

void D2DRenderer::apply_transform() {
    D2D1_MATRIX_3X2_F m = d2d_matrix(state_.f.matrix);
    dc_->SetTransform(&m);
}

// The drawing's transform goes to the context at once; a brush's waits for
// its next shape (fitted brushes add their shape's corner then).
void D2DRenderer::transformed(TransformTarget t, const Matrix32& m) {
    // Only the drawing's matrix reaches the context now. A brush's matrix is read by fit at its
    // next shape.
    state_.apply(t, m);
    if (t == TransformTarget::drawing) apply_transform();
}

void D2DRenderer::rotate(TransformTarget t, double angle, std::optional<DrawPoint> c) {
    transformed(t, Matrix32::rotation(angle, c.value_or(DrawPoint{})));
}

void D2DRenderer::scale(TransformTarget t, double sx, double sy, std::optional<DrawPoint> c) {
    transformed(t, Matrix32::scaling(sx, sy, c.value_or(DrawPoint{})));
}

void D2DRenderer::translate(TransformTarget t, DrawPoint by) { transformed(t, Matrix32::translation(by)); }

void D2DRenderer::skew(TransformTarget t, double ax, double ay, std::optional<DrawPoint> c) {
    transformed(t, Matrix32::skew(ax, ay, c.value_or(DrawPoint{})));
}

void D2DRenderer::transform(TransformTarget t, std::optional<DrawPoint> c, double angle, double sx, double sy,
                            DrawPoint by) {
    DrawPoint centre = c.value_or(DrawPoint{});
    // Rotation about the centre, then scaling about (0,0), then translation.
    transformed(t, Matrix32::rotation(angle, centre).then(Matrix32::scaling(sx, sy, {})).then(Matrix32::translation(by)));
}

void D2DRenderer::set_matrix(TransformTarget t, const double m[6]) {
    transformed(t, Matrix32{m[0], m[1], m[2], m[3], m[4], m[5]});
}

void D2DRenderer::reset_matrix(TransformTarget t) {
    // A target the state does not know leaves everything unchanged.
    if (Matrix32* m = state_.target(t)) *m = Matrix32{};
    if (t == TransformTarget::drawing) apply_transform();
}

void D2DRenderer::invert_matrix(TransformTarget t) {
    if (Matrix32* m = state_.target(t)) m->invert();
    if (t == TransformTarget::drawing) apply_transform();
}

// ================================================================== states

void D2DRenderer::push_state() {
    state_.push_state();
    // References are added before the copy is saved, so the live set and the saved one can each be
    // released alone.
    hold(o_);
    saved_.push_back(o_);
}

void D2DRenderer::pop_state() {
    std::vector<bool> popped;
    // Does nothing when the state has nothing to pop. Clips pushed since the save are popped, each
    // with its recorded kind.
    if (!state_.pop_state(&popped)) return;
    for (bool axis : popped) unclip(axis);
    // The live objects are released and the saved set, with its own references, takes their place,
    // including the radial flags.
    drop(o_);
    o_ = saved_.back();
    saved_.pop_back();
    // a solid brush is one object whose colour may have changed since the save
    if (state_.f.pen_kind == BRUSH_SOLID || state_.f.saved_pen_kind == BRUSH_SOLID) solid_brush(o_.pen, state_.f.pen_color);
    if (state_.f.fill_kind == BRUSH_SOLID) solid_brush(o_.fill, state_.f.fill_color);
    // The context's antialias mode and transform are not part of the objects, so they are set
    // again from the restored state.
    dc_->SetAntialiasMode(state_.f.anti_alias ? D2D1_ANTIALIAS_MODE_PER_PRIMITIVE : D2D1_ANTIALIAS_MODE_ALIASED);
    apply_transform();
}

}  // namespace tev::gui_windows
