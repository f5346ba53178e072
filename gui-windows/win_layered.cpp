// Layered base faces on Windows: placing, cutting, showing and drawing the
// pop-up window of a base whose colour lets what is behind it show.
//
// The window's place is worked out afresh from its face's offset and its
// parent's client origin each time, never by adding up deltas, so it cannot
// drift from where the face says it is.
#include "gui-windows/win_layered.h"
#include <cwchar>
#include <vector>
#include "gui-windows/coords.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_base_faces.h"
#include "gui-windows/win_hooks.h"
#include "gui-windows/win_window_words.h"
#include "gui-windows/window_slots.h"
#include "view/facet_bits.h"
#include "view/paint_description.h"

namespace tev::gui_windows {

namespace {

using view::facet_bit;

constexpr LONG_PTR BASE_CLIPPED = 0x1;  // in Slot::size_flags: a region cuts the window


HWND parent_of(HWND w) { return reinterpret_cast<HWND>(slot(w, Slot::border_offset)); }
HWND companion_of(HWND w) {
    HWND c = reinterpret_cast<HWND>(slot(w, Slot::companion));
    return c && IsWindow(c) ? c : nullptr;
}

BOOL CALLBACK collect_window(HWND w, LPARAM to) {
    reinterpret_cast<std::vector<HWND>*>(to)->push_back(w);
    return TRUE;
}

bool face_visible(const view::FacePlace& place) { return place.visible.value_or(true); }

// Where the face's window belongs on the screen: its parent's client origin
// plus its offset in pixels, at its present size.
bool screen_rect(HWND w, const view::FacePlace& place, RECT* out) {
    HWND parent = parent_of(w);
    if (!parent || !IsWindow(parent) || !place.has_offset) return false;
    double s = backend_facts().scale;
    POINT p{to_pixels(place.x, s), to_pixels(place.y, s)};
    ClientToScreen(parent, &p);
    RECT now{};
    GetWindowRect(w, &now);
    *out = {p.x, p.y, p.x + (now.right - now.left), p.y + (now.bottom - now.top)};
    return true;
}

// The part of `r` the windows holding it show: cut by each one's client
// area up to the top window (through layered bases, which are pop-ups).
RECT visible_part(HWND parent, RECT r) {
    for (HWND p = parent; p && IsWindow(p);) {
        RECT c{};
        GetClientRect(p, &c);
        POINT o{0, 0};
        ClientToScreen(p, &o);
        OffsetRect(&c, o.x, o.y);
        if (!IntersectRect(&r, &r, &c)) return RECT{r.left, r.top, r.left, r.top};
        if (GetWindowLongW(p, GWL_STYLE) & WS_CHILD) p = GetParent(p);
        else p = is_layered_base(p) ? parent_of(p) : nullptr;
    }
    return r;
}

// Cuts the window and its companion to `shown` (screen coordinates), or
// takes the cut away once the whole window shows again.
void clip_to_parent(HWND w, const RECT& full, const RECT& shown) {
    LONG_PTR flags = slot(w, Slot::size_flags);
    HWND companion = companion_of(w);
    if (EqualRect(&full, &shown)) {
        if (!(flags & BASE_CLIPPED)) return;
        SetWindowRgn(w, nullptr, TRUE);
        if (companion) SetWindowRgn(companion, nullptr, TRUE);
        set_slot(w, Slot::size_flags, flags & ~BASE_CLIPPED);
        return;
    }
    RECT local = shown;
    OffsetRect(&local, -full.left, -full.top);
    // the system owns a region once set: each window takes its own
    SetWindowRgn(w, CreateRectRgnIndirect(&local), TRUE);
    if (companion) SetWindowRgn(companion, CreateRectRgnIndirect(&local), TRUE);
    set_slot(w, Slot::size_flags, flags | BASE_CLIPPED);
}

// One batch of moves: every layered window of a tree moves at once.
struct Moves {
    std::vector<std::pair<HWND, POINT>> list;
    void add(HWND w, POINT p) { list.push_back({w, p}); }
    void apply() {
        if (list.empty()) return;
        constexpr UINT how = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
        HDWP batch = BeginDeferWindowPos(int(list.size()));
        for (auto& [w, p] : list)
            if (batch) batch = DeferWindowPos(batch, w, nullptr, p.x, p.y, 0, 0, how);
        if (batch && EndDeferWindowPos(batch)) return;
        for (auto& [w, p] : list) SetWindowPos(w, nullptr, p.x, p.y, 0, 0, how);
    }
};

// Shown when its face is (and, for a caret, is turned on), its parent shows
// and the top window is not minimized.
bool belongs_on_screen(HWND w, const view::FacePlace& place) {
    HWND parent = parent_of(w);
    HWND top = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    return face_visible(place) && !base_caret_off(w, place) && parent && IsWindowVisible(parent) &&
           !(top && IsIconic(top));
}

// Shown, the picture goes in again: some systems keep a hidden window's
// surface only from the moment it shows.
void show(HWND w, bool on) {
    if (bool(IsWindowVisible(w)) == on) return;
    ShowWindow(w, on ? SW_SHOWNA : SW_HIDE);
    if (HWND c = companion_of(w)) ShowWindow(c, on ? SW_SHOWNA : SW_HIDE);
    if (on) layered_redraw(w);
}

// A layered base put where its face says (with its companion), cut and shown.
// The cut is worked out for the place it is going to.
void place(Moves& moves, HWND w, const view::FacePlace& where) {
    RECT full{};
    if (!screen_rect(w, where, &full)) return;
    RECT now{};
    GetWindowRect(w, &now);
    if (now.left != full.left || now.top != full.top) {
        moves.add(w, {full.left, full.top});
        if (HWND c = companion_of(w)) moves.add(c, {full.left, full.top});
    }
    clip_to_parent(w, full, visible_part(parent_of(w), full));
    show(w, belongs_on_screen(w, where));
}

bool push_picture(HWND w, HDC source, int width, int height) {
    POINT origin{0, 0};
    SIZE size{width, height};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    return UpdateLayeredWindow(w, nullptr, nullptr, &size, source, &origin, 0, &blend, ULW_ALPHA) != FALSE;
}

// The face's colour, image and text drawn by GDI+ into a premultiplied
// bitmap, then into the window.
bool gdiplus_picture(HWND w, uint32_t face_id, int width, int height) {
    BITMAPINFO bi = top_down_bitmap_info(width, height);
    HDC mem = CreateCompatibleDC(nullptr);
    if (!mem) return false;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool done = false;
    if (dib && bits) {
        HGDIOBJ old = SelectObject(mem, dib);
        done = base_paint_pixels(face_id, mem, static_cast<uint32_t*>(bits), width, height) &&
               push_picture(w, mem, width, height);
        SelectObject(mem, old);
    }
    if (dib) DeleteObject(dib);
    DeleteDC(mem);
    return done;
}

}  // namespace

std::vector<HWND> layered_bases_held_by(HWND window) {
    std::vector<HWND> all;
    EnumThreadWindows(GetCurrentThreadId(), collect_window, LPARAM(&all));
    std::vector<HWND> held;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!is_layered_base(*it) || !IsWindowVisible(*it)) continue;
        HWND p = parent_of(*it);
        while (is_layered_base(p) && p != window) p = parent_of(p);
        if (p && (p == window || IsChild(window, p))) held.push_back(*it);
    }
    return held;
}

void companion_see_through(HWND c) { SetLayeredWindowAttributes(c, COMPANION_KEY, 255, LWA_COLORKEY); }

void layered_redraw(HWND w) {
    RECT rc{};
    GetClientRect(w, &rc);
    uint32_t face_id = face_id_of_window(w);
    if (rc.right < 1 || rc.bottom < 1 || !face_id) return;
    // The renderer paints it as any base (colour, image, text, then its
    // `draw` block or a `drawing` event) and gives the picture to the
    // system; where no renderer can be made GDI+ gives the colour, image
    // and text.
    if (window_hooks.paint_base(w, nullptr, face_id)) return;
    gdiplus_picture(w, face_id, rc.right, rc.bottom);
}

void layered_setup(HWND w, HWND parent, uint32_t face_id) {
    set_slot(w, Slot::border_offset, LONG_PTR(parent));
    set_slot(w, Slot::size_flags, slot(w, Slot::size_flags) & ~BASE_CLIPPED);
    view::HeldFace held(face_id);  // made hidden: its picture goes in when it shows
    if (!held.found()) return;
    Moves moves;
    place(moves, w, view::face_place_of(held.get()));
    moves.apply();
}

void layered_update(HWND w, uint32_t face_id, uint32_t changed) {
    view::HeldFace held_face(face_id);
    if (!held_face.found()) return;
    const Cell* held = held_face.get();
    uint32_t size_bit = facet_bit(view::FACE_SIZE);
    if (changed & size_bit) {
        view::FacePlace now = view::face_place_of(held);
        if (now.has_size) {
            double s = backend_facts().scale, cx = now.width, cy = now.height;
            constexpr UINT how = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
            SetWindowPos(w, nullptr, 0, 0, to_pixels(cx, s), to_pixels(cy, s), how);
            if (HWND c = companion_of(w)) SetWindowPos(c, nullptr, 0, 0, to_pixels(cx, s), to_pixels(cy, s), how);
        }
    }
    uint32_t picture = size_bit | facet_bit(view::FACE_TEXT) | facet_bit(view::FACE_IMAGE) |
                       facet_bit(view::FACE_COLOR) | facet_bit(view::FACE_DRAW) | facet_bit(view::FACE_FONT) |
                       facet_bit(view::FACE_PARA) | facet_bit(view::FACE_DATA);
    if (changed & picture) layered_redraw(w);
    uint32_t placing = facet_bit(view::FACE_OFFSET) | size_bit | facet_bit(view::FACE_VISIBLE_Q) |
                       facet_bit(view::FACE_ENABLED_Q);
    if (!(changed & placing)) return;
    Moves moves;
    place(moves, w, view::face_place_of(held));
    moves.apply();
    layered_follow(w);  // what it holds goes with it
}

// The layered bases a window holds follow it: every one at any depth
// under its face is placed again.
void layered_follow(HWND w) {
    Moves moves;
    view::each_view_below(face_id_of_window(w), [&](uint32_t window, const view::FacePlace& where) {
        HWND c = window_of(window);
        if (IsWindow(c) && is_layered_base(c)) place(moves, c, where);
    });
    moves.apply();
}

}  // namespace tev::gui_windows
