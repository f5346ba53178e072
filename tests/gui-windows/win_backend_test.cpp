// The Windows back end on real windows (Windows build, run under Wine):
// start-up facts, the 16 classes, the procedure and pre-processing on
// hand-made windows whose face slot holds a test face, with an `awake` that
// records, loop nesting, WM_DPICHANGED sent directly, and random messages.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "datatypes/handle.h"
#include "datatypes/string.h"
#include "runtime/context_table.h"
#include "runtime/handles.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_base_faces.h"
#include "gui-windows/win_camera.h"
#include "gui-windows/win_window_proc.h"
#include "gui-windows/window_slots.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "view/face_ids.h"
#include "view/backend.h"
#include "tests/gui-windows/win_test_support.h"

namespace tev::gui_windows {
namespace {

using namespace wintest;

class WinBackend : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(view::backend().name, "windows");
        install_recorder();
        set_keys({});
    }
    void TearDown() override {
        test_eval("system/view/awake: :saved-awake");  // the GUI's own, for the tests that follow
        set_keys({});
        for (HWND w : made) DestroyWindow(w);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {}
    }
    HWND window() {
        HWND w = hand_made("TevWindow", "f", WINDOW_FACE);
        made.push_back(w);
        return w;
    }
    std::vector<HWND> made;
};

// ------------------------------------------------------------------ start-up

TEST_F(WinBackend, StartupFactsReachThePlatformContext) {
    const BackendFacts& f = backend_facts();
    ASSERT_TRUE(f.started);
    EXPECT_GE(f.os_major, 6);
    EXPECT_EQ(eval_mold("system/view/platform/version"),
              std::to_string(f.os_major) + "." + std::to_string(f.os_minor) + ".0");
    EXPECT_EQ(eval_mold("system/view/platform/build"), std::to_string(f.os_build));
    EXPECT_EQ(f.windows8, f.os_major > 6 || (f.os_major == 6 && f.os_minor >= 2));
    EXPECT_EQ(f.dark_capable, f.os_major >= 10);
    EXPECT_EQ(support_dark_mode(), f.dark_capable && !high_contrast_on());
    EXPECT_EQ(eval_mold("system/view/metrics/dpi"), std::to_string(f.dpi));
    EXPECT_DOUBLE_EQ(f.scale, f.dpi / 96.0);
    // The default control font is the system's message font.
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof m;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    EXPECT_STREQ(f.default_font_name, m.lfMessageFont.lfFaceName);
    ASSERT_NE(f.default_font, nullptr);
    LOGFONTW lf{};
    ASSERT_TRUE(GetObjectW(f.default_font, sizeof lf, &lf));
    EXPECT_EQ(f.default_font_points, std::abs(lf.lfHeight) * 72 / f.dpi);
    EXPECT_GT(f.default_font_points, 0);
    std::string name(f.default_font_name, f.default_font_name + wcslen(f.default_font_name));
    EXPECT_EQ(eval_mold("system/view/fonts/system"), "\"" + name + "\"");
    EXPECT_EQ(eval_mold("system/view/fonts/size"), std::to_string(f.default_font_points));
    // Printed for the report: the version the prefix shows.
    std::printf("[ windows %d.%d build %d, %d dpi, font %s %d pt, dark mode %s ]\n", f.os_major, f.os_minor,
                f.os_build, f.dpi, name.c_str(), f.default_font_points, f.dark_mode ? "on" : "off");
}

TEST_F(WinBackend, SixteenClassesWithTheirSlots) {
    ensure_window_layer();
    HINSTANCE self = GetModuleHandleW(nullptr);
    for (const wchar_t* name : CLASS_NAMES) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        ASSERT_TRUE(GetClassInfoExW(self, name, &wc)) << std::wstring(name).size();
        EXPECT_GE(wc.cbWndExtra, WINDOW_EXTRA_BYTES);
    }
    WNDCLASSEXW win{}, area{}, field{};
    win.cbSize = area.cbSize = field.cbSize = sizeof win;
    GetClassInfoExW(self, L"TevWindow", &win);
    EXPECT_EQ(win.style, UINT(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS));
    EXPECT_EQ(win.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // The own classes run their parts' procedures, not a default a hook held
    // before its part filled it (TevBase's goes behind its scroll bars' events).
    const struct { const wchar_t* name; WNDPROC proc; } own[] = {
        {L"TevWindow", window_proc}, {L"TevPanel", window_proc}, {L"TevBaseInternal", base_internal_proc},
        {L"TevCamera", camera_window_proc}};
    for (const auto& c : own) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        GetClassInfoExW(self, c.name, &wc);
        EXPECT_EQ(wc.lpfnWndProc, c.proc) << std::wstring(c.name).size();
    }
    GetClassInfoExW(self, L"TevArea", &area);
    GetClassInfoExW(self, L"TevField", &field);
    EXPECT_EQ(area.lpfnWndProc, field.lpfnWndProc);  // the field inherits the edit subclass
    // The system controls keep their own words below the back end's first slot.
    for (const wchar_t* base : {L"BUTTON", L"ListBox", L"msctls_progress32", L"msctls_trackbar32", L"SCROLLBAR",
                                L"SysTabControl32", L"ComboBox", L"STATIC", L"SysMonthCal32", L"EDIT"}) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        ASSERT_TRUE(GetClassInfoExW(nullptr, base, &wc));
        EXPECT_LE(wc.cbWndExtra, slot_offset(Slot::show_state)) << std::wstring(base).size();
    }
    // Each slot keeps a whole pointer (the x86-64 build's handles too).
    HWND w = window();
    LONG_PTR big = LONG_PTR(~uintptr_t(0) - 5);
    SetWindowLongPtrW(w, slot_offset(Slot::render_target), big);
    EXPECT_EQ(GetWindowLongPtrW(w, slot_offset(Slot::render_target)), big);
}

// ------------------------------------------------------------------ mouse and keys

TEST_F(WinBackend, MousePointOnceLeaveOnce) {
    HWND w = window();
    last_mouse_position() = -1;
    MSG a = message(w, WM_MOUSEMOVE, 0, MAKELPARAM(20, 30));
    EXPECT_EQ(pre_process(&a), 1);
    MSG b = a;
    EXPECT_EQ(pre_process(&b), 0);  // the same point: no event, not dispatched
    MSG leave = message(w, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(pre_process(&leave), 1);
    EXPECT_EQ(recorded(), "[[over none [] (20, 30)] [over none [away] " + eval_mold("rec/2/4") + "]]");
    EXPECT_EQ(last_mouse_position(), -1);
}

TEST_F(WinBackend, KeysAsTheScriptSeesThem) {
    HWND w = window();
    struct Row {
        const char* name;
        std::initializer_list<int> held;
        std::vector<MSG> messages;
        const char* expected;
    } rows[] = {
        {"ctrl+A", {VK_CONTROL},
         {message(w, WM_KEYDOWN, 'A', 0x001E0001), message(w, WM_CHAR, 1, 0x001E0001)},
         "[[key-down #\"A\" [control] none] [key #\"^A\" [control] none]]"},
        {"left shift", {VK_SHIFT}, {message(w, WM_KEYDOWN, VK_SHIFT, 0x002A0001)},
         "[[key-down left-shift [shift] none]]"},
        {"U+1F600", {}, {message(w, WM_CHAR, 0xD83D, 1), message(w, WM_CHAR, 0xDE00, 1)},
         "[[key #\"\U0001F600\" [] none]]"},
        {"F5", {}, {message(w, WM_KEYDOWN, VK_F5, 0x003F0001)}, "[[key-down F5 [] none] [key F5 [] none]]"},
        {"lone low surrogate", {}, {message(w, WM_CHAR, 0xDC00, 1)}, "[[key #\"\uFFFD\" [] none]]"},
    };
    for (Row& r : rows) {
        clear_recorded();
        set_keys(r.held);
        for (MSG& m : r.messages) {
            m.pt = {10, 10};
            ClientToScreen(w, &m.pt);
            pre_process(&m);
        }
        // Offsets of key events are where the pointer is: compare without them.
        test_eval("foreach e rec [e/4: none]");
        EXPECT_EQ(recorded(), r.expected) << r.name;
    }
}

// ------------------------------------------------------------------ the procedure

TEST_F(WinBackend, CloseAnsweredStopEndsTheLoopAndKeepsTheWindow) {
    HWND w = window();
    test_eval("answer: 'stop");
    PostMessageW(w, WM_CLOSE, 0, 0);
    Watchdog dog;
    view::backend().do_events(false);  // ends on the quit the procedure posts
    EXPECT_FALSE(dog.fired());
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(eval_mold("first last rec"), "close");
    EXPECT_EQ(view::loop_counters().running, 0);
    // Not stopped: handled, no quit, the window stays (only unview destroys it).
    test_eval("answer: none clear rec");
    SendMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(w));
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(WinBackend, LoopsNestAndEachQuitEndsTheInnermost) {
    HWND w = window();
    // `n` runs a loop inside the loop; `q` ends the innermost; the outer
    // one is ended when the inner one has returned.
    test_eval(
        "system/view/awake: func [event [event!] /with face] ["
        "  append rec event/key"
        "  if event/key = #\"n\" ["
        "    system/view/platform/do-event-loop false append rec 'inner-ended"
        "    system/view/platform/exit-event-loop]"
        "  if event/key = #\"q\" [system/view/platform/exit-event-loop]"
        "  none]");
    PostMessageW(w, WM_CHAR, L'n', 1);
    PostMessageW(w, WM_CHAR, L'q', 1);
    Watchdog dog;
    view::backend().do_events(false);
    EXPECT_EQ(recorded(), "[#\"n\" #\"q\" inner-ended]");
    EXPECT_FALSE(dog.fired());
    EXPECT_EQ(view::loop_counters().running, 0);
    // A quit asked for while no loop runs is dropped: the next loop runs.
    test_eval("system/view/platform/exit-event-loop clear rec");
    PostMessageW(w, WM_CHAR, L'q', 1);
    view::backend().do_events(false);
    EXPECT_EQ(recorded(), "[#\"q\"]");
    EXPECT_FALSE(dog.fired());
    install_recorder();
}

TEST_F(WinBackend, MoveAndSizeBecomeTheFacesOffsetAndSize) {
    HWND w = window();
    SetWindowPos(w, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT r{};
    GetWindowRect(w, &r);
    // given as pairs, they are written back as pairs
    EXPECT_EQ(eval_mold("f/offset"), std::to_string(r.left) + "x" + std::to_string(r.top));
    SetWindowPos(w, nullptr, 0, 0, 320, 240, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT c{};
    GetClientRect(w, &c);
    EXPECT_EQ(eval_mold("f/size"), std::to_string(c.right) + "x" + std::to_string(c.bottom));
    EXPECT_NE(recorded().find("[move none [] "), std::string::npos);
    EXPECT_NE(recorded().find("[resize none [] "), std::string::npos);
}

TEST_F(WinBackend, DraggingGivesStepsThenOneMoveOrResize) {
    HWND w = window();
    give_state("f", w);  // a live face: the second `resize` is for live faces only
    clear_recorded();
    auto types = [] { return eval_mold("collect [foreach e rec [keep e/1]]"); };
    // A border drag: each step is `resizing` (the proposal, then the size
    // taken); one `resize` at the end, at the size it ended on.
    RECT r{10, 10, 320, 230};
    SendMessageW(w, WM_ENTERSIZEMOVE, 0, 0);
    for (int width : {310, 320}) {
        r.right = r.left + width;
        SendMessageW(w, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&r));
        SendMessageW(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width - 16, 180));
    }
    SendMessageW(w, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(types(), "[resizing resizing resizing resizing resize]");
    EXPECT_EQ(eval_mold("last last rec"), "304x180");  // the size was given as a pair
    // A caption drag: `moving` steps, one `move`.
    clear_recorded();
    SendMessageW(w, WM_ENTERSIZEMOVE, 0, 0);
    SendMessageW(w, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
    SendMessageW(w, WM_MOVE, 0, MAKELPARAM(40, 50));
    SendMessageW(w, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(types(), "[moving moving move]");
    // Maximizing, inside a drag or not, gives two `resize`; so does a size set by the program.
    for (WPARAM how : {WPARAM(SIZE_MAXIMIZED), WPARAM(SIZE_RESTORED)}) {
        clear_recorded();
        SendMessageW(w, WM_SIZE, how, MAKELPARAM(800, 600));
        EXPECT_EQ(types(), "[resize resize]") << how;
    }
    clear_recorded();
    SendMessageW(w, WM_ENTERSIZEMOVE, 0, 0);
    SendMessageW(w, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(800, 600));
    EXPECT_EQ(types(), "[resize resize]");
    SendMessageW(w, WM_EXITSIZEMOVE, 0, 0);
}

TEST_F(WinBackend, HighContrastMeansNoDarkMode) {
    HIGHCONTRASTW was{};
    was.cbSize = sizeof was;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof was, &was, 0));
    HIGHCONTRASTW on = was;
    on.dwFlags |= HCF_HIGHCONTRASTON;
    on.lpszDefaultScheme = nullptr;
    if (!SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof on, &on, 0) || !high_contrast_on())
        GTEST_SKIP() << "this system keeps no high contrast setting";
    EXPECT_FALSE(support_dark_mode());
    EXPECT_EQ(eval_mold("system/view/platform/support-dark-mode?"), "false");
    HIGHCONTRASTW off = was;
    off.dwFlags &= ~DWORD(HCF_HIGHCONTRASTON);
    off.lpszDefaultScheme = nullptr;
    SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof off, &off, 0);
    // Without it, the answer is whether the system can be dark at all (10 and later).
    EXPECT_EQ(support_dark_mode(), backend_facts().os_major >= 10);
}

TEST_F(WinBackend, AViewsOffsetAndSizeComeBackAsGiven) {
    // make-view places the frame at the offset and gives the client area the
    // size; WM_MOVE and WM_SIZE then write back what was given, no drift.
    StackScope scope;
    test_eval("g: make object! [type: 'window offset: 100x80 size: 321x199 text: \"g\" flags: none state: none parent: none]");
    test_eval("gh: system/view/platform/make-view g system/view/platform/make-null-handle");
    test_eval("g/state: reduce [gh 0 none false]");
    test_eval("system/view/platform/show-window gh");
    while (view::backend().do_events(true)) {}
    EXPECT_EQ(eval_mold("g/offset"), "100x80");  // given as pairs, they come back as pairs
    EXPECT_EQ(eval_mold("g/size"), "321x199");
    test_eval("system/view/platform/destroy-view g false");
}

TEST_F(WinBackend, DpiChangedSentDirectly) {
    HWND w = window();
    int32_t before = backend_facts().dpi;
    RECT suggested{100, 100, 550, 400};
    // Without a state block: nothing happens.
    SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(backend_facts().dpi, before);
    test_eval("f/state: reduce [none 0 none false]");
    SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(backend_facts().dpi, 144);
    EXPECT_DOUBLE_EQ(backend_facts().scale, 1.5);
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right - r.left, 450);
    set_current_dpi(before);
}

TEST_F(WinBackend, CursorOnlyFromASlotThatHoldsOneOverTheClientArea) {
    HWND w = window();
    HWND child = hand_made("TevPanel", "c", "[type: 'panel flags: none state: none]", w);
    HCURSOR hand = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND));
    HCURSOR arrow = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    SetCursor(arrow);
    // No cursor in the slot: default processing, which does not answer 1 for a child of it.
    SetWindowLongPtrW(child, slot_offset(Slot::cursor), 0);
    SendMessageW(w, WM_SETCURSOR, WPARAM(child), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_NE(GetCursor(), nullptr);
    SetWindowLongPtrW(child, slot_offset(Slot::cursor), LONG_PTR(hand) | LONG_PTR(CURSOR_OVER_BIT));
    EXPECT_EQ(SendMessageW(w, WM_SETCURSOR, WPARAM(child), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 1);
    EXPECT_EQ(GetCursor(), hand);
    SetCursor(arrow);
    SendMessageW(w, WM_SETCURSOR, WPARAM(child), MAKELPARAM(HTBORDER, WM_MOUSEMOVE));
    EXPECT_NE(GetCursor(), hand);  // over a border the slot's cursor is not set
}

TEST_F(WinBackend, SendEventOsFeedsSyntheticEventsBack) {
    HWND w = window();
    give_state("f", w);
    record_fields("event/type event/key event/flags event/offset event/picked");
    // A letter with `control` arrives as the control character the keyboard gives.
    clear_recorded();
    EXPECT_EQ(eval_mold("send-event-os make event! [type: 'key face: f key: #\"a\" flags: [control]] false"), "true");
    EXPECT_EQ(eval_mold("rec/1/2"), "#\"^A\"");
    EXPECT_EQ(eval_mold("rec/1/3"), "[control]");
    // A wheel of two notches arrives as a delta of 240, at the given point.
    clear_recorded();
    test_eval("send-event-os make event! [type: 'wheel face: f offset: 5x-7 picked: 2] false");
    EXPECT_EQ(eval_mold("rec/1/5"), "2.0");
    EXPECT_EQ(eval_mold("rec/1/4"), "(5, -7)");
    // A mouse press with shift, posted, then taken by the loop.
    clear_recorded();
    test_eval("send-event-os make event! [type: 'down face: f offset: 3x4 flags: [shift]] true");
    while (view::backend().do_events(true)) {}
    EXPECT_EQ(eval_mold("copy/part rec/1 4"), "[down none [down shift] (3, 4)]");
    // A type without a native message, and a face without a window.
    EXPECT_EQ(eval_mold("send-event-os make event! [type: 'click face: f] false"), "false");
    EXPECT_EQ(eval_mold("send-event-os make event! [type: 'down face: object [state: none]] false"), "false");
    install_recorder();
}

TEST_F(WinBackend, RandomPostedMessagesGiveErrorsNeverACrash) {
    HWND w = window();
    // Controls with faces, for the notifications: each kind the procedure tells apart.
    std::vector<HWND> controls;
    const struct { const wchar_t* cls; DWORD style; const char* type; } kinds[] = {
        {L"TevField", ES_AUTOHSCROLL, "field"}, {L"TevArea", ES_MULTILINE, "area"},
        {L"TevListBox", LBS_NOTIFY, "text-list"}, {L"TevCombo", CBS_DROPDOWN | CBS_HASSTRINGS, "drop-down"},
        {L"TevButton", BS_AUTO3STATE, "check"}, {L"TevButton", BS_RADIOBUTTON, "radio"},
        {L"TevButton", BS_AUTOCHECKBOX | BS_PUSHLIKE, "toggle"}};
    for (const auto& k : kinds) {
        HWND c = CreateWindowExW(0, k.cls, L"x", WS_CHILD | WS_VISIBLE | k.style, 0, 0, 50, 20, w, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        StackScope scope;
        attach_face(c, being_made_of(test_eval((std::string("make object! [type: '") + k.type +
                                  " text: \"x\" data: none selected: 1x2 flags: [tri-state] state: none font: none"
                                  " color: 1.2.3 rate: none]").c_str())));
        controls.push_back(c);
    }
    test_eval("system/view/awake: func [event [event!] /with face] [1 / 0]");  // every handler fails
    std::mt19937 rng(36);
    HDC dc = CreateCompatibleDC(nullptr);
    // Messages whose parameters are plain values (a pointer parameter from a
    // stranger would crash the system's own procedures too).
    const UINT plain[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                          WM_RBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MOUSEWHEEL, WM_XBUTTONDOWN,
                          WM_XBUTTONUP, WM_MOUSELEAVE, WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP,
                          WM_CHAR, WM_MOVE, WM_SIZE, WM_ACTIVATE, WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE,
                          WM_ENTERMENULOOP, WM_MENUSELECT, WM_SETCURSOR, WM_HSCROLL, WM_VSCROLL, WM_TIMER,
                          WM_THEMECHANGED, WM_DISPLAYCHANGE, WM_COMMAND, WM_GESTURE, WM_CTLCOLOREDIT,
                          WM_CTLCOLORSTATIC, WM_CTLCOLORLISTBOX, WM_USER + 7};
    for (int i = 0; i < 3000; ++i) {
        UINT m = plain[rng() % (sizeof plain / sizeof plain[0])];
        WPARAM wp = rng();
        LPARAM lp = LPARAM(int32_t(rng()));
        if (m == WM_SETCURSOR || m == WM_HSCROLL || m == WM_VSCROLL) lp = 0;  // no stranger's window
        // A notification from one of the controls, or from none; their colours asked with a memory DC.
        if (m == WM_COMMAND) lp = rng() % 2 ? reinterpret_cast<LPARAM>(controls[rng() % controls.size()]) : 0;
        if (m == WM_COMMAND && rng() % 2) wp = MAKEWPARAM(0, rng() % 7);  // the codes the table knows
        if (m >= WM_CTLCOLOREDIT && m <= WM_CTLCOLORSTATIC) {
            lp = reinterpret_cast<LPARAM>(controls[rng() % controls.size()]);
            SendMessageW(w, m, reinterpret_cast<WPARAM>(dc), lp);
            continue;
        }
        PostMessageW(w, m, wp, lp);
        if (i % 50 == 49)
            while (view::backend().do_events(true)) {}
    }
    while (view::backend().do_events(true)) {}
    EXPECT_TRUE(IsWindow(w));
    DeleteDC(dc);
    for (HWND c : controls) DestroyWindow(c);
    install_recorder();
}

}  // namespace
}  // namespace tev::gui_windows
#endif
