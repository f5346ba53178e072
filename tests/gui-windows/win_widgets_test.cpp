// The native widgets' events on real windows (Windows build, under Wine with
// a virtual X server), driven by input the way a user gives it: menu entries
// picked with the keyboard, the right button, clicks on tabs and calendar
// days, the scroll bar's arrow and the wheel; and a window's scroll bars
// following its scroller! objects.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <algorithm>
#include <string>
#include <vector>
#include "datatypes/image.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_native_views.h"
#include "gui-windows/win_widgets.h"
#include "gui-windows/window_slots.h"
#include "tests/gui-windows/win_screens.h"
#include "tests/gui-windows/win_test_support.h"
#include "tests/interpreter/reader.h"
#include "view/backend.h"

namespace tev::gui_windows {
namespace {

using namespace wintest;

// Runs the back end's own loop (its pre-processing makes the mouse, wheel
// and key events) for `ms` milliseconds.
void run_loop(DWORD ms) {
    DWORD end = GetTickCount() + ms;
    do {
        view::backend().do_events(true);
        Sleep(10);
    } while (GetTickCount() < end);
}

void post_keys(HWND w, std::initializer_list<WPARAM> keys) {
    for (WPARAM k : keys) {
        PostMessageW(w, WM_KEYDOWN, k, 1);
        PostMessageW(w, WM_KEYUP, k, 0xC0000001);
    }
}

void click_at(HWND w, int x, int y) {
    PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

class WinWidgets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(view::backend().name, "windows");
        ensure_window_layer();
        test_eval("system/view/auto-sync?: true  rec: copy []  answer: none");
        start_views = native_counts().views;
        start_handles = handles_in_use();
        start_slots = slots_in_use();
    }
    void TearDown() override {
        if (eval_mold("value? 'saved-awake") == "true") test_eval("system/view/awake: :saved-awake");
        test_eval("unview/all");
        pump(100);
        test_eval("w: none  recycle");
        EXPECT_EQ(native_counts().views, start_views);
        // Images a test made may outlive it in the event records' faces.
        if (!made_images) {
            EXPECT_EQ(handles_in_use(), start_handles);
        }
        EXPECT_EQ(slots_in_use(), start_slots);
    }
    int start_views = 0, start_handles = 0, start_slots = 0;
    bool made_images = false;
};

// ------------------------------------------------------------------ menus

TEST_F(WinWidgets, TheThirdEntryOfAMenuBarsSubmenuReportsItsWord) {
    test_eval("w: make face! [type: 'window offset: 40x40 size: 220x120"
              "  menu: [\"File\" [\"Open\" open \"Save\" save \"Quit\" quit] \"Help\" help]]"
              "view/no-wait w");
    HWND w = hwnd_of("w");
    ASSERT_NE(w, nullptr);
    record_fields("event/type event/picked");
    // The keys wait in the queue for the menu's own loop.
    post_keys(w, {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    SendMessageW(w, WM_SYSCOMMAND, SC_KEYMENU, 0);
    run_loop(200);
    std::string events = recorded();
    EXPECT_NE(events.find("[menu quit]"), std::string::npos) << events;
    EXPECT_EQ(events.find("[menu open]"), std::string::npos) << events;
}

TEST_F(WinWidgets, TheRightButtonOpensAFacesContextMenuButNotAWindowsBar) {
    test_eval("b: make face! [type: 'base offset: 10x10 size: 100x60"
              "  menu: [\"One\" one \"Two\" [\"Deep\" deep] --- \"Three\" three \"Four\" 4]]"
              "w: make face! [type: 'window offset: 40x40 size: 220x120 pane: reduce [b]"
              "  menu: [\"File\" [\"Quit\" quit]]]"
              "view/no-wait w");
    HWND bw = hwnd_of("b"), w = hwnd_of("w");
    ASSERT_NE(bw, nullptr);
    record_fields("event/type event/picked event/face/type");
    // Down passes the separator: One, Two, Three.
    post_keys(w, {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    MSG right = message(bw, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
    EXPECT_EQ(pre_process(&right), 0);  // the menu took the press
    EXPECT_TRUE(menu_state().context_menu_shown);
    std::string events = recorded();
    EXPECT_NE(events.find("[alt-down none base]"), std::string::npos) << events;
    EXPECT_NE(events.find("[menu three base]"), std::string::npos) << events;
    // An entry whose value is no word reports none.
    clear_recorded();
    post_keys(w, {VK_UP, VK_RETURN});
    pre_process(&right);
    EXPECT_NE(recorded().find("[menu none base]"), std::string::npos) << recorded();
    // The window's own menu is a bar: no context menu over it.
    clear_recorded();
    MSG on_window = message(w, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(150, 90));
    EXPECT_EQ(pre_process(&on_window), 1);
    EXPECT_FALSE(menu_state().context_menu_shown);
    EXPECT_EQ(recorded(), "[[alt-down none window]]");
    // With `popup` first it is a context menu; Escape closes it unpicked.
    test_eval("w/menu: [popup \"Only\" only]");
    EXPECT_EQ(GetMenu(w), nullptr);
    clear_recorded();
    post_keys(w, {VK_ESCAPE});
    EXPECT_EQ(pre_process(&on_window), 0);
    EXPECT_TRUE(menu_state().context_menu_shown);
    EXPECT_EQ(recorded(), "[[alt-down none window]]");
    // A `stop` from the alt-down handler keeps the menu closed.
    test_eval("answer: 'stop");
    EXPECT_EQ(pre_process(&right), 0);
    EXPECT_FALSE(menu_state().context_menu_shown);
}

TEST_F(WinWidgets, MenuBlocksThatCannotBeMenusRaiseErrorsBeforeAnythingIsMade) {
    test_eval("b: make face! [type: 'base offset: 0x0 size: 50x50 menu: [\"Fine\" fine]]"
              "w: make face! [type: 'window offset: 40x40 size: 220x120 pane: reduce [b]"
              "  menu: [\"File\" [\"Open\" open]]]"
              "view/no-wait w");
    HWND w = hwnd_of("w");
    HMENU bar = GetMenu(w);
    ASSERT_NE(bar, nullptr);
    test_eval("big-menu: copy [] repeat i 1000 [append big-menu reduce [form i 'x]]"
              "deep-menu: copy [\"A\"] dd: deep-menu repeat i 80 [append/only dd dd: copy [\"B\"]]"
              "cyc: copy [\"Loop\"] append/only cyc cyc");
    for (const char* c : {"w/menu: cyc", "w/menu: deep-menu", "w/menu: reduce [\"Big\" big-menu]"}) {
        EXPECT_EQ(eval_mold((std::string("error? try [") + c + "]").c_str()), "true") << c;
        EXPECT_EQ(GetMenu(w), bar) << c;  // the old bar stays
    }
    EXPECT_EQ(eval_mold("error? try [view/no-wait make face! [type: 'window size: 50x50 menu: cyc]]"), "true");
    // Values of other types are skipped, not errors.
    test_eval("w/menu: [\"A\" 1.5 #\"c\" \"B\" [\"C\" [] 3] none \"D\" d]");
    ASSERT_NE(GetMenu(w), nullptr);
    EXPECT_EQ(GetMenuItemCount(GetMenu(w)), 3);
    // A context menu that holds itself is not shown, and nothing breaks.
    test_eval("b/menu: cyc");
    MSG right = message(hwnd_of("b"), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(pre_process(&right), 1);
    EXPECT_FALSE(menu_state().context_menu_shown);
}

// ------------------------------------------------------------------ button images, cursors

TEST_F(WinWidgets, ButtonsShowOneImageOrSixStatesAndCursorsComeFromImages) {
    made_images = true;
    test_eval("img-red: make image! [16x12 255.0.0]  img-blue: make image! [8x8 0.0.255]"
              "one: make face! [type: 'button text: \"One\" offset: 0x0 size: 60x30 image: img-red]"
              "six: make face! [type: 'toggle text: \"Six\" offset: 70x0 size: 60x30"
              "  image: reduce [img-red img-blue 'nothing img-red img-blue img-blue]]"
              "sized: make face! [type: 'button offset: 140x0 size: 60x30 image: reduce [img-blue 20x10]]"
              "plain: make face! [type: 'button text: \"Plain\" offset: 0x40 size: 60x30]"
              "pointer: make face! [type: 'base offset: 70x40 size: 60x30 options: compose [cursor: (img-red)]]"
              "w: make face! [type: 'window offset: 40x40 size: 220x100 pane: reduce [one six sized plain pointer]]"
              "view/no-wait w");
    EXPECT_EQ(image_list_count(hwnd_of("one")), 1);
    EXPECT_EQ(image_list_count(hwnd_of("six")), 6);
    EXPECT_EQ(image_list_count(hwnd_of("sized")), 1);
    EXPECT_EQ(image_list_count(hwnd_of("plain")), 0);
    int iw = 0, ih = 0;
    EXPECT_EQ(image_list_count(hwnd_of("sized"), &iw, &ih), 1);
    EXPECT_EQ(iw, 20);
    EXPECT_EQ(ih, 10);
    // Replaced: the new list; taken away: none. The old lists are destroyed
    // (the handle counts are checked at the end).
    test_eval("one/image: reduce [img-blue img-red]  plain/image: img-blue  six/image: none");
    EXPECT_EQ(image_list_count(hwnd_of("one")), 6);
    EXPECT_EQ(image_list_count(hwnd_of("plain")), 1);
    EXPECT_EQ(image_list_count(hwnd_of("six")), 0);

    auto cursor = [] {
        return HCURSOR(GetWindowLongPtrW(hwnd_of("pointer"), slot_offset(Slot::cursor)) & ~LONG_PTR(CURSOR_OVER_BIT));
    };
    HCURSOR made = cursor();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, LoadCursorW(nullptr, IDC_ARROW));
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(made, &ii));
    BITMAP bm{};
    GetObjectW(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 16);
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
    if (ii.hbmMask) DeleteObject(ii.hbmMask);
    // Replaced by a system cursor, the made one is destroyed.
    test_eval("pointer/options: [cursor: hand]");
    EXPECT_EQ(cursor(), LoadCursorW(nullptr, IDC_HAND));
    EXPECT_FALSE(GetIconInfo(made, &ii));
    // Anything else as a cursor changes nothing and raises nothing.
    for (const char* v : {"pointer/options: [cursor: 12]", "pointer/options: [cursor: \"x\"]",
                          "pointer/options: [cursor]", "pointer/options: 'cursor"})
        EXPECT_EQ(eval_mold((std::string("error? try [") + v + "]").c_str()), "false") << v;
    EXPECT_EQ(cursor(), LoadCursorW(nullptr, IDC_HAND));
    test_eval("img-red: img-blue: one: six: sized: plain: pointer: none");  // the images' handles go with them
}

// An image to a bitmap and back: at its own size and scaled by the nearest
// pixel, odd sizes and 1x1, straight alpha kept; read back bottom-up (as
// the system hands out bitmaps by default) and flipped, each pixel is its
// nearest source pixel, alpha too. No pixels or a size of 0: no bitmap.
TEST_F(WinWidgets, ImagesBecomeBitmapsAndComeBack) {
    struct Row { uint32_t w, h, to_w, to_h; } rows[] = {
        {1, 1, 1, 1}, {3, 5, 3, 5}, {7, 1, 7, 1}, {1, 9, 1, 9}, {3, 2, 6, 4}, {5, 3, 16, 16}, {4, 4, 2, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h) + " to " + std::to_string(r.to_w) + "x" +
                     std::to_string(r.to_h));
        std::vector<uint32_t> source(size_t(r.w) * r.h);
        for (uint32_t i = 0; i < source.size(); ++i)  // every channel and alpha differ from pixel to pixel
            source[i] = (i * 37 % 256) << 24 | (i * 11 + 5) % 256 << 16 | (i * 3 + 70) % 256 << 8 | (i + 9) % 256;
        HBITMAP bmp = bitmap_of_image(view::ImageSpec{r.w, r.h, source}, r.to_w, r.to_h);
        ASSERT_NE(bmp, nullptr);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = LONG(r.to_w);
        bi.bmiHeader.biHeight = LONG(r.to_h);  // bottom-up
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        std::vector<uint32_t> rows_up(size_t(r.to_w) * r.to_h);
        HDC dc = GetDC(nullptr);
        int got = GetDIBits(dc, bmp, 0, r.to_h, rows_up.data(), &bi, DIB_RGB_COLORS);
        ReleaseDC(nullptr, dc);
        DeleteObject(bmp);
        ASSERT_EQ(got, int(r.to_h));
        std::vector<uint32_t> flipped(rows_up.size());
        for (uint32_t y = 0; y < r.to_h; ++y)
            std::copy_n(rows_up.begin() + size_t(r.to_h - 1 - y) * r.to_w, r.to_w, flipped.begin() + size_t(y) * r.to_w);
        for (uint32_t y = 0; y < r.to_h; ++y)
            for (uint32_t x = 0; x < r.to_w; ++x) {
                // the source pixel under the target pixel's centre
                uint32_t sx = (2 * x + 1) * r.w / (2 * r.to_w), sy = (2 * y + 1) * r.h / (2 * r.to_h);
                ASSERT_EQ(flipped[size_t(y) * r.to_w + x], source[size_t(sy) * r.w + sx]) << x << "," << y;
            }
    }
    EXPECT_EQ(bitmap_of_image(view::ImageSpec{}, 4, 4), nullptr);
    const view::ImageSpec one{1, 1, {0xFF102030}};
    EXPECT_EQ(bitmap_of_image(one, 0, 4), nullptr);
    EXPECT_EQ(bitmap_of_image(one, 4, 0), nullptr);
}

// An image that makes no cursor raises a clear error and leaves the cursor
// there was; nothing made on the way is left behind.
TEST_F(WinWidgets, AnImageThatMakesNoCursorRaisesAndKeepsTheOldOne) {
    made_images = true;
    test_eval("img: make image! [16x16 0.0.255]  empty: make image! 0x0 "
              "pointer: make face! [type: 'base offset: 0x0 size: 60x30 options: compose [cursor: (img)]]"
              "w: make face! [type: 'window offset: 40x40 size: 100x60 pane: reduce [pointer]]"
              "view/no-wait w");
    auto cursor = [] {
        return HCURSOR(GetWindowLongPtrW(hwnd_of("pointer"), slot_offset(Slot::cursor)) & ~LONG_PTR(CURSOR_OVER_BIT));
    };
    HCURSOR made = cursor();
    ASSERT_NE(made, nullptr);
    DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    DWORD user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(eval_mold("e: try [pointer/options: compose [cursor: (empty)]]  reduce [e/type e/id image? e/arg1]"),
                  "[script invalid-arg true]");
        ASSERT_EQ(cursor(), made) << i;
    }
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdi);
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), user);
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(made, &ii));  // the old one lives on
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
    if (ii.hbmMask) DeleteObject(ii.hbmMask);
    test_eval("img: empty: pointer: none");
}

// A button of six images, one colour each, taken through its states by the
// pointer and the keyboard focus as a user does. The list is in the
// system's state order: normal, hot, pressed, disabled, defaulted (a focused
// push button is drawn as the default one), stylus-hot (no mouse reaches
// it). The pixels cannot say which image shows here: this test program has
// no manifest, so its buttons are the older class, which neither keeps nor
// draws an image list (tev.exe asks for version 6; screens/button-states.png
// shows the plain face). So each state the control reports under real input
// is checked, with the colour of the list's entry for that state.
TEST_F(WinWidgets, AButtonsStatesUnderThePointerPickTheirImages) {
    made_images = true;
    test_eval("states: collect [foreach c [255.0.0 0.255.0 0.0.255 255.255.0 255.0.255 0.255.255] [keep make image! "
              "  reduce [16x16 c]]]"
              "six: make face! [type: 'button offset: 20x20 size: 60x40 image: states]"
              "other: make face! [type: 'button text: \"Other\" offset: 100x20 size: 60x40]"
              "w: make face! [type: 'window offset: 40x40 size: 200x100 pane: reduce [six other]]"
              "view/no-wait w");
    HWND six = hwnd_of("six"), w = hwnd_of("w");
    ASSERT_NE(six, nullptr);
    ASSERT_EQ(image_list_count(six), 6);
    EXPECT_TRUE(GetWindowLongW(six, GWL_STYLE) & BS_BITMAP);
    auto list = reinterpret_cast<HIMAGELIST>(GetWindowLongPtrW(six, slot_offset(Slot::resource)));
    using DrawFn = BOOL(WINAPI*)(HIMAGELIST, int, HDC, int, int, UINT);
    auto draw = reinterpret_cast<DrawFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"comctl32.dll"), "ImageList_Draw")));
    ASSERT_NE(draw, nullptr);
    // The colour of entry i, drawn into a bitmap of its own.
    auto entry = [&](int i) {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
        HGDIOBJ old = SelectObject(dc, bmp);
        draw(list, i, dc, 0, 0, ILD_NORMAL);
        COLORREF c = GetPixel(dc, 8, 8);
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
    };
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(entry(i), colours[i]) << i;

    // The entry a state draws: disabled first, then pressed, hot, focused.
    auto state_entry = [&] {
        run_loop(150);
        LRESULT st = SendMessageW(six, BM_GETSTATE, 0, 0);
        int i = !IsWindowEnabled(six) ? 3 : st & BST_PUSHED ? 2 : st & BST_HOT ? 1 : st & BST_FOCUS ? 4 : 0;
        return entry(i);
    };
    auto mouse = [](DWORD flags) {
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = flags;
        ::SendInput(1, &in, sizeof(INPUT));
    };
    SetForegroundWindow(w);
    SetFocus(hwnd_of("other"));
    RECT r{};
    GetWindowRect(six, &r);
    SetCursorPos(r.right + 200, r.bottom + 200);
    mouse(MOUSEEVENTF_MOVE);
    EXPECT_EQ(state_entry(), colours[0]) << "normal";
    save_png(capture(w), "screens/button-states.png");
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    mouse(MOUSEEVENTF_MOVE);
    uint32_t hover = state_entry();  // the older button has no hot state: normal
    EXPECT_TRUE(hover == colours[1] || hover == colours[0]) << std::hex << hover;
    mouse(MOUSEEVENTF_LEFTDOWN);
    EXPECT_EQ(state_entry(), colours[2]) << "pressed";
    mouse(MOUSEEVENTF_LEFTUP);
    SetCursorPos(r.right + 200, r.bottom + 200);  // the click left the focus on it
    mouse(MOUSEEVENTF_MOVE);
    EXPECT_EQ(state_entry(), colours[4]) << "focused";
    SetFocus(hwnd_of("other"));
    test_eval("six/enabled?: false");
    EXPECT_EQ(state_entry(), colours[3]) << "disabled";
    // Without images the button shows its text again.
    test_eval("six/image: none");
    EXPECT_FALSE(GetWindowLongW(six, GWL_STYLE) & BS_BITMAP);
    test_eval("states: six: other: none");
}

// ------------------------------------------------------------------ tab panels

TEST_F(WinWidgets, TabClicksAndScriptsSwitchPagesOneSelectAndChangeEach) {
    test_eval("p1: make face! [type: 'panel size: 100x60 color: 255.0.0]"
              "p2: make face! [type: 'panel size: 100x60 color: 0.255.0]"
              "p3: make face! [type: 'panel size: 100x60 color: 0.0.255]"
              "tp: make face! [type: 'tab-panel offset: 10x10 size: 200x120 data: [\"One\" \"Two\" \"Three\"]"
              "  selected: 1 pane: reduce [p1 p2 p3]]"
              "w: make face! [type: 'window offset: 40x40 size: 240x160 pane: reduce [tp]]"
              "view/no-wait w");
    HWND tab = hwnd_of("tp");
    ASSERT_NE(tab, nullptr);
    auto visible = [](const char* page) { return IsWindowVisible(hwnd_of(page)) != FALSE; };
    EXPECT_TRUE(visible("p1"));
    EXPECT_FALSE(visible("p2"));
    record_fields("event/type event/picked tp/selected");
    RECT r{};
    SendMessageW(tab, TCM_GETITEMRECT, 1, LPARAM(&r));
    click_at(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    pump(100);
    EXPECT_EQ(recorded(), "[[select 1 1] [change 2 2]]");  // select with the tab left, change with the new one
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_FALSE(visible("p1"));
    EXPECT_TRUE(visible("p2"));
    EXPECT_EQ(eval_mold("reduce [p1/visible? p2/visible?]"), "[false true]");
    clear_recorded();
    test_eval("tp/selected: 3");
    EXPECT_EQ(recorded(), "[[select 2 3] [change 3 3]]");  // the script set `selected` first
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(visible("p3"));
    EXPECT_FALSE(visible("p2"));
    // Refused by `stop`: by script `selected` comes back, by click nothing moves.
    clear_recorded();
    test_eval("answer: 'stop  tp/selected: 1");
    EXPECT_EQ(eval_mold("tp/selected"), "3");
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 2);
    SendMessageW(tab, TCM_GETITEMRECT, 0, LPARAM(&r));
    click_at(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    pump(100);
    EXPECT_EQ(recorded(), "[[select 3 1] [select 3 3]]");
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(visible("p3"));
    // Hiding the tab panel hides its page with it.
    test_eval("answer: none  tp/visible?: false");
    EXPECT_FALSE(visible("p3"));
}

// A page lies over the content rectangle the control reports, inside its
// client area (it once reached past the right and bottom edges); a layered
// base on a page goes where the page is and hides with it.
TEST_F(WinWidgets, TabPagesLieInsideTheControlAndTakeLayeredBasesAlong) {
    test_eval("lb: make face! [type: 'base offset: 10x8 size: 40x30]"  // no colour: a layered window
              "p1: make face! [type: 'panel color: 255.0.0 pane: reduce [lb]]"
              "p2: make face! [type: 'panel color: 0.255.0]"
              "tp: make face! [type: 'tab-panel offset: 20x15 size: 200x150 data: [\"One\" \"Two\"]"
              "  pane: reduce [p1 p2]]"
              "w: make face! [type: 'window offset: 60x60 size: 260x200 pane: reduce [tp]]"
              "view/no-wait w");
    HWND tab = hwnd_of("tp"), page = hwnd_of("p1"), base = hwnd_of("lb");
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(GetWindowLongW(base, GWL_EXSTYLE) & WS_EX_LAYERED);
    RECT client{}, content{};
    GetClientRect(tab, &client);
    content = client;
    SendMessageW(tab, TCM_ADJUSTRECT, FALSE, LPARAM(&content));
    for (const char* name : {"p1", "p2"}) {
        HWND p = hwnd_of(name);
        ASSERT_EQ(GetParent(p), tab) << name;
        RECT r = rect_in_parent(p);
        // One pixel left of the content and over the border drawn on the other sides.
        EXPECT_EQ(r.left, content.left - 3) << name;
        EXPECT_EQ(r.top, content.top - 1) << name;
        EXPECT_EQ(r.right, content.right + 1) << name;
        EXPECT_EQ(r.bottom, content.bottom + 2) << name;
        EXPECT_GE(r.left, 0) << name;
        EXPECT_LE(r.right, client.right) << name;
        EXPECT_LE(r.bottom, client.bottom) << name;
        EXPECT_EQ(eval_mold((std::string("reduce [to pair! ") + name + "/offset to pair! " + name + "/size]").c_str()),
                  "[" + std::to_string(r.left) + "x" + std::to_string(r.top) + " " + std::to_string(r.right - r.left) +
                      "x" + std::to_string(r.bottom - r.top) + "]")
            << name;
    }
    // The layered base sits at its offset in the page, on the screen.
    auto base_at_its_place = [&] {
        POINT origin{0, 0};
        ClientToScreen(page, &origin);
        RECT b{};
        GetWindowRect(base, &b);
        return b.left == origin.x + 10 && b.top == origin.y + 8 && b.right - b.left == 40 && b.bottom - b.top == 30;
    };
    EXPECT_TRUE(IsWindowVisible(base));
    EXPECT_TRUE(base_at_its_place());
    // The window moved: the base goes with it.
    SetWindowPos(hwnd_of("w"), nullptr, 90, 110, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pump(50);
    EXPECT_TRUE(base_at_its_place());
    // Its page hidden by a click on the other tab: the base is hidden too; back again, shown.
    RECT item{};
    SendMessageW(tab, TCM_GETITEMRECT, 1, LPARAM(&item));
    click_at(tab, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
    pump(100);
    ASSERT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_FALSE(IsWindowVisible(page));
    EXPECT_FALSE(IsWindowVisible(base));
    test_eval("tp/selected: 1");
    EXPECT_TRUE(IsWindowVisible(base));
    EXPECT_TRUE(base_at_its_place());
}

// ------------------------------------------------------------------ calendar

TEST_F(WinWidgets, ACalendarClickedReadsItsDayBackIntoData) {
    test_eval("cal: make face! [type: 'calendar offset: 0x0 size: 250x180 data: 15-Mar-2024]"
              "odd: make face! [type: 'calendar offset: 0x190 size: 250x180 data: \"not a date\"]"
              "w: make face! [type: 'window offset: 40x40 size: 260x380 pane: reduce [cal odd]]"
              "view/no-wait w");
    HWND cal = hwnd_of("cal");
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(eval_mold("date? odd/data"), "true");  // the control's own date
    record_fields("event/type cal/data");
    // The day 20 of the month shown, found by hit-testing the control.
    RECT rc{};
    GetClientRect(cal, &rc);
    POINT day20{-1, -1};
    for (int y = 0; y < rc.bottom && day20.x < 0; y += 3)
        for (int x = 0; x < rc.right && day20.x < 0; x += 3) {
            MCHITTESTINFO hit{};
            hit.cbSize = sizeof hit;
            hit.pt = {x, y};
            SendMessageW(cal, MCM_HITTEST, 0, LPARAM(&hit));
            if (hit.uHit == MCHT_CALENDARDATE && hit.st.wDay == 20 && hit.st.wMonth == 3) day20 = hit.pt;
        }
    ASSERT_GE(day20.x, 0);
    click_at(cal, day20.x, day20.y);
    pump(100);
    EXPECT_EQ(eval_mold("cal/data"), "20-Mar-2024");
    EXPECT_NE(recorded().find("[change 20-Mar-2024]"), std::string::npos) << recorded();
    // A year the control cannot show: held to 1601, and where the control
    // refuses even that, `data` reads back what it shows; `data` that is no
    // date reads back too.
    for (const char* set : {"cal/data: 1-Jan-1500", "cal/data: \"not a date\""}) {
        test_eval(set);
        SYSTEMTIME st{};
        SendMessageW(cal, MCM_GETCURSEL, 0, LPARAM(&st));
        EXPECT_EQ(eval_mold("reduce [cal/data/year cal/data/month cal/data/day]"),
                  "[" + std::to_string(st.wYear) + " " + std::to_string(st.wMonth) + " " + std::to_string(st.wDay) + "]")
            << set;
        EXPECT_TRUE(st.wYear == 1601 || st.wYear == 2024) << st.wYear;
    }
}

// Made at the default size (too small for a whole week on this system), a
// calendar grows to the control's own minimum and says so in `size`; a
// larger one keeps its size.
TEST_F(WinWidgets, ACalendarGrowsToTheControlsMinimumSize) {
    test_eval("small: make face! [type: 'calendar offset: 0x0 size: 161x149 data: 15-Mar-2024]"
              "large: make face! [type: 'calendar offset: 0x200 size: 400x300 data: 15-Mar-2024]"
              "w: make face! [type: 'window offset: 40x40 size: 420x520 pane: reduce [small large]]"
              "view/no-wait w");
    HWND small = hwnd_of("small"), large = hwnd_of("large");
    ASSERT_NE(small, nullptr);
    RECT need{}, have{};
    ASSERT_TRUE(SendMessageW(small, MCM_GETMINREQRECT, 0, LPARAM(&need)));
    GetClientRect(small, &have);
    EXPECT_GE(have.right, need.right - need.left);
    EXPECT_GE(have.bottom, need.bottom - need.top);
    EXPECT_TRUE(have.right > 161 || have.bottom > 149) << "the default size fits here: nothing was shown";
    EXPECT_EQ(eval_mold("small/size"), std::to_string(have.right) + "x" + std::to_string(have.bottom));
    GetClientRect(large, &have);
    EXPECT_EQ(have.right, 400);
    EXPECT_EQ(have.bottom, 300);
    EXPECT_EQ(eval_mold("large/size"), "400x300");
}

// ------------------------------------------------------------------ fields, areas, sliders

// An area's tab stops come from its `tabs` option (characters), four
// without one. (The cue banner of a field's `hint` needs the newer common
// controls, which this test program does not ask for: wine_gallery_shots
// looks at it in tev.exe.)
TEST_F(WinWidgets, AnAreasTabStopsComeFromItsTabsOption) {
    test_eval("a4: make face! [type: 'area offset: 10x10 size: 200x50 text: \"^-X\"]"
              "a8: make face! [type: 'area offset: 10x70 size: 200x50 text: \"^-X\" options: [tabs: 8]]"
              "a2: make face! [type: 'area offset: 10x130 size: 200x50 text: \"^-X\" options: [tabs: 2]]"
              "w: make face! [type: 'window offset: 40x40 size: 240x200 pane: reduce [a4 a8 a2]]"
              "view/no-wait w");
    ASSERT_NE(hwnd_of("a4"), nullptr);
    // The tab's width: where the X after it starts, from where the tab does.
    auto tab_width = [](HWND area) {
        LRESULT tab = SendMessageW(area, EM_POSFROMCHAR, 0, 0), x = SendMessageW(area, EM_POSFROMCHAR, 1, 0);
        return int(short(LOWORD(x))) - int(short(LOWORD(tab)));
    };
    int four = tab_width(hwnd_of("a4")), eight = tab_width(hwnd_of("a8")), two = tab_width(hwnd_of("a2"));
    EXPECT_GT(four, 0);
    EXPECT_NEAR(eight, 2 * four, 2);
    EXPECT_NEAR(two, four / 2, 2);
    // Changed options reach a live area.
    test_eval("a2/options: [tabs: 8]");
    EXPECT_EQ(tab_width(hwnd_of("a2")), eight);
    test_eval("a2/options: [tabs: \"wide\"]");
    EXPECT_EQ(tab_width(hwnd_of("a2")), four);
}

// A click in a slider's channel moves it a page: one `change`, holding the
// value the control shows, however many notifications the move sends.
TEST_F(WinWidgets, OneSliderClickIsOneChangeWithItsValue) {
    test_eval("s: make face! [type: 'slider offset: 10x10 size: 200x30 data: 0%]"
              "w: make face! [type: 'window offset: 40x40 size: 240x60 pane: reduce [s]]"
              "view/no-wait w");
    HWND slider = hwnd_of("s");
    ASSERT_NE(slider, nullptr);
    record_fields("event/type event/face/data");
    RECT channel_rect{};
    SendMessageW(slider, TBM_GETCHANNELRECT, 0, LPARAM(&channel_rect));
    int y = (channel_rect.top + channel_rect.bottom) / 2;
    for (int click = 1; click <= 2; ++click) {
        clear_recorded();
        click_at(slider, channel_rect.right - 5, y);
        pump(150);
        LRESULT pos = SendMessageW(slider, TBM_GETPOS, 0, 0);
        LRESULT top = SendMessageW(slider, TBM_GETRANGEMAX, 0, 0);
        ASSERT_GT(pos, 0) << click;
        std::string events = recorded();
        EXPECT_EQ(eval_mold("length? rec"), "1") << events;
        EXPECT_EQ(eval_mold("rec/1/1"), "change") << events;
        EXPECT_EQ(eval_mold("percent? rec/1/2"), "true") << events;
        // the value the control shows, as a ratio of its range
        EXPECT_NEAR(std::stod(eval_mold("to float! rec/1/2")), double(pos) / double(top), 1e-9) << events;
    }
}

// The window class carries the program's icon: icon 1 of the module, which
// tev.exe holds (this test program holds the same icon, see test_icon.rc).
TEST_F(WinWidgets, WindowsShowTheProgramsIcon) {
    test_eval("w: make face! [type: 'window offset: 40x40 size: 120x60] view/no-wait w");
    HWND w = hwnd_of("w");
    ASSERT_NE(w, nullptr);
    HICON icon = reinterpret_cast<HICON>(GetClassLongPtrW(w, GCLP_HICON));
    ASSERT_NE(icon, nullptr);
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(icon, &ii));
    EXPECT_TRUE(ii.fIcon);
    EXPECT_NE(ii.hbmColor, nullptr);
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
    if (ii.hbmMask) DeleteObject(ii.hbmMask);
    // tev.exe, beside this program, holds icon group 1.
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    ASSERT_GT(n, 0u);
    std::wstring exe(path, n);
    exe = exe.substr(0, exe.find_last_of(L"\\/") + 1) + L"tev.exe";
    HMODULE program = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */), nullptr);
    FreeLibrary(program);
}

// ------------------------------------------------------------------ scroll bars and the wheel

TEST_F(WinWidgets, AWindowsBarsFollowItsScrollersAndSendScrollAndWheel) {
    // coloured: a base without a colour is a layered window, which shows no bars of its own
    test_eval("b: make face! [type: 'base offset: 10x10 size: 160x120 color: white flags: [scrollable]] "
              "w: make face! [type: 'window offset: 40x40 size: 200x160 pane: reduce [b]] "
              "view/no-wait w "
              "v: get-scroller b 'vertical  h: get-scroller b 'horizontal "
              "v/page-size: 10  v/max-size: 100  v/position: 30  h/visible?: false");
    HWND bw = hwnd_of("b");
    ASSERT_NE(bw, nullptr);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(bw, SB_VERT, &si));
    EXPECT_EQ(si.nMin, 1);
    EXPECT_EQ(si.nMax, 100);
    EXPECT_EQ(si.nPage, 10u);
    EXPECT_EQ(si.nPos, 30);
    EXPECT_FALSE(GetWindowLongW(bw, GWL_STYLE) & WS_HSCROLL);
    EXPECT_TRUE(GetWindowLongW(bw, GWL_STYLE) & WS_VSCROLL);
    test_eval("v/min-size: 5  v/visible?: false");
    EXPECT_FALSE(GetWindowLongW(bw, GWL_STYLE) & WS_VSCROLL);
    test_eval("v/visible?: true  v/position: 31  v/position: 'nonsense  h/page-size: \"x\"  h/max-size: 300");
    EXPECT_FALSE(GetWindowLongW(bw, GWL_STYLE) & WS_HSCROLL);  // a new range keeps a hidden bar hidden
    ASSERT_TRUE(GetScrollInfo(bw, SB_VERT, &si));
    EXPECT_EQ(si.nMin, 1);  // min-size alone moves nothing
    EXPECT_EQ(si.nPos, 31);

    // The bar's arrow clicked: `scroll` with the key of its code and the bar's position.
    record_fields("event/type event/key event/picked event/orientation");
    SCROLLBARINFO sb{};
    sb.cbSize = sizeof sb;
    ASSERT_TRUE(GetScrollBarInfo(bw, OBJID_VSCROLL, &sb));
    RECT bar = sb.rcScrollBar;
    int arrow = sb.dxyLineButton;
    SetForegroundWindow(hwnd_of("w"));
    SetCursorPos((bar.left + bar.right) / 2, bar.bottom - arrow / 2 - 1);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, in, sizeof(INPUT));
    run_loop(300);
    std::string events = recorded();
    EXPECT_NE(events.find("[scroll down 31 vertical]"), std::string::npos) << events;
    EXPECT_NE(events.find("[scroll end 31 vertical]"), std::string::npos) << events;

    // A notch of the wheel back over the focused face.
    clear_recorded();
    SetFocus(bw);
    INPUT wheel{};
    wheel.type = INPUT_MOUSE;
    wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
    wheel.mi.mouseData = DWORD(-WHEEL_DELTA);
    ::SendInput(1, &wheel, sizeof(INPUT));
    run_loop(200);
    EXPECT_NE(recorded().find("[wheel wheel -1.0 none]"), std::string::npos) << recorded();
}

// ------------------------------------------------------------------ robustness

// Many rounds of a window made, given random menus, images, cursors and tab
// data, clicked with the right button and closed: errors only, and once
// closed and collected, no handle a round made is kept, the slot table is
// back at its count and the process's system objects at most at theirs every
// round (what earlier tests left may go meanwhile: a count may only drop).
TEST_F(WinWidgets, RandomMenusImagesCursorsAndTabDataRaiseErrorsOnly) {
    made_images = true;
    test_eval("img-red: make image! [4x4 255.0.0]"
              "vals: reduce [none 1 1.5 \"s\" 'w 'popup '--- [] [\"A\" a] [\"A\" [\"B\" b]] img-red 10x10 #\"c\" -1x0"
              "  0x0 \"\" 'I-beam 1000000 make image! 0x0]"
              "cyc: copy [\"C\"] append/only cyc cyc  append/only vals cyc"
              "any-of: func [] [pick vals random length? vals]"
              "some-of: func [/local m] [m: copy [] loop random 6 [append/only m any-of] m]"
              "open-window: does ["
              "  b: make face! [type: 'base offset: 0x0 size: 60x40]"
              "  btn: make face! [type: 'button offset: 70x0 size: 60x30 text: \"B\"]"
              "  tp: make face! [type: 'tab-panel offset: 0x50 size: 150x80 data: [\"x\" \"y\"]"
              "    pane: reduce [make face! [type: 'panel] make face! [type: 'panel]]]"
              "  w: make face! [type: 'window offset: 40x40 size: 220x160 pane: reduce [b btn tp]]"
              "  view/no-wait w]"
              "random/seed 41");
    struct Counts {
        HandleEntries handles;
        int slots, views;
        DWORD gdi, user;
    };
    auto counts = [] {
        return Counts{handles_used(), slots_in_use(), native_counts().views,
                      GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS),
                      GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)};
    };
    Counts start{};
    for (int round = 0; round < 12; ++round) {
        // The round's answers leave the value stack before its counts.
        Cell* round_mark = vstack.top;
        test_eval("open-window");
        HWND bw = hwnd_of("b"), w = hwnd_of("w");
        ASSERT_NE(bw, nullptr);
        for (int step = 0; step < 4; ++step) {
            test_eval("loop 10 [foreach code [[w/menu: some-of] [w/menu: any-of] [b/menu: some-of] [btn/image: some-of]"
                      "  [btn/image: any-of] [b/options: reduce [to set-word! 'cursor any-of]] [tp/data: some-of]"
                      "  [tp/selected: any-of] [tp/data: any-of]] [try code]]");
            // Whatever the menu, the right button shows it or not, and Escape closes it.
            post_keys(w, {VK_ESCAPE});
            MSG right = message(bw, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
            pre_process(&right);
            run_loop(0);
        }
        EXPECT_TRUE(IsWindow(bw));
        EXPECT_EQ(eval_mold("integer? length? w/pane"), "true");
        test_eval("unview/all");
        pump(30);
        vstack.top = round_mark;
        test_eval("w: b: btn: tp: none  recycle");
        // The first round leaves what the back end makes once (fonts, classes).
        if (round == 0) start = counts();
        Counts now = counts();
        size_t kept = handles_added(start.handles, now.handles).size();
        EXPECT_EQ(kept, 0u) << round;
        EXPECT_EQ(now.slots, start.slots) << round;
        EXPECT_EQ(now.views, start.views) << round;
        EXPECT_LE(now.gdi, start.gdi) << round;
        EXPECT_LE(now.user, start.user) << round;
        if (kept || now.slots != start.slots || now.views != start.views || now.gdi > start.gdi || now.user > start.user)
            break;
    }
    test_eval("img-red: vals: cyc: none");
}

}  // namespace
}  // namespace tev::gui_windows
#endif
