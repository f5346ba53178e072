// Events per second through the Windows back end: a posted mouse-move flood
// taken by the message loop, pre-processed, made into events and handed to a
// trivial `awake`, against the same flood through a bare GetMessage/Dispatch
// loop. Windows only; here it runs under Wine in the x86-64 build:
//   cmake --build build-win64 --target win_events_bench
//   xvfb-run -a cmake/wine-run build-win64/win_events_bench.exe
#include "bench/win_bench.h"
#ifdef _WIN32
#include <windows.h>
#include <chrono>
#include "bench/bench_tev.h"
#include "gui-windows/win_backend.h"
#include "runtime/context_table.h"
#include "runtime/handles.h"
#include "view/face_ids.h"
#include "view/backend.h"

using namespace tev;

namespace {

constexpr int FLOOD = 20000;

LRESULT CALLBACK bare_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// Posts the flood (each point new, so none is skipped as a repeat) and ends it with WM_QUIT.
void flood(HWND w) {
    for (int i = 0; i < FLOOD; ++i) PostMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(i % 500, i / 500 + (i & 1)));
    PostQuitMessage(0);
}

double seconds_of(void (*loop)()) {
    auto t0 = std::chrono::steady_clock::now();
    loop();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void bare_loop() {
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

void backend_loop() { view::backend().do_events(false); }

int run() {
    if (std::strcmp(view::backend().name, "windows") != 0) {
        std::printf("the Windows back end is not selected (TEV_VIEW?)\n");
        return 1;
    }
    // What a script that opens no window no longer pays at start-up.
    auto t0 = std::chrono::steady_clock::now();
    gui_windows::ensure_window_layer();
    double layer = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("window layer (common controls, classes) made on the first window: %.1f ms\n", layer * 1000);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = bare_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BareBench";
    RegisterClassExW(&wc);
    HWND bare = CreateWindowExW(0, L"BareBench", L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                wc.hInstance, nullptr);
    // The face carries `all-over`, so every move is an `over` event.
    if (!bench::tev_run("n: 0 bench-face: make object! [type: 'window flags: [all-over] state: none] "
                        "system/view/awake: func [event [event!] /with face] [n: n + 1 none]"))
        return 1;
    StackScope scope;
    Cell* face = stack_push();
    {
        Cell w = word_from_cstring("bench-face");
        *face = *word_get_value(&w);
    }
    uint32_t index = view::face_id_bind(face);
    HWND tev = CreateWindowExW(0, L"TevWindow", L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                               wc.hInstance, reinterpret_cast<void*>(uintptr_t(index)));
    double best_bare = 1e30, best_tev = 1e30;
    for (int round = 0; round < 3; ++round) {
        flood(bare);
        best_bare = std::min(best_bare, seconds_of(bare_loop));
        gui_windows::last_mouse_position() = -1;
        flood(tev);
        best_tev = std::min(best_tev, seconds_of(backend_loop));
    }
    bench::tev_run("if n <> 60000 [print [\"events seen:\" n]]");
    std::printf("%d posted mouse moves, best of 3\n", FLOOD);
    std::printf("  bare loop (GetMessage, Dispatch, DefWindowProc)  %10.0f messages/s\n", FLOOD / best_bare);
    std::printf("  back end (pre-processing, make-event, awake)      %10.0f events/s\n", FLOOD / best_tev);
    std::printf("  ratio (bare / back end)                           %10.1fx\n", best_tev / best_bare);
    DestroyWindow(tev);
    DestroyWindow(bare);
    return 0;
}

}  // namespace

int run_windows_bench() { return run(); }
#endif
