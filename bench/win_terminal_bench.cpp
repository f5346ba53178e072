// The GUI console's paint in a real window: the console face of 660x400
// holding 10,000 printed lines, painted 1,000 times (each paint asked for
// and run at once, as the window's WM_PAINT runs it: the terminal's `paint`
// in a `drawing` event, its lines drawn into the open drawing, the picture
// put on screen), against the same terminal's 1,000 paints on the headless
// platform, measured in a second run of this program with TEV_VIEW=headless
// (the headless figure of `terminal_bench`). The Tev side of the paint alone
// (`t/paint` outside a drawing, where drawing a face only checks it) is a
// third row, so what the window adds shows apart. Windows only; here under
// Wine:
//   cmake --build build-win64 --target win_terminal_bench
//   cmake/wine-run build-win64/win_terminal_bench.exe
#include "bench/win_bench.h"
#ifdef _WIN32
#include <windows.h>
#include <cstdlib>
#include <string>
#include "bench/bench_tev.h"
#include "datatypes/handle.h"

using namespace tev;

namespace {

constexpr int PAINTS = 1000;

// The lines are printed before the window shows: printed into a shown
// console each line paints (some 40 ms a line under Wine), which is the
// printing's cost, not the paint's.
const char* SETUP =
    "t: gui-console-ctx/terminal\n"
    "gui-console-ctx/make-faces\n"
    "con: gui-console-ctx/console\n"
    "con/size: 660x400\n"
    "t/max-lines: 10000\n"
    "t/update-cfg make font! [size: 9] none\n"
    "t/resize con/size\n"
    "repeat i 10000 [t/vprint form i true]\n"
    "win: view/no-wait make face! [type: 'window offset: 20x20 size: 700x420 pane: reduce [con gui-console-ctx/caret]]\n"
    "gui-console-ctx/win: win\n"
    "con/init\n"
    "t/update-cfg make font! [size: 9] none\n"
    "t/resize con/size\n"
    "t/top: max 1 (length? t/lines) - (to integer! con/size/y / t/line-h) + 1\n";  // the last page, full

const char* TEV_PAINTS = "loop 1000 [t/paint]";

// The headless run: its seconds alone on standard output.
int headless_run() {
    if (!bench::tev_run(SETUP)) return 1;
    std::printf("%.6f\n", bench::best_seconds(3, [] { bench::tev_run(TEV_PAINTS); }));
    return 0;
}

// This program again on the headless platform; -1 when that fails.
double headless_seconds() {
    wchar_t self[MAX_PATH] = {};
    if (!GetModuleFileNameW(nullptr, self, MAX_PATH)) return -1;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &sa, 0)) return -1;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    SetEnvironmentVariableW(L"TEV_VIEW", L"headless");
    SetEnvironmentVariableW(L"TEV_TERMINAL_BENCH_PART", L"headless");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write;
    si.hStdError = write;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    std::wstring line = L"\"" + std::wstring(self) + L"\"";
    BOOL made = CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(L"TEV_VIEW", nullptr);
    SetEnvironmentVariableW(L"TEV_TERMINAL_BENCH_PART", nullptr);
    CloseHandle(write);
    std::string out;
    if (made) {
        char buf[512];
        DWORD got = 0;
        while (ReadFile(read, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(read);
    size_t last = out.find_last_not_of("\r\n");
    size_t start = last == std::string::npos ? std::string::npos : out.find_last_of("\r\n", last);
    double secs = -1;
    if (last != std::string::npos) std::sscanf(out.c_str() + (start == std::string::npos ? 0 : start + 1), "%lf", &secs);
    return secs;
}

HWND console_window() {
    StackScope scope;
    Cell* code = stack_push();
    const char* src = "all [block? con/state  con/state/1]";
    transcode_utf8(code, reinterpret_cast<const uint8_t*>(src), std::strlen(src));
    Cell* h = eval_block(code);
    if (!h || !cell_is(h, T_HANDLE)) return nullptr;
    return reinterpret_cast<HWND>(uintptr_t(int32_t(handle_value(h))));
}

void row(const char* name, double secs, double headless) {
    if (secs < 0) std::printf("  %-52s %10s\n", name, "failed");
    else if (headless <= 0) std::printf("  %-52s %10.1f %10s\n", name, secs * 1e3, "n/a");
    else std::printf("  %-52s %10.1f %10.1f %8.2f\n", name, secs * 1e3, headless * 1e3, secs / headless);
}

}  // namespace

int run_windows_bench() {
    if (const char* part = std::getenv("TEV_TERMINAL_BENCH_PART"); part && std::strcmp(part, "headless") == 0)
        return headless_run();
    if (!bench::tev_run(SETUP)) return 1;
    HWND con = console_window();
    if (!con) {
        std::printf("the console face has no window: nothing to measure\n");
        return 1;
    }
    ShowWindow(GetAncestor(con, GA_ROOT), SW_SHOWNA);
    UpdateWindow(con);
    double window = bench::best_seconds(3, [&] {
        for (int i = 0; i < PAINTS; ++i) {
            InvalidateRect(con, nullptr, FALSE);
            UpdateWindow(con);
        }
    });
    double tev_side = bench::best_seconds(3, [] { bench::tev_run(TEV_PAINTS); });
    double headless = headless_seconds();
    std::printf("Terminal paint: 10,000 lines stored, a 660x400 page, %d paints\n", PAINTS);
    std::printf("  %-52s %10s %10s %8s\n", "", "ms", "headless", "ratio");
    row("window paints (WM_PAINT, drawing event, on screen)", window, headless);
    row("t/paint outside a drawing (the Tev side alone)", tev_side, headless);
    row("t/paint on the headless platform", headless, headless);
    bench::tev_run("unview/all");
    return 0;
}
#endif
