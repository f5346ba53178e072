// Native views on real windows (Windows build, run under Wine with a virtual
// X server): a face tree viewed and read back through the system (classes,
// styles, rectangles, texts, items, check states, ranges, fonts), facet
// changes reaching the controls, destruction freeing windows, timers and
// fonts, and a screenshot of the gallery of every control with pixel checks
// (kept as screens/gallery.png in the build tree for a person to look at).
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include "datatypes/handle.h"
#include "datatypes/string.h"
#include "gui-windows/view_rules.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_hooks.h"
#include "gui-windows/win_native_views.h"
#include "gui-windows/win_window_words.h"
#include "gui-windows/window_slots.h"
#include "os/image.h"
#include "runtime/errors.h"
#include "runtime/handles.h"
#include "runtime/value_stack.h"
#include "tests/gui-windows/win_screens.h"
#include "tests/gui-windows/win_test_support.h"
#include "tests/interpreter/reader.h"
#include "view/backend.h"
#include "view/face_flags.h"
#include "view/face_ids.h"
#include "view/text_description.h"

namespace tev::gui_windows {

using enum view::FaceFlag;

namespace {

using namespace wintest;

std::string eval_mold(const std::string& source) {
    StackScope scope;
    Cell* r = test_eval(("mold/flat do [" + source + "]").c_str());
    return cell_is(r, T_STRING) ? string_to_utf8(r) : "<not a string>";
}

// The GDI font a font! keeps for its views (at the current DPI), nullptr for none.
HFONT font_of(const Cell* font) {
    uint32_t kept = view::font_spec_of(font).kept.font;
    return kept ? handle_of<HFONT>(kept) : nullptr;
}

std::wstring class_of(HWND w) {
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    return name;
}

std::wstring text_of(HWND w) {
    wchar_t buf[256] = {};
    GetWindowTextW(w, buf, 256);
    return buf;
}

// Messages sent to one window, counted by a call hook.
struct SentCounter {
    static inline HWND target = nullptr;
    static inline std::map<UINT, int> counts;
    static LRESULT CALLBACK hook(int code, WPARAM wp, LPARAM lp) {
        auto* m = reinterpret_cast<const CWPSTRUCT*>(lp);
        if (code == HC_ACTION && m->hwnd == target) ++counts[m->message];
        return CallNextHookEx(nullptr, code, wp, lp);
    }
    explicit SentCounter(HWND w) {
        target = w;
        counts.clear();
        h = SetWindowsHookExW(WH_CALLWNDPROC, hook, nullptr, GetCurrentThreadId());
    }
    ~SentCounter() {
        if (h) UnhookWindowsHookEx(h);
        target = nullptr;
    }
    int operator[](UINT m) const { return counts.count(m) ? counts.at(m) : 0; }
    HHOOK h;
};


// The face tree of the gallery: one face of every type with a native control.
const char* GALLERY = R"(
    shared-font: make font! [name: "DejaVu Sans" size: 12 style: 'bold]
    g-button: make face! [type: 'button text: "Push" offset: 10x10 size: 80x26 font: shared-font]
    g-toggle: make face! [type: 'toggle text: "Toggle" offset: 100x10 size: 80x26 data: true]
    g-check-on: make face! [type: 'check text: "On" offset: 190x10 size: 60x24 data: true]
    g-check-off: make face! [type: 'check text: "Off" offset: 260x10 size: 60x24 data: false]
    g-tri: make face! [type: 'check text: "Tri" offset: 330x10 size: 60x24 flags: 'tri-state]
    g-radio: make face! [type: 'radio text: "Radio" offset: 400x10 size: 70x24 data: true]
    g-red: make face! [type: 'panel offset: 10x50 size: 100x60 color: 255.0.0 pane: reduce [
        g-inner: make face! [type: 'text text: "in" offset: 5x5 size: 30x20]]]
    g-group: make face! [type: 'group-box text: "Group" offset: 120x50 size: 120x60]
    g-tabs: make face! [type: 'tab-panel offset: 250x50 size: 160x80 data: ["One" "Two" "Three"] selected: 7]
    g-field: make face! [type: 'field text: "MMMM" offset: 10x140 size: 120x24 font: shared-font]
    g-secret: make face! [type: 'field text: "x" offset: 140x140 size: 80x24 flags: [password no-border]]
    g-area: make face! [type: 'area text: "ab^/cd" offset: 230x140 size: 140x60 selected: 4x5]
    g-text: make face! [type: 'text text: "MMMM" offset: 10x180 size: 100x24]
    g-empty: make face! [type: 'text text: "" offset: 120x180 size: 100x24]
    g-list: make face! [type: 'text-list offset: 10x210 size: 120x80 data: ["alpha" 1 "beta" %gamma]]
    g-down: make face! [type: 'drop-down offset: 140x210 size: 100x24 data: ["one" "two"] text: "typed"]
    g-drop: make face! [type: 'drop-list offset: 250x210 size: 100x24 data: ["x" "y" "z"] selected: 2]
    g-progress: make face! [type: 'progress offset: 10x300 size: 200x20 data: 50%]
    g-slider: make face! [type: 'slider offset: 220x300 size: 200x20 data: 25%]
    g-vslider: make face! [type: 'slider offset: 440x10 size: 20x200 data: 25%]
    g-scroller: make face! [type: 'scroller offset: 470x10 size: 20x200]
    g-full: make face! [type: 'scroller offset: 500x10 size: 20x200 selected: 2.0]
    g-base: make face! [type: 'base offset: 10x330 size: 60x40]
    g-calendar: make face! [type: 'calendar offset: 250x330 size: 230x160 data: 15-Mar-2024]
    gallery: make face! [type: 'window text: "Gallery" offset: 30x30 size: 540x500
        menu: ["File" ["Open" open --- "Quit" quit] "Help" ["About" about]] pane: reduce [
        g-button g-toggle g-check-on g-check-off g-tri g-radio g-red g-group g-tabs g-field g-secret g-area
        g-text g-empty g-list g-down g-drop g-progress g-slider g-vslider g-scroller g-full g-base g-calendar]]
)";

class WinNativeViews : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(view::backend().name, "windows");
        ensure_window_layer();
        test_eval("system/view/auto-sync?: true");
        start = native_counts();
        start_handles = handles_in_use();
        start_slots = slots_in_use();
    }
    void TearDown() override {
        test_eval("unview/all");
        pump(100);
    }
    NativeCounts start;
    int start_handles = 0, start_slots = 0;
};

// ------------------------------------------------------------------ creating

TEST_F(WinNativeViews, GalleryHoldsEveryControlWithItsClassStylesAndState) {
    test_eval(GALLERY);
    test_eval("view/no-wait gallery");
    pump(200);
    HWND win = hwnd_of("gallery");
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(class_of(win), L"TevWindow");
    EXPECT_EQ(text_of(win), L"Gallery");
    EXPECT_TRUE(IsWindowVisible(win));
    RECT client{};
    GetClientRect(win, &client);
    EXPECT_EQ(client.right, 540);
    EXPECT_EQ(client.bottom, 500);

    struct Row {
        const char* face;
        const wchar_t* cls;
        int x, y, w, h;
        const wchar_t* text;
    } rows[] = {
        {"g-button", L"TevButton", 10, 10, 80, 26, L"Push"}, {"g-toggle", L"TevButton", 100, 10, 80, 26, L"Toggle"},
        {"g-check-on", L"TevButton", 190, 10, 60, 24, L"On"}, {"g-radio", L"TevButton", 400, 10, 70, 24, L"Radio"},
        {"g-red", L"TevPanel", 10, 50, 100, 60, L""}, {"g-group", L"TevPanel", 120, 50, 120, 60, L"Group"},
        {"g-tabs", L"TevTabpanel", 250, 50, 160, 80, L""}, {"g-field", L"TevField", 10, 140, 120, 24, L"MMMM"},
        {"g-area", L"TevArea", 230, 140, 140, 60, L"ab\r\ncd"}, {"g-text", L"TevFace", 10, 180, 100, 24, L"MMMM"},
        {"g-list", L"TevListBox", 10, 210, 120, 80, L""}, {"g-progress", L"TevProgress", 10, 300, 200, 20, L""},
        {"g-slider", L"TevSlider", 220, 300, 200, 20, L""}, {"g-scroller", L"TevScroller", 470, 10, 20, 200, L""},
        {"g-base", L"TevBase", 10, 330, 60, 40, L""}, {"g-calendar", L"TevCalendar", 250, 330, 230, 160, L""},
    };
    for (const Row& r : rows) {
        HWND w = hwnd_of(r.face);
        ASSERT_NE(w, nullptr) << r.face;
        EXPECT_EQ(class_of(w), r.cls) << r.face;
        EXPECT_EQ(GetParent(w), win) << r.face;
        RECT rc = rect_in_parent(w);
        EXPECT_EQ(rc.left, r.x) << r.face;
        EXPECT_EQ(rc.top, r.y) << r.face;
        EXPECT_EQ(rc.right - rc.left, r.w) << r.face;
        EXPECT_EQ(rc.bottom - rc.top, r.h) << r.face;
        if (*r.text && std::wstring(r.cls) != L"TevPanel") {
            EXPECT_EQ(text_of(w), r.text) << r.face;
        }
        EXPECT_TRUE(IsWindowVisible(w)) << r.face;
        EXPECT_EQ(GetWindowLongPtrW(w, slot_offset(Slot::face)) > 0, true) << r.face;
    }
    // An offset given as a pair stays one, the window's too once its move was written back.
    EXPECT_EQ(eval_mold("g-button/offset"), "10x10");
    EXPECT_EQ(eval_mold("gallery/offset"), "30x30");
    // Nested: the panel's child is the panel window's child.
    EXPECT_EQ(GetParent(hwnd_of("g-inner")), hwnd_of("g-red"));
    // The group box carries its text on an inner frame.
    HWND frame = GetWindow(hwnd_of("g-group"), GW_CHILD);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(text_of(frame), L"Group");
    EXPECT_EQ(GetWindowLongW(frame, GWL_STYLE) & 0xF, BS_GROUPBOX);

    // Styles and check states.
    auto style = [](const char* f) { return uint32_t(GetWindowLongW(hwnd_of(f), GWL_STYLE)); };
    auto ex = [](const char* f) { return uint32_t(GetWindowLongW(hwnd_of(f), GWL_EXSTYLE)); };
    EXPECT_EQ(style("g-tri") & 0xF, uint32_t(BS_AUTO3STATE));
    EXPECT_EQ(style("g-check-on") & 0xF, uint32_t(BS_AUTOCHECKBOX));
    EXPECT_EQ(SendMessageW(hwnd_of("g-check-on"), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(hwnd_of("g-check-off"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(hwnd_of("g-tri"), BM_GETCHECK, 0, 0), BST_INDETERMINATE);  // data none
    EXPECT_EQ(SendMessageW(hwnd_of("g-toggle"), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(hwnd_of("g-radio"), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(ex("g-field") & WS_EX_CLIENTEDGE);
    EXPECT_FALSE(ex("g-secret") & WS_EX_CLIENTEDGE);  // no-border
    EXPECT_TRUE(style("g-secret") & ES_PASSWORD);
    EXPECT_TRUE(style("g-vslider") & TBS_VERT);
    EXPECT_FALSE(style("g-slider") & TBS_VERT);
    EXPECT_TRUE(style("g-scroller") & SBS_VERT);
    EXPECT_TRUE(style("g-area") & ES_MULTILINE);

    // Items, selections and ranges.
    HWND list = hwnd_of("g-list");
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);  // the integer is no item
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(eval_mold("g-list/selected"), "-1");  // none becomes -1
    wchar_t item[32] = {};
    SendMessageW(list, LB_GETTEXT, 2, LPARAM(item));
    EXPECT_STREQ(item, L"gamma");
    EXPECT_EQ(SendMessageW(hwnd_of("g-down"), CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(text_of(hwnd_of("g-down")), L"typed");
    EXPECT_EQ(SendMessageW(hwnd_of("g-drop"), CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(hwnd_of("g-drop"), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageW(hwnd_of("g-tabs"), TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(hwnd_of("g-tabs"), TCM_GETCURSEL, 0, 0), 2);  // 7 clamped to the third
    EXPECT_EQ(eval_mold("g-tabs/selected"), "3");
    EXPECT_EQ(SendMessageW(hwnd_of("g-slider"), TBM_GETPOS, 0, 0), 50);
    EXPECT_EQ(SendMessageW(hwnd_of("g-slider"), TBM_GETRANGEMAX, 0, 0), 200);
    EXPECT_EQ(SendMessageW(hwnd_of("g-vslider"), TBM_GETPOS, 0, 0), 150);  // from the bottom
    EXPECT_EQ(SendMessageW(hwnd_of("g-progress"), PBM_GETPOS, 0, 0), 100);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(hwnd_of("g-scroller"), SB_CTL, &si));
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 100);
    EXPECT_EQ(si.nPage, 10u);
    EXPECT_EQ(eval_mold("reduce [g-scroller/selected g-scroller/data]"), "[10% 0.0]");
    si = SCROLLINFO{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(hwnd_of("g-full"), SB_CTL, &si));
    EXPECT_EQ(si.nPage, 100u);
    // "ab\ncd" with 4x5 selects the whole second line: control positions 4 to 6.
    DWORD a = 0, b = 0;
    SendMessageW(hwnd_of("g-area"), EM_GETSEL, WPARAM(&a), LPARAM(&b));
    EXPECT_EQ(a, 4u);
    EXPECT_EQ(b, 6u);

    // The shared font: what was asked for and what GDI chose.
    HFONT f = reinterpret_cast<HFONT>(SendMessageW(hwnd_of("g-button"), WM_GETFONT, 0, 0));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(hwnd_of("g-field"), WM_GETFONT, 0, 0)), f);
    // The first control took the font as it was made, the second as read back
    // from its value: one form, whichever bits the system's handle has.
    EXPECT_EQ(handle_of<HFONT>(value_of(f)), f);
    LOGFONTW lf{};
    ASSERT_TRUE(GetObjectW(f, sizeof lf, &lf));
    EXPECT_EQ(lf.lfHeight, font_height(12, backend_facts().dpi));
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_STREQ(lf.lfFaceName, L"DejaVu Sans");
    HDC dc = GetDC(hwnd_of("g-button"));
    HGDIOBJ old = SelectObject(dc, f);
    wchar_t chosen[LF_FACESIZE] = {};
    EXPECT_GT(GetTextFaceW(dc, LF_FACESIZE, chosen), 0);
    SelectObject(dc, old);
    ReleaseDC(hwnd_of("g-button"), dc);
    EXPECT_STREQ(chosen, L"DejaVu Sans");
    EXPECT_EQ(eval_mold("length? head shared-font/parent"), "2");
    // A face without a font gets the default control font.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(hwnd_of("g-text"), WM_GETFONT, 0, 0)), backend_facts().default_font);
    EXPECT_EQ(native_counts().views - start.views, 26);  // 25 faces and the window
}

// A DPI change lays the window out again (WM_DPICHANGED cannot be produced
// under Xvfb, so its walk's font step is called as the walk calls it): the
// shared font is made once for the new DPI, both faces take it, the old
// fonts are deleted and the count stays.
TEST_F(WinNativeViews, FontsFollowTheDpi) {
    test_eval(GALLERY);
    test_eval("view/no-wait gallery");
    HWND button = hwnd_of("g-button"), field = hwnd_of("g-field");
    HFONT before = font_of(test_eval("shared-font"));
    int fonts = native_counts().fonts;
    int32_t dpi = backend_facts().dpi;
    set_current_dpi(144);
    window_hooks.apply_font(button, view::face_id_of(test_eval("g-button")), backend_facts().default_font, true);
    window_hooks.apply_font(field, view::face_id_of(test_eval("g-field")), backend_facts().default_font, false);
    set_current_dpi(dpi);
    HFONT after = font_of(test_eval("shared-font"));
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(GetObjectType(before), 0u);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)), after);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(field, WM_GETFONT, 0, 0)), after);
    LOGFONTW lf{};
    ASSERT_TRUE(GetObjectW(after, sizeof lf, &lf));
    EXPECT_EQ(lf.lfHeight, font_height(12, 144));
    EXPECT_EQ(native_counts().fonts, fonts);
}

// ------------------------------------------------------------------ the screenshot

// Pixels of a face's rectangle (in the window's client area) that are dark.
int dark_pixels(const Shot& s, HWND w) {
    RECT r = rect_in_parent(w);
    int n = 0;
    for (int y = r.top; y < r.bottom && y < s.height; ++y)
        for (int x = r.left; x < r.right && x < s.width; ++x) n += dark(s.at(x, y));
    return n;
}

// Summed channel difference of two equally sized regions.
long difference(const Shot& s, RECT a, RECT b) {
    long d = 0;
    for (int y = 0; y < a.bottom - a.top; ++y)
        for (int x = 0; x < a.right - a.left; ++x) {
            uint32_t p = s.at(a.left + x, a.top + y), q = s.at(b.left + x, b.top + y);
            for (int sh : {0, 8, 16}) d += std::abs(channel(p, sh) - channel(q, sh));
        }
    return d;
}

TEST_F(WinNativeViews, GalleryScreenshotShowsTheControls) {
    test_eval(GALLERY);
    test_eval("view/no-wait gallery");
    HWND win = hwnd_of("gallery");
    ASSERT_NE(win, nullptr);
    SetWindowPos(win, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RedrawWindow(win, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump(600);
    Shot s = capture(win);
    ASSERT_EQ(s.width, 540);
    ASSERT_FALSE(s.px.empty());
    EXPECT_TRUE(save_png(s, "screens/gallery.png"));
    // Printed for the person who reads the log: where the picture is.
    std::printf("[ gallery screenshot: screens/gallery.png ]\n");

    // The red panel is red at its centre.
    RECT red = rect_in_parent(hwnd_of("g-red"));
    uint32_t centre = s.at((red.left + red.right) / 2, (red.top + red.bottom) / 2 + 15);
    EXPECT_GT(channel(centre, 16), 200) << std::hex << centre;
    EXPECT_LT(channel(centre, 8), 60) << std::hex << centre;
    EXPECT_LT(channel(centre, 0), 60) << std::hex << centre;
    // A progress bar at 50% differs at its quarter and three quarters.
    RECT pr = rect_in_parent(hwnd_of("g-progress"));
    int mid = (pr.top + pr.bottom) / 2, len = pr.right - pr.left;
    EXPECT_NE(s.at(pr.left + len / 4, mid), s.at(pr.left + 3 * len / 4, mid));
    // A checked box differs from an unchecked one (the box at their left).
    RECT on = rect_in_parent(hwnd_of("g-check-on")), off = rect_in_parent(hwnd_of("g-check-off"));
    RECT box_on{on.left, on.top, on.left + 16, on.bottom}, box_off{off.left, off.top, off.left + 16, off.bottom};
    EXPECT_GT(difference(s, box_on, box_off), 500);
    // A text "MMMM" has dark pixels, an empty one none.
    EXPECT_GT(dark_pixels(s, hwnd_of("g-text")), 20);
    EXPECT_EQ(dark_pixels(s, hwnd_of("g-empty")), 0);
}

// ------------------------------------------------------------------ updating

TEST_F(WinNativeViews, FacetChangesReachTheControls) {
    test_eval(GALLERY);
    test_eval("view/no-wait gallery");
    pump(100);
    HWND field = hwnd_of("g-field");
    test_eval("g-field/text: \"changed\"");
    EXPECT_EQ(text_of(field), L"changed");
    test_eval("g-button/offset: 30x12  g-button/size: 90x30");
    RECT r = rect_in_parent(hwnd_of("g-button"));
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 12);
    EXPECT_EQ(r.right - r.left, 90);
    // Hidden and shown again: the same window.
    test_eval("g-field/visible?: false");
    EXPECT_FALSE(IsWindowVisible(field));
    test_eval("g-field/visible?: true");
    EXPECT_TRUE(IsWindowVisible(field));
    EXPECT_EQ(hwnd_of("g-field"), field);
    test_eval("g-field/enabled?: false");
    EXPECT_FALSE(IsWindowEnabled(field));
    test_eval("g-check-off/data: true");
    EXPECT_EQ(SendMessageW(hwnd_of("g-check-off"), BM_GETCHECK, 0, 0), BST_CHECKED);
    test_eval("g-tri/data: none");
    EXPECT_EQ(SendMessageW(hwnd_of("g-tri"), BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    // A slider resized keeps its ratio over the new length.
    test_eval("g-slider/data: 50%  g-slider/size: 100x20");
    EXPECT_EQ(SendMessageW(hwnd_of("g-slider"), TBM_GETRANGEMAX, 0, 0), 100);
    EXPECT_EQ(SendMessageW(hwnd_of("g-slider"), TBM_GETPOS, 0, 0), 50);
    test_eval("g-progress/data: 0.25");
    EXPECT_EQ(SendMessageW(hwnd_of("g-progress"), PBM_GETPOS, 0, 0), 50);
    // A scroller's page: a quarter; a word changes nothing.
    auto page = [] {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_PAGE;
        GetScrollInfo(hwnd_of("g-scroller"), SB_CTL, &si);
        return si.nPage;
    };
    test_eval("g-scroller/selected: 25%");
    EXPECT_EQ(page(), 25u);
    test_eval("g-scroller/selected: 'half");
    EXPECT_EQ(page(), 25u);
    // Its position: a float held to 0-1 (the bar stops where its page ends:
    // 76 with a quarter page); a percent changes nothing.
    struct Position {
        const char* data;
        int pos;
    } positions[] = {{"0.5", 50}, {"2.0", 76}, {"25%", 76}, {"-1.0", 0}, {"0.3", 30}};
    for (const Position& p : positions) {
        test_eval((std::string("g-scroller/data: ") + p.data).c_str());
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_POS;
        GetScrollInfo(hwnd_of("g-scroller"), SB_CTL, &si);
        EXPECT_EQ(si.nPos, p.pos) << p.data;
    }
    // A check's data: none is indeterminate only on a tri-state check; a radio set to anything checks.
    struct CheckRow {
        const char* change;
        const char* face;
        LRESULT state;
    } checks[] = {{"g-check-on/data: none", "g-check-on", BST_UNCHECKED}, {"g-tri/data: 0", "g-tri", BST_CHECKED},
                  {"g-tri/data: false", "g-tri", BST_UNCHECKED}, {"g-toggle/data: none", "g-toggle", BST_UNCHECKED},
                  {"g-radio/data: 'yes", "g-radio", BST_CHECKED}};
    for (const CheckRow& c : checks) {
        test_eval(c.change);
        EXPECT_EQ(SendMessageW(hwnd_of(c.face), BM_GETCHECK, 0, 0), c.state) << c.change;
    }
    test_eval("g-list/selected: 2");
    EXPECT_EQ(SendMessageW(hwnd_of("g-list"), LB_GETCURSEL, 0, 0), 1);
    test_eval("g-drop/selected: 3");
    EXPECT_EQ(SendMessageW(hwnd_of("g-drop"), CB_GETCURSEL, 0, 0), 2);
    // An emoji before the selection: two control units for one character.
    test_eval("g-area/text: \"^(1F600)a^/bc\"  g-area/selected: 2x3");
    DWORD a = 0, b = 0;
    SendMessageW(hwnd_of("g-area"), EM_GETSEL, WPARAM(&a), LPARAM(&b));
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 5u);
    // Password flag switched on a field.
    test_eval("g-field/flags: 'password");
    EXPECT_NE(SendMessageW(field, EM_GETPASSWORDCHAR, 0, 0), 0);
    // Changing `align` of an area makes its window anew; its text stays.
    HWND area = hwnd_of("g-area");
    test_eval("g-area/para: make para! [align: 'center]");
    test_eval("g-area/para/align: 'right");
    HWND fresh = hwnd_of("g-area");
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, area);
    EXPECT_FALSE(IsWindow(area));
    EXPECT_TRUE(GetWindowLongW(fresh, GWL_STYLE) & ES_RIGHT);
    EXPECT_EQ(GetParent(fresh), hwnd_of("gallery"));
    // A button's alignment changes in place.
    HWND button = hwnd_of("g-button");
    test_eval("g-button/para: make para! [align: 'left]");
    test_eval("g-button/para/align: 'right");
    EXPECT_EQ(hwnd_of("g-button"), button);
    EXPECT_EQ(GetWindowLongW(button, GWL_STYLE) & BS_CENTER, BS_RIGHT);
    // The widget's text back into the face.
    SetWindowTextW(field, L"typed\x00E9");
    test_eval("system/view/platform/update-text g-field");
    EXPECT_EQ(eval_mold("g-field/text"), "\"typed\xC3\xA9\"");
}

TEST_F(WinNativeViews, ListDataChangesTouchOnlyTheirItems) {
    test_eval(GALLERY);
    test_eval("view/no-wait gallery");
    pump(100);
    HWND list = hwnd_of("g-list");
    {
        SentCounter sent(list);
        test_eval("append g-list/data \"delta\"");
        EXPECT_EQ(sent[LB_RESETCONTENT], 0);
        EXPECT_EQ(sent[LB_INSERTSTRING] + sent[LB_ADDSTRING], 1);
    }
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 4);
    wchar_t item[32] = {};
    SendMessageW(list, LB_GETTEXT, 3, LPARAM(item));
    EXPECT_STREQ(item, L"delta");
    test_eval("insert next g-list/data \"first\"");  // after "alpha"
    SendMessageW(list, LB_GETTEXT, 1, LPARAM(item));
    EXPECT_STREQ(item, L"first");
    test_eval("remove find g-list/data \"beta\"");
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 4);
    SendMessageW(list, LB_GETTEXT, 2, LPARAM(item));
    EXPECT_STREQ(item, L"gamma");
    test_eval("uppercase first g-list/data");
    SendMessageW(list, LB_GETTEXT, 0, LPARAM(item));
    EXPECT_STREQ(item, L"ALPHA");
    {
        SentCounter sent(list);
        test_eval("clear g-list/data");
        EXPECT_EQ(sent[LB_RESETCONTENT], 1);
        EXPECT_EQ(sent[LB_DELETESTRING], 0);
    }
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
    test_eval("append g-drop/data \"w\"");
    EXPECT_EQ(SendMessageW(hwnd_of("g-drop"), CB_GETCOUNT, 0, 0), 4);
    test_eval("g-list/data: [\"p\" \"q\"]");
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
}

TEST_F(WinNativeViews, TabPanelsWithoutTabsAndDropListsPickedAgain) {
    test_eval("rec: copy []"
              "acts: make object! [on-select: func [f e] [append rec 'select] on-change: func [f e] [append rec 'change]]"
              "tp: make face! [type: 'tab-panel offset: 0x0 size: 100x60 data: [] selected: 2]"
              "dl: make face! [type: 'drop-list offset: 0x70 size: 80x24 data: [\"x\" \"y\"] actors: acts]"
              "w: make face! [type: 'window offset: 50x50 size: 200x200 pane: reduce [tp dl]]"
              "view/no-wait w");
    // No tabs: nothing selected, `selected` left alone.
    HWND tabs = hwnd_of("tp");
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(eval_mold("tp/selected"), "2");
    test_eval("tp/data: [\"only\"]");
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(eval_mold("tp/selected"), "1");
    // A drop-list entry picked, then picked again: the second pick is no event.
    HWND dl = hwnd_of("dl"), w = hwnd_of("w");
    auto pick = [&](int i) {
        SendMessageW(dl, CB_SETCURSEL, WPARAM(i), 0);
        SendMessageW(w, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(dl), CBN_SELCHANGE), LPARAM(dl));
    };
    pick(1);
    EXPECT_EQ(eval_mold("rec"), "[select change]");
    EXPECT_EQ(eval_mold("dl/selected"), "2");
    test_eval("clear rec");
    pick(1);
    EXPECT_EQ(eval_mold("rec"), "[]");
}

TEST_F(WinNativeViews, PaneChangesCreateStackAndDestroy) {
    test_eval("p: make face! [type: 'panel offset: 0x0 size: 200x200 pane: copy []]"
              "w: make face! [type: 'window offset: 50x50 size: 220x220 pane: reduce [p]]"
              "view/no-wait w");
    pump(50);
    test_eval("a1: make face! [type: 'button text: \"1\" offset: 10x10 size: 50x50]"
              "a2: make face! [type: 'button text: \"2\" offset: 20x20 size: 50x50]"
              "a3: make face! [type: 'button text: \"3\" offset: 30x30 size: 50x50]"
              "append p/pane a1 append p/pane a2 append p/pane a3");
    HWND panel = hwnd_of("p");
    HWND b3 = hwnd_of("a3");
    ASSERT_NE(b3, nullptr);
    EXPECT_EQ(GetParent(b3), panel);
    EXPECT_EQ(GetWindow(panel, GW_CHILD), b3);  // the last appended on top
    HWND b1 = hwnd_of("a1");
    test_eval("remove p/pane");
    pump(50);
    EXPECT_FALSE(IsWindow(b1));
    EXPECT_EQ(eval_mold("a1/state"), "none");
    // Destroying again does nothing.
    test_eval("system/view/platform/destroy-view a1 false");
    EXPECT_EQ(native_counts().views - start.views, 4);  // window, panel, two buttons
}

TEST_F(WinNativeViews, SiblingMovesGoOutInOneBatchFromWindows8On) {
    test_eval("m1: make face! [type: 'button text: \"1\" offset: 10x10 size: 40x20]"
              "m2: make face! [type: 'button text: \"2\" offset: 10x40 size: 40x20]"
              "m3: make face! [type: 'text text: \"3\" offset: 10x70 size: 40x20]"
              "w: make face! [type: 'window offset: 50x50 size: 200x200 pane: reduce [m1 m2 m3]]"
              "view/no-wait w");
    int before = native_counts().batches;
    test_eval("do-no-sync [m1/offset: 60x10  m2/size: 70x30  m3/visible?: false] show w");
    EXPECT_EQ(native_counts().batches - before, backend_facts().windows8 ? 1 : 0);
    RECT a = rect_in_parent(hwnd_of("m1")), b = rect_in_parent(hwnd_of("m2"));
    EXPECT_EQ(a.left, 60);
    EXPECT_EQ(a.top, 10);
    EXPECT_EQ(b.right - b.left, 70);
    EXPECT_EQ(b.bottom - b.top, 30);
    EXPECT_FALSE(IsWindowVisible(hwnd_of("m3")));
}

TEST_F(WinNativeViews, AreaScrollBarsFollowItsText) {
    test_eval("plain: make face! [type: 'area text: \"ab\" offset: 10x10 size: 150x80]"
              "wrapped: make face! [type: 'area text: \"ab\" offset: 10x100 size: 150x80 para: make para! [wrap?: true]]"
              "w: make face! [type: 'window offset: 50x50 size: 200x200 pane: reduce [plain wrapped]]"
              "view/no-wait w");
    auto bars = [](const char* f) {
        DWORD s = DWORD(GetWindowLongW(hwnd_of(f), GWL_STYLE));
        return std::string(s & WS_VSCROLL ? "v" : "-") + (s & WS_HSCROLL ? "h" : "-");
    };
    // From the start an area shows only the bars its text needs.
    EXPECT_EQ(bars("plain"), "--");
    EXPECT_EQ(bars("wrapped"), "--");
    struct Row {
        const char* text;
        const char* plain;    // without wrapping
        const char* wrapped;  // with wrap? true
    } rows[] = {
        {"\"ab\"", "--", "--"},
        {"\"a^/b^/c^/d^/e^/f^/g^/h^/i^/j\"", "v-", "v-"},
        {"append/dup copy \"\" \"abcdefghij \" 8", "-h", "--"},  // one line of 88: three lines wrapped
        {"append/dup copy \"\" \"abcdefghij \" 80", "-h", "v-"},
        {"rejoin [append/dup copy \"\" \"x^/\" 20 append/dup copy \"\" \"abcdefghij\" 30]", "vh", "v-"},
        {"none", "--", "--"},
    };
    for (const Row& r : rows) {
        test_eval((std::string("plain/text: wrapped/text: ") + r.text).c_str());
        EXPECT_EQ(bars("plain"), r.plain) << r.text;
        EXPECT_EQ(bars("wrapped"), r.wrapped) << r.text;
    }
    // A resize wide enough for the long line drops the horizontal bar.
    test_eval("plain/text: append/dup copy \"\" \"ab \" 20  plain/size: 150x80");
    EXPECT_EQ(bars("plain"), "-h");
    test_eval("plain/size: 600x80");
    EXPECT_EQ(bars("plain"), "--");
}

TEST_F(WinNativeViews, AreaBarsAreWeighedWithoutTheBarsShownBefore) {
    // Three lines fit 60 pixels: no bar, at creation or after a text that
    // needed both (whose bars took room from the client area).
    test_eval("three: make face! [type: 'area text: \"one^/two^/three\" offset: 10x10 size: 150x60]"
              "w: make face! [type: 'window offset: 50x50 size: 200x100 pane: reduce [three]]"
              "view/no-wait w");
    HWND a = hwnd_of("three");
    auto shown = [a](DWORD bar) { return (DWORD(GetWindowLongW(a, GWL_STYLE)) & bar) != 0; };
    EXPECT_FALSE(shown(WS_VSCROLL));
    EXPECT_FALSE(shown(WS_HSCROLL));
    test_eval("three/text: rejoin [append/dup copy \"\" \"x^/\" 20 append/dup copy \"\" \"abcdefghij\" 30]");
    EXPECT_TRUE(shown(WS_VSCROLL));
    EXPECT_TRUE(shown(WS_HSCROLL));
    test_eval("three/text: \"one^/two^/three\"");
    EXPECT_FALSE(shown(WS_VSCROLL));
    EXPECT_FALSE(shown(WS_HSCROLL));
    // In a lower area one long line's horizontal bar leaves too little
    // height for the three lines, so the vertical bar comes with it.
    test_eval("three/size: 150x45  three/text: rejoin [append/dup copy \"\" \"abcdefghij\" 30 \"^/two^/three\"]");
    EXPECT_TRUE(shown(WS_HSCROLL));
    EXPECT_TRUE(shown(WS_VSCROLL));
}

TEST_F(WinNativeViews, NativeMovesAndSizesAreWrittenBackAsTheScriptGaveThem) {
    test_eval("mp: make face! [type: 'window text: \"Pair\" offset: 30x40 size: 300x200 pane: copy []]"
              "mq: make face! [type: 'window text: \"Point\" offset: as-point2D 60 70 size: as-point2D 250 150 pane: copy []]"
              "view/no-wait mp view/no-wait mq");
    pump(50);
    EXPECT_EQ(eval_mold("mp/offset"), "30x40");
    EXPECT_EQ(eval_mold("mp/size"), "300x200");
    EXPECT_EQ(eval_mold("mq/offset"), "(60, 70)");
    EXPECT_EQ(eval_mold("mq/size"), "(250, 150)");
    // Moved and resized by the system: the window's origin and its client
    // size, as pairs for the first window and points for the second.
    for (const char* name : {"mp", "mq"}) {
        HWND w = hwnd_of(name);
        SetWindowPos(w, nullptr, 120, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT wr{};
        GetWindowRect(w, &wr);
        SetWindowPos(w, nullptr, 0, 0, wr.right - wr.left + 40, wr.bottom - wr.top + 30,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        pump(50);
        GetWindowRect(w, &wr);
        POINT origin{wr.left, wr.top};
        RECT rc{};
        GetClientRect(w, &rc);
        bool pair = std::string(name) == "mp";
        auto as_text = [pair](long x, long y) {
            return pair ? std::to_string(x) + "x" + std::to_string(y)
                        : "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        };
        EXPECT_EQ(eval_mold(std::string(name) + "/offset"), as_text(origin.x, origin.y)) << name;
        EXPECT_EQ(eval_mold(std::string(name) + "/size"), as_text(rc.right, rc.bottom)) << name;
    }
}

TEST_F(WinNativeViews, FacesInALayeredBaseLiveInItsCompanion) {
    test_eval("k1: make face! [type: 'button text: \"1\" offset: 5x5 size: 40x20]"
              "k2: make face! [type: 'button text: \"2\" offset: 5x30 size: 40x20]"
              "kp: make face! [type: 'panel offset: 50x5 size: 40x40]"
              "lb: make face! [type: 'base offset: 10x10 size: 120x100 pane: reduce [k1 k2 kp]]"
              "w: make face! [type: 'window flags: 'no-border color: 10.20.30.40 offset: 50x50 size: 200x200"
              "  pane: reduce [lb]]"
              "view/no-wait w");
    HWND base = hwnd_of("lb");
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(GetWindowLongW(base, GWL_EXSTYLE) & WS_EX_LAYERED);
    HWND companion = GetParent(hwnd_of("k1"));
    ASSERT_NE(companion, base);
    EXPECT_EQ(class_of(companion), L"TevBaseInternal");
    EXPECT_TRUE(GetWindowLongW(companion, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_TRUE(GetWindowLongW(companion, GWL_STYLE) & WS_POPUP);
    EXPECT_EQ(GetWindowLongPtrW(base, slot_offset(Slot::companion)), LONG_PTR(companion));
    EXPECT_EQ(GetWindowLongPtrW(companion, slot_offset(Slot::companion)), 0);
    EXPECT_EQ(GetParent(hwnd_of("k2")), companion);  // made once, used again
    EXPECT_EQ(GetParent(hwnd_of("kp")), companion);  // a panel too: the base shows no child window
    RECT b{}, c{};
    GetWindowRect(base, &b);
    GetWindowRect(companion, &c);
    EXPECT_EQ(c.left, b.left);
    EXPECT_EQ(c.top, b.top);
    EXPECT_EQ(c.right - c.left, 120);
    EXPECT_EQ(c.bottom - c.top, 100);
    EXPECT_EQ(rect_in_parent(hwnd_of("k2")).top, 30);
    // Removing the base takes its companion and the faces in it.
    test_eval("remove w/pane");
    pump(50);
    EXPECT_FALSE(IsWindow(companion));
    test_eval("unview");
    pump(50);
    EXPECT_EQ(native_counts().views, start.views);
}

TEST_F(WinNativeViews, MenuBarsAreBuiltAndReplaced) {
    test_eval("w: make face! [type: 'window offset: 50x50 size: 200x100 flags: 'no-buttons"
              "  menu: [\"File\" [\"Open\" open --- \"Quit\" quit] \"Help\" help \"Inert\" 42]]"
              "view/no-wait w");
    HWND w = hwnd_of("w");
    HMENU bar = GetMenu(w);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_SYSMENU);  // the menu brings it back
    EXPECT_EQ(GetMenuItemCount(bar), 3);
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetMenuItemCount(file), 3);
    auto info = [](HMENU m, UINT at) {
        MENUITEMINFOW mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_DATA | MIIM_FTYPE;
        EXPECT_TRUE(GetMenuItemInfoW(m, at, TRUE, &mi));
        return mi;
    };
    EXPECT_TRUE(info(file, 1).fType & MFT_SEPARATOR);
    EXPECT_EQ(info(file, 2).dwItemData, ULONG_PTR(word_symbol(test_eval("'quit"))));
    EXPECT_EQ(info(bar, 1).dwItemData, ULONG_PTR(word_symbol(test_eval("'help"))));
    EXPECT_EQ(info(bar, 2).dwItemData, ULONG_PTR(-1));  // a value that is no word reports nothing
    wchar_t text[16] = {};
    GetMenuStringW(bar, 1, text, 16, MF_BYPOSITION);
    EXPECT_STREQ(text, L"Help");
    test_eval("w/menu: [\"Only\" only]");
    ASSERT_NE(GetMenu(w), nullptr);
    EXPECT_EQ(GetMenuItemCount(GetMenu(w)), 1);
    EXPECT_FALSE(IsMenu(bar));  // the old bar is freed
    test_eval("w/menu: [popup \"Context\" ctx]");  // a context menu is no menu bar
    EXPECT_EQ(GetMenu(w), nullptr);
}

TEST_F(WinNativeViews, CursorsAndCalendarsAtCreationAndChange) {
    test_eval("cb: make face! [type: 'base offset: 0x0 size: 50x50 options: [cursor: hand]]"
              "cal: make face! [type: 'calendar offset: 60x0 size: 230x160 data: 15-Mar-2024 color: 200.220.240]"
              "w: make face! [type: 'window offset: 50x50 size: 300x200 pane: reduce [cb cal]]"
              "view/no-wait w");
    auto cursor = [] { return HCURSOR(GetWindowLongPtrW(hwnd_of("cb"), slot_offset(Slot::cursor)) & ~LONG_PTR(CURSOR_OVER_BIT)); };
    EXPECT_EQ(cursor(), LoadCursorW(nullptr, IDC_HAND));
    test_eval("cb/options: [cursor: I-beam]");
    EXPECT_EQ(cursor(), LoadCursorW(nullptr, IDC_IBEAM));
    test_eval("cb/options: [cursor: resize-we]");
    EXPECT_EQ(cursor(), LoadCursorW(nullptr, IDC_SIZEWE));
    test_eval("cb/options: [cursor: whatever]");
    EXPECT_EQ(cursor(), LoadCursorW(nullptr, IDC_ARROW));
    HWND cal = hwnd_of("cal");
    auto selected = [cal] {
        SYSTEMTIME st{};
        SendMessageW(cal, MCM_GETCURSEL, 0, LPARAM(&st));
        return std::to_string(st.wYear) + "-" + std::to_string(st.wMonth) + "-" + std::to_string(st.wDay);
    };
    EXPECT_EQ(selected(), "2024-3-15");
    EXPECT_EQ(SendMessageW(cal, MCM_GETCOLOR, MCSC_BACKGROUND, 0), LRESULT(RGB(200, 220, 240)));
    test_eval("cal/data: 2-Jan-2025  cal/color: 10.20.30");
    EXPECT_EQ(selected(), "2025-1-2");
    EXPECT_EQ(SendMessageW(cal, MCM_GETCOLOR, MCSC_BACKGROUND, 0), LRESULT(RGB(10, 20, 30)));
    test_eval("cal/data: \"not a date\"  cal/color: none");
    EXPECT_EQ(selected(), "2025-1-2");
    EXPECT_EQ(SendMessageW(cal, MCM_GETCOLOR, MCSC_BACKGROUND, 0), LRESULT(GetSysColor(COLOR_BTNFACE)));
    // A date the control refuses: the face says the date it shows.
    SYSTEMTIME range[2] = {};
    range[0].wYear = 2025, range[0].wMonth = 1, range[0].wDay = 1;
    range[1].wYear = 2025, range[1].wMonth = 12, range[1].wDay = 31;
    ASSERT_TRUE(SendMessageW(cal, MCM_SETRANGE, GDTR_MIN | GDTR_MAX, LPARAM(range)));
    test_eval("cal/data: 3-Mar-2031");
    EXPECT_EQ(selected(), "2025-1-2");
    EXPECT_EQ(eval_mold("cal/data"), "2-Jan-2025");
    test_eval("cal/data: 4-May-2025");
    EXPECT_EQ(selected(), "2025-5-4");
    EXPECT_EQ(eval_mold("cal/data"), "4-May-2025");
}

// ------------------------------------------------------------------ destroying, timers, fonts

TEST_F(WinNativeViews, UnviewFreesWindowsTimersAndFonts) {
    test_eval("ticks: 0 tf: make font! [size: 14]"
              "t1: make face! [type: 'text text: \"a\" offset: 0x0 size: 50x20 font: tf rate: 50"
              "  actors: make object! [on-time: func [f e] [ticks: ticks + 1]]]"
              "t2: make face! [type: 'text text: \"b\" offset: 0x30 size: 50x20 font: tf]"
              "w: make face! [type: 'window offset: 50x50 size: 100x100 pane: reduce [t1 t2]]"
              "view/no-wait w");
    EXPECT_EQ(native_counts().timers - start.timers, 1);
    EXPECT_EQ(native_counts().fonts - start.fonts, 2);  // the font at this DPI and at 96
    HFONT f = font_of(test_eval("tf"));
    ASSERT_NE(f, nullptr);
    pump(400);
    EXPECT_GT(std::atoi(eval_mold("ticks").c_str()), 1);
    // One face of two gone: the font stays.
    test_eval("remove find w/pane t2");
    EXPECT_EQ(native_counts().fonts - start.fonts, 2);
    EXPECT_EQ(font_of(test_eval("tf")), f);
    EXPECT_NE(GetObjectType(f), 0u);
    // The rate set to none stops the timer; set again it starts.
    test_eval("t1/rate: none");
    EXPECT_EQ(native_counts().timers - start.timers, 0);
    test_eval("t1/rate: 0:0:0.1");
    EXPECT_EQ(native_counts().timers - start.timers, 1);
    HWND win = hwnd_of("w");
    test_eval("unview");
    pump(100);
    EXPECT_FALSE(IsWindow(win));
    NativeCounts now = native_counts();
    EXPECT_EQ(now.views, start.views);
    EXPECT_EQ(now.timers, start.timers);
    EXPECT_EQ(now.fonts, start.fonts);  // freed with the last face
    EXPECT_EQ(eval_mold("tf/state"), "none");
    EXPECT_EQ(GetObjectType(f), 0u);
}

// A window closed with panels nested in panels: every view under it goes
// (timers and a group box's frame too), and every face's `state` is none;
// a face that had no view is left alone.
TEST_F(WinNativeViews, AWindowClosedTakesItsNestedPanesDown) {
    test_eval("leaf: make face! [type: 'text text: \"t\" offset: 0x0 size: 40x20 rate: 10]"
              "box: make face! [type: 'group-box text: \"g\" offset: 0x30 size: 60x40]"
              "inner: make face! [type: 'panel offset: 0x0 size: 100x80 pane: reduce [leaf box]]"
              "outer: make face! [type: 'panel offset: 5x5 size: 120x100 pane: reduce [inner]]"
              "side: make face! [type: 'button text: \"b\" offset: 130x5 size: 40x20]"
              "w: make face! [type: 'window offset: 50x50 size: 200x140 pane: reduce [outer side]]"
              "view/no-wait w never: make face! [type: 'text]");
    std::vector<HWND> views;
    for (const char* f : {"w", "outer", "inner", "leaf", "box", "side"}) {
        views.push_back(hwnd_of(f));
        ASSERT_TRUE(IsWindow(views.back())) << f;
    }
    HWND frame = GetWindow(hwnd_of("box"), GW_CHILD);
    ASSERT_TRUE(IsWindow(frame));
    EXPECT_EQ(native_counts().views - start.views, 6);
    EXPECT_EQ(native_counts().timers - start.timers, 1);
    test_eval("unview/only w");
    pump(100);
    for (size_t i = 0; i < views.size(); ++i) EXPECT_FALSE(IsWindow(views[i])) << i;
    EXPECT_FALSE(IsWindow(frame));
    for (const char* f : {"w", "outer", "inner", "leaf", "box", "side", "never"})
        EXPECT_EQ(eval_mold((std::string(f) + "/state").c_str()), "none") << f;
    EXPECT_EQ(native_counts().views, start.views);
    EXPECT_EQ(native_counts().timers, start.timers);
}

// A face that takes another font, or none, leaves its old one: freed when no
// face uses it any more, kept while another does.
TEST_F(WinNativeViews, AFontReplacedOnItsLastFaceIsFreed) {
    test_eval("f1: make font! [size: 11] f2: make font! [size: 13]"
              "x: make face! [type: 'text text: \"x\" offset: 0x0 size: 50x20 font: f1]"
              "y: make face! [type: 'text text: \"y\" offset: 0x30 size: 50x20 font: f1]"
              "w: make face! [type: 'window offset: 50x50 size: 100x100 pane: reduce [x y]]"
              "view/no-wait w");
    HFONT one = font_of(test_eval("f1"));
    ASSERT_NE(one, nullptr);
    test_eval("x/font: f2");
    EXPECT_NE(GetObjectType(one), 0u);  // y still uses it
    EXPECT_EQ(native_counts().fonts - start.fonts, 4);
    test_eval("y/font: f2");
    EXPECT_EQ(GetObjectType(one), 0u);
    EXPECT_EQ(eval_mold("f1/state"), "none");
    EXPECT_EQ(native_counts().fonts - start.fonts, 2);
    HFONT two = font_of(test_eval("f2"));
    test_eval("x/font: none y/font: none");
    EXPECT_EQ(GetObjectType(two), 0u);
    EXPECT_EQ(native_counts().fonts, start.fonts);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(hwnd_of("x"), WM_GETFONT, 0, 0)), backend_facts().default_font);
    // Another kind of object is no font: nothing is made for it.
    test_eval("x/font: make para! [align: 'center]");
    EXPECT_EQ(native_counts().fonts, start.fonts);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(hwnd_of("x"), WM_GETFONT, 0, 0)), backend_facts().default_font);
}

// A control asks its window for its colours long after its face was shown:
// the answer is what the face and its font were last described with, and a
// colour changed in a font that faces share reaches every one of them.
TEST_F(WinNativeViews, ControlColoursFollowTheFaceAndItsSharedFont) {
    test_eval("ft: make font! [color: 0.128.0]"
              "c1: make face! [type: 'field offset: 0x0 size: 80x20 font: ft color: 255.0.0]"
              "c2: make face! [type: 'field offset: 0x30 size: 80x20 font: ft]"
              "c3: make face! [type: 'field offset: 0x60 size: 80x20]"
              "w: make face! [type: 'window offset: 50x50 size: 100x100 pane: reduce [c1 c2 c3]]"
              "view/no-wait w");
    HWND w = hwnd_of("w");
    HDC dc = CreateCompatibleDC(nullptr);
    struct Asked {
        LRESULT brush;
        COLORREF text, background;
    };
    auto ask = [&](const char* name) {
        SetTextColor(dc, RGB(1, 2, 3));
        SetBkColor(dc, RGB(4, 5, 6));
        LRESULT b = SendMessageW(w, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd_of(name)));
        return Asked{b, GetTextColor(dc), GetBkColor(dc)};
    };
    LRESULT dc_brush = reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
    struct Row {
        const char* change;
        const char* face;
        bool face_brush;  // the face's colour behind the text
        COLORREF text, background;
    } rows[] = {
        {"", "c1", true, RGB(0, 128, 0), RGB(255, 0, 0)},
        {"", "c2", true, RGB(0, 128, 0), GetSysColor(COLOR_WINDOW)},
        {"ft/color: 0.0.255", "c1", true, RGB(0, 0, 255), RGB(255, 0, 0)},
        {"", "c2", true, RGB(0, 0, 255), GetSysColor(COLOR_WINDOW)},
        {"c1/color: 10.20.30", "c1", true, RGB(0, 0, 255), RGB(10, 20, 30)},
        // a face that leaves the font leaves its colour too
        {"c2/font: none", "c2", false, RGB(1, 2, 3), RGB(4, 5, 6)},
        {"c3/color: 7.8.9", "c3", true, GetSysColor(COLOR_WINDOWTEXT), RGB(7, 8, 9)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.change) + " " + r.face);
        test_eval(r.change);
        Asked a = ask(r.face);
        EXPECT_EQ(a.brush == dc_brush, r.face_brush);
        if (r.face_brush) {
            EXPECT_EQ(a.text, r.text);
            EXPECT_EQ(a.background, r.background);
        }
    }
    DeleteDC(dc);
    test_eval("unview");
}

TEST_F(WinNativeViews, RatesAtCreation) {
    struct Row {
        const char* rate;
        int timers;
    } rows[] = {{"10", 1}, {"0:0:0.5", 1}, {"0", 0}, {"-1", 0}, {"none", 0}, {"0:0:0", 0}};
    for (const Row& r : rows) {
        test_eval((std::string("w: make face! [type: 'window offset: 50x50 size: 100x100 rate: ") + r.rate +
                   "] view/no-wait w").c_str());
        EXPECT_EQ(native_counts().timers - start.timers, r.timers) << r.rate;
        // and changed on the live window: each rate starts, keeps or stops the one timer
        for (const Row& again : rows) {
            test_eval((std::string("w/rate: ") + again.rate).c_str());
            EXPECT_EQ(native_counts().timers - start.timers, again.timers) << r.rate << " then " << again.rate;
        }
        test_eval("unview");
        pump(20);
        EXPECT_EQ(native_counts().timers, start.timers) << r.rate;
    }
}

TEST_F(WinNativeViews, WindowSizesAndFlags) {
    test_eval("w: make face! [type: 'window offset: 50x50 size: -1x-1 flags: [resize no-min]] view/no-wait w");
    HWND w = hwnd_of("w");
    RECT rc{};
    GetClientRect(w, &rc);
    EXPECT_EQ(rc.right, 200);
    EXPECT_EQ(rc.bottom, 200);
    DWORD s = DWORD(GetWindowLongW(w, GWL_STYLE));
    EXPECT_TRUE(s & WS_THICKFRAME);
    EXPECT_TRUE(s & WS_MAXIMIZEBOX);
    EXPECT_FALSE(s & WS_MINIMIZEBOX);
    EXPECT_EQ(GetWindowLongPtrW(w, slot_offset(Slot::flags)), LONG_PTR(FACE_RESIZE | FACE_NO_MIN));
    // Maximising: the resize is reported twice (the move is not interactive).
    test_eval("resizes: 0 w/actors: make object! [on-resize: func [f e] [resizes: resizes + 1]]");
    ShowWindow(w, SW_MAXIMIZE);
    pump(100);
    EXPECT_TRUE(IsZoomed(w));
    EXPECT_EQ(std::atoi(eval_mold("resizes").c_str()) % 2, 0);
    EXPECT_GE(std::atoi(eval_mold("resizes").c_str()), 2);
    test_eval("unview");
    test_eval("w: make face! [type: 'window offset: 50x50 size: 100x100 flags: 'no-border color: 10.20.30.40]"
              "view/no-wait w");
    EXPECT_TRUE(GetWindowLongW(hwnd_of("w"), GWL_EXSTYLE) & WS_EX_LAYERED);
    test_eval("unview");
    test_eval("w: make face! [type: 'window offset: 50x50 size: 100x100 color: 10.20.30.40] view/no-wait w");
    EXPECT_FALSE(GetWindowLongW(hwnd_of("w"), GWL_EXSTYLE) & WS_EX_LAYERED);
}

TEST_F(WinNativeViews, TextSizeMeasuresWidgetsWithGdiAndBasesInTheirWidth) {
    test_eval("st: :system/view/platform/size-text sf: make font! [name: \"DejaVu Sans\" size: 20]"
              "m1: make face! [type: 'text text: \"MMMM\" size: 100x20]"
              "m2: make face! [type: 'text text: \"MMMM\" size: 100x20 font: sf]"
              "m3: make face! [type: 'base text: \"MMMM\" size: 100x20 font: sf]");
    EXPECT_EQ(eval_mold("type? st m1 none"), "point2D!");
    // A base measures with the layout that paints it, in its width: the same
    // font as wide as the control's measure, and wrapped where that is too narrow.
    EXPECT_EQ(eval_mold("a: st m2 none b: st m3 none (absolute a/x - b/x) < (a/x / 10)"), "true");
    EXPECT_EQ(eval_mold("c: st m3 \"MMMM MMMM MMMM\" all [c/x <= 100.5  c/y > (1.5 * b/y)]"), "true");
    EXPECT_EQ(eval_mold("a: st m1 none b: st m2 none all [b/x > a/x  b/y > a/y]"), "true");
    // Two lines: narrower and taller than one line of the same letters.
    EXPECT_EQ(eval_mold("c: st m2 \"MM^/MM\" all [c/x < b/x  c/y > b/y]"), "true");
}

TEST_F(WinNativeViews, RandomFacetChangesOnALiveTreeRaiseErrorsOnly) {
    test_eval(GALLERY);
    test_eval("view/no-wait gallery");
    test_eval(R"(
        random/seed 7
        facets: [offset size text color data enabled? visible? selected flags rate font para]
        values: reduce [10x10 0x0 -5x-5 "txt" "" none true false 1 -1 50% 2.5 'word [a b] 255.0.0
            1.2.3.4 make font! [size: 9] make para! [align: 'center] 0:0:0.2 1000000 [1 "two" %three]]
        types: [button toggle check radio text field area text-list drop-down drop-list progress slider scroller
            panel group-box tab-panel base calendar]
        owners: reduce [gallery g-red g-tabs]
        faces: copy gallery/pane
        errors: 0
        loop 400 [
            f: random/only faces
            if error? try [set in f random/only facets random/only values] [errors: errors + 1]
            if 0 = random 20 [try [append any [f/data f/data: copy []] "more"]]
            ; pane edits: a new face added, a face taken out, one put back elsewhere
            owner: random/only owners
            switch random 12 [
                1 [n: make face! [type: random/only types offset: random 100x100 size: 10x10 + random 60x40]
                   append faces n
                   if error? try [append owner/pane n] [errors: errors + 1]]
                2 [if error? try [unless empty? owner/pane [remove at owner/pane random length? owner/pane]] [
                    errors: errors + 1]]
                3 [if error? try [unless find owner/pane f [insert at owner/pane random 1 + length? owner/pane f]] [
                    errors: errors + 1]]
                4 [if error? try [clear g-red/pane] [errors: errors + 1]]
            ]
        ]
    )");
    pump(50);
    EXPECT_NE(hwnd_of("gallery"), nullptr);
    // Printed for the log: how many of the changes the language refused.
    std::printf("[ random edits: %s errors ]\n", eval_mold("errors").c_str());
    test_eval("unview/all");
    pump(100);
    NativeCounts now = native_counts();
    EXPECT_EQ(now.views, start.views);
    EXPECT_EQ(now.timers, start.timers);
    EXPECT_EQ(now.fonts, start.fonts);
    EXPECT_EQ(handles_in_use(), start_handles);
    EXPECT_EQ(slots_in_use(), start_slots);
}

}  // namespace
}  // namespace tev::gui_windows
#endif
