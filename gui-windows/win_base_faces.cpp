// Base faces on Windows: the TevBase and TevBaseInternal procedures, carets
// and the pending capture.
//
// A base paints through the renderer: its colour, image and text, then its
// `draw` block or a `drawing` event whose `draw-face` draws into that
// drawing. Where no renderer can be made, GDI+ paints the colour, image and
// text, then the `drawing` event only checks. A paint that cannot run now (one
// is running) still validates the window, as a WM_PAINT left unvalidated
// comes straight back and spins the loop; the window is invalidated again
// once the running paint ends, so that what it was asked to show is shown.
#include "gui-windows/win_base_faces.h"
#include <imm.h>
#include <objidl.h>
#include <gdiplus.h>
#include <algorithm>
#include <string>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/event.h"
#include "datatypes/image.h"
#include "datatypes/pair.h"
#include "datatypes/string.h"
#include "datatypes/tuple.h"
#include "gui-windows/coords.h"
#include "gui-windows/para_styles.h"
#include "gui-windows/view_rules.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_hooks.h"
#include "gui-windows/win_ime.h"
#include "gui-windows/win_window_words.h"
#include "gui-windows/window_slots.h"
#include "os/image.h"
#include "runtime/handles.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "view/face_model.h"

namespace tev::gui_windows {

namespace {

using view::face_field;

constexpr LONG_PTR BASE_CARET = 0x2;  // in Slot::size_flags: the window is the caret of another face
constexpr LONG_PTR BASE_IME = 0x8;    // in Slot::size_flags: the window holds a caret and takes composition

// There is no flag for a GPU composition path of layered bases: nothing here
// composes them on the GPU, so they are always placed screen-relative and cut
// against the windows holding them (BackendFacts::composition is whether the
// desktop composes windows, which changes neither).
struct BaseState {
    bool painting = false;
    std::vector<HWND> skipped;  // windows whose paint came while one ran
    HWND pending_capture = nullptr;
};
BaseState bs;


bool is_base_window(HWND w) {
    wchar_t name[16] = {};
    return w && IsWindow(w) && GetClassNameW(w, name, 16) && std::wstring(name) == L"TevBase";
}

// ------------------------------------------------------------------ GDI+ painting

// A tuple's colour as GDI+ takes it: the fourth component is transparency.
bool gdiplus_color(const Cell* v, Gdiplus::Color* out) {
    if (!v || !cell_is(v, T_TUPLE)) return false;
    uint8_t b[TUPLE_MAX] = {};
    tuple_bytes(v, b);
    BYTE alpha = tuple_count(v) > 3 ? BYTE(255 - b[3]) : BYTE(255);
    *out = Gdiplus::Color(alpha, b[0], b[1], b[2]);
    return true;
}

void paint_image(Gdiplus::Graphics& g, const Cell* img, const RECT& rc) {
    os::Bitmap* store = image_bitmap(img);
    uint32_t w = image_width(img), h = image_height(img);
    os::PixelLock lock;
    if (!store || !w || !h || !os::bitmap_lock(store, w, h, false, &lock)) return;
    {
        Gdiplus::Bitmap bitmap(INT(w), INT(h), INT(lock.stride * 4), PixelFormat32bppARGB,
                               reinterpret_cast<BYTE*>(lock.pixels));
        // whole source pixels: a stretched edge blends with nothing outside the image
        g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
        g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        g.DrawImage(&bitmap, Gdiplus::Rect(0, 0, rc.right, rc.bottom));
    }
    os::bitmap_unlock(store, &lock);
}

void paint_text(Gdiplus::Graphics& g, HDC dc, const Cell* face, const RECT& rc) {
    const Cell* text = face_field(face, view::FACE_TEXT);
    if (!text || !cell_is(text, T_STRING)) return;
    std::wstring wide = wide_text(text, false);
    const Cell* font = face_field(face, view::FACE_FONT);
    HFONT hf = view::is_font(font) ? font_of(font) : nullptr;
    Gdiplus::Font f(dc, hf ? hf : backend_facts().default_font);
    if (f.GetLastStatus() != Gdiplus::Ok) return;
    const Cell* para = face_field(face, view::FACE_PARA);
    uint32_t flags = para && cell_is(para, T_OBJECT) ? face_para_styles(ParaKind::base, para) : TEXT_CENTER | TEXT_MIDDLE;
    Gdiplus::StringFormat format(flags & TEXT_WRAP ? 0 : Gdiplus::StringFormatFlagsNoWrap);
    format.SetAlignment(flags & TEXT_CENTER ? Gdiplus::StringAlignmentCenter
                        : flags & TEXT_RIGHT ? Gdiplus::StringAlignmentFar : Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(flags & TEXT_MIDDLE ? Gdiplus::StringAlignmentCenter
                            : flags & TEXT_BOTTOM ? Gdiplus::StringAlignmentFar : Gdiplus::StringAlignmentNear);
    format.SetTrimming(Gdiplus::StringTrimmingNone);
    Gdiplus::Color colour;
    if (!view::is_font(font) || !gdiplus_color(font_field(font, view::FONT_COLOR), &colour)) {
        COLORREF c = GetSysColor(COLOR_WINDOWTEXT);
        colour = Gdiplus::Color(255, GetRValue(c), GetGValue(c), GetBValue(c));
    }
    Gdiplus::SolidBrush brush(colour);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    g.DrawString(wide.c_str(), INT(wide.size()), &f,
                 Gdiplus::RectF(0, 0, Gdiplus::REAL(rc.right), Gdiplus::REAL(rc.bottom)), &format, &brush);
}

// The face's colour, its image stretched over `rc` and, for a base face,
// its text: what a base shows without the renderer.
void paint_gdiplus_into(Gdiplus::Graphics& g, HDC dc, const Cell* face, const RECT& rc) {
    Gdiplus::Color colour;
    if (gdiplus_color(face_field(face, view::FACE_COLOR), &colour)) {
        Gdiplus::SolidBrush fill(colour);
        g.FillRectangle(&fill, 0, 0, rc.right, rc.bottom);
    }
    const Cell* img = face_field(face, view::FACE_IMAGE);
    if (img && cell_is(img, T_IMAGE)) paint_image(g, img, rc);
    if (view::face_type_is(face, "base")) paint_text(g, dc, face, rc);
}

void paint_gdiplus(HWND w, HDC dc, const Cell* face) {
    RECT rc{};
    GetClientRect(w, &rc);
    Gdiplus::Graphics g(dc);
    if (g.GetLastStatus() == Gdiplus::Ok) paint_gdiplus_into(g, dc, face, rc);
}

// The paints skipped while one ran, asked for again; they come through the
// message loop, after the running paint has returned.
void paint_skipped() {
    std::vector<HWND> skipped;
    skipped.swap(bs.skipped);
    for (HWND w : skipped)
        if (IsWindow(w)) InvalidateRect(w, nullptr, FALSE);
}

LRESULT on_paint(HWND w, const Cell* face) {
    if (bs.painting) {
        ValidateRect(w, nullptr);
        if (std::find(bs.skipped.begin(), bs.skipped.end(), w) == bs.skipped.end()) bs.skipped.push_back(w);
        return 0;
    }
    bs.painting = true;
    struct Done {
        ~Done() {
            bs.painting = false;
            paint_skipped();
        }
    } done;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    bool drawn = window_hooks.paint_base(w, dc, face);
    if (!drawn && dc) paint_gdiplus(w, dc, face);
    EndPaint(w, &ps);
    const Cell* draw = face_field(face, view::FACE_DRAW);
    if (!drawn && !(draw && cell_is(draw, T_BLOCK))) {
        MSG msg = message_for(w, WM_PAINT, 0, 0);
        make_event(&msg, 0, EVT_DRAWING);
    }
    return 0;
}

// ------------------------------------------------------------------ carets

// The window of the face a caret face names in its `caret` option.
HWND caret_target_of(const Cell* face) {
    const Cell* options = face_field(face, view::FACE_OPTIONS);
    if (!options || !cell_is(options, T_BLOCK)) return nullptr;
    uint32_t n = block_length(options);
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const Cell* key = block_at(options, i);
        if (!type_is_word(cell_type(key)) || !word_spelled(key, "caret")) continue;
        uint32_t h = 0;
        if (!view::face_window_handle(block_at(options, i + 1), &h)) return nullptr;
        HWND target = window_of(h);
        return IsWindow(target) ? target : nullptr;
    }
    return nullptr;
}

// The caret face's offset in the target's client pixels.
void place_caret(HWND w, const Cell* face) {
    double x = 0, y = 0;
    if (!number_pair(face_field(face, view::FACE_OFFSET), &x, &y)) return;
    double s = backend_facts().scale;
    SetCaretPos(to_pixels(x, s), to_pixels(y, s));
    // what is being composed shows where it will go in
    HWND target = reinterpret_cast<HWND>(slot(w, Slot::step_kind));
    if (target && IsWindow(target)) ime_place_composition(target, to_pixels(x, s), to_pixels(y, s));
}

// The system caret for the caret face's target, as tall as the caret face
// at the current scale (it marks a text line, which grows with the DPI); its
// width is not scaled, as it is a line's.
void make_caret(HWND w, const Cell* face) {
    HWND target = reinterpret_cast<HWND>(slot(w, Slot::step_kind));
    if (!target || !IsWindow(target)) return;
    double cw = 1, ch = 1;
    number_pair(face_field(face, view::FACE_SIZE), &cw, &ch);
    ch = to_pixels(std::clamp(ch, 0.0, 4096.0), backend_facts().scale);
    CreateCaret(target, nullptr, int(std::clamp(cw, 0.0, 4096.0)), int(std::clamp(ch, 0.0, 4096.0)));
    place_caret(w, face);
}

}  // namespace

// ------------------------------------------------------------------ procedures

LRESULT CALLBACK base_face_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        set_slot(w, Slot::face, LONG_PTR(uintptr_t(cs->lpCreateParams)));
        return DefWindowProcW(w, m, wp, lp);
    }
    // a face unviewed has left its window before the window goes: its target goes all the same
    if (m == WM_DESTROY && slot(w, Slot::render_target)) window_hooks.drop_render_target(w);
    StackScope scope;
    Cell* face = stack_push();
    if (!face_of_window(w, face)) {
        if (m == WM_PAINT) ValidateRect(w, nullptr);
        return m == WM_PAINT ? 0 : DefWindowProcW(w, m, wp, lp);
    }
    switch (m) {
    case WM_DESTROY:
        if (slot(w, Slot::size_flags) & BASE_CARET) DestroyCaret();
        if (bs.pending_capture == w) bs.pending_capture = nullptr;
        release_face_data(w);
        return DefWindowProcW(w, m, wp, lp);
    case WM_SIZE: {
        RECT r{};
        GetClientRect(w, &r);
        if (slot(w, Slot::render_target)) window_hooks.swap_chain_resize(w, r.right, r.bottom);
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    }
    case WM_PAINT:  // a layered window's picture goes in through UpdateLayeredWindow
        return is_layered_base(w) ? DefWindowProcW(w, m, wp, lp) : on_paint(w, face);
    case WM_PRINTCLIENT:
        paint_gdiplus(w, reinterpret_cast<HDC>(wp), face);
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEACTIVATE:
        if (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED) {
            if (HWND top = GetAncestor(w, GA_ROOTOWNER)) SetForegroundWindow(top);
            return MA_NOACTIVATE;
        }
        break;
    case WM_LBUTTONDOWN: {
        bs.pending_capture = w;
        LONG_PTR count = slot(w, Slot::capture_count);
        set_slot(w, Slot::capture_count, count + 1);
        if (count == 0) {
            SetCapture(w);
            return 0;
        }
        break;
    }
    case WM_LBUTTONUP: {
        LONG_PTR count = slot(w, Slot::capture_count);
        if (count <= 0) break;
        set_slot(w, Slot::capture_count, count - 1);
        if (GetCapture() == w) ReleaseCapture();
        return 0;
    }
    case WM_CAPTURECHANGED:
        // whoever took the mouse, the presses held here are over
        set_slot(w, Slot::capture_count, 0);
        break;
    case WM_NCHITTEST: {
        LRESULT hit = DefWindowProcW(w, m, wp, lp);
        if (LONG_PTR cursor = slot(w, Slot::cursor)) {
            LONG_PTR bit = LONG_PTR(CURSOR_OVER_BIT);
            set_slot(w, Slot::cursor, hit == HTCLIENT ? cursor | bit : cursor & ~bit);
        }
        return hit;
    }
    case WM_WINDOWPOSCHANGED:
        window_hooks.layered_follow(w);  // layered bases inside go with it
        break;
    case WM_IME_SETCONTEXT: case WM_IME_STARTCOMPOSITION: case WM_IME_ENDCOMPOSITION:
        if (slot(w, Slot::size_flags) & BASE_IME) ime_message(w, m, wp, face_font_of(face));
        break;
    case WM_SETCURSOR: case WM_COMMAND: case WM_NOTIFY: case WM_HSCROLL: case WM_VSCROLL: case WM_MENUSELECT:
    case WM_ENTERMENULOOP: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORSTATIC:
        // the controls placed in a base report as they do in a panel
        return window_hooks.window_proc(w, m, wp, lp);
    default: break;
    }
    return DefWindowProcW(w, m, wp, lp);
}

LRESULT CALLBACK base_internal_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_DESTROY:
        release_face_data(w);
        break;
    case WM_ERASEBKGND: {
        RECT rc{};
        GetClientRect(w, &rc);
        // a layered base's companion: the key colour, which the system leaves out
        bool companion = GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED;
        HBRUSH brush = companion ? CreateSolidBrush(COMPANION_KEY) : GetSysColorBrush(COLOR_BTNFACE);
        FillRect(reinterpret_cast<HDC>(wp), &rc, brush);
        if (companion) DeleteObject(brush);
        return 1;
    }
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_SETCURSOR: case WM_COMMAND: case WM_NOTIFY: case WM_HSCROLL: case WM_VSCROLL: case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: case WM_CTLCOLORSTATIC:
        // the controls in a companion report to its base, as they would if
        // the base held them itself
        if (HWND base = GetWindow(w, GW_OWNER); is_layered_base(base)) return SendMessageW(base, m, wp, lp);
        break;
    default: break;
    }
    return DefWindowProcW(w, m, wp, lp);
}

// Before a dialog takes the mouse: the press held by a base is let go.
void release_pending_capture() {
    HWND w = bs.pending_capture;
    bs.pending_capture = nullptr;
    if (!is_base_window(w)) return;
    LONG_PTR count = slot(w, Slot::capture_count);
    if (count > 0) set_slot(w, Slot::capture_count, count - 1);
    if (GetCapture() == w) ReleaseCapture();
}

void base_setup(HWND w, const Cell* face) {
    for (Slot s : {Slot::border_offset, Slot::companion, Slot::step_kind, Slot::capture_count})
        set_slot(w, s, 0);
    set_slot(w, Slot::size_flags, slot(w, Slot::size_flags) & ~BASE_CARET);
    HWND target = caret_target_of(face);
    if (!target) return;
    set_slot(w, Slot::size_flags, slot(w, Slot::size_flags) | BASE_CARET);
    set_slot(w, Slot::step_kind, LONG_PTR(target));
    set_slot(target, Slot::size_flags, slot(target, Slot::size_flags) | BASE_IME);
    make_caret(w, face);
    if (base_caret_off(w, face)) ShowWindow(w, SW_HIDE);
}

void base_after_update(HWND w, const Cell* face, uint32_t changed) {
    if (!(slot(w, Slot::size_flags) & BASE_CARET)) return;
    const Cell* v = face_field(face, view::FACE_VISIBLE_Q);
    bool visible = v && cell_is(v, T_LOGIC) && get_logic(v);
    if (changed & view::facet_bit(view::FACE_VISIBLE_Q)) {
        if (visible) make_caret(w, face);
        else DestroyCaret();
    }
    // a layered caret is placed and shown with the other layered bases
    uint32_t showing = view::facet_bit(view::FACE_VISIBLE_Q) | view::facet_bit(view::FACE_ENABLED_Q);
    if ((changed & showing) && visible && !is_layered_base(w))
        ShowWindow(w, base_caret_off(w, face) ? SW_HIDE : SW_SHOWNA);
    if (changed & (view::facet_bit(view::FACE_OFFSET) | view::facet_bit(view::FACE_SIZE))) {
        if (changed & view::facet_bit(view::FACE_SIZE)) make_caret(w, face);
        else place_caret(w, face);
    }
}

bool base_caret_off(HWND w, const Cell* face) {
    if (!(slot(w, Slot::size_flags) & BASE_CARET)) return false;
    const Cell* v = face_field(face, view::FACE_ENABLED_Q);
    return v && cell_is(v, T_LOGIC) && !get_logic(v);
}

bool base_paint_pixels(const Cell* face, HDC dc, uint32_t* pixels, int width, int height) {
    Gdiplus::Bitmap bitmap(width, height, width * 4, PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(pixels));
    Gdiplus::Graphics g(&bitmap);
    if (g.GetLastStatus() != Gdiplus::Ok) return false;
    g.Clear(Gdiplus::Color(0, 0, 0, 0));
    paint_gdiplus_into(g, dc, face, RECT{0, 0, width, height});
    return true;
}

void base_paint_window(HWND w, HDC dc, const Cell* face) { paint_gdiplus(w, dc, face); }

int32_t base_capture_count(HWND w) { return int32_t(slot(w, Slot::capture_count)); }
HWND base_pending_capture() { return bs.pending_capture; }

}  // namespace tev::gui_windows
