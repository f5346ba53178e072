// DirectWrite layouts of faces' text, and their metrics and painting.
//
// A layout's metrics come from its cluster and line metrics alone: the
// system's hit-testing is not there everywhere (it answers "not implemented"
// on some systems), and the portable rules in view/text_metrics answer the
// same queries identically on every platform.
#include "gui-windows/win_text_layout.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include "gui-windows/para_styles.h"
#include "gui-windows/view_rules.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_d2d.h"
#include "gui-windows/win_d2d_factories.h"
#include "gui-windows/win_d2d_text.h"
#include "os/win32/wide.h"
#include "view/text_description.h"

namespace tev::gui_windows {

FaceLayout::~FaceLayout() { com_release(layout); }

bool FaceLayout::current() const { return generation == d2d_generation(); }

namespace {

// What decides a face's layout besides its text.
struct Request {
    bool rich = false;
    uint32_t flags = 0;  // TEXT_CENTER ... TEXT_WRAP
    view::TextBox box;
};

Request request_of(const view::TextSpec& spec, bool rich, bool wrap_always, double box_width, double box_height) {
    Request r;
    r.rich = rich;
    if (spec.para.given) r.flags = face_para_styles(rich ? ParaKind::rich_text : ParaKind::base, spec.para);
    else r.flags = rich ? TEXT_WRAP : TEXT_CENTER | TEXT_MIDDLE;
    if (wrap_always) r.flags |= TEXT_WRAP;
    double w = box_width, h = box_height;
    if (w <= 0 && h <= 0) {
        w = spec.width;
        h = spec.height;
    }
    r.box.width = view::box_extent(w);
    r.box.height = view::box_extent(h);
    r.box.align = r.flags & TEXT_CENTER ? view::TextAlign::center
                : r.flags & TEXT_RIGHT  ? view::TextAlign::end : view::TextAlign::start;
    r.box.v_align = r.flags & TEXT_MIDDLE ? view::TextAlign::center
                  : r.flags & TEXT_BOTTOM ? view::TextAlign::end : view::TextAlign::start;
    return r;
}

DWRITE_TEXT_RANGE range_of(const view::StyleRun& run) { return {run.start, run.length}; }

void apply_runs(IDWriteTextLayout* l, const std::vector<view::StyleRun>& runs, std::vector<view::StyleRun>* paints) {
    using Kind = view::StyleRun::Kind;
    for (const view::StyleRun& run : runs) {
        DWRITE_TEXT_RANGE r = range_of(run);
        switch (run.kind) {
        case Kind::color: case Kind::backdrop: paints->push_back(run); break;
        case Kind::font: l->SetFontFamilyName(installed_family(os::widen(run.font)).c_str(), r); break;
        case Kind::size: l->SetFontSize(float(run.points * 96.0 / 72.0), r); break;
        case Kind::bold: l->SetFontWeight(DWRITE_FONT_WEIGHT_BOLD, r); break;
        case Kind::italic: l->SetFontStyle(DWRITE_FONT_STYLE_ITALIC, r); break;
        case Kind::underline: l->SetUnderline(TRUE, r); break;
        case Kind::strike: l->SetStrikethrough(TRUE, r); break;
        }
    }
}

// A rich-text face's line spacing: uniform, at least the format's natural
// line (measured on one character), at `spacing` when that is more.
void set_line_spacing(IDWriteTextLayout* l, IDWriteTextFormat* format, double wanted) {
    IDWriteTextLayout* probe = nullptr;
    if (FAILED(dwrite_factory()->CreateTextLayout(L"I", 1, format, FLT_MAX, FLT_MAX, &probe)) || !probe) return;
    DWRITE_LINE_METRICS line{};
    UINT32 count = 0;
    if (SUCCEEDED(probe->GetLineMetrics(&line, 1, &count)) && count == 1) {
        double height = line.height;
        if (wanted > height) height = std::min(wanted, view::MAX_TEXT_EXTENT);
        l->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_UNIFORM, float(height), line.baseline);
    }
    probe->Release();
}

// The layout's clusters and lines as the portable metrics take them; false
// when the system gives none (a family it cannot use measures nothing).
bool read_metrics(IDWriteTextLayout* l, std::u32string_view text, const view::TextBox& box, view::TextMetrics* out) {
    UINT32 count = 0;
    std::vector<DWRITE_CLUSTER_METRICS> clusters;
    HRESULT hr = l->GetClusterMetrics(nullptr, 0, &count);
    if (hr == HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) || (SUCCEEDED(hr) && count)) {
        clusters.resize(count);
        if (FAILED(l->GetClusterMetrics(clusters.data(), count, &count))) return false;
        clusters.resize(count);
    } else if (FAILED(hr)) {
        return false;
    }
    std::vector<DWRITE_LINE_METRICS> lines;
    hr = l->GetLineMetrics(nullptr, 0, &count);
    if (hr != HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) && FAILED(hr)) return false;
    lines.resize(count ? count : 1);
    if (FAILED(l->GetLineMetrics(lines.data(), UINT32(lines.size()), &count)) || count == 0) return false;
    lines.resize(count);
    std::vector<view::ClusterMetrics> cm;
    cm.reserve(clusters.size());
    for (const DWRITE_CLUSTER_METRICS& c : clusters) cm.push_back({c.length, c.width});
    std::vector<view::LineMetrics> lm;
    lm.reserve(lines.size());
    for (const DWRITE_LINE_METRICS& m : lines)
        lm.push_back({m.length, m.trailingWhitespaceLength, m.newlineLength, m.height, m.baseline});
    *out = view::TextMetrics(std::move(cm), std::move(lm), box, view::wide_characters(text));
    return true;
}

// The text laid out as `r` says: its font's format, alignments, wrapping,
// box, and for a rich-text face its tabs, spacing and runs. nullptr when the
// system refuses the format or the layout. A format made for the font goes to
// *made.
FaceLayout* make_layout(const view::TextSpec& spec, const Request& r, view::NewFontNatives* made) {
    if (!d2d_ready()) return nullptr;
    FontFormat ff = font_text_format(spec.font, made);
    if (!ff.format) return nullptr;
    std::u16string units = view::utf16_units(spec.text, false);
    std::wstring wide(units.begin(), units.end());
    float max_w = r.box.width > 0 ? float(r.box.width + 0.5) : FLT_MAX;
    float max_h = r.box.height > 0 ? float(r.box.height + 0.5) : FLT_MAX;
    IDWriteTextLayout* l = nullptr;
    HRESULT hr = make_text_layout(wide.c_str(), UINT32(wide.size()), ff.format, max_w, max_h, &l);
    if (FAILED(hr) || !l) {
        ff.format->Release();
        return nullptr;
    }
    l->SetTextAlignment(r.flags & TEXT_CENTER ? DWRITE_TEXT_ALIGNMENT_CENTER
                        : r.flags & TEXT_RIGHT ? DWRITE_TEXT_ALIGNMENT_TRAILING : DWRITE_TEXT_ALIGNMENT_LEADING);
    l->SetParagraphAlignment(r.flags & TEXT_MIDDLE ? DWRITE_PARAGRAPH_ALIGNMENT_CENTER
                             : r.flags & TEXT_BOTTOM ? DWRITE_PARAGRAPH_ALIGNMENT_FAR : DWRITE_PARAGRAPH_ALIGNMENT_NEAR);
    l->SetWordWrapping(r.flags & TEXT_WRAP ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
    if (r.rich) {
        if (spec.tabs > 0) l->SetIncrementalTabStop(float(std::min(spec.tabs, view::MAX_TEXT_EXTENT)));
        set_line_spacing(l, ff.format, spec.line_spacing);
    }
    ff.format->Release();
    DWRITE_TEXT_RANGE all{0, UINT32(wide.size())};
    if (ff.underline) l->SetUnderline(TRUE, all);
    if (ff.strike) l->SetStrikethrough(TRUE, all);
    auto* out = new FaceLayout(l, view::TextMetrics({}, {}, r.box, {}));
    if (ff.color) {
        view::StyleRun whole;
        whole.length = all.length;
        whole.color = *ff.color;
        out->paints.push_back(whole);
    }
    if (r.rich) apply_runs(l, spec.runs, &out->paints);
    // Unbounded sides take the text's own extent, so that alignment places
    // the lines within the text rather than within the largest float.
    DWRITE_TEXT_METRICS tm{};
    if (FAILED(l->GetMetrics(&tm))) {
        delete out;
        return nullptr;
    }
    out->width = r.box.width > 0 ? r.box.width : tm.widthIncludingTrailingWhitespace;
    out->height = r.box.height > 0 ? r.box.height : tm.height;
    if (r.box.width <= 0) l->SetMaxWidth(float(out->width));
    if (r.box.height <= 0) l->SetMaxHeight(float(out->height));
    if (!read_metrics(l, spec.text, r.box, &out->metrics)) {
        delete out;
        return nullptr;
    }
    out->generation = d2d_generation();
    return out;
}

// A brush per colour for one drawing; the colours repeat across runs.
class Brushes {
public:
    explicit Brushes(ID2D1DeviceContext* dc) : dc_(dc) {}
    ~Brushes() {
        for (auto& b : made_) b.second->Release();
    }
    ID2D1SolidColorBrush* of(DrawColor c) {
        for (auto& b : made_)
            if (b.first == c.rgba) return b.second;
        ID2D1SolidColorBrush* brush = nullptr;
        D2D1_COLOR_F colour = d2d_color(c);
        if (FAILED(dc_->CreateSolidColorBrush(&colour, nullptr, &brush)) || !brush) return nullptr;
        made_.push_back({c.rgba, brush});
        return brush;
    }

private:
    ID2D1DeviceContext* dc_;
    std::vector<std::pair<uint32_t, ID2D1SolidColorBrush*>> made_;
};

void draw_layout(ID2D1DeviceContext* dc, double x, double y, const FaceLayout& fl, DrawColor color) {
    Brushes brushes(dc);
    using Kind = view::StyleRun::Kind;
    // Backdrops first, one rectangle per line a range touches, in whole pixels.
    for (const view::StyleRun& run : fl.paints) {
        if (run.kind != Kind::backdrop || !run.length) continue;
        ID2D1SolidColorBrush* b = brushes.of(run.color);
        if (!b) continue;
        for (const view::TextRect& r : fl.metrics.range_rects(run.chars)) {
            float left = float(int32_t(x + r.x + 0.5)), top = float(int32_t(y + r.y + 0.5));
            D2D1_RECT_F rect{left, top, left + float(int32_t(r.width + 0.5)), top + float(int32_t(r.height + 0.99))};
            dc->FillRectangle(&rect, b);
        }
    }
    for (const view::StyleRun& run : fl.paints)
        if (run.kind == Kind::color)
            if (ID2D1SolidColorBrush* b = brushes.of(run.color)) fl.layout->SetDrawingEffect(b, range_of(run));
    ID2D1SolidColorBrush* text = brushes.of(color);
    if (text) dc->DrawTextLayout({float(x), float(y)}, fl.layout, text, D2D1_DRAW_TEXT_OPTIONS_NONE);
}

}  // namespace

MakeTextLayout make_text_layout = [](const wchar_t* text, UINT32 length, IDWriteTextFormat* format, float max_width,
                                     float max_height, IDWriteTextLayout** out) {
    return dwrite_factory()->CreateTextLayout(text, length, format, max_width, max_height, out);
};

view::LaidOutText* win_layout_text(const view::TextSpec& spec, view::NewFontNatives* made) {
    return make_layout(spec, request_of(spec, spec.kind == view::TextSpec::Kind::rich, false, 0, 0), made);
}

bool win_face_text_size(const view::TextSpec& spec, view::TextSize* out, view::NewFontNatives* made) {
    // measured in the face's width alone: its height does not cut the text
    Request r = request_of(spec, false, true, spec.width > 0 ? spec.width : 0, 0);
    r.box.height = 0;
    r.box.v_align = view::TextAlign::start;
    std::unique_ptr<FaceLayout> l(make_layout(spec, r, made));
    if (!l) return false;
    out->width = l->metrics.width();
    out->height = l->metrics.height();
    return true;
}

bool draw_described_text(ID2D1DeviceContext* dc, double x, double y, const TextDrawing& text, DrawColor color) {
    if (text.fill) {
        ID2D1SolidColorBrush* b = nullptr;
        D2D1_COLOR_F c = d2d_color(*text.fill);
        if (SUCCEEDED(dc->CreateSolidColorBrush(&c, nullptr, &b)) && b) {
            D2D1_RECT_F r{float(x), float(y), float(x + text.fill_size.x), float(y + text.fill_size.y)};
            dc->FillRectangle(&r, b);
            b->Release();
        }
    }
    if (text.source == TextDrawing::Source::kept) {
        // a layout of another back end's making cannot be drawn here
        auto* kept = dynamic_cast<const FaceLayout*>(text.kept);
        if (!kept) return false;
        draw_layout(dc, x, y, *kept, color);
        return true;
    }
    if (text.source != TextDrawing::Source::face) return true;
    const view::TextSpec& spec = *text.spec;
    bool rich = spec.kind == view::TextSpec::Kind::rich;
    std::unique_ptr<FaceLayout> l(make_layout(spec, request_of(spec, rich, false, 0, 0), text.made));
    if (!l) return false;
    draw_layout(dc, x, y, *l, color);
    return true;
}

}  // namespace tev::gui_windows
