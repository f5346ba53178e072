// Capture, dialogs and the camera on Windows, each against a peer in the
// same run:
// - `to image!` of a shown 1000x800 window against BitBlt plus GetDIBits of
//   the same client area in C++: the ratio is what the conversion into an
//   image! costs;
// - `request-file` answered at once (a CBT hook cancels the dialog as it is
//   activated) against the same GetOpenFileNameW call made directly: the
//   ratio is the binding's share;
// - a window holding a camera face opened and closed (no device: the camera
//   lists none and prints its message) against the same window holding a
//   base face.
// Under Wine in the x86-64 build:
//   cmake --build build-win64 --target win_capture_dialogs_bench
//   xvfb-run -a cmake/wine-run build-win64/win_capture_dialogs_bench.exe
#include "bench/win_bench.h"
#ifdef _WIN32
#include <windows.h>
#include <commdlg.h>
#include <cstring>
#include <vector>
#include "bench/bench_common.h"
#include "bench/bench_tev.h"
#include "gui-windows/win_backend.h"
#include "runtime/console_output.h"
#include "view/backend.h"

using namespace tev;

namespace {

// ------------------------------------------------------------------ capture

void bare_capture(HWND w, std::vector<uint32_t>* pixels) {
    RECT rc{};
    GetClientRect(w, &rc);
    HDC dc = GetDC(w);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, rc.right, rc.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, rc.right, rc.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof bi.bmiHeader, rc.right, -rc.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    pixels->resize(size_t(rc.right) * size_t(rc.bottom));
    GetDIBits(memory, bitmap, 0, UINT(rc.bottom), pixels->data(), &bi, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(w, dc);
}

void capture_row() {
    bench::tev_run("w: make face! [type: 'window text: \"capture bench\" offset: 0x0 size: 1000x800 color: 0.128.0"
                   " pane: reduce [make face! [type: 'panel offset: 100x100 size: 300x200 color: 255.0.0]]]"
                   " view/no-wait w");
    HWND w = FindWindowW(nullptr, L"capture bench");
    if (!w) return;
    std::vector<uint32_t> pixels;
    double peer = bench::best_seconds(10, [&] { bare_capture(w, &pixels); });
    double ours = bench::best_seconds(10, [] { bench::tev_run("img: to image! w"); });
    // Where the conversion's cost lies: a new image of the same size alone.
    double store = bench::best_seconds(10, [] { bench::tev_run("img: make image! 1000x800"); });
    std::printf("to image! of a 1000x800 window        %9.2f ms   peer BitBlt+GetDIBits %9.2f ms   ratio %.2fx\n",
                ours * 1e3, peer * 1e3, ours / peer);
    std::printf("  of which a new 1000x800 image alone  %9.2f ms\n", store * 1e3);
    bench::tev_run("unview/all img: none");
}

// ------------------------------------------------------------------ the file dialog

HHOOK hook = nullptr;
LRESULT CALLBACK cancel_at_once(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_ACTIVATE) {
        wchar_t cls[32] = {};
        GetClassNameW(reinterpret_cast<HWND>(wp), cls, 32);
        if (std::wcscmp(cls, L"#32770") == 0) PostMessageW(reinterpret_cast<HWND>(wp), WM_COMMAND, IDCANCEL, 0);
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

void bare_dialog() {
    wchar_t name[32768] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = L"All files\0*.*\0Tev scripts\0*.tev\0Text files\0*.txt\0";
    ofn.lpstrFile = name;
    ofn.nMaxFile = 32768;
    ofn.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_NOCHANGEDIR;
    GetOpenFileNameW(&ofn);
}

void dialog_row() {
    hook = SetWindowsHookExW(WH_CBT, cancel_at_once, nullptr, GetCurrentThreadId());
    bare_dialog();  // the libraries loaded before either side is timed
    double peer = bench::best_seconds(5, bare_dialog);
    double ours = bench::best_seconds(5, [] { bench::tev_run("request-file"); });
    UnhookWindowsHookEx(hook);
    std::printf("request-file answered at once         %9.2f ms   peer GetOpenFileNameW %9.2f ms   ratio %.2fx\n",
                ours * 1e3, peer * 1e3, ours / peer);
}

// ------------------------------------------------------------------ camera faces

void quiet(const void*, size_t) {}

double open_close(const char* type) {
    char src[512];
    std::snprintf(src, sizeof src,
                  "loop 10 [view/no-wait make face! [type: 'window offset: 0x0 size: 300x200 pane: reduce ["
                  "make face! [type: '%s offset: 10x10 size: 200x150 selected: 1]]] unview/all]",
                  type);
    return bench::best_seconds(5, [&] { bench::tev_run(src); }) / 10;
}

void camera_row() {
    ConsoleTarget saved = console_set_target({nullptr, quiet});  // "No video capture hardware", each time
    double camera = open_close("camera");
    double base = open_close("base");
    console_set_target(saved);
    std::printf("window with a camera opened, closed   %9.2f ms   peer with a base face %9.2f ms   ratio %.2fx\n",
                camera * 1e3, base * 1e3, camera / base);
}

int run() {
    if (std::strcmp(view::backend().name, "windows") != 0) {
        std::printf("the Windows back end is not selected (TEV_VIEW?)\n");
        return 1;
    }
    gui_windows::ensure_window_layer();
    std::printf("best of several rounds, each side in this run\n");
    capture_row();
    dialog_row();
    camera_row();
    return 0;
}

}  // namespace

int run_windows_bench() { return run(); }
#endif
