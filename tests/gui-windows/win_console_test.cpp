// The GUI console's window under Wine, launched in this process with the
// console engine's loop left out (it would wait for typed lines) and the
// print hooks left uninstalled (they would outlive the test): dark mode taken
// from the configuration file, the console face over the client area, and the
// whole console at a DPI that is not 96.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <string>
#include "gui-windows/coords.h"
#include "gui-windows/win_backend.h"
#include "tests/gui-windows/win_screens.h"
#include "tests/gui-windows/win_test_support.h"
#include "tests/interpreter/reader.h"
#include "view/backend.h"

namespace tev::gui_windows {
namespace {

using namespace wintest;

class WinConsole : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(view::backend().name, "windows");
        ensure_window_layer();
        test_eval("console-test-cache: rejoin [what-dir %console-test-cache/]"
                  "attempt [delete console-test-cache/Tev-Console/console-cfg.tev]"
                  "console-test-saved: reduce [:ask :system/console/report-error :system/console/_save-cfg"
                  "  :system/console/launch :gui-console-ctx/add-gui-print system/options/cache]");
    }
    void TearDown() override {
        close_console();
        if (pinned_) {
            pin_system_dpi(0);
            test_eval("system/view/metrics/dpi: console-test-dpi");
        }
        EXPECT_EQ(eval_mold("either error? set/any 'e try [system/console/gui?: false"
                            " set 'ask pick console-test-saved 1"
                            " system/console/report-error: pick console-test-saved 2"
                            " system/console/_save-cfg: pick console-test-saved 3"
                            " system/console/launch: pick console-test-saved 4"
                            " gui-console-ctx/add-gui-print: pick console-test-saved 5"
                            " system/options/cache: pick console-test-saved 6 'ok] [form :e] ['ok]"),
                  "ok");
        pump(100);
    }
    // The console takes its window out of the screen's pane (so a script's
    // `unview/all` leaves it open): put it back, then close every window, so
    // no console outlives its test.
    void close_console() {
        test_eval("foreach s system/view/screens [s/pane: head s/pane] unview/all");
        pump(100);
    }
    // The system answers `dpi` for every monitor, as the platform's start-up
    // would have reported it.
    void pin_dpi(int dpi) {
        pinned_ = true;
        pin_system_dpi(dpi);
        test_eval(("console-test-dpi: system/view/metrics/dpi  system/view/metrics/dpi: " + std::to_string(dpi)).c_str());
    }
    bool pinned_ = false;
    // Opens the console window with a configuration file of `cfg` (none: the defaults).
    void launch(const std::string& cfg) {
        std::string code = "system/options/cache: console-test-cache  make-dir/deep rejoin [console-test-cache %Tev-Console/]";
        if (!cfg.empty()) code += " write console-test-cache/Tev-Console/console-cfg.tev {Tev []^/" + cfg + "}";
        code += " system/console/launch: does [0]  gui-console-ctx/add-gui-print: does []"
                " saved-args: system/script/args  system/script/args: \"\""
                " gui-console-ctx/launch  system/script/args: saved-args";
        // The error's text, when launching raises, is the failure's message.
        ASSERT_EQ(eval_mold(("either error? set/any 'e try [" + code + " 'ok] [form :e] ['ok]").c_str()), "ok");
        pump(200);
    }
};

// Dark mode from the configuration: the platform is asked for the window and
// the console face, and the console's horizontal bar is hidden in both modes.
TEST_F(WinConsole, DarkModeComesFromTheConfiguration) {
    for (const char* mode : {"true", "false"}) {
        launch(std::string("dark-mode?: ") + mode);
        HWND con = hwnd_of("gui-console-ctx/console");
        ASSERT_NE(con, nullptr);
        EXPECT_EQ(eval_mold("gui-console-ctx/cfg/dark-mode?"), mode);
        SCROLLBARINFO bar{};
        bar.cbSize = sizeof bar;
        ASSERT_TRUE(GetScrollBarInfo(con, OBJID_HSCROLL, &bar));
        EXPECT_TRUE(bar.rgstate[0] & STATE_SYSTEM_INVISIBLE) << mode << ": no horizontal bar on the console";
        // What the system does with the theme is its own (Wine keeps the
        // light one); the call must reach the window and succeed.
        EXPECT_EQ(eval_mold((std::string("system/view/platform/set-dark-mode gui-console-ctx/console ") + mode).c_str()),
                  "true");
        close_console();
    }
}

// The console face's native window against the window's client area.
std::string face_against_client() {
    HWND win = hwnd_of("gui-console-ctx/win"), con = hwnd_of("gui-console-ctx/console");
    if (!win || !con) return "no window";
    RECT client{}, face = rect_in_parent(con);
    GetClientRect(win, &client);
    return std::to_string(face.left) + "," + std::to_string(face.top) + " " + std::to_string(face.right - face.left) +
           "x" + std::to_string(face.bottom - face.top) + " in " + std::to_string(client.right) + "x" +
           std::to_string(client.bottom);
}

// Resizes the window's client area as dragging its border does: WM_SIZE
// reaches the window's actors through the message loop.
void resize_client(int width, int height) {
    HWND win = hwnd_of("gui-console-ctx/win");
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, DWORD(GetWindowLongW(win, GWL_STYLE)), GetMenu(win) != nullptr,
                       DWORD(GetWindowLongW(win, GWL_EXSTYLE)));
    SetWindowPos(win, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    pump(200);
}

// At 96 DPI a unit is a pixel: the console face covers the client area and
// no more, at start and after each resize (the last row and column are the
// scroll bar's edge; one pixel more would cut it).
TEST_F(WinConsole, FaceCoversTheClientAreaExactly) {
    ASSERT_EQ(backend_facts().dpi, 96);
    launch("");
    EXPECT_EQ(face_against_client(), "0,0 640x480 in 640x480");
    for (auto [w, h] : {std::pair{701, 533}, std::pair{400, 300}}) {
        resize_client(w, h);
        std::string size = std::to_string(w) + "x" + std::to_string(h);
        EXPECT_EQ(face_against_client(), "0,0 " + size + " in " + size);
        EXPECT_EQ(eval_mold("gui-console-ctx/terminal/box/size"), std::to_string(w - 20) + "x" + std::to_string(h));
    }
}

// The rows of a screenshot that hold text in a column range: three dark
// pixels or more (the caret, one pixel wide, is no text).
std::vector<int> inked_rows(const Shot& s, int x_end) {
    std::vector<int> rows;
    for (int y = 0; y < s.height; ++y) {
        int dark = 0;
        for (int x = 0; x < x_end && x < s.width; ++x) {
            uint32_t c = s.at(x, y);
            if ((c >> 16 & 0xFF) < 110 && (c >> 8 & 0xFF) < 110 && (c & 0xFF) < 110) ++dark;
        }
        if (dark >= 3) rows.push_back(y);
    }
    return rows;
}

// The pixels from the first inked row of one text line to the next's, for
// three printed lines of capitals (no descenders, so lines do not touch).
int line_pitch_in_pixels(std::string* seen) {
    test_eval("t: gui-console-ctx/terminal  clear t/lines  t/vprint {MMMM} true  t/vprint {MMMM} true"
              "  t/vprint {MMMM} true  t/refresh/force");
    pump(500);
    Shot s = capture(hwnd_of("gui-console-ctx/console"));
    std::vector<int> rows = inked_rows(s, 200);
    for (int r : rows) *seen += std::to_string(r) + " ";
    std::vector<int> starts;
    for (size_t i = 0; i < rows.size(); ++i)
        if (i == 0 || rows[i] != rows[i - 1] + 1) starts.push_back(rows[i]);
    return starts.size() >= 2 ? starts[1] - starts[0] : -1;
}

// The system caret's rectangle (the thread's caret: the console's).
RECT system_caret() {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetCurrentThreadId(), &info);
    return info.rcCaret;
}

// A console on a 144 DPI system (the DPI pinned: Wine answers 96): the window
// is placed and sized in units of 1.5 pixels, the text is drawn 1.5 times as
// large as at 96 DPI, the face covers the client area (its units cut down,
// one unit more), and the system caret is as tall as the scaled line.
TEST_F(WinConsole, ScaledAt144Dpi) {
    // Near the screen's corner: the whole client area is on the screen at
    // both scales, so the screenshot holds every line.
    std::string rows96, rows144;
    launch("win-pos: (20, 20) win-size: 600x400");
    int pitch96 = line_pitch_in_pixels(&rows96);
    ASSERT_GT(pitch96, 5);
    close_console();

    pin_dpi(144);
    launch("win-pos: (20, 20) win-size: 600x400");
    HWND win = hwnd_of("gui-console-ctx/win");
    ASSERT_NE(win, nullptr);
    RECT client{}, outer{};
    GetClientRect(win, &client);
    GetWindowRect(win, &outer);
    EXPECT_EQ(client.right, 900);
    EXPECT_EQ(client.bottom, 600);
    EXPECT_EQ(outer.left, 30);
    EXPECT_EQ(outer.top, 30);
    // The face's units were cut down from the area's: one more covers the
    // cut, within the pixel and a half a unit is.
    RECT face = rect_in_parent(hwnd_of("gui-console-ctx/console"));
    EXPECT_GE(face.right - face.left, 900);
    EXPECT_LE(face.right - face.left, 902);
    EXPECT_GE(face.bottom - face.top, 600);
    EXPECT_LE(face.bottom - face.top, 602);
    int pitch144 = line_pitch_in_pixels(&rows144);
    EXPECT_NEAR(pitch144, pitch96 * 1.5, 1.0) << "inked rows at 96 DPI: " << rows96 << "; at 144: " << rows144;
    // The caret made again by showing it takes the caret face's scaled height.
    test_eval("gui-console-ctx/caret/enabled?: false  gui-console-ctx/show-caret");
    pump(100);
    RECT caret = system_caret();
    int expected = to_pixels(std::atof(eval_mold("gui-console-ctx/caret/size/y").c_str()), 1.5);
    EXPECT_EQ(caret.bottom - caret.top, expected);
    EXPECT_GT(expected, 17);
}

}  // namespace
}  // namespace tev::gui_windows
#endif
