// What the Windows tests that look at real windows share: running the
// message loop for a while, the window of a shown face, a child's rectangle,
// and a screenshot of a window's client area with its pixels, kept as a PNG
// under screens/ in the build tree for a person to look at.
#pragma once
#ifdef _WIN32
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "datatypes/binary.h"
#include "datatypes/handle.h"
#include "os/image.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"

namespace tev::gui_windows::wintest {

inline void pump(DWORD ms) {
    DWORD end = GetTickCount() + ms;
    do {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) continue;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        Sleep(10);
    } while (GetTickCount() < end);
}

// The window of a face named by a Tev expression; nullptr when it has none.
inline HWND hwnd_of(const std::string& face) {
    StackScope scope;
    Cell* h = test_eval(("all [block? " + face + "/state  " + face + "/state/1]").c_str());
    if (!cell_is(h, T_HANDLE)) return nullptr;
    return reinterpret_cast<HWND>(uintptr_t(int32_t(handle_value(h))));
}

// A child's rectangle in its parent's client coordinates.
inline RECT rect_in_parent(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> px;  // 0x00RRGGBB, top-down
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

inline Shot capture(HWND win) {
    Shot s;
    RECT rc{};
    GetClientRect(win, &rc);
    POINT origin{0, 0};
    ClientToScreen(win, &origin);
    s.width = rc.right;
    s.height = rc.bottom;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = s.width;
    bi.bmiHeader.biHeight = -s.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib && bits) {
        HGDIOBJ old = SelectObject(mem, dib);
        BitBlt(mem, 0, 0, s.width, s.height, screen, origin.x, origin.y, SRCCOPY);
        GdiFlush();
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        s.px.assign(p, p + size_t(s.width) * size_t(s.height));
        for (uint32_t& v : s.px) v &= 0xFFFFFF;
        SelectObject(mem, old);
        DeleteObject(dib);
    }
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return s;
}

// The image a Tev word holds as the same words a Shot holds (0x00RRGGBB);
// width 0 when it is no image.
inline Shot shot_of_image(const std::string& word) {
    Shot s;
    StackScope scope;
    Cell* size = test_eval(("either image? " + word + " [" + word + "/size][0x0]").c_str());
    s.width = int(size->w2);
    s.height = int(size->w3);
    Cell* rgb = test_eval(("either image? " + word + " [" + word + "/rgb][#{}]").c_str());
    const uint8_t* p = binary_head_address(rgb);
    size_t n = size_t(s.width) * size_t(s.height);
    if (binary_length(rgb) < n * 3) return Shot{};
    for (size_t i = 0; i < n; ++i) s.px.push_back(uint32_t(p[i * 3]) << 16 | uint32_t(p[i * 3 + 1]) << 8 | p[i * 3 + 2]);
    return s;
}

inline bool save_png(const Shot& s, const char* path) {
    os::Bitmap* bmp = nullptr;
    if (os::bitmap_create(uint32_t(s.width), uint32_t(s.height), &bmp) != os::ImageStatus::ok) return false;
    os::PixelLock lock;
    bool ok = os::bitmap_lock(bmp, uint32_t(s.width), uint32_t(s.height), true, &lock);
    if (ok) {
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) lock.pixels[size_t(y) * lock.stride + size_t(x)] = 0xFF000000 | s.at(x, y);
        os::bitmap_unlock(bmp, &lock);
    }
    std::vector<uint8_t> png;
    ok = ok && os::bitmap_encode(bmp, uint32_t(s.width), uint32_t(s.height), os::IMAGE_PNG, &png);
    os::bitmap_release(bmp);
    if (!ok) return false;
    CreateDirectoryW(L"screens", nullptr);
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    std::fclose(f);
    return ok;
}

inline int channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }
inline bool dark(uint32_t c) { return channel(c, 16) + channel(c, 8) + channel(c, 0) < 3 * 100; }

}  // namespace tev::gui_windows::wintest
#endif
