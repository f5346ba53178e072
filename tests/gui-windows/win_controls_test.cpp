// The controls inside a window under Wine: their notifications as events,
// their colours, the edit controls' selection, paste and limit, the faces'
// timers, gestures, laying out again after a DPI or theme change, focus
// restored on activation and the screens refreshed on a display change.
// The controls are the back end's own classes made by hand, each carrying a
// test face, inside a TevWindow; the events go to a recording `awake`.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <algorithm>
#include <string>
#include <vector>
#include "datatypes/handle.h"
#include "gui-windows/coords.h"
#include "gui-windows/win_controls.h"
#include "gui-windows/win_native_views.h"
#include "gui-windows/window_slots.h"
#include "tests/gui-windows/win_test_support.h"
#include "view/face_ids.h"
#include "view/backend.h"
#include "view/view_description.h"

namespace tev::gui_windows {
namespace {

using namespace wintest;

// A face with every facet the procedure reads, and `options`, which the GUI's
// own event functions read once a test gives events back to them; `extra`
// sets some of them.
std::string face_spec(const char* type, const std::string& extra = "") {
    return std::string("[type: '") + type +
           " offset: 0x0 size: 100x20 text: none data: none selected: none flags: none state: none font: none"
           " color: none parent: none pane: none rate: none options: none " + extra + "]";
}

class WinControls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(view::backend().name, "windows");
        ensure_window_layer();
        install_recorder();
        set_keys({});
        parent = hand_made("TevWindow", "win", WINDOW_FACE);
        give_state("win", parent);
        // Active from the start: a click activating it would add its `focus`.
        SetActiveWindow(parent);
        while (view::backend().do_events(true)) {}
        test_eval("win/selected: none");
        clear_recorded();
    }
    void TearDown() override {
        test_eval("system/view/awake: :saved-awake");  // the GUI's own, for the tests that follow
        for (HWND w : made) DestroyWindow(w);
        DestroyWindow(parent);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {}
    }
    // A control of class `cls` carrying the face `name`, inside the window.
    HWND control(const wchar_t* cls, DWORD style, const char* name, const std::string& spec) {
        HWND c = CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 10, 10, 120, 80, parent,
                                 reinterpret_cast<HMENU>(uintptr_t(100 + made.size())), GetModuleHandleW(nullptr),
                                 nullptr);
        EXPECT_NE(c, nullptr);
        StackScope scope;
        Cell* face = test_eval((std::string(name) + ": make object! " + spec).c_str());
        attach_face(c, being_made_of(face));
        uint32_t id = view::face_id_of(face);
        keep_view_facets(id, view::view_spec_of(face));  // what a view is given as it is made
        give_state(name, c);
        made.push_back(c);
        return c;
    }
    void notify(HWND c, UINT code) {
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), code), reinterpret_cast<LPARAM>(c));
    }
    // The recorded event types.
    std::string types() { return eval_mold("collect [foreach e rec [keep e/1]]"); }
    HWND parent = nullptr;
    std::vector<HWND> made;
};

// ------------------------------------------------------------------ WM_COMMAND

TEST_F(WinControls, ButtonsToggleCheckThreeStatesAndRadios) {
    // A toggle takes its check state into `data`.
    HWND t = control(L"TevButton", BS_AUTOCHECKBOX | BS_PUSHLIKE, "t", face_spec("toggle", "data: false"));
    SendMessageW(t, BM_SETCHECK, BST_CHECKED, 0);
    notify(t, BN_CLICKED);
    EXPECT_EQ(types(), "[change]");
    EXPECT_EQ(eval_mold("t/data"), "true");
    EXPECT_EQ(eval_mold("same? win/selected t"), "true");
    // A three-state box goes through its three states on three clicks, one `change` each.
    clear_recorded();
    HWND c = control(L"TevButton", BS_AUTO3STATE, "c", face_spec("check", "data: false flags: [tri-state]"));
    std::string seen;
    for (int i = 0; i < 3; ++i) {
        SendMessageW(c, BM_CLICK, 0, 0);
        seen += eval_mold("c/data") + " " + std::to_string(SendMessageW(c, BM_GETCHECK, 0, 0)) + ";";
    }
    EXPECT_EQ(seen, "true 1;none 2;false 0;");
    EXPECT_EQ(types(), "[change change change]");
    // A two-state box follows the control.
    clear_recorded();
    HWND two = control(L"TevButton", BS_AUTOCHECKBOX, "two", face_spec("check", "data: false"));
    SendMessageW(two, BM_CLICK, 0, 0);
    SendMessageW(two, BM_CLICK, 0, 0);
    EXPECT_EQ(eval_mold("two/data"), "false");
    EXPECT_EQ(types(), "[change change]");
    // A radio that is not checked gives `click`; a checked one, or one reached with Tab held, none.
    clear_recorded();
    HWND r = control(L"TevButton", BS_RADIOBUTTON, "r", face_spec("radio", "data: true"));
    notify(r, BN_CLICKED);
    EXPECT_EQ(types(), "[click]");
    EXPECT_EQ(eval_mold("r/data"), "false");  // the state as it is; the radio event function checks it
    clear_recorded();
    SendMessageW(r, BM_SETCHECK, BST_CHECKED, 0);
    notify(r, BN_CLICKED);
    SendMessageW(r, BM_SETCHECK, BST_UNCHECKED, 0);
    set_keys({VK_TAB});
    notify(r, BN_CLICKED);
    set_keys({});
    EXPECT_EQ(types(), "[]");
    // Notification 3 of a radio that is no longer checked: `change`.
    notify(r, 3);
    EXPECT_EQ(types(), "[change]");
    clear_recorded();
    SendMessageW(r, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(r, BM_SETSTATE, TRUE, 0);
    notify(r, 3);
    EXPECT_EQ(types(), "[]");
}

TEST_F(WinControls, EditChangesTakeTheTextUnlessNoSync) {
    HWND f = control(L"TevField", ES_AUTOHSCROLL, "f", face_spec("field", "text: \"\""));
    SetWindowTextW(f, L"ab\U0001F600");  // the control tells its parent EN_CHANGE
    EXPECT_EQ(types(), "[change]");
    EXPECT_EQ(eval_mold("f/text"), "\"ab\U0001F600\"");
    EXPECT_EQ(eval_mold("same? win/selected f"), "true");
    // With `no-sync` the event comes, the text stays.
    clear_recorded();
    HWND n = control(L"TevField", ES_AUTOHSCROLL, "n", face_spec("field", "text: \"old\" flags: [no-sync]"));
    SetWindowTextW(n, L"new");
    EXPECT_EQ(types(), "[change]");
    EXPECT_EQ(eval_mold("n/text"), "\"old\"");
    // An area's lines come back with line feeds, and it makes room past its text.
    clear_recorded();
    HWND a = control(L"TevArea", ES_MULTILINE, "a", face_spec("area", "text: \"\""));
    SendMessageW(a, EM_SETLIMITTEXT, 10, 0);
    SetWindowTextW(a, L"ab\r\ncd");
    notify(a, EN_CHANGE);  // a multi-line control does not tell of a set text
    EXPECT_EQ(eval_mold("a/text"), "\"ab^/cd\"");
    EXPECT_EQ(SendMessageW(a, EM_GETLIMITTEXT, 0, 0), 6 + 16 + 32768);
}

TEST_F(WinControls, FocusAndUnfocusByControlKind) {
    HWND f = control(L"TevField", ES_AUTOHSCROLL | ES_MULTILINE, "f", face_spec("field", "text: \"ab^/cd\" selected: 4x5"));
    SetWindowTextW(f, L"ab\r\ncd");
    HWND l = control(L"TevListBox", LBS_NOTIFY, "l", face_spec("text-list"));
    HWND d = control(L"TevCombo", CBS_DROPDOWN | CBS_HASSTRINGS, "d", face_spec("drop-down", "text: \"\""));
    clear_recorded();
    // A field's focus first puts the face's selection into the control: the
    // second line of "ab^/cd" is control positions 4 to 6.
    notify(f, EN_SETFOCUS);
    DWORD start = 0, end = 0;
    SendMessageW(f, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 4u);
    EXPECT_EQ(end, 6u);
    EXPECT_EQ(eval_mold("same? win/selected f"), "true");
    notify(f, EN_KILLFOCUS);
    notify(l, 4);   // a list's set-focus
    notify(l, 5);   // a list's kill-focus
    notify(d, 3);   // a combo's set-focus
    notify(d, 4);   // a combo's kill-focus
    EXPECT_EQ(types(), "[focus unfocus focus unfocus focus unfocus]");
    // A drop-down's edit text changing: `change` with the text taken.
    clear_recorded();
    SetWindowTextW(d, L"typed");
    notify(d, 5);
    EXPECT_EQ(types(), "[change]");
    EXPECT_EQ(eval_mold("d/text"), "\"typed\"");
}

TEST_F(WinControls, ListSelectionGivesSelectThenChangeOnce) {
    HWND l = control(L"TevListBox", LBS_NOTIFY, "l", face_spec("text-list"));
    for (const wchar_t* s : {L"one", L"two", L"three"}) SendMessageW(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    record_fields("event/type event/picked");
    SendMessageW(l, LB_SETCURSEL, 1, 0);
    notify(l, LBN_SELCHANGE);
    EXPECT_EQ(recorded(), "[[select 2] [change 0]]");
    EXPECT_EQ(eval_mold("l/selected"), "2");
    // The same entry again: nothing.
    clear_recorded();
    notify(l, LBN_SELCHANGE);
    EXPECT_EQ(recorded(), "[]");
    // `select` answered `stop`: the selection is kept, no `change`.
    test_eval("answer: 'stop");
    SendMessageW(l, LB_SETCURSEL, 2, 0);
    notify(l, LBN_SELCHANGE);
    EXPECT_EQ(eval_mold("collect [foreach e rec [keep e/1]]"), "[select]");
    EXPECT_EQ(eval_mold("l/selected"), "3");
    // A drop-down takes the chosen entry's text before its `select`.
    test_eval("answer: none clear rec");
    HWND d = control(L"TevCombo", CBS_DROPDOWN | CBS_HASSTRINGS, "d", face_spec("drop-down", "text: \"\""));
    for (const wchar_t* s : {L"red", L"green"}) SendMessageW(d, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    record_fields("event/type copy d/text");
    SendMessageW(d, CB_SETCURSEL, 1, 0);
    notify(d, CBN_SELCHANGE);
    EXPECT_EQ(recorded(), "[[select \"green\"] [change \"green\"]]");
    EXPECT_EQ(eval_mold("d/selected"), "2");
    install_recorder();
}

// ------------------------------------------------------------------ WM_CTLCOLOR*

TEST_F(WinControls, ColoursOfControlsFromTheirFaces) {
    HWND edit = control(L"TevField", 0, "e", face_spec("field", "color: 255.0.0"));
    HWND label = control(L"TevFace", SS_LEFT, "s", face_spec("text", "font: make object! [color: 0.128.0]"));
    HWND plain = control(L"TevField", 0, "p", face_spec("field"));
    HDC dc = CreateCompatibleDC(nullptr);
    // A face colour: background and DC brush, the window text colour for the text.
    LRESULT b = SendMessageW(parent, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit));
    EXPECT_EQ(b, reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH)));
    EXPECT_EQ(GetBkColor(dc), RGB(255, 0, 0));
    EXPECT_EQ(GetDCBrushColor(dc), RGB(255, 0, 0));
    EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));
    // A font colour alone on a static child: transparent, on the button face brush.
    SetBkMode(dc, OPAQUE);
    b = SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label));
    EXPECT_EQ(b, reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE)));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 128, 0));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    // No colour: the system's own answer.
    SetTextColor(dc, RGB(1, 2, 3));
    b = SendMessageW(parent, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(plain));
    EXPECT_NE(b, reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH)));
    EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));  // what default processing sets
    DeleteDC(dc);
}

// ------------------------------------------------------------------ the edit subclass

TEST_F(WinControls, EditSelectionEnterTabCtrlAAndPaste) {
    HWND f = control(L"TevField", ES_AUTOHSCROLL, "f", face_spec("field", "text: \"x\U0001F600yz\""));
    SetWindowTextW(f, L"x\U0001F600yz");
    clear_recorded();
    // The control's selection after a key-up: control units 1 to 4 are the
    // emoji and y, characters 2 to 3; an empty one gives none.
    SendMessageW(f, EM_SETSEL, 1, 4);
    SendMessageW(f, WM_KEYUP, VK_RIGHT, 0xC0000001);
    EXPECT_EQ(eval_mold("f/selected"), "2x3");
    SendMessageW(f, EM_SETSEL, 2, 2);
    SendMessageW(f, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(eval_mold("f/selected"), "none");
    EXPECT_EQ(types(), "[select select]");
    // Enter and Tab never reach a single-line control.
    SendMessageW(f, EM_SETSEL, 0, -1);
    SendMessageW(f, WM_CHAR, 13, 0);
    SendMessageW(f, WM_CHAR, 9, 0);
    EXPECT_EQ(GetWindowTextLengthW(f), 5);
    // Ctrl+A selects all of a multi-line one.
    HWND a = control(L"TevArea", ES_MULTILINE, "a", face_spec("area", "text: \"\""));
    SetWindowTextW(a, L"one\r\ntwo");
    SendMessageW(a, EM_SETSEL, 0, 0);
    SendMessageW(a, WM_CHAR, 1, 0);
    DWORD start = 9, end = 0;
    SendMessageW(a, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 8u);
    EXPECT_EQ(GetWindowTextLengthW(a), 8);
    // A paste longer than the room left raises the limit to take it.
    std::wstring big(100, L'p');
    ASSERT_TRUE(OpenClipboard(parent));
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (big.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(mem), big.c_str(), (big.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(mem);
    SetClipboardData(CF_UNICODETEXT, mem);
    CloseClipboard();
    SendMessageW(a, EM_SETLIMITTEXT, 10, 0);
    SendMessageW(a, EM_SETSEL, 8, 8);
    SendMessageW(a, WM_PASTE, 0, 0);
    EXPECT_EQ(SendMessageW(a, EM_GETLIMITTEXT, 0, 0), 8 + 100 + 32768);
}

// ------------------------------------------------------------------ timers

void CALLBACK end_loop(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    PostQuitMessage(0);
}

// Runs the blocking loop for about `ms` milliseconds.
void run_loop_for(UINT ms) {
    SetTimer(nullptr, 0, ms, end_loop);
    view::backend().do_events(false);
}

TEST_F(WinControls, RateTicksAreTimeEventsUntilTheRateIsNone) {
    HWND p = hand_made("TevPanel", "tick", face_spec("panel", "rate: 0:0:0.02").c_str(), parent);
    made.push_back(p);
    test_eval(
        "ticks: 0 system/view/awake: func [event [event!] /with face] ["
        "  if event/type = 'time [ticks: ticks + 1 append rec same? face tick]"
        "  if ticks = 3 [system/view/platform/exit-event-loop] none]");
    {
        StackScope scope;
        apply_face_rate(p, view::rate_interval_ms(test_eval("tick/rate")));
    }
    Watchdog dog;
    view::backend().do_events(false);
    EXPECT_FALSE(dog.fired());
    EXPECT_EQ(eval_mold("ticks"), "3");
    // Rate none, 0 or negative: no more ticks.
    for (const char* rate : {"none", "0", "-1"}) {
        test_eval((std::string("tick/rate: ") + rate + " ticks: 0").c_str());
        StackScope scope;
        apply_face_rate(p, view::rate_interval_ms(test_eval("tick/rate")));
        run_loop_for(150);
        EXPECT_EQ(eval_mold("ticks"), "0") << rate;
    }
    install_recorder();
}

// ------------------------------------------------------------------ gestures

TEST_F(WinControls, GesturesGoToTheChildUnderTheirPoint) {
    HWND child = hand_made("TevPanel", "g", face_spec("panel").c_str(), parent);
    made.push_back(child);
    MoveWindow(child, 50, 40, 100, 100, FALSE);
    record_fields("event/type same? event/face g event/offset event/picked");
    POINT at{60, 45};  // 10x5 inside the child
    ClientToScreen(parent, &at);
    auto gesture = [&](uint32_t id, uint64_t args) {
        GestureFacts g;
        g.id = id;
        g.x = at.x;
        g.y = at.y;
        g.arguments = args;
        gesture_events(parent, g, 0);
    };
    gesture(1, 0);    // begin
    gesture(3, 100);  // the first zoom: no ratio
    gesture(3, 150);
    gesture(4, 7);    // pan
    gesture(2, 0);    // end
    gesture(3, 300);  // a new gesture: no ratio again
    gesture(6, 0);
    EXPECT_EQ(recorded(),
              "[[zoom true (10, 5) none] [zoom true (10, 5) 150%] [pan true (10, 5) 7] [zoom true (10, 5) none]"
              " [two-tap true (10, 5) 0]]");
    install_recorder();
}

// ------------------------------------------------------------------ DPI, theme, activation, displays

TEST_F(WinControls, DpiAndThemeChangesLayTheWindowOutAgain) {
    int32_t before = backend_facts().dpi;
    HWND child = control(L"TevField", 0, "kid", face_spec("field", "offset: 10x20 size: 30x40"));
    // A panel's own pane is laid out inside it; a face without a view is
    // passed over with its pane (its faces' views would be left alone).
    HWND box = control(L"TevPanel", 0, "box", face_spec("panel", "offset: 40x0 size: 60x50"));
    HWND inner = control(L"TevField", 0, "inner", face_spec("field", "offset: 4x6 size: (20, 10)"));
    SetParent(inner, box);
    HWND stray = control(L"TevField", 0, "stray", face_spec("field", "offset: 2x2 size: 8x8"));
    test_eval("box/pane: reduce [inner] ghost: make object! [type: 'panel state: none pane: reduce [stray]] "
              "win/pane: reduce [kid 'word box ghost]");
    RECT suggested{100, 100, 600, 500};
    SendMessageW(parent, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    auto rect_of = [&](HWND c) {
        RECT r{};
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, GetParent(c), reinterpret_cast<POINT*>(&r), 2);
        return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
               std::to_string(r.bottom - r.top);
    };
    auto rect = [&] { return rect_of(child); };
    EXPECT_EQ(rect(), "15,30 45x60");
    EXPECT_EQ(rect_of(box), "60,0 90x75");
    EXPECT_EQ(rect_of(inner), "6,9 30x15");
    EXPECT_EQ(rect_of(stray), "10,10 120x80") << "inside a face without a view: as made";
    EXPECT_EQ(eval_mold("kid/offset"), "10x20");  // laid out again, a pair offset stays one
    EXPECT_EQ(eval_mold("system/view/metrics/dpi"), "144");
    HFONT font = reinterpret_cast<HFONT>(GetWindowLongPtrW(parent, slot_offset(Slot::font)));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), font);
    // A theme change lays out for the DPI now current.
    set_current_dpi(96);
    SendMessageW(parent, WM_THEMECHANGED, 0, 0);
    EXPECT_EQ(rect(), "10,20 30x40");
    set_current_dpi(before);
    // The metrics were read again: the scroll bars and colours of the system.
    EXPECT_EQ(eval_mold("system/view/metrics/misc/scroller"),
              std::to_string(GetSystemMetrics(SM_CXVSCROLL)) + "x" + std::to_string(GetSystemMetrics(SM_CYVSCROLL)));
    COLORREF panel = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(eval_mold("system/view/metrics/colors/panel"), std::to_string(GetRValue(panel)) + "." +
                                                                 std::to_string(GetGValue(panel)) + "." +
                                                                 std::to_string(GetBValue(panel)));
}

TEST_F(WinControls, DpiChangeMovesTheWindowToTheScreenOfItsMonitor) {
    // The window sits in a screen face that is not its monitor's: after the
    // change it is in the pane of the screen face of its monitor.
    test_eval("elsewhere: make object! [type: 'screen pane: reduce [win] state: none]");
    test_eval("win/parent: elsewhere");
    test_eval("home: first system/view/screens  home-count: length? home/pane");
    HMONITOR m = MonitorFromWindow(parent, MONITOR_DEFAULTTONEAREST);
    {
        StackScope scope;
        Cell* h = test_eval("first home/state");
        ASSERT_EQ(handle_value(h), uint32_t(uintptr_t(m)));
    }
    int32_t before = backend_facts().dpi;
    RECT r{};
    GetWindowRect(parent, &r);
    SendMessageW(parent, WM_DPICHANGED, MAKEWPARAM(before, before), reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(eval_mold("same? win/parent home"), "true");
    EXPECT_EQ(eval_mold("empty? elsewhere/pane"), "true");
    EXPECT_EQ(eval_mold("same? last home/pane win"), "true");
    // Once there, another change moves nothing.
    SendMessageW(parent, WM_DPICHANGED, MAKEWPARAM(before, before), reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(eval_mold("(length? home/pane) - home-count"), "1");
    test_eval("remove find/same home/pane win");
}

TEST_F(WinControls, ActivationGivesTheFocusBackToTheSelectedFace) {
    HWND f = control(L"TevField", ES_AUTOHSCROLL, "f", face_spec("field"));
    HWND other = control(L"TevField", ES_AUTOHSCROLL, "o", face_spec("field"));
    SetFocus(other);
    ASSERT_EQ(GetFocus(), other);
    test_eval("win/selected: f");
    clear_recorded();
    SendMessageW(parent, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), f);
    EXPECT_EQ(eval_mold("first first rec"), "focus");
    // A `selected` face without a view, or none: the focus stays where it is.
    SetFocus(other);
    test_eval("win/selected: make object! [type: 'field state: none]");
    SendMessageW(parent, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), other);
    test_eval("win/selected: none");
    SendMessageW(parent, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), other);
    // The `focus` handler chose another face: that one takes the focus.
    test_eval("win/selected: o  system/view/awake: func [event [event!] /with face] [if event/type = 'focus [win/selected: f] none]");
    SendMessageW(parent, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), f);
}

TEST_F(WinControls, TheLargestTrackSizeTakesTheWholeFaceSize) {
    // The system's largest sizes grow to the frame around `size`; never shrink.
    double s = backend_facts().scale;
    struct Case {
        const char* size;
        double width, height;  // logical
    };
    const Case cases[] = {{"3000x2000", 3000, 2000}, {"(2500.5, 1800)", 2500.5, 1800}, {"10x10", 10, 10}, {"none", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        test_eval((std::string("win/size: ") + c.size).c_str());
        MINMAXINFO mm{};
        mm.ptMaxSize = mm.ptMaxTrackSize = POINT{200, 150};
        SendMessageW(parent, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
        RECT frame{0, 0, to_pixels(c.width, s), to_pixels(c.height, s)};
        AdjustWindowRectEx(&frame, DWORD(GetWindowLongW(parent, GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongW(parent, GWL_EXSTYLE)));
        LONG fw = std::max<LONG>(200, frame.right - frame.left), fh = std::max<LONG>(150, frame.bottom - frame.top);
        EXPECT_EQ(mm.ptMaxTrackSize.x, fw);
        EXPECT_EQ(mm.ptMaxTrackSize.y, fh);
        EXPECT_EQ(mm.ptMaxSize.x, fw);
        EXPECT_EQ(mm.ptMaxSize.y, fh);
    }
    EXPECT_GT(to_pixels(3000, s), 200) << "the first case grows the sizes";
}

TEST_F(WinControls, DisplayChangeRefreshesTheScreens) {
    test_eval("clear system/view/screens");
    SendMessageW(parent, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
    EXPECT_EQ(eval_mold("length? system/view/screens"), std::to_string(GetSystemMetrics(SM_CMONITORS)));
}

}  // namespace
}  // namespace tev::gui_windows
#endif
