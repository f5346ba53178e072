// `to image!` of a face on Windows: the back end's capture entry (see
// view/backend.h and view/face_capture.h).
//
// A screen is copied from the screen's DC. A shown window is copied from its
// own DC, which reads what it shows, child windows included; a hidden one is
// printed (`PrintWindow`), which draws the window but none of its child
// windows: a copy from the DC of a hidden window would read whatever covers
// its place. A `window` face gives its client area, any other face its whole
// window. A camera gives a fresh frame (win_camera.h).
#include "gui-windows/win_capture.h"
#include <windows.h>
#include "gui-windows/win_backend.h"
#include "gui-windows/win_camera.h"

namespace tev::gui_windows {

namespace {

HWND window_of(uint32_t v) { return reinterpret_cast<HWND>(uintptr_t(int32_t(v))); }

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

bool capture_window(HWND w, bool client, view::CapturedImage* out) {
    if (!IsWindow(w)) return false;
    RECT r{};
    if (client) GetClientRect(w, &r);
    else GetWindowRect(w, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    bool shown = IsWindowVisible(w) && !IsIconic(GetAncestor(w, GA_ROOT));
    return read_pixels(width, height, out, [&](HDC memory) {
        if (!shown) return PrintWindow(w, memory, client ? PW_CLIENTONLY : 0) != FALSE;
        HDC dc = client ? GetDC(w) : GetWindowDC(w);
        if (!dc) return false;
        bool copied = BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY) != FALSE;
        ReleaseDC(w, dc);
        return copied;
    });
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
