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
#include "datatypes/event.h"
#include "datatypes/image.h"
#include "gui-windows/coords.h"
#include "gui-windows/para_styles.h"
#include "gui-windows/view_rules.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_hooks.h"
#include "gui-windows/win_ime.h"
#include "gui-windows/win_native_views.h"
#include "gui-windows/win_window_words.h"
#include "gui-windows/window_slots.h"
#include "os/image.h"
#include "view/facet_bits.h"
#include "view/paint_description.h"
#include "view/text_description.h"

namespace tev::gui_windows {

namespace {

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

// A colour as GDI+ takes it: the fourth component is transparency.
Gdiplus::Color gdiplus_color(DrawColor c) {
    BYTE alpha = c.has_alpha ? BYTE(255 - (c.rgba >> 24)) : BYTE(255);
    return Gdiplus::Color(alpha, BYTE(c.rgba), BYTE(c.rgba >> 8), BYTE(c.rgba >> 16));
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

void paint_text(Gdiplus::Graphics& g, HDC dc, const view::TextSpec& text, const RECT& rc) {
    std::u16string units = view::utf16_units(text.text, false);
    std::wstring wide(units.begin(), units.end());
    HFONT hf = text.font.given ? reinterpret_cast<HFONT>(uintptr_t(int32_t(text.font.kept.font))) : nullptr;
    Gdiplus::Font f(dc, hf ? hf : backend_facts().default_font);
    if (f.GetLastStatus() != Gdiplus::Ok) return;
    uint32_t flags = text.para.given ? face_para_styles(ParaKind::base, text.para) : TEXT_CENTER | TEXT_MIDDLE;
    Gdiplus::StringFormat format(flags & TEXT_WRAP ? 0 : Gdiplus::StringFormatFlagsNoWrap);
    format.SetAlignment(flags & TEXT_CENTER ? Gdiplus::StringAlignmentCenter
                        : flags & TEXT_RIGHT ? Gdiplus::StringAlignmentFar : Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(flags & TEXT_MIDDLE ? Gdiplus::StringAlignmentCenter
                            : flags & TEXT_BOTTOM ? Gdiplus::StringAlignmentFar : Gdiplus::StringAlignmentNear);
    format.SetTrimming(Gdiplus::StringTrimmingNone);
    Gdiplus::Color colour;
    if (text.font.given && text.font.has_color) {
        colour = gdiplus_color(text.font.color);
    } else {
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
void paint_gdiplus_into(Gdiplus::Graphics& g, HDC dc, uint32_t face_id, const RECT& rc) {
    view::FacePaint paint;
    if (!view::face_paint_of(face_id, &paint)) return;
    if (paint.color) {
        Gdiplus::SolidBrush fill(gdiplus_color(*paint.color));
        g.FillRectangle(&fill, 0, 0, rc.right, rc.bottom);
    }
    if (paint.image) paint_image(g, paint.image, rc);
    if (paint.base && paint.has_text) paint_text(g, dc, view::painted_text_of(face_id), rc);
}

void paint_gdiplus(HWND w, HDC dc, uint32_t face_id) {
    RECT rc{};
    GetClientRect(w, &rc);
    Gdiplus::Graphics g(dc);
    if (g.GetLastStatus() == Gdiplus::Ok) paint_gdiplus_into(g, dc, face_id, rc);
}

// The paints skipped while one ran, asked for again; they come through the
// message loop, after the running paint has returned.
void paint_skipped() {
    std::vector<HWND> skipped;
    skipped.swap(bs.skipped);
    for (HWND w : skipped)
        if (IsWindow(w)) InvalidateRect(w, nullptr, FALSE);
}

LRESULT on_paint(HWND w, uint32_t face_id) {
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
    bool drawn = window_hooks.paint_base(w, dc, face_id);
    if (!drawn && dc) paint_gdiplus(w, dc, face_id);
    EndPaint(w, &ps);
    if (!drawn && !view::face_id_draws(face_id)) {
        MSG msg = message_for(w, WM_PAINT, 0, 0);
        make_event(&msg, 0, EVT_DRAWING);
    }
    return 0;
}

// ------------------------------------------------------------------ carets

// The caret face's offset in the target's client pixels.
void place_caret(HWND w, const view::FacePlace& place) {
    if (!place.has_offset) return;
    double s = backend_facts().scale, x = place.x, y = place.y;
    SetCaretPos(to_pixels(x, s), to_pixels(y, s));
    // what is being composed shows where it will go in
    HWND target = reinterpret_cast<HWND>(slot(w, Slot::step_kind));
    if (target && IsWindow(target)) ime_place_composition(target, to_pixels(x, s), to_pixels(y, s));
}

// The system caret for the caret face's target, as tall as the caret face
// at the current scale (it marks a text line, which grows with the DPI); its
// width is not scaled, as it is a line's.
void make_caret(HWND w, const view::FacePlace& place) {
    HWND target = reinterpret_cast<HWND>(slot(w, Slot::step_kind));
    if (!target || !IsWindow(target)) return;
    double cw = place.has_size ? place.width : 1, ch = place.has_size ? place.height : 1;
    ch = to_pixels(std::clamp(ch, 0.0, 4096.0), backend_facts().scale);
    CreateCaret(target, nullptr, int(std::clamp(cw, 0.0, 4096.0)), int(std::clamp(ch, 0.0, 4096.0)));
    place_caret(w, place);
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
    uint32_t face_id = face_id_of_window(w);
    if (!face_id) {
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
        return is_layered_base(w) ? DefWindowProcW(w, m, wp, lp) : on_paint(w, face_id);
    case WM_PRINTCLIENT:
        paint_gdiplus(w, reinterpret_cast<HDC>(wp), face_id);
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
        if (slot(w, Slot::size_flags) & BASE_IME) ime_message(w, m, wp, view_font(w));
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

void base_setup(HWND w, uint32_t face_id) {
    for (Slot s : {Slot::border_offset, Slot::companion, Slot::step_kind, Slot::capture_count})
        set_slot(w, s, 0);
    set_slot(w, Slot::size_flags, slot(w, Slot::size_flags) & ~BASE_CARET);
    view::FacePlace place = view::face_place_of_id(face_id);
    HWND target = place.caret_target ? window_of(place.caret_target) : nullptr;
    if (!target || !IsWindow(target)) return;
    set_slot(w, Slot::size_flags, slot(w, Slot::size_flags) | BASE_CARET);
    set_slot(w, Slot::step_kind, LONG_PTR(target));
    set_slot(target, Slot::size_flags, slot(target, Slot::size_flags) | BASE_IME);
    make_caret(w, place);
    if (base_caret_off(w, place)) ShowWindow(w, SW_HIDE);
}

void base_after_update(HWND w, uint32_t face_id, uint32_t changed) {
    if (!(slot(w, Slot::size_flags) & BASE_CARET)) return;
    view::FacePlace place = view::face_place_of_id(face_id);
    bool visible = place.visible.value_or(false);
    if (changed & view::facet_bit(view::FACE_VISIBLE_Q)) {
        if (visible) make_caret(w, place);
        else DestroyCaret();
    }
    // a layered caret is placed and shown with the other layered bases
    uint32_t showing = view::facet_bit(view::FACE_VISIBLE_Q) | view::facet_bit(view::FACE_ENABLED_Q);
    if ((changed & showing) && visible && !is_layered_base(w))
        ShowWindow(w, base_caret_off(w, place) ? SW_HIDE : SW_SHOWNA);
    if (changed & (view::facet_bit(view::FACE_OFFSET) | view::facet_bit(view::FACE_SIZE))) {
        if (changed & view::facet_bit(view::FACE_SIZE)) make_caret(w, place);
        else place_caret(w, place);
    }
}

bool base_caret_off(HWND w, const view::FacePlace& place) {
    return (slot(w, Slot::size_flags) & BASE_CARET) && !place.enabled.value_or(true);
}

bool base_paint_pixels(uint32_t face_id, HDC dc, uint32_t* pixels, int width, int height) {
    Gdiplus::Bitmap bitmap(width, height, width * 4, PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(pixels));
    Gdiplus::Graphics g(&bitmap);
    if (g.GetLastStatus() != Gdiplus::Ok) return false;
    g.Clear(Gdiplus::Color(0, 0, 0, 0));
    paint_gdiplus_into(g, dc, face_id, RECT{0, 0, width, height});
    return true;
}

void base_paint_window(HWND w, HDC dc, uint32_t face_id) { paint_gdiplus(w, dc, face_id); }

int32_t base_capture_count(HWND w) { return int32_t(slot(w, Slot::capture_count)); }
HWND base_pending_capture() { return bs.pending_capture; }

}  // namespace tev::gui_windows
