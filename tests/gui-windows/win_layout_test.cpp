// The layout dialect on real windows (Windows build, run under Wine with a
// virtual X server): the rectangles of the native controls against each
// face's offset and size times the scale factor, with texts measured by GDI
// (DejaVu stands in for the system font there); and the windows a person
// should look at — an alert, an OK/Cancel pair, a tab-panel, a grid panel —
// with pixel checks, kept as PNGs under screens/ in the build tree.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>
#include "gui-windows/coords.h"
#include "gui-windows/win_backend.h"
#include "tests/gui-windows/win_screens.h"
#include "tests/gui-windows/win_test_support.h"
#include "view/backend.h"

namespace tev::gui_windows {
namespace {

using namespace wintest;

class WinLayout : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(view::backend().name, "windows");
        ensure_window_layer();
        test_eval("system/view/auto-sync?: true unview/all");
    }
    void TearDown() override {
        test_eval("unview/all");
        pump(100);
    }
};

double scale() { return scale_of_dpi(std::atoi(eval_mold("system/view/metrics/dpi").c_str())); }

std::vector<double> numbers(const std::string& tev_block) {
    std::vector<double> out;
    std::string text = eval_mold(("form " + tev_block).c_str());
    std::istringstream in(text.substr(1, text.size() - 2));  // without the quotes
    for (double v; in >> v;) out.push_back(v);
    return out;
}

// Every face below `face` (a Tev path) whose view exists: its native
// rectangle in its parent window against offset and size × scale, within a
// pixel on each edge. Returns how many faces were compared.
int expect_native_geometry(const std::string& face, double s) {
    int n = std::atoi(eval_mold(("length? any [" + face + "/pane []]").c_str()).c_str());
    int compared = 0;
    for (int i = 1; i <= n; ++i) {
        std::string child = face + "/pane/" + std::to_string(i);
        HWND w = hwnd_of(child);
        if (!w) continue;
        std::vector<double> g = numbers("reduce [" + child + "/offset/x " + child + "/offset/y " + child +
                                        "/size/x " + child + "/size/y]");
        RECT r = rect_in_parent(w);
        std::string what = eval_mold((child + "/type").c_str()) + " " + eval_mold((child + "/text").c_str());
        int left = to_pixels(g[0], s), top = to_pixels(g[1], s);
        EXPECT_LE(std::abs(r.left - left), 1) << what;
        EXPECT_LE(std::abs(r.top - top), 1) << what;
        EXPECT_LE(std::abs((r.right - r.left) - to_pixels(g[2], s)), 1) << what;
        EXPECT_LE(std::abs((r.bottom - r.top) - to_pixels(g[3], s)), 1) << what;
        ++compared;
        if (eval_mold(("block? " + child + "/pane").c_str()) == "true") compared += expect_native_geometry(child, s);
    }
    return compared;
}

// Views a layout at a fixed place and waits until it is painted.
HWND view_at(const char* spec) {
    test_eval((std::string("lw: layout [") + spec + "] lw/offset: 40x40 view/no-wait lw").c_str());
    HWND win = hwnd_of("lw");
    if (win) {
        SetWindowPos(win, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        RedrawWindow(win, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    pump(500);
    return win;
}

// A view's rectangle in the client coordinates of its window (a screenshot's).
RECT rect_in_window(HWND view, HWND win) {
    RECT r{};
    GetWindowRect(view, &r);
    MapWindowPoints(HWND_DESKTOP, win, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Views a layout, captures its window and keeps the picture as
// screens/<name>.png.
Shot shoot(const char* spec, const char* name, HWND* win) {
    *win = view_at(spec);
    if (!*win) return {};
    Shot shot = capture(*win);
    std::string path = std::string("screens/") + name + ".png";
    EXPECT_TRUE(save_png(shot, path.c_str()));
    // Printed for the person who reads the log: where the picture is.
    std::printf("[ screenshot for review: %s ]\n", path.c_str());
    return shot;
}

bool within(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

bool color_near(uint32_t c, int r, int g, int b, int tolerance) {
    return within(channel(c, 16), r, tolerance) && within(channel(c, 8), g, tolerance) && within(channel(c, 0), b, tolerance);
}

// Columns of a rectangle that hold dark pixels: the first and the last.
std::pair<int, int> ink_columns(const Shot& s, RECT r) {
    int first = -1, last = -1;
    for (int x = r.left; x < r.right && x < s.width; ++x)
        for (int y = r.top; y < r.bottom && y < s.height; ++y)
            if (dark(s.at(x, y))) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

// ------------------------------------------------------------------ geometry

TEST_F(WinLayout, NativeRectanglesFollowTheLayout) {
    double s = scale();
    struct Row {
        const char* spec;
        int faces;  // views compared, nested ones included
    } rows[] = {
        {"button \"OK\" button \"No\"", 2},
        {"text \"Hello\" field \"typed\" check \"Check me\" radio \"r\" return "
         "text-list data [\"one\" \"three\"] slider 50% progress 30%",
         7},
        {"below center button \"a\" button \"A much longer caption\" text \"centred\" center", 3},
        {"h3 \"Big\" text \"small\" bold area \"one^/two lines\"", 3},
        {"panel 2 [button \"a\" button \"b\" button \"c\"] group-box \"G\" [check \"x\"]", 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.spec);
        HWND win = view_at(row.spec);
        ASSERT_NE(win, nullptr);
        RECT rc{};
        GetClientRect(win, &rc);
        std::vector<double> size = numbers("reduce [lw/size/x lw/size/y]");
        EXPECT_LE(std::abs(rc.right - to_pixels(size[0], s)), 1);
        EXPECT_LE(std::abs(rc.bottom - to_pixels(size[1], s)), 1);
        EXPECT_EQ(expect_native_geometry("lw", s), row.faces);
        test_eval("unview/all");
        pump(50);
    }
}

// The Part's own example holds with real text metrics: captions narrower
// than a button's free width keep it at the template size.
TEST_F(WinLayout, TwoShortButtonsAsTheExampleSays) {
    view_at("button \"OK\" button \"No\"");
    // (A shown face's offset is a point2D!: compared as a pair.)
    EXPECT_EQ(eval_mold("collect [foreach f lw/pane [keep as-pair f/offset/x f/offset/y keep f/size] keep lw/size]"),
              "[10x9 62x25 82x9 62x25 154x45]");
    // A long caption widens its button to the measured text plus paddings
    // and margins, and the native button is that wide.
    view_at("button \"A caption far wider than sixty pixels\"");
    std::vector<double> g = numbers("reduce [lw/pane/1/size/x (t: size-text lw/pane/1 t/x)]");
    EXPECT_GT(g[0], 62);
    EXPECT_EQ(g[0], std::ceil(g[1]) + 16 + 2);
}

// ------------------------------------------------------------------ for review

// Answers the alert once its window is up: checks, a screenshot, then the
// Escape key to the focused control.
struct AlertProbe {
    static inline bool seen = false, focused_ok = false, centred = false, text_ok = false;
    static inline int timer_fired = 0;
    static void CALLBACK tick(HWND, UINT, UINT_PTR id, DWORD) {
        HWND win = FindWindowW(L"TevWindow", L"Message");
        if (!win || ++timer_fired < 3) return;
        KillTimer(nullptr, id);
        seen = true;
        RedrawWindow(win, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Shot shot = capture(win);
        save_png(shot, "screens/alert.png");
        std::printf("[ screenshot for review: screens/alert.png ]\n");
        HWND focus = GetFocus();
        wchar_t cls[32] = {}, text[32] = {};
        GetClassNameW(focus, cls, 32);
        GetWindowTextW(focus, text, 32);
        focused_ok = std::wstring(cls) == L"TevButton" && std::wstring(text) == L"OK";
        for (HWND c = GetWindow(win, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            GetWindowTextW(c, text, 32);
            GetClassNameW(c, cls, 32);
            if (std::wstring(cls) != L"TevFace") continue;
            text_ok = std::wstring(text) == L"Hello";
            RECT r = rect_in_parent(c);
            auto [first, last] = ink_columns(shot, r);
            centred = first > r.left && within((first + last) / 2, (r.left + r.right) / 2, 3);
        }
        PostMessageW(focus ? focus : win, WM_KEYDOWN, VK_ESCAPE, 0);
    }
};

TEST_F(WinLayout, AlertShowsCentredTextAndAFocusedOkThatEscapeCloses) {
    Watchdog dog;
    UINT_PTR timer = SetTimer(nullptr, 0, 100, AlertProbe::tick);
    test_eval("alert \"Hello\"");
    KillTimer(nullptr, timer);
    EXPECT_FALSE(dog.fired());
    EXPECT_TRUE(AlertProbe::seen);
    EXPECT_TRUE(AlertProbe::text_ok);
    EXPECT_TRUE(AlertProbe::centred);
    EXPECT_TRUE(AlertProbe::focused_ok);
    EXPECT_EQ(FindWindowW(L"TevWindow", L"Message"), nullptr);
}

TEST_F(WinLayout, OkCancelPairPutsCancelLast) {
    HWND win = nullptr;
    Shot shot = shoot("button \"Cancel\" button \"OK\"", "ok-cancel", &win);
    ASSERT_NE(win, nullptr);
    RECT cancel = rect_in_parent(hwnd_of("lw/pane/1")), ok = rect_in_parent(hwnd_of("lw/pane/2"));
    EXPECT_EQ(eval_mold("lw/pane/1/text"), "\"Cancel\"");
    EXPECT_LT(ok.right, cancel.left);
    EXPECT_EQ(ok.top, cancel.top);
    // Both captions are drawn inside their buttons.
    EXPECT_GT(ink_columns(shot, cancel).first, cancel.left);
    EXPECT_GT(ink_columns(shot, ok).first, ok.left);
}

TEST_F(WinLayout, TabPanelPagesAndTheirChecksAreWhite) {
    HWND win = nullptr;
    Shot shot = shoot("tab-panel [\"One\" [check \"first\" check \"second\"] \"Two\" [check \"third\"]]", "tab-panel", &win);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(eval_mold("collect [foreach page lw/pane/1/pane [keep page/color foreach f page/pane [keep f/color]]]"),
              "[255.255.255 255.255.255 255.255.255 255.255.255 255.255.255]");
    // A check's own background is white (its top row, above the box and the
    // caption), and so is the page shown just below it.
    HWND check = hwnd_of("lw/pane/1/pane/1/pane/1");
    ASSERT_NE(check, nullptr);
    RECT r = rect_in_window(check, win);
    EXPECT_TRUE(color_near(shot.at(r.right - 2, r.top), 255, 255, 255, 4)) << std::hex << shot.at(r.right - 2, r.top);
    uint32_t below = shot.at(r.left + 2, r.bottom + 4);
    EXPECT_TRUE(color_near(below, 255, 255, 255, 4)) << std::hex << below;
    // The caption "first" is drawn.
    EXPECT_GT(ink_columns(shot, r).first, r.left);
}

TEST_F(WinLayout, GridPanelOfTwoPlacesFacesInColumns) {
    HWND win = nullptr;
    Shot shot = shoot("panel 2 [button \"a\" button \"a longer one\" button \"c\" button \"d\"]", "grid-panel", &win);
    ASSERT_NE(win, nullptr);
    RECT r[4];
    for (int i = 0; i < 4; ++i) r[i] = rect_in_window(hwnd_of("lw/pane/1/pane/" + std::to_string(i + 1)), win);
    EXPECT_EQ(r[0].top, r[1].top);
    EXPECT_EQ(r[2].top, r[3].top);
    EXPECT_GT(r[2].top, r[0].bottom);
    EXPECT_EQ(r[0].left, r[2].left);
    EXPECT_EQ(r[1].left, r[3].left);
    EXPECT_GT(r[1].left, r[0].right);
    // The panel takes the colour Windows reports for panels, the one a
    // window without a colour is filled with: no seam between the two.
    EXPECT_EQ(eval_mold("lw/pane/1/color = select system/view/metrics/colors 'panel"), "true");
    EXPECT_EQ(eval_mold("lw/color"), "none");
    uint32_t in_window = shot.at(3, 3), in_panel = shot.at((r[0].right + r[1].left) / 2, r[0].top + 12);
    EXPECT_EQ(in_window, in_panel) << std::hex << in_window << " " << in_panel;
}

}  // namespace
}  // namespace tev::gui_windows
#endif
