// The native widgets' events on real windows (Windows build, under Wine with
// a virtual X server), driven by input the way a user gives it: menu entries
// picked with the keyboard, the right button, clicks on tabs and calendar
// days, the scroll bar's arrow and the wheel; and a window's scroll bars
// following its scroller! objects.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <string>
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

TEST_F(WinWidgets, RandomMenusImagesCursorsAndTabDataRaiseErrorsOnly) {
    made_images = true;
    test_eval("img-red: make image! [4x4 255.0.0]"
              "vals: reduce [none 1 1.5 \"s\" 'w 'popup '--- [] [\"A\" a] [\"A\" [\"B\" b]] img-red 10x10 #\"c\" -1x0"
              "  0x0 \"\" 'I-beam 1000000]"
              "cyc: copy [\"C\"] append/only cyc cyc  append/only vals cyc"
              "any-of: func [] [pick vals random length? vals]"
              "some-of: func [/local m] [m: copy [] loop random 6 [append/only m any-of] m]"
              "b: make face! [type: 'base offset: 0x0 size: 60x40]"
              "btn: make face! [type: 'button offset: 70x0 size: 60x30 text: \"B\"]"
              "tp: make face! [type: 'tab-panel offset: 0x50 size: 150x80 data: [\"x\" \"y\"]"
              "  pane: reduce [make face! [type: 'panel] make face! [type: 'panel]]]"
              "w: make face! [type: 'window offset: 40x40 size: 220x160 pane: reduce [b btn tp]]"
              "view/no-wait w  random/seed 41");
    HWND bw = hwnd_of("b"), w = hwnd_of("w");
    ASSERT_NE(bw, nullptr);
    for (int round = 0; round < 40; ++round) {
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
    test_eval("img-red: vals: cyc: b: btn: tp: none");
}

}  // namespace
}  // namespace tev::gui_windows
#endif
