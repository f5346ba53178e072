// `to image!` of a face on Windows: the back end's capture entry (see
// view/backend.h and view/face_capture.h).
//
// A screen is copied from the screen's DC. A shown window is copied from its
// own DC, which reads what it shows, child windows included; a hidden one is
// printed (`PrintWindow`): a copy from the DC of a hidden window would read
// whatever covers its place. Printing draws none of the child windows, so
// they are printed one by one over it, and the view layer draws the base
// faces' drawings over that. The layered bases a shown window holds are
// pop-ups: their pictures are added to its copy. A `window` face gives its client area, any
// other face its whole window. A camera gives a fresh frame (win_camera.h).
#include "gui-windows/win_capture.h"
#include <windows.h>
#include <vector>
#include "gui-windows/win_backend.h"
#include "gui-windows/win_camera.h"
#include "gui-windows/win_d2d.h"
#include "gui-windows/win_layered.h"
#include "gui-windows/win_window_words.h"
#include "gui-windows/window_slots.h"

namespace tev::gui_windows {

namespace {


// Fills a w x h bitmap by `fill` (given the memory DC) and reads it back as
// top-down words.
template <typename Fill> bool read_pixels(int w, int h, view::CapturedImage* out, Fill fill) {
    out->width = uint32_t(w);
    out->height = uint32_t(h);
    out->opaque = true;  // GDI leaves the fourth byte 0
    out->pixels.clear();
    if (w <= 0 || h <= 0) {
        out->width = out->height = 0;
        return true;
    }
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    bool ok = memory && bitmap;
    if (ok) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = fill(memory);
        SelectObject(memory, old);
    }
    if (ok) {
        BITMAPINFO bi = top_down_bitmap_info(w, h);
        out->pixels.resize(size_t(w) * size_t(h));
        ok = GetDIBits(memory, bitmap, 0, UINT(h), out->pixels.data(), &bi, DIB_RGB_COLORS) == h;
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

// Prints the shown children of `parent`, the bottom of the z-order first,
// each with its own children, at their places: `origin` is where the
// bitmap's top left lies on the screen. Each is cut to its parent's client
// area (`clip`, in the bitmap's pixels).
void print_children(HWND parent, HDC memory, POINT origin, RECT clip) {
    std::vector<HWND> children;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        HWND c = *it;
        if (!(GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE)) continue;
        RECT r{};
        GetWindowRect(c, &r);
        OffsetRect(&r, -origin.x, -origin.y);
        RECT inside{};
        if (!IntersectRect(&inside, &r, &clip)) continue;
        int saved = SaveDC(memory);
        IntersectClipRect(memory, inside.left, inside.top, inside.right, inside.bottom);
        SetViewportOrgEx(memory, r.left, r.top, nullptr);
        PrintWindow(c, memory, 0);
        RestoreDC(memory, saved);
        POINT client{0, 0};
        ClientToScreen(c, &client);
        RECT area{};
        GetClientRect(c, &area);
        OffsetRect(&area, client.x - origin.x, client.y - origin.y);
        RECT child_clip{};
        if (IntersectRect(&child_clip, &area, &inside)) print_children(c, memory, origin, child_clip);
    }
}

// The layered bases a shown window holds are pop-ups of their own, which a
// copy of its DC does not read: each one's last picture is blended in at its
// place (premultiplied, cut to `clip`), then the controls in its companion
// printed over it. Without a renderer no picture is kept to read.
void add_layered_bases(HWND w, HDC memory, POINT origin, RECT clip) {
    for (HWND lb : layered_bases_held_by(w)) {
        RECT r{};
        GetWindowRect(lb, &r);
        OffsetRect(&r, -origin.x, -origin.y);
        RECT inside{};
        if (!IntersectRect(&inside, &r, &clip)) continue;
        if (HDC picture = d2d_layered_read_back(lb)) {
            int saved = SaveDC(memory);
            IntersectClipRect(memory, inside.left, inside.top, inside.right, inside.bottom);
            BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            GdiAlphaBlend(memory, r.left, r.top, r.right - r.left, r.bottom - r.top, picture, 0, 0, r.right - r.left,
                          r.bottom - r.top, blend);
            RestoreDC(memory, saved);
        }
        HWND companion = reinterpret_cast<HWND>(GetWindowLongPtrW(lb, slot_offset(Slot::companion)));
        if (companion && IsWindow(companion)) print_children(companion, memory, origin, inside);
    }
}

bool capture_window(HWND w, bool client, view::CapturedImage* out) {
    if (!IsWindow(w)) return false;
    RECT r{};
    if (client) GetClientRect(w, &r);
    else GetWindowRect(w, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    bool shown = IsWindowVisible(w) && !IsIconic(GetAncestor(w, GA_ROOT));
    bool ok = read_pixels(width, height, out, [&](HDC memory) {
        if (!shown) {
            // Printing draws the window alone: its children are printed
            // one by one over it, and its base faces' drawings (which
            // printing does not run) are drawn by the view layer.
            if (!PrintWindow(w, memory, client ? PW_CLIENTONLY : 0)) return false;
            POINT origin{r.left, r.top};
            if (client) ClientToScreen(w, &origin);
            RECT area{};
            GetClientRect(w, &area);
            POINT at{0, 0};
            ClientToScreen(w, &at);
            OffsetRect(&area, at.x - origin.x, at.y - origin.y);
            print_children(w, memory, origin, area);
            return true;
        }
        // what was asked to be drawn and not yet painted (a paced redraw) is painted first
        RedrawWindow(w, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        HDC dc = client ? GetDC(w) : GetWindowDC(w);
        if (!dc) return false;
        bool copied = BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY) != FALSE;
        ReleaseDC(w, dc);
        POINT origin{r.left, r.top};
        if (client) ClientToScreen(w, &origin);
        if (copied) add_layered_bases(w, memory, origin, RECT{0, 0, width, height});
        return copied;
    });
    if (!shown) {
        out->draw_bases = true;
        out->scale = backend_facts().scale;
    }
    return ok;
}

}  // namespace

bool native_capture(const view::CaptureRequest& in, view::CapturedImage* out) {
    using Kind = view::CaptureRequest::Kind;
    switch (in.kind) {
    case Kind::camera: return camera_grab_frame(window_of(in.handle), out);
    case Kind::screen:
        return read_pixels(int(in.width), int(in.height), out, [&](HDC memory) {
            HDC screen = GetDC(nullptr);
            bool copied = BitBlt(memory, 0, 0, int(in.width), int(in.height), screen, in.x, in.y, SRCCOPY | CAPTUREBLT);
            ReleaseDC(nullptr, screen);
            return copied;
        });
    case Kind::window: return capture_window(window_of(in.handle), true, out);
    case Kind::control: return capture_window(window_of(in.handle), false, out);
    }
    return false;
}

}  // namespace tev::gui_windows
