// `to image!` of faces on the real system (Windows build, under Wine with a
// virtual X server): what the image holds is checked against the screen's
// own pixels, read apart from the capture, and the image is kept as a PNG
// under screens/ for a person to look at.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <string>
#include "datatypes/binary.h"
#include "gui-windows/win_backend.h"
#include "runtime/value_stack.h"
#include "tests/gui-windows/win_screens.h"
#include "tests/gui-windows/win_test_support.h"
#include "tests/interpreter/reader.h"
#include "view/backend.h"

namespace tev::gui_windows {
namespace {

using namespace wintest;

bool near_colour(uint32_t got, uint32_t want) {
    for (int shift : {16, 8, 0})
        if (std::abs(channel(got, shift) - channel(want, shift)) > 8) return false;
    return true;
}

class WinCapture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(view::backend().name, "windows");
        ensure_window_layer();
        // A green window with a red panel and a blue one inside it.
        test_eval("cap-red*: make face! [type: 'panel offset: 20x10 size: 60x40 color: 255.0.0]"
                  "cap-blue*: make face! [type: 'panel offset: 100x50 size: 30x20 color: 0.0.255]"
                  "cap-win*: make face! [type: 'window text: \"capture\" offset: 60x60 size: 200x100"
                  "  color: 0.160.0 pane: reduce [cap-red* cap-blue*]]");
        test_eval("view/no-wait cap-win*");
        pump(200);
        win_ = hwnd_of("cap-win*");
        ASSERT_NE(win_, nullptr);
    }
    void TearDown() override {
        test_eval("unview/all");
        pump(50);
    }
    HWND win_ = nullptr;
};

// The window's client area and a child control, each against the screen's
// pixels at the same place: the whole image, not a few points.
TEST_F(WinCapture, AShownFaceGivesWhatTheScreenShowsChildrenIncluded) {
    Shot screen = capture(win_);
    ASSERT_GT(screen.width, 0);
    test_eval("img*: to image! cap-win*");
    Shot whole = shot_of_image("img*");
    ASSERT_EQ(whole.width, screen.width);
    ASSERT_EQ(whole.height, screen.height);
    int differing = 0;
    for (size_t i = 0; i < screen.px.size(); ++i) differing += !near_colour(whole.px[i], screen.px[i]);
    EXPECT_EQ(differing, 0);
    struct Point {
        int x, y;
        uint32_t colour;
    };
    for (Point p : {Point{50, 30, 0xFF0000}, Point{115, 60, 0x0000FF}, Point{180, 90, 0x00A000}})
        EXPECT_TRUE(near_colour(whole.at(p.x, p.y), p.colour)) << p.x << "x" << p.y << " " << std::hex << whole.at(p.x, p.y);
    save_png(whole, "screens/capture-window.png");
    test_eval("save %screens/capture-window-saved.png img*");
    EXPECT_EQ(eval_mold("exists? %screens/capture-window-saved.png"), "true");

    // A child: its whole window, all its own colour.
    test_eval("img*: to image! cap-red*");
    Shot red = shot_of_image("img*");
    RECT r = rect_in_parent(hwnd_of("cap-red*"));
    EXPECT_EQ(red.width, r.right - r.left);
    EXPECT_EQ(red.height, r.bottom - r.top);
    int not_red = 0;
    for (uint32_t c : red.px) not_red += !near_colour(c, 0xFF0000);
    EXPECT_EQ(not_red, 0);
    // Every pixel opaque: the fourth byte GDI leaves is no alpha.
    StackScope scope;
    Cell* alpha = test_eval("img*/alpha");
    int see_through = 0;
    for (uint32_t i = 0; i < binary_length(alpha); ++i) see_through += binary_head_address(alpha)[i] != 0;
    EXPECT_EQ(binary_length(alpha), uint32_t(red.px.size()));
    EXPECT_EQ(see_through, 0);
}

// Hidden, the window is printed at its size; printing draws no child
// window, so the children are printed over it one by one, and a base face's
// drawing (which printing does not run) is drawn afresh over them: a base
// without a colour shows the window around its drawing, one inside the red
// panel sits at the panel's offset plus its own.
TEST_F(WinCapture, AHiddenWindowIsPrintedWithItsChildrenAndBaseDrawings) {
    test_eval("cap-base*: make face! [type: 'base offset: 150x10 size: 30x30 color: none"
              "  draw: [pen off fill-pen 255.255.0 box 0x0 10x10]]"
              "cap-inner*: make face! [type: 'base offset: 5x5 size: 10x10 color: 255.0.255]"
              "append cap-red*/pane: copy [] cap-inner*  append cap-win*/pane cap-base*  show cap-win*");
    pump(100);
    RECT client{};
    GetClientRect(win_, &client);
    ShowWindow(win_, SW_HIDE);
    pump(50);
    test_eval("img*: to image! cap-win*");
    Shot hidden = shot_of_image("img*");
    save_png(hidden, "screens/capture-hidden-window.png");
    EXPECT_EQ(hidden.width, client.right);
    EXPECT_EQ(hidden.height, client.bottom);
    ASSERT_GT(hidden.width, 180);
    struct Point {
        int x, y;
        uint32_t colour;
    } points[] = {
        {180, 90, 0x00A000},   // the window
        {50, 30, 0xFF0000},    // the red panel, printed
        {115, 60, 0x0000FF},   // the blue one
        {30, 20, 0xFF00FF},    // the base inside the red panel: 20x10 + 5x5
        {155, 15, 0xFFFF00},   // the base's drawing
        {175, 35, 0x00A000},   // around it, the window (the base has no colour)
    };
    for (const Point& p : points)
        EXPECT_TRUE(near_colour(hidden.at(p.x, p.y), p.colour)) << p.x << "x" << p.y << " " << std::hex << hidden.at(p.x, p.y);
}

// A rich-text face is drawn afresh as it shows: its colour, its text laid
// out with its style runs (the second word red), then its draw block; shown
// or not, with a view or without.
TEST_F(WinCapture, ARichTextFaceIsDrawnWithItsTextAndRuns) {
    test_eval("rt*: make face! [type: 'rich-text size: 120x30 color: 255.255.255 text: \"Hello there\""
              "  data: [7x5 255.0.0 bold] font: make font! [size: 14 color: 0.0.0]"
              "  tabs: none line-spacing: 'default handles: none"
              "  draw: [pen off fill-pen 0.0.255 box 110x20 120x30]]");
    test_eval("img*: to image! rt*");
    Shot text = shot_of_image("img*");
    save_png(text, "screens/capture-rich-text.png");
    ASSERT_EQ(text.width, 120);
    ASSERT_EQ(text.height, 30);
    int dark_left = 0, red_right = 0, marked = 0;
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x) {
            uint32_t c = text.at(x, y);
            if (x < 40 && dark(c)) ++dark_left;
            if (x >= 40 && channel(c, 16) > 150 && channel(c, 8) < 100 && channel(c, 0) < 100) ++red_right;
            if (x >= 110 && y >= 20) marked += near_colour(c, 0x0000FF);
        }
    EXPECT_GT(dark_left, 10);   // "Hello" in the font's colour
    EXPECT_GT(red_right, 10);   // "there" in its run's
    EXPECT_EQ(marked, 100);     // the draw block over the text
    EXPECT_TRUE(near_colour(text.at(0, text.height - 1), 0xFFFFFF));
}

// A screen face gives the whole display: the window's red panel is where
// the screen shows it.
TEST_F(WinCapture, AScreenGivesTheWholeDisplay) {
    test_eval("img*: to image! system/view/screens/1");
    Shot display = shot_of_image("img*");
    EXPECT_EQ(display.width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(display.height, GetSystemMetrics(SM_CYSCREEN));
    POINT at{50, 30};
    ClientToScreen(win_, &at);
    ASSERT_LT(at.x, display.width);
    ASSERT_LT(at.y, display.height);
    EXPECT_TRUE(near_colour(display.at(at.x, at.y), 0xFF0000)) << std::hex << display.at(at.x, at.y);
}

// Faces without a view give none; a window gone gives none, not an error.
TEST_F(WinCapture, FacesWithoutAWindowGiveNone) {
    EXPECT_EQ(eval_mold("to image! make face! [type: 'panel size: 10x10 color: 255.0.0]"), "none");
    test_eval("gone*: cap-red*/state/1  unview cap-win*");
    pump(50);
    EXPECT_EQ(eval_mold("to image! make face! [type: 'panel size: 10x10 state: reduce [gone* 0 none false]]"),
              "none");
}

}  // namespace
}  // namespace tev::gui_windows
#endif
