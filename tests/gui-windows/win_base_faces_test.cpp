// Base faces under Wine: presses held as one capture and let go for a
// dialog, painting through the renderer and without it (colour, image, text,
// `draw` blocks and `drawing` events read back from the screen), the
// `drawing` event only without a `draw` block, and caret
// faces driving the system caret. A screenshot is kept under screens/.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
#include <imm.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "gui-windows/win_backend.h"
#include "gui-windows/win_base_faces.h"
#include "gui-windows/win_d2d.h"
#include "gui-windows/win_hooks.h"
#include "gui-windows/win_layered.h"
#include "gui-windows/window_slots.h"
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
        value_saved = false;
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

bool has_target(HWND w) { return GetWindowLongPtrW(w, slot_offset(Slot::render_target)) != 0; }

bool close_rgb(uint32_t c, int r, int g, int b) {
    return std::abs(channel(c, 16) - r) < 30 && std::abs(channel(c, 8) - g) < 30 && std::abs(channel(c, 0) - b) < 30;
}

// Dark pixels of `shot` inside and outside the box (x0, y0)-(x1, y1), looked
// for within (ox0, oy0)-(ox1, oy1).
struct Ink {
    int in = 0, out = 0;
};
Ink ink(const Shot& shot, RECT inside, RECT around) {
    Ink n;
    for (int y = around.top; y < around.bottom; ++y)
        for (int x = around.left; x < around.right; ++x) {
            bool in = x > inside.left && x < inside.right && y > inside.top && y < inside.bottom;
            (in ? n.in : n.out) += dark(shot.at(x, y));
        }
    return n;
}

// A base shows its colour, its image and its text through the renderer, in
// child windows that a screen read sees; where no renderer can be made
// (the seam answering false) GDI+ shows the same.
TEST_F(WinBaseFaces, ColourImageAndTextPaintThroughTheRendererOrGdiPlus) {
    auto renderer = window_hooks.paint_base;
    for (bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "GDI+" : "renderer");
        if (fallback) window_hooks.paint_base = [](HWND, HDC, uint32_t) { return false; };
        test_eval("blue-img: make image! reduce [4x4 0.0.255]"
                  "bred: make face! [type: 'base offset: 10x10 size: 60x40 color: 255.0.0]"
                  "bimg: make face! [type: 'base offset: 80x10 size: 60x40 image: blue-img]"
                  "btxt: make face! [type: 'base offset: 150x10 size: 100x40 color: white text: \"Hello\""
                  "  font: make font! [name: \"DejaVu Sans\" size: 14]]"
                  "w: make face! [type: 'window text: \"Base faces\" offset: 60x60 size: 270x70 color: 240.240.240"
                  "  pane: reduce [bred bimg btxt]] view/no-wait w");
        pump(400);
        EXPECT_EQ(has_target(hwnd_of("bred")), !fallback);
        Shot shot = capture(hwnd_of("w"));
        window_hooks.paint_base = renderer;
        ASSERT_GT(shot.width, 250);
        save_png(shot, fallback ? "screens/base-faces-gdiplus.png" : "screens/base-faces.png");
        EXPECT_TRUE(close_rgb(shot.at(40, 30), 255, 0, 0)) << std::hex << shot.at(40, 30);
        EXPECT_TRUE(close_rgb(shot.at(110, 30), 0, 0, 255)) << std::hex << shot.at(110, 30);
        Ink text = ink(shot, {165, 15, 235, 45}, {152, 12, 248, 48});
        EXPECT_GT(text.in, 30) << "the text, centred";
        EXPECT_EQ(text.out, 0);
        test_eval("unview/all");
        pump(100);
    }
}

// A child base's `draw` block, and the `draw-face` calls of its `drawing`
// event, show on the screen; a face without colour lets its parent's
// background through, and painting it again does not darken what it drew.
TEST_F(WinBaseFaces, DrawBlocksAndDrawingEventsShowInChildBases) {
    test_eval("unless value? 'saved-awake [saved-awake: :system/view/awake] hi-font: make font! [name: \"DejaVu Sans\" size: 14 color: black] "
              "system/view/awake: func [event [event!] /with face] [if event/type = 'drawing ["
              "  system/view/platform/draw-face event/face [pen off fill-pen 0.0.255 box 5x5 25x25"
              "    font hi-font pen black text 40x8 \"Hi\"]]]");
    value_saved = true;
    test_eval("bdr: make face! [type: 'base offset: 10x10 size: 80x50 color: white draw: [pen off fill-pen red box 10x10 40x40]]"
              "bev: make face! [type: 'base offset: 100x10 size: 80x50]"
              "w: make face! [type: 'window text: \"Drawn\" offset: 60x200 size: 200x70 color: 200.255.200"
              "  pane: reduce [bdr bev]] view/no-wait w");
    pump(400);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Shot shot = capture(hwnd_of("w"));
        ASSERT_GT(shot.width, 190);
        if (round == 0) save_png(shot, "screens/base-drawing.png");
        EXPECT_TRUE(close_rgb(shot.at(35, 35), 255, 0, 0)) << std::hex << shot.at(35, 35);
        EXPECT_TRUE(close_rgb(shot.at(15, 15), 255, 255, 255)) << std::hex << shot.at(15, 15);
        EXPECT_TRUE(close_rgb(shot.at(115, 25), 0, 0, 255)) << std::hex << shot.at(115, 25);
        EXPECT_TRUE(close_rgb(shot.at(170, 50), 200, 255, 200)) << "the parent's colour: " << std::hex << shot.at(170, 50);
        Ink text = ink(shot, {138, 15, 175, 40}, {137, 12, 178, 58});
        EXPECT_GT(text.in, 10) << "the text drawn by the event";
        EXPECT_EQ(text.out, 0);
        InvalidateRect(hwnd_of("bev"), nullptr, FALSE);
        UpdateWindow(hwnd_of("bev"));
    }
}

// A `drawing` event that toggles the GPU: the devices are made again once
// the drawing open on them has ended, and the base paints on the new ones.
TEST_F(WinBaseFaces, ADrawingEventMayToggleTheGpu) {
    test_eval("unless value? 'saved-awake [saved-awake: :system/view/awake] toggles: 0 "
              "system/view/awake: func [event [event!] /with face] [if all [event/type = 'drawing toggles = 0] ["
              "  toggles: toggles + 1 system/view/platform/toggle-GPU"
              "  system/view/platform/draw-face event/face [pen off fill-pen red box 0x0 60x40]]]");
    value_saved = true;
    uint32_t generation = d2d_generation();
    test_eval("tb: make face! [type: 'base offset: 10x10 size: 60x40 color: white]"
              "tw: make face! [type: 'window offset: 60x60 size: 100x80 color: white pane: reduce [tb]] view/no-wait tw");
    pump(400);
    EXPECT_EQ(wintest::eval_mold("toggles"), "1");
    EXPECT_EQ(d2d_generation(), generation + 1);
    InvalidateRect(hwnd_of("tb"), nullptr, FALSE);
    UpdateWindow(hwnd_of("tb"));
    EXPECT_TRUE(has_target(hwnd_of("tb"))) << "painted again on the new devices";
}

// A `drawing` event that closes its own window: the drawing still open on
// the window's target ends, and the target goes after it.
TEST_F(WinBaseFaces, ADrawingEventMayCloseItsWindow) {
    test_eval("unless value? 'saved-awake [saved-awake: :system/view/awake] closed: 0 "
              "system/view/awake: func [event [event!] /with face] [if event/type = 'drawing ["
              "  closed: closed + 1 unview/only cw"
              "  system/view/platform/draw-face event/face [pen off fill-pen red box 0x0 20x20]]]");
    value_saved = true;
    uint32_t targets = d2d_counts().window_targets;
    test_eval("cb: make face! [type: 'base offset: 10x10 size: 60x40]"
              "cw: make face! [type: 'window offset: 60x60 size: 100x80 color: white pane: reduce [cb]] view/no-wait cw");
    pump(300);
    EXPECT_GE(wintest::eval_mold("closed"), "1");
    EXPECT_EQ(wintest::eval_mold("cw/state"), "none");
    EXPECT_EQ(d2d_counts().window_targets, targets);
}

// A `drawing` event that changes the facet another base draws from and
// redraws that base at once: its paint comes while this one runs and cannot
// run then, yet it is not lost: the base shows its new picture once the
// running paint has ended.
TEST_F(WinBaseFaces, APaintSkippedDuringAnotherIsMadeAfterIt) {
    test_eval("unless value? 'saved-awake [saved-awake: :system/view/awake] armed: false "
              "system/view/awake: func [event [event!] /with face] [if event/type = 'drawing ["
              "  if same? event/face pb [system/view/platform/draw-face pb compose [pen off fill-pen (pb/data) box 0x0 60x40]]"
              "  if all [armed same? event/face pa] [armed: false pb/data: 255.0.0 system/view/platform/redraw pb]]]");
    value_saved = true;
    test_eval("pa: make face! [type: 'base offset: 10x10 size: 60x40 color: 0.0.255]"
              "pb: make face! [type: 'base offset: 80x10 size: 60x40 color: 255.255.255 data: 255.255.255]"
              "sw: make face! [type: 'window offset: 60x60 size: 160x70 color: 0.255.0 pane: reduce [pa pb]] view/no-wait sw");
    pump(400);
    Shot before = capture(hwnd_of("sw"));
    ASSERT_GT(before.width, 140);
    ASSERT_TRUE(close_rgb(before.at(110, 30), 255, 255, 255)) << std::hex << before.at(110, 30);
    test_eval("armed: true");
    InvalidateRect(hwnd_of("pa"), nullptr, FALSE);
    UpdateWindow(hwnd_of("pa"));
    ASSERT_EQ(wintest::eval_mold("armed"), "false") << "pa's drawing ran";
    pump(200);
    Shot shot = capture(hwnd_of("sw"));
    EXPECT_TRUE(close_rgb(shot.at(110, 30), 255, 0, 0)) << "the new picture: " << std::hex << shot.at(110, 30);
}

// The premultiplied BGRA pixel at (x, y) of a layered window's read-back.
uint32_t read_back_at(HWND w, int x, int y) {
    HDC dc = d2d_layered_read_back(w);
    DIBSECTION dib{};
    if (!dc || !GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof dib, &dib) || !dib.dsBm.bmBits) return 0xDEADBEEF;
    return static_cast<const uint32_t*>(dib.dsBm.bmBits)[size_t(y) * size_t(dib.dsBm.bmWidth) + size_t(x)];
}

bool near_argb(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16, 24})
        if (std::abs(channel(got, shift) - channel(want, shift)) > 4) return false;
    return true;
}

// A window whose colour needs transparency is layered, and so are the bases
// in it: each shows what the renderer drew offscreen through
// UpdateLayeredWindow, premultiplied, its colour's transparency kept.
TEST_F(WinBaseFaces, LayeredWindowsAndBasesPaintOffscreen) {
    test_eval("lb: make face! [type: 'base offset: 20x20 size: 60x40 color: 255.0.0 draw: [pen off fill-pen blue box 0x0 10x10]]"
              "lw: make face! [type: 'window offset: 300x300 size: 160x100 flags: [no-border] color: 255.255.255.128"
              "  pane: reduce [lb]] view/no-wait lw");
    pump(400);
    HWND w = hwnd_of("lw"), b = hwnd_of("lb");
    ASSERT_TRUE(w && b);
    ASSERT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED);
    ASSERT_TRUE(GetWindowLongW(b, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_TRUE(has_target(w) && has_target(b));
    // the window: white at 127/255 opacity, premultiplied
    EXPECT_TRUE(near_argb(read_back_at(w, 5, 5), 0x7F7F7F7F)) << std::hex << read_back_at(w, 5, 5);
    EXPECT_TRUE(near_argb(read_back_at(b, 30, 30), 0xFFFF0000)) << std::hex << read_back_at(b, 30, 30);
    EXPECT_TRUE(near_argb(read_back_at(b, 5, 5), 0xFF0000FF)) << std::hex << read_back_at(b, 5, 5);
    // a change paints again
    test_eval("lb/color: 0.255.0 show lb");
    pump(200);
    EXPECT_TRUE(near_argb(read_back_at(b, 30, 30), 0xFF00FF00)) << std::hex << read_back_at(b, 30, 30);
    // for a person: Wine shows the window's translucent white but draws no
    // layered child window, so the bases' pixels are read back, not read
    // from the screen (on Windows the green base shows)
    Shot shot = capture(w);
    if (shot.width > 0) save_png(shot, "screens/base-layered.png");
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

// A caret face turned off leaves the screen, whatever colour its blinking
// gave it, and comes back when turned on; hidden it stays hidden. Plain and
// layered carets alike (the console's blinks through a see-through colour,
// which makes it layered, or makes an opaque caret's window anew as a
// layered one); a base that is no caret stays shown when disabled.
TEST_F(WinBaseFaces, ACaretFaceTurnedOffIsNotShown) {
    struct Case {
        const char* colour;
        const char* options;
        const char* blink;  // the colour given once it shows, or none
        bool layered;
    };
    const Case cases[] = {
        {"0.0.0", "reduce [quote caret: tgt]", nullptr, false},
        {"255.255.255.254", "reduce [quote caret: tgt quote accelerated: 'yes]", nullptr, true},
        {"0.0.0", "reduce [quote caret: tgt quote accelerated: 'yes]", "255.255.255.254", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.colour) + (c.blink ? " then " + std::string(c.blink) : ""));
        std::string make = "tgt: make face! [type: 'base offset: 10x10 size: 150x80 color: white]"
                           "crt: make face! [type: 'base offset: 30x20 size: 1x16 enabled?: " +
                           std::string(c.blink ? "true" : "false") + " color: " + c.colour + " options: " +
                           c.options +
                           "] plain: make face! [type: 'base offset: 0x0 size: 8x8 enabled?: false color: red]"
                           "w: make face! [type: 'window offset: 60x60 size: 200x120 pane: reduce [tgt plain crt]]"
                           "view/no-wait w";
        test_eval(make.c_str());
        pump(100);
        if (c.blink) {
            test_eval(("crt/color: " + std::string(c.blink) + " crt/enabled?: false").c_str());
            pump(50);
        }
        HWND crt = hwnd_of("crt");
        ASSERT_NE(crt, nullptr);
        EXPECT_EQ(is_layered_base(crt), c.layered);
        EXPECT_FALSE(IsWindowVisible(crt)) << "made turned off";
        EXPECT_TRUE(IsWindowVisible(hwnd_of("plain"))) << "a disabled base that is no caret";
        test_eval("crt/enabled?: true");
        EXPECT_TRUE(IsWindowVisible(crt));
        // turned off after a move, as when its line scrolls off the page
        test_eval("crt/offset: 40x60 crt/enabled?: false");
        EXPECT_FALSE(IsWindowVisible(crt));
        test_eval("crt/offset: 50x30 crt/enabled?: true");
        EXPECT_TRUE(IsWindowVisible(crt));
        POINT want{LONG(std::lround(50 * backend_facts().scale)), LONG(std::lround(30 * backend_facts().scale))};
        ClientToScreen(hwnd_of("w"), &want);
        RECT now{};
        GetWindowRect(crt, &now);
        EXPECT_EQ(now.left, want.x) << "back at its new place";
        EXPECT_EQ(now.top, want.y);
        test_eval("crt/visible?: false crt/enabled?: false crt/enabled?: true");
        EXPECT_FALSE(IsWindowVisible(crt)) << "hidden stays hidden";
        test_eval("crt/visible?: true");
        EXPECT_TRUE(IsWindowVisible(crt));
        test_eval("unview/only w");
        pump(50);
    }
}

// An input method composes at the caret: the target's composition window
// follows the caret face's moves.
TEST_F(WinBaseFaces, TheCompositionWindowFollowsTheCaretFace) {
    test_eval("tgt: make face! [type: 'base offset: 0x0 size: 200x100 color: white]"
              "crt: make face! [type: 'base offset: 12x34 size: 1x16 color: 0.0.0 options: reduce [quote caret: tgt]]"
              "w: make face! [type: 'window offset: 60x60 size: 220x120 pane: reduce [tgt crt]] view/no-wait w");
    pump(100);
    HWND target = hwnd_of("tgt");
    ASSERT_NE(target, nullptr);
    auto composition = [target] {
        COMPOSITIONFORM form{};
        HIMC context = ImmGetContext(target);
        if (!context) return POINT{-1, -1};
        ImmGetCompositionWindow(context, &form);
        ImmReleaseContext(target, context);
        return form.ptCurrentPos;
    };
    if (HIMC context = ImmGetContext(target)) ImmReleaseContext(target, context);
    else GTEST_SKIP() << "no input context for the window (the system has no input method)";
    double s = backend_facts().scale;
    struct Case { const char* move; double x, y; };
    for (Case c : {Case{"", 12, 34}, Case{"crt/offset: 150x70", 150, 70}, Case{"crt/offset: 0x0", 0, 0},
                   Case{"crt/size: 2x20 crt/offset: 40x8", 40, 8}}) {
        test_eval(c.move);
        POINT p = composition();
        EXPECT_EQ(p.x, LONG(c.x * s + 0.5)) << c.move;
        EXPECT_EQ(p.y, LONG(c.y * s + 0.5)) << c.move;
    }
}

// One picture of what this part of the view shows, for a person to look
// at (screens/text-and-base-faces.png beside the test program): rich text
// with colour, bold, underline and a backdrop; base faces with an image, a
// `draw` block and a translucent (layered) colour with text; a text box with
// its caret face. `to image!` draws them as the window shows them; each
// piece is checked where it is.
TEST_F(WinBaseFaces, OnePictureOfRichTextBaseFacesAndACaret) {
    test_eval(
        "quads: make image! 2x2 poke quads 1 red poke quads 2 green poke quads 3 blue poke quads 4 yellow "
        "sans: make font! [name: \"DejaVu Sans\" size: 12 color: 0.0.0]"
        "rt: make face! [type: 'rich-text offset: 10x10 size: 200x60 color: 255.255.255 font: sans"
        "  text: \"Rich text: red bold, underlined, on a backdrop\" tabs: none line-spacing: 'default handles: none"
        "  data: [12x8 255.0.0 bold 22x10 underline 37x9 backdrop 255.255.0]]"
        "pic: make face! [type: 'base offset: 220x10 size: 60x60 color: 255.255.255 image: quads]"
        "drw: make face! [type: 'base offset: 290x10 size: 60x60 color: 255.255.255"
        "  draw: [pen 0.0.128 line-width 3 fill-pen 0.160.0 circle 30x30 20 pen off fill-pen 255.0.0 box 5x48 25x58]]"
        "lyr: make face! [type: 'base offset: 220x80 size: 130x40 color: 0.0.255.128 text: \"layered\""
        "  font: make font! [name: \"DejaVu Sans\" size: 12 color: 255.255.255]]"
        "tb: make face! [type: 'rich-text offset: 10x80 size: 200x24 color: 255.255.255 font: sans"
        "  text: \"a text box\" tabs: none line-spacing: 'default handles: none data: []]"
        "crt: make face! [type: 'base offset: 10x82 size: 1x18 color: 0.0.0 options: reduce [quote caret: tb]]"
        "w: make face! [type: 'window offset: 60x60 size: 360x130 color: 230.230.230"
        "  pane: reduce [rt pic drw lyr tb crt]] view/no-wait w "
        "caret-x: 10 + first caret-to-offset tb 11 crt/offset: as-pair caret-x 82");
    pump(300);
    test_eval("img*: to image! w");
    Shot shot = shot_of_image("img*");
    ASSERT_GT(shot.width, 350);
    ASSERT_GT(shot.height, 125);
    save_png(shot, "screens/text-and-base-faces.png");
    std::printf("[ screenshot for review: screens/text-and-base-faces.png ]\n");
    auto is = [](uint32_t c, uint32_t want) {
        for (int shift : {16, 8, 0})
            if (std::abs(channel(c, shift) - channel(want, shift)) > 40) return false;
        return true;
    };
    auto count = [&](uint32_t want, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += is(shot.at(x, y), want);
        return n;
    };
    struct Spot {
        const char* what;
        int x, y;
        uint32_t colour;
    } spots[] = {
        {"image, top left", 235, 25, 0xFF0000}, {"image, top right", 265, 25, 0x00FF00},
        {"image, bottom left", 235, 55, 0x0000FF}, {"image, bottom right", 265, 55, 0xFFFF00},
        {"draw: the circle's fill", 320, 40, 0x00A000}, {"draw: the box", 305, 63, 0xFF0000},
        {"draw: the face's colour", 345, 15, 0xFFFFFF},
    };
    for (const Spot& p : spots) EXPECT_TRUE(is(shot.at(p.x, p.y), p.colour)) << p.what << std::hex << " " << shot.at(p.x, p.y);
    EXPECT_GT(count(0xFF0000, 10, 10, 210, 70), 10) << "the red run";
    EXPECT_GT(count(0xFFFF00, 10, 10, 210, 70), 40) << "the backdrop";
    EXPECT_GT(count(0x000000, 10, 80, 200, 104), 20) << "the text box's text";
    // the translucent base over the window's grey: blue shows, not alone
    uint32_t veil = shot.at(222, 82);
    EXPECT_GT(channel(veil, 0), channel(veil, 16) + 40) << std::hex << veil;
    EXPECT_GT(channel(veil, 16), 40) << "the window through it " << std::hex << veil;
    int caret = int(std::lround(std::stod(eval_mold("caret-x"))));
    EXPECT_TRUE(dark(shot.at(caret, 92))) << "the caret after the text";
    EXPECT_FALSE(dark(shot.at(caret + 4, 92)));
}

}  // namespace
}  // namespace tev::gui_windows
#endif
