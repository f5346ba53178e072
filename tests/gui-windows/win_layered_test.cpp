// Layered base faces under Wine: which colours make a base layered, the
// pop-up and its companion following the window through real moves, hides
// and shows, the cut at the parent's edge, the picture that goes into it,
// a caret face that stays the caret when it turns layered, a panel's image,
// and the composition window of the input method kept at the caret.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
#include <imm.h>
#include <cmath>
#include <string>
#include <vector>
#include "gui-windows/win_backend.h"
#include "gui-windows/win_base_faces.h"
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

class WinLayered : public ShownFacesTest {
protected:
    static int px(double logical) { return int(std::lround(logical * backend_facts().scale)); }
    // Where a face at `x`x`y` in `parent`'s client area belongs on the screen.
    static POINT on_screen(HWND parent, double x, double y) {
        POINT p{px(x), px(y)};
        ClientToScreen(parent, &p);
        return p;
    }
    static POINT top_left(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return {r.left, r.top};
    }
    static HWND companion(HWND w) {
        return reinterpret_cast<HWND>(GetWindowLongPtrW(w, slot_offset(Slot::companion)));
    }
    // The window's region box, or an empty rectangle when no region cuts it.
    static RECT region_box(HWND w) {
        RECT box{};
        HRGN r = CreateRectRgn(0, 0, 0, 0);
        if (GetWindowRgn(w, r) == ERROR) box = {};
        else GetRgnBox(r, &box);
        DeleteObject(r);
        return box;
    }
};

TEST_F(WinLayered, TransparentColoursMakeABaseLayered) {
    struct Row {
        const char* color;
        bool layered;
    } rows[] = {{"255.255.255.254", true}, {"255.255.255", false}, {"none", true}, {"10.20.30.0", false},
                {"0.0.255.128", true}};
    std::string source = "w: make face! [type: 'window offset: 60x60 size: 300x80 pane: copy []]";
    for (const Row& r : rows)
        source += std::string(" append w/pane make face! [type: 'base offset: 10x10 size: 40x30 color: ") + r.color + "]";
    test_eval((source + " view/no-wait w").c_str());
    for (int i = 0; i < 5; ++i) {
        HWND b = hwnd_of("w/pane/" + std::to_string(i + 1));
        ASSERT_NE(b, nullptr) << rows[i].color;
        EXPECT_EQ(is_layered_base(b), rows[i].layered) << rows[i].color;
        EXPECT_EQ((GetWindowLongW(b, GWL_STYLE) & WS_CHILD) == 0, rows[i].layered) << rows[i].color;
    }
}

// A plain base whose colour turns transparent is made again as a layered
// window, once: flipping it afterwards only draws it again, and the handle
// and slot tables stay where they were.
TEST_F(WinLayered, ABaseTurnsLayeredOnceAndFlippingLeavesTheTablesAlone) {
    test_eval("kid: make face! [type: 'button text: \"in\" offset: 5x5 size: 40x20]"
              "b: make face! [type: 'base offset: 10x10 size: 80x50 color: 200.200.200 pane: reduce [kid]]"
              "w: make face! [type: 'window offset: 60x60 size: 160x100 pane: reduce [b]] view/no-wait w");
    HWND plain = hwnd_of("b");
    HWND button = hwnd_of("kid");
    ASSERT_FALSE(is_layered_base(plain));
    test_eval("b/color: none");
    HWND layered = hwnd_of("b");
    ASSERT_NE(layered, plain);
    EXPECT_TRUE(is_layered_base(layered));
    EXPECT_FALSE(IsWindow(plain));
    ASSERT_TRUE(IsWindow(button)) << "what the base held lives on";
    EXPECT_EQ(GetParent(button), companion(layered)) << "in the layered base's companion";
    int handles = handles_in_use(), slots = slots_in_use();
    test_eval("loop 100 [b/color: 255.255.255 b/color: 255.255.255.254]");
    EXPECT_EQ(hwnd_of("b"), layered);
    EXPECT_EQ(handles_in_use(), handles);
    EXPECT_EQ(slots_in_use(), slots);
}

// The pop-up and its companion stay over the window when the window is
// moved, hidden and shown, and when the face moves, hides or goes.
TEST_F(WinLayered, ALayeredBaseAndItsCompanionFollowTheirWindow) {
    test_eval("kid: make face! [type: 'button text: \"in\" offset: 5x5 size: 40x20]"
              "pnl: make face! [type: 'panel offset: 20x10 size: 140x90 color: 220.220.220"
              "  pane: reduce [lb: make face! [type: 'base offset: 10x15 size: 60x40 color: 255.0.0.128"
              "    pane: reduce [kid]]]]"
              "w: make face! [type: 'window offset: 60x60 size: 200x130 pane: reduce [pnl]] view/no-wait w");
    pump(100);
    HWND win = hwnd_of("w"), panel = hwnd_of("pnl"), lb = hwnd_of("lb");
    ASSERT_TRUE(is_layered_base(lb));
    HWND c = companion(lb);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(GetParent(hwnd_of("kid")), c);
    auto placed = [&](const char* when) {
        POINT want = on_screen(panel, 10, 15);
        POINT got = top_left(lb), comp = top_left(c);
        EXPECT_EQ(got.x, want.x) << when;
        EXPECT_EQ(got.y, want.y) << when;
        EXPECT_EQ(comp.x, want.x) << when << ": the companion";
        EXPECT_EQ(comp.y, want.y) << when << ": the companion";
    };
    placed("shown");
    EXPECT_TRUE(IsWindowVisible(lb));
    EXPECT_TRUE(IsWindowVisible(c));
    // a real move of the top window, as the system makes when it is dragged
    RECT wr{};
    GetWindowRect(win, &wr);
    SetWindowPos(win, nullptr, wr.left + 37, wr.top + 23, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pump(50);
    placed("after the window moved");
    test_eval("w/offset: 150x90");
    pump(50);
    placed("after the script moved the window");
    test_eval("pnl/offset: 5x5");
    pump(50);
    placed("after its panel moved");
    test_eval("lb/offset: 30x20");
    POINT want = on_screen(panel, 30, 20), got = top_left(lb);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(top_left(c).x, want.x);
    ShowWindow(win, SW_HIDE);
    pump(50);
    EXPECT_FALSE(IsWindowVisible(lb)) << "hidden with its window";
    EXPECT_FALSE(IsWindowVisible(c));
    ShowWindow(win, SW_SHOWNA);
    pump(50);
    EXPECT_TRUE(IsWindowVisible(lb)) << "shown with its window";
    EXPECT_TRUE(IsWindowVisible(c));
    test_eval("lb/visible?: false");
    EXPECT_FALSE(IsWindowVisible(lb));
    EXPECT_FALSE(IsWindowVisible(c));
    SetWindowPos(win, nullptr, wr.left, wr.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pump(50);
    EXPECT_FALSE(IsWindowVisible(lb)) << "a hidden face stays hidden when its window moves";
    test_eval("lb/visible?: true");
    EXPECT_TRUE(IsWindowVisible(lb));
    test_eval("lb/size: 90x50");
    RECT size{};
    GetWindowRect(c, &size);
    EXPECT_EQ(size.right - size.left, px(90)) << "the companion takes the new size";
    test_eval("unview/all");
    pump(100);
    EXPECT_FALSE(IsWindow(lb));
    EXPECT_FALSE(IsWindow(c));
}

// Reaching past its parent's client area, a layered base is cut at that
// edge; once it lies inside again the cut goes.
TEST_F(WinLayered, ALayeredBaseIsCutAtItsParentsEdge) {
    test_eval("lb: make face! [type: 'base offset: 150x20 size: 80x40 color: 0.128.0.100]"
              "w: make face! [type: 'window offset: 60x60 size: 200x100 pane: reduce [lb]] view/no-wait w");
    HWND win = hwnd_of("w"), lb = hwnd_of("lb");
    ASSERT_TRUE(is_layered_base(lb));
    RECT cut = region_box(lb);
    RECT client{};
    GetClientRect(win, &client);
    EXPECT_EQ(cut.left, 0);
    EXPECT_EQ(cut.top, 0);
    EXPECT_EQ(cut.right, client.right - px(150)) << "cut where the client area ends";
    EXPECT_EQ(cut.bottom, px(40));
    test_eval("lb/offset: 20x20");
    EXPECT_TRUE(IsRectEmpty(&(cut = region_box(lb)))) << "whole again: no region";
    // the window resized smaller cuts it again (Wine keeps a window's client
    // area 110 wide at least)
    test_eval("lb/offset: 60x20");
    EXPECT_TRUE(IsRectEmpty(&(cut = region_box(lb))));
    RECT wr{};
    GetWindowRect(win, &wr);
    SetWindowPos(win, nullptr, 0, 0, (wr.right - wr.left) - (client.right - px(60)), wr.bottom - wr.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    pump(50);
    GetClientRect(win, &client);
    cut = region_box(lb);
    ASSERT_LT(client.right, px(140));
    EXPECT_EQ(cut.right, client.right - px(60));
}

// Left of its parent's client area, and off the screen's left edge, a
// layered base is placed at its x with its y kept apart, and cut where the
// client area begins.
TEST_F(WinLayered, ALayeredBaseLeftOfItsParentIsPlacedThereAndCut) {
    test_eval("lb: make face! [type: 'base offset: -50x30 size: 80x40 color: 0.128.0.100]"
              "w: make face! [type: 'window offset: 5x60 size: 200x100 pane: reduce [lb]] view/no-wait w");
    HWND win = hwnd_of("w"), lb = hwnd_of("lb");
    ASSERT_TRUE(is_layered_base(lb));
    for (int y : {30, 7}) {
        SCOPED_TRACE(y);
        test_eval(("lb/offset: -50x" + std::to_string(y)).c_str());
        POINT want = on_screen(win, -50, y), got = top_left(lb);
        ASSERT_LT(want.x, 0) << "the test wants a place left of the screen";
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        RECT cut = region_box(lb);
        EXPECT_EQ(cut.left, px(50));
        EXPECT_EQ(cut.top, 0);
        EXPECT_EQ(cut.right, px(80));
        EXPECT_EQ(cut.bottom, px(40));
    }
}

// The picture a layered base puts into its window: its colour with its
// transparency (premultiplied, as the system blends it), its image, its text.
// (Wine under a bare X server shows no layered pop-up's picture on a screen
// read, so the picture is checked where it is made.)
TEST_F(WinLayered, ALayeredPictureHoldsColourTransparencyImageAndText) {
    struct Row {
        const char* face;
        uint32_t centre;  // premultiplied ARGB at the centre; 1: any text pixels, none at the edges
    } rows[] = {
        {"[type: 'base size: 20x10 color: 0.255.0.128]", 0x7F007F00},
        {"[type: 'base size: 20x10 color: 255.255.255.254]", 0x01010101},
        {"[type: 'base size: 20x10 color: none image: make image! reduce [2x2 255.0.0]]", 0xFFFF0000},
        {"[type: 'base size: 20x10 color: none]", 0},
        {"[type: 'base size: 60x30 color: none text: \"HH\" font: make font! [name: \"DejaVu Sans\" size: 14 color: 0.0.0]]", 1},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    for (const Row& r : rows) {
        StackScope scope;
        Cell* face = test_eval((std::string("make face! ") + r.face).c_str());
        int w = r.centre == 1 ? 60 : 20, h = r.centre == 1 ? 30 : 10;
        std::vector<uint32_t> px(size_t(w * h), 0xDEADBEEF);
        uint32_t id = view::face_id_bind(face);
        ASSERT_TRUE(base_paint_pixels(id, dc, px.data(), w, h)) << r.face;
        view::face_id_release(id);
        if (r.centre != 1) {
            EXPECT_EQ(px[size_t(h / 2 * w + w / 2)], r.centre) << r.face << std::hex << " got " << px[size_t(h / 2 * w + w / 2)];
            continue;
        }
        int inked = 0, edges = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool edge = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
                if (px[size_t(y * w + x)] >> 24) ++(edge ? edges : inked);
            }
        EXPECT_GT(inked, 20) << "the text, centred";
        EXPECT_EQ(edges, 0);
    }
    // an id whose face has gone (its view unviewed while a picture was due)
    // leaves the picture clear, never another face's
    StackScope scope;
    uint32_t gone = view::face_id_bind(test_eval("make face! [type: 'base size: 20x10 color: 255.0.0]"));
    view::face_id_release(gone);
    uint32_t other = view::face_id_bind(test_eval("make face! [type: 'base size: 20x10 color: 0.0.255]"));  // may take its entry
    std::vector<uint32_t> px(200, 0xDEADBEEF);
    ASSERT_TRUE(base_paint_pixels(gone, dc, px.data(), 20, 10));
    EXPECT_EQ(px[105], 0u) << std::hex << px[105];
    view::face_id_release(other);
    DeleteDC(dc);
}

// The console's caret blinks by turning 255.255.255.254: the layered window
// it becomes still drives the system caret, and the input method composes
// at the caret in the target's font.
TEST_F(WinLayered, ACaretTurnedLayeredStaysTheCaretAndTheImeComposesThere) {
    test_eval("tgt: make face! [type: 'base offset: 10x10 size: 150x80 color: white"
              "  font: make font! [name: \"DejaVu Sans Mono\" size: 12]]"
              "crt: make face! [type: 'base offset: 30x20 size: 2x16 color: 0.0.0 options: reduce [quote caret: tgt]]"
              "w: make face! [type: 'window offset: 60x60 size: 200x120 pane: reduce [tgt crt]] view/no-wait w");
    HWND target = hwnd_of("tgt");
    auto caret = [] {
        GUITHREADINFO g{};
        g.cbSize = sizeof g;
        GetGUIThreadInfo(GetCurrentThreadId(), &g);
        return g;
    };
    test_eval("crt/color: 255.255.255.254");
    ASSERT_TRUE(is_layered_base(hwnd_of("crt")));
    test_eval("crt/offset: 44x30");
    GUITHREADINFO g = caret();
    EXPECT_EQ(g.hwndCaret, target);
    EXPECT_EQ(g.rcCaret.left, px(44));
    EXPECT_EQ(g.rcCaret.top, px(30));
    POINT want = on_screen(hwnd_of("w"), 44, 30);  // the caret's own window, over the window
    EXPECT_EQ(top_left(hwnd_of("crt")).x, want.x);

    HIMC ime = ImmGetContext(target);
    ASSERT_NE(ime, nullptr);
    COMPOSITIONFORM form{};
    ASSERT_TRUE(ImmGetCompositionWindow(ime, &form));
    EXPECT_EQ(form.dwStyle, DWORD(CFS_POINT));
    EXPECT_EQ(form.ptCurrentPos.x, px(44));
    EXPECT_EQ(form.ptCurrentPos.y, px(30));
    EXPECT_FALSE(key_state().ime_composing);
    SendMessageW(target, WM_IME_STARTCOMPOSITION, 0, 0);
    EXPECT_TRUE(key_state().ime_composing);
    LOGFONTW lf{};
    ASSERT_TRUE(ImmGetCompositionFontW(ime, &lf));
    EXPECT_STREQ(lf.lfFaceName, L"DejaVu Sans Mono") << "the composition takes the face's font";
    SendMessageW(target, WM_IME_ENDCOMPOSITION, 0, 0);
    EXPECT_FALSE(key_state().ime_composing);
    ImmReleaseContext(target, ime);
    // a base that holds no caret leaves the composing flag alone
    SendMessageW(hwnd_of("crt"), WM_IME_STARTCOMPOSITION, 0, 0);
    EXPECT_FALSE(key_state().ime_composing);
}

// The controls of a layered base live in its companion, which must show
// them and take their clicks while its own background lets the base show:
// the background is painted in a key colour the system leaves out (a
// companion made wholly transparent would hide its controls too), a click
// on a button there reaches the button's actor, and the companion's
// background passes the pointer on. A panel there is an ordinary child
// that paints itself. That the system leaves the key out of the picture
// and passes clicks on it through only real Windows can show.
TEST_F(WinLayered, ACompanionShowsItsControlsAndLetsItsBackgroundThrough) {
    test_eval("hits: 0 pimg: make image! reduce [4x4 0.0.255]"
              "btn: make face! [type: 'button text: \"go\" offset: 5x5 size: 50x24 actors: make object! ["
              "  on-click: func [f e] [hits: hits + 1]]]"
              "pnl: make face! [type: 'panel offset: 60x5 size: 40x30 color: 255.255.0 image: pimg]"
              "lb: make face! [type: 'base offset: 10x10 size: 120x60 color: none pane: reduce [btn pnl]]"
              "w: make face! [type: 'window offset: 60x60 size: 200x100 pane: reduce [lb]] view/no-wait w");
    pump(300);
    HWND base = hwnd_of("lb"), button = hwnd_of("btn"), panel = hwnd_of("pnl");
    ASSERT_TRUE(is_layered_base(base));
    HWND c = companion(base);
    ASSERT_NE(c, nullptr);
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD how = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(c, &key, &alpha, &how));
    EXPECT_EQ(how, DWORD(LWA_COLORKEY)) << "not faded as a whole";
    EXPECT_EQ(key, COMPANION_KEY);
    // its background is the key, nothing else
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(GetDC(nullptr), 8, 8);
    HGDIOBJ old = SelectObject(mem, bmp);
    SendMessageW(c, WM_ERASEBKGND, WPARAM(mem), 0);
    EXPECT_EQ(GetPixel(mem, 4, 4), COMPANION_KEY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);

    EXPECT_EQ(GetParent(panel), c) << "the panel lives in the companion";
    EXPECT_FALSE(GetWindowLongW(panel, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_TRUE(GetWindowLongW(panel, GWL_STYLE) & WS_CHILD);
    Shot shot = capture(panel);
    ASSERT_GT(shot.width, 0);
    uint32_t inside = shot.at(shot.width / 2, shot.height / 2);
    EXPECT_EQ(inside, 0x0000FFu) << "the panel's image, drawn: " << std::hex << inside;

    // a real click on the button reaches its actor; the pointer over the
    // companion's background belongs to the base beneath
    RECT r{};
    GetWindowRect(button, &r);
    POINT mid{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    EXPECT_EQ(WindowFromPoint(mid), button);
    POINT open_part = on_screen(hwnd_of("w"), 10 + 60, 10 + 50);
    EXPECT_NE(WindowFromPoint(open_part), c);
    SetForegroundWindow(hwnd_of("w"));
    SetCursorPos(mid.x, mid.y);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
    pump(200);
    EXPECT_EQ(eval_mold("hits"), "1");
}

// Without a renderer drawing it, a panel still shows its image.
TEST_F(WinLayered, APanelShowsItsImage) {
    test_eval("pimg: make image! reduce [4x4 0.0.255]"
              "p: make face! [type: 'panel offset: 10x10 size: 80x50 color: 255.255.0 image: pimg]"
              "w: make face! [type: 'window offset: 60x60 size: 120x80 color: 255.255.255 pane: reduce [p]]"
              "view/no-wait w");
    pump(300);
    Shot shot = capture(hwnd_of("w"));
    uint32_t c = shot.at(px(50), px(35));
    EXPECT_GT(channel(c, 0), 200) << std::hex << c;
    EXPECT_LT(channel(c, 8), 40) << std::hex << c;
}

}  // namespace
}  // namespace tev::gui_windows
#endif
