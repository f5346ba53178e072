// Native views: a window of 1,000 buttons made, then every button moved in
// one `show` of the window (the moves of siblings batched from Windows 8 on)
// and again face by face (no batch), against the peer: the same 1,000 moves
// made by bare SetWindowPos calls on plain buttons. Every row ends with the
// window painted (UpdateWindow), as a `show` of the window ends: the moved
// buttons are drawn in each of them. Windows only; under Wine
// in the x86-64 build, in either prefix (the default one reports Windows 7,
// where nothing is batched):
//   cmake --build build-win64 --target win_native_views_bench
//   xvfb-run -a cmake/wine-run build-win64/win_native_views_bench.exe
#include "bench/win_bench.h"
#ifdef _WIN32
#include <windows.h>
#include <chrono>
#include "bench/bench_tev.h"
#include "gui-windows/win_backend.h"
#include "view/backend.h"

using namespace tev;

namespace {

constexpr int FACES = 1000;

double seconds(bool (*job)(int), int round) {
    auto t0 = std::chrono::steady_clock::now();
    if (!job(round)) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::vector<HWND> bare;
HWND bare_parent = nullptr;

bool bare_moves(int round) {
    for (int i = 0; i < FACES; ++i)
        SetWindowPos(bare[size_t(i)], nullptr, (i % 40) * 20 + round, (i / 40) * 20, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateWindow(bare_parent);
    return true;
}

bool batched(int round) {
    char src[256];
    std::snprintf(src, sizeof src, "do-no-sync [foreach f w/pane [f/offset: f/offset + (%d, 0)]] show w", round % 2 ? 1 : -1);
    return bench::tev_run(src);
}

bool one_by_one(int round) {
    char src[256];
    std::snprintf(src, sizeof src,
                  "do-no-sync [foreach f w/pane [f/offset: f/offset + (%d, 0)]] foreach f w/pane [show f] "
                  "system/view/platform/refresh-window w/state/1",
                  round % 2 ? 1 : -1);
    return bench::tev_run(src);
}

int run() {
    if (std::strcmp(view::backend().name, "windows") != 0) {
        std::printf("the Windows back end is not selected (TEV_VIEW?)\n");
        return 1;
    }
    gui_windows::ensure_window_layer();
    auto t0 = std::chrono::steady_clock::now();
    if (!bench::tev_run("faces: make block! 1000 repeat i 1000 [append faces make face! [type: 'button text: form i "
                        "offset: as-pair (i - 1 // 40) * 20 (i - 1 / 40) * 20 size: 18x18]] "
                        "w: make face! [type: 'window offset: 0x0 size: 820x520 pane: faces] view/no-wait w"))
        return 1;
    double made = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    HWND parent = bare_parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 820, 520, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    for (int i = 0; i < FACES; ++i)
        bare.push_back(CreateWindowExW(0, L"BUTTON", L"b", WS_CHILD | WS_VISIBLE, 0, 0, 18, 18, parent, nullptr,
                                       GetModuleHandleW(nullptr), nullptr));
    double best_bare = 1e30, best_batched = 1e30, best_single = 1e30;
    for (int round = 0; round < 5; ++round) {
        best_bare = std::min(best_bare, seconds(bare_moves, round));
        best_batched = std::min(best_batched, seconds(batched, round));
        best_single = std::min(best_single, seconds(one_by_one, round));
    }
    const gui_windows::BackendFacts& f = gui_windows::backend_facts();
    std::printf("%d faces, Windows %d.%d (batching %s), best of 5\n", FACES, f.os_major, f.os_minor,
                f.windows8 ? "on" : "off");
    std::printf("  made and shown                               %10.1f us/face\n", made * 1e6 / FACES);
    std::printf("  peer: bare SetWindowPos                      %10.1f us/face\n", best_bare * 1e6 / FACES);
    std::printf("  one show of the window (batched)             %10.1f us/face\n", best_batched * 1e6 / FACES);
    std::printf("  one show a face (unbatched)                  %10.1f us/face\n", best_single * 1e6 / FACES);
    std::printf("  ratios: batched / bare %.1fx, unbatched / batched %.2fx\n", best_batched / best_bare,
                best_single / best_batched);
    bench::tev_run("unview/all");
    DestroyWindow(parent);
    return 0;
}

}  // namespace

int run_windows_bench() { return run(); }
#endif
