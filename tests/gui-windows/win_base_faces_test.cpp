// Base faces under Wine: presses held as one capture and let go for a
// dialog, painting without the renderer (colour, image, text read back from
// the screen), the `drawing` event only without a `draw` block, and caret
// faces driving the system caret. A screenshot is kept under screens/.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "gui-windows/win_backend.h"
#include "gui-windows/win_base_faces.h"
#include "gui-windows/win_hooks.h"
#include "runtime/value_stack.h"
#include "tests/gui-windows/win_screens.h"
#include "tests/gui-windows/win_shown_faces.h"
#include "tests/gui-windows/win_test_support.h"
#include "tests/interpreter/reader.h"
#include "view/backend.h"

namespace tev::gui_windows {
namespace {

using namespace wintest;

class WinBaseFaces : public ShownFacesTest {
protected:
    void TearDown() override {
        ShownFacesTest::TearDown();
        if (value_saved) test_eval("system/view/awake: :saved-awake");
    }
    void record() {
        install_recorder();
        value_saved = true;
    }
    bool value_saved = false;
};

TEST_F(WinBaseFaces, TwoPressesHoldOneCaptureThatTheFirstReleaseEnds) {
    test_eval("pb: make face! [type: 'base offset: 10x10 size: 80x60 color: 200.200.200]"
              "w: make face! [type: 'window offset: 60x60 size: 200x120 pane: reduce [pb]] view/no-wait w");
    HWND b = hwnd_of("pb");
    ASSERT_NE(b, nullptr);
    SendMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(GetCapture(), b);
    EXPECT_EQ(base_capture_count(b), 1);
    SendMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(6, 6));
    EXPECT_EQ(GetCapture(), b);
    EXPECT_EQ(base_capture_count(b), 2);
    SendMessageW(b, WM_LBUTTONUP, 0, MAKELPARAM(6, 6));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(base_capture_count(b), 0) << "losing the capture ends every press held";
    SendMessageW(b, WM_LBUTTONUP, 0, MAKELPARAM(6, 6));  // one more: passed on
    EXPECT_EQ(base_capture_count(b), 0);
    // a dialog about to open lets the pending press go
    SendMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(base_pending_capture(), b);
    window_hooks.release_pending_capture();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(base_capture_count(b), 0);
    EXPECT_EQ(base_pending_capture(), nullptr);
    window_hooks.release_pending_capture();  // nothing pending: nothing happens
}

int drawings() {
    return std::stoi(eval_mold("n: 0 foreach r rec [if r/1 = 'drawing [n: n + 1]] n"));
}

TEST_F(WinBaseFaces, ADrawBlockMeansNoDrawingEvent) {
    record();
    test_eval("pd: make face! [type: 'base offset: 10x10 size: 60x40 color: white draw: [box 5x5 20x20]]"
              "pe: make face! [type: 'base offset: 100x10 size: 60x40 color: white]"
              "w: make face! [type: 'window offset: 60x60 size: 200x100 pane: reduce [pd pe]] view/no-wait w");
    pump(300);
    clear_recorded();
    InvalidateRect(hwnd_of("pd"), nullptr, FALSE);
    UpdateWindow(hwnd_of("pd"));
    EXPECT_EQ(drawings(), 0) << recorded();
    InvalidateRect(hwnd_of("pe"), nullptr, FALSE);
    UpdateWindow(hwnd_of("pe"));
    EXPECT_GT(drawings(), 0) << recorded();
}

// Without the renderer's `draw` block a base shows its colour, its image and
// its text through GDI+, which a screen read sees.
TEST_F(WinBaseFaces, ColourImageAndTextPaintWithoutTheRenderer) {
    test_eval("blue-img: make image! reduce [4x4 0.0.255]"
              "bred: make face! [type: 'base offset: 10x10 size: 60x40 color: 255.0.0]"
              "bimg: make face! [type: 'base offset: 80x10 size: 60x40 image: blue-img]"
              "btxt: make face! [type: 'base offset: 150x10 size: 100x40 color: white text: \"Hello\""
              "  font: make font! [name: \"DejaVu Sans\" size: 14]]"
              "w: make face! [type: 'window text: \"Base faces\" offset: 60x60 size: 270x70 color: 240.240.240"
              "  pane: reduce [bred bimg btxt]] view/no-wait w");
    pump(400);
    Shot shot = capture(hwnd_of("w"));
    ASSERT_GT(shot.width, 250);
    save_png(shot, "screens/base-faces.png");
    auto close = [](uint32_t c, int r, int g, int b) {
        return std::abs(channel(c, 16) - r) < 30 && std::abs(channel(c, 8) - g) < 30 && std::abs(channel(c, 0) - b) < 30;
    };
    EXPECT_TRUE(close(shot.at(40, 30), 255, 0, 0)) << std::hex << shot.at(40, 30);
    EXPECT_TRUE(close(shot.at(110, 30), 0, 0, 255)) << std::hex << shot.at(110, 30);
    int dark_in = 0, dark_out = 0;
    for (int y = 12; y < 48; ++y)
        for (int x = 152; x < 248; ++x) {
            bool in = x > 165 && x < 235 && y > 15 && y < 45;
            (in ? dark_in : dark_out) += dark(shot.at(x, y));
        }
    EXPECT_GT(dark_in, 30) << "the text, centred";
    EXPECT_EQ(dark_out, 0);
}

// A caret face puts the system caret in its target's window at its offset,
// follows its offset, and goes and comes back with its visibility.
TEST_F(WinBaseFaces, ACaretFaceDrivesTheSystemCaret) {
    test_eval("tgt: make face! [type: 'base offset: 10x10 size: 150x80 color: white]"
              "crt: make face! [type: 'base offset: 30x20 size: 2x16 color: 0.0.0 options: reduce [quote caret: tgt]]"
              "w: make face! [type: 'window offset: 60x60 size: 200x120 pane: reduce [tgt crt]] view/no-wait w");
    pump(100);
    HWND target = hwnd_of("tgt");
    ASSERT_NE(target, nullptr);
    ASSERT_NE(hwnd_of("crt"), nullptr);
    auto caret = [] {
        GUITHREADINFO g{};
        g.cbSize = sizeof g;
        GetGUIThreadInfo(GetCurrentThreadId(), &g);
        return g;
    };
    double s = backend_facts().scale;
    GUITHREADINFO g = caret();
    EXPECT_EQ(g.hwndCaret, target);
    EXPECT_EQ(g.rcCaret.left, LONG(30 * s + 0.5));
    EXPECT_EQ(g.rcCaret.top, LONG(20 * s + 0.5));
    EXPECT_EQ(g.rcCaret.right - g.rcCaret.left, 2);
    EXPECT_EQ(g.rcCaret.bottom - g.rcCaret.top, 16);
    test_eval("crt/offset: 50x40");
    g = caret();
    EXPECT_EQ(g.rcCaret.left, LONG(50 * s + 0.5));
    EXPECT_EQ(g.rcCaret.top, LONG(40 * s + 0.5));
    test_eval("crt/visible?: false");
    EXPECT_EQ(caret().hwndCaret, nullptr);
    test_eval("crt/visible?: true");
    EXPECT_EQ(caret().hwndCaret, target);
    test_eval("crt/size: 3x20");
    g = caret();
    EXPECT_EQ(g.rcCaret.bottom - g.rcCaret.top, 20);
    EXPECT_EQ(g.rcCaret.left, LONG(50 * s + 0.5));
}

}  // namespace
}  // namespace tev::gui_windows
#endif
