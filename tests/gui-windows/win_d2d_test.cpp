// The Direct2D renderer under Wine: `draw` into an image, then `pick` its
// pixels (exact where nothing is blended, with a tolerance where edges and
// gradients blend); the renderer's faults, device renewal and a window that
// paints its `draw` block. A gallery image is kept under screens/.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "datatypes/handle.h"
#include "datatypes/tuple.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_d2d.h"
#include "runtime/value_stack.h"
#include "tests/gui-windows/win_screens.h"
#include "tests/gui-windows/win_test_support.h"
#include "tests/interpreter/reader.h"

namespace tev::gui_windows {
namespace {

using wintest::eval_mold;

struct Rgb {
    int r = -1, g = -1, b = -1;
};

// The pixel at (x, y) of the image `name`, by the language's own pick.
Rgb pixel(const char* name, int x, int y) {
    StackScope scope;
    std::string code = std::string("pick ") + name + " " + std::to_string(x + 1) + "x" + std::to_string(y + 1);
    Cell* t = test_eval(code.c_str());
    Rgb out;
    if (!cell_is(t, T_TUPLE)) return out;
    uint8_t bytes[TUPLE_MAX] = {};
    tuple_bytes(t, bytes);
    return {bytes[0], bytes[1], bytes[2]};
}

bool close_to(Rgb got, Rgb want, int tolerance) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance;
}

std::string text(Rgb c) { return std::to_string(c.r) + "." + std::to_string(c.g) + "." + std::to_string(c.b); }

constexpr Rgb RED{255, 0, 0}, WHITE{255, 255, 255}, BLUE{0, 0, 255}, GREEN{0, 255, 0}, YELLOW{255, 255, 0};

struct Probe {
    int x, y;
    Rgb want;
    int tolerance;
};

struct DrawCase {
    const char* name;
    const char* setup;     // evaluated first (helper images)
    const char* size;      // of the white image drawn into
    const char* commands;
    std::vector<Probe> probes;
};

// Each case draws into a fresh white image and probes its pixels.
void run_cases(const std::vector<DrawCase>& cases, const char* when) {
    for (const DrawCase& c : cases) {
        test_eval(c.setup);
        test_eval((std::string("img: make image! reduce [") + c.size + " white] draw img [" + c.commands + "]").c_str());
        for (const Probe& p : c.probes) {
            Rgb got = pixel("img", p.x, p.y);
            EXPECT_TRUE(close_to(got, p.want, p.tolerance))
                << when << c.name << " at " << p.x << "x" << p.y << ": " << text(got) << ", want " << text(p.want);
        }
    }
}

const std::vector<DrawCase>& drawing_cases() {
    static const std::vector<DrawCase> cases = {
        {"filled box", "", "100x100", "pen off fill-pen red box 10x10 50x50",
         {{30, 30, RED, 0}, {11, 11, RED, 0}, {60, 60, WHITE, 0}, {5, 30, WHITE, 0}}},
        {"box corners in any order", "", "100x100", "pen off fill-pen red box 50x50 10x10", {{30, 30, RED, 0}, {60, 60, WHITE, 0}}},
        {"line width 0 then 2", "", "100x100", "pen red line-width 0 line 10x20 90x20 line-width 2 line 10x60 90x60",
         {{50, 20, WHITE, 0}, {50, 19, WHITE, 0}, {50, 60, RED, 4}, {50, 59, RED, 4}}},
        {"arc 270 closed leaves its quarter", "", "100x100", "pen off fill-pen red arc 50x50 40x40 0 270 closed",
         {{70, 30, WHITE, 0}, {30, 30, RED, 0}, {70, 70, RED, 0}, {30, 70, RED, 0}}},
        {"arc 360 is the whole ellipse", "", "100x100", "pen off fill-pen red arc 50x50 40x40 0 360",
         {{70, 30, RED, 0}, {50, 50, RED, 0}}},
        {"fitted gradient spans its box", "", "320x260",
         "pen off fill-pen linear blue green box 0x0 100x50 box 200x200 300x250",
         {{1, 25, BLUE, 8}, {98, 25, GREEN, 8}, {201, 225, BLUE, 8}, {298, 225, GREEN, 8}}},
        {"scale about a centre", "", "100x100", "pen off fill-pen red scale 2 2 50x50 [box 40x40 60x60] box 90x90 95x95",
         {{32, 50, RED, 0}, {50, 68, RED, 0}, {25, 50, WHITE, 0}, {92, 92, RED, 0}}},
        {"an axis clip", "", "100x100", "pen off fill-pen red clip 10x10 50x50 box 0x0 100x100",
         {{30, 30, RED, 0}, {70, 70, WHITE, 0}, {5, 5, WHITE, 0}}},
        {"a clip block ends with its block", "", "100x100",
         "pen off fill-pen red clip 10x10 50x50 [box 0x0 100x100] fill-pen blue box 60x60 90x90",
         {{30, 30, RED, 0}, {70, 70, BLUE, 0}, {55, 30, WHITE, 0}}},
        {"a 2x2 image keeps its quadrants",
         "small: make image! 2x2 poke small 1 red poke small 2 green poke small 3 blue poke small 4 yellow", "100x100",
         "image small 20x20",
         {{20, 20, RED, 0}, {21, 20, GREEN, 0}, {20, 21, BLUE, 0}, {21, 21, YELLOW, 0}, {22, 22, WHITE, 0}}},
        {"crop", "halves: make image! reduce [20x20 red] draw halves [pen off fill-pen blue box 10x0 20x20]", "100x100",
         "image halves 0x0 crop 10x0 10x20",
         {{2, 2, BLUE, 0}, {8, 18, BLUE, 0}, {12, 2, WHITE, 0}}},
        {"crop from before the image keeps its place", "halves: make image! reduce [20x20 red]", "100x100",
         "image halves 10x10 crop -5x0 25x20", {{12, 12, WHITE, 0}, {16, 12, RED, 0}, {34, 12, RED, 0}, {36, 12, WHITE, 0}}},
        {"a too-large image is drawn scaled", "wide: make image! reduce [16385x2 red]", "100x100", "image wide 0x0 100x10",
         {{50, 5, RED, 0}, {50, 20, WHITE, 0}}},
        {"a shape with a NaN is skipped", "", "100x100",
         "pen off fill-pen red box 10x10 (1.#NaN, 50.0) fill-pen blue box 60x60 90x90",
         {{30, 30, WHITE, 0}, {70, 70, BLUE, 0}}},
        {"push restores the pen", "", "100x100",
         "pen off fill-pen red push [fill-pen blue] box 10x10 50x50", {{30, 30, RED, 0}}},
        {"a solid colour changed inside a push comes back", "", "100x100",
         "pen off fill-pen red push [fill-pen blue box 60x60 90x90] box 10x10 50x50",
         {{30, 30, RED, 0}, {70, 70, BLUE, 0}}},
        {"a shape path", "", "100x100", "pen off fill-pen red shape [move 10x10 line 90x10 90x90 close]",
         {{80, 20, RED, 0}, {20, 80, WHITE, 0}}},
        {"a translucent fill blends", "", "100x100", "pen off fill-pen 255.0.0.128 box 0x0 100x100",
         {{50, 50, {255, 128, 128}, 4}}},
    };
    return cases;
}

TEST(WinD2D, DrawIntoAnImageThenPick) {
    run_cases(drawing_cases(), "");
}

// An image drawn into itself shows what it held before: known by its store,
// whichever cell names it.
TEST(WinD2D, AnImageDrawnIntoItself) {
    test_eval("me: make image! reduce [100x100 white] draw me [pen off fill-pen red box 0x0 10x10] "
              "alias: me draw me [fill-pen blue box 0x0 5x5 image alias 50x50]");
    const Probe probes[] = {{55, 55, RED, 0}, {58, 52, RED, 0}, {2, 2, BLUE, 0}, {7, 7, RED, 0}, {62, 62, WHITE, 0}};
    for (const Probe& p : probes) {
        Rgb got = pixel("me", p.x, p.y);
        EXPECT_TRUE(close_to(got, p.want, p.tolerance)) << p.x << "x" << p.y << ": " << text(got);
    }
}

// Text in an installed family: dark pixels inside its box, none elsewhere.
void expect_text_in_box(const char* when) {
    test_eval("img: make image! reduce [200x80 white] f: make font! [name: \"DejaVu Sans\" size: 20] "
              "draw img [pen black font f text 10x10 \"Hello\"]");
    int inside = 0, outside = 0;
    for (int y = 0; y < 80; y += 1)
        for (int x = 0; x < 200; x += 1) {
            Rgb c = pixel("img", x, y);
            bool dark = c.r + c.g + c.b < 3 * 128;
            bool in_box = x >= 8 && x < 120 && y >= 8 && y < 50;
            (in_box ? inside : outside) += dark;
        }
    EXPECT_GT(inside, 20) << when;
    EXPECT_EQ(outside, 0) << when;
}

TEST(WinD2D, TextIsDarkOnlyInItsBox) { expect_text_in_box(""); }

// A font's format is made once and kept in its state's second cell, in the
// handle table: drawing again reuses it.
TEST(WinD2D, AFontKeepsItsFormatInItsState) {
    test_eval("f: make font! [name: \"DejaVu Sans\" size: 12] img: make image! 40x20 draw img [font f text 0x0 \"a\"]");
    std::string first = eval_mold("mold/all f/state/2");
    EXPECT_NE(first.find("text-format"), std::string::npos) << first;
    test_eval("draw img [font f text 0x0 \"b\"]");
    EXPECT_EQ(eval_mold("mold/all f/state/2"), first);
}

// Bad input ends in a draw error (or nothing), never a crash: huge widths,
// a target past the device's limit, deep nesting.
TEST(WinD2D, ExtremesDrawWithoutCrashing) {
    // what is drawn, if anything, is the pen's black
    std::string huge = eval_mold("img: make image! reduce [50x50 white] draw img [line-width 1e30 pen black box 10x10 20x20] "
                                 "pick img 1x1");
    EXPECT_TRUE(huge == "0.0.0.0" || huge == "255.255.255.0") << huge;
    // a target past the device's limit: painted, or left as it was
    test_eval("wide: make image! reduce [16385x1 white] draw wide [pen off fill-pen red box 0x0 10x1]");
    Rgb c = pixel("wide", 5, 0);
    EXPECT_TRUE(close_to(c, RED, 0) || close_to(c, WHITE, 0)) << text(c);
    // deep nesting: drawn, or refused with a draw error
    std::string deep = eval_mold("b: [pen off fill-pen red box 0x0 4x4] loop 10000 [b: reduce ['push b]] "
                                 "img: make image! reduce [8x8 white] r: try [draw img b] "
                                 "either error? :r [r/id] [pick img 2x2]");
    EXPECT_TRUE(deep == "255.0.0.0" || deep == "draw-infinite" || deep == "no-memory" || deep == "too-deep") << deep;
    EXPECT_EQ(eval_mold("img: make image! 8x8 e: try [draw img [box 0x0 bogus]] e/id"), "draw-invalid");
}

// toggle-GPU makes every device object again; drawing goes on as before.
TEST(WinD2D, DrawingAfterToggleGpu) {
    StackScope scope;
    Cell* out = stack_push();
    d2d_toggle_gpu(out);
    EXPECT_TRUE(cell_is(out, T_LOGIC) && out->w1 != 0);
    run_cases(drawing_cases(), "after toggle-GPU: ");
    expect_text_in_box("after toggle-GPU");
    uint32_t before = d2d_counts().window_targets;
    for (int i = 0; i < 100; ++i) d2d_toggle_gpu(out);
    EXPECT_EQ(d2d_counts().window_targets, before);
}

// The gallery: a drawing a person can look at, kept as screens/draw-gallery.png.
TEST(WinD2D, GalleryForAPerson) {
    test_eval(
        "small: make image! 2x2 poke small 1 red poke small 2 green poke small 3 blue poke small 4 yellow "
        "f: make font! [name: \"DejaVu Sans\" size: 14] g: make image! reduce [400x300 white] draw g ["
        "  pen black line-width 2 fill-pen red box 10x10 90x70 10"
        "  fill-pen linear blue green box 110x10 290x70"
        "  fill-pen 255.165.0 arc 340x40 30x30 0 270 closed"
        "  pen navy line-width 3 line-pattern 6 3 spline 10x120 60x90 110x150 160x100 closed"
        "  pen red line-width 1 fill-pen off curve 180x150 230x80 280x150"
        "  fill-pen radial yellow red circle 340x120 30"
        "  pen off fill-pen teal shape [move 20x180 line 80x180 'line 0x40 hline 20 close]"
        "  clip 110x170 200x260 [fill-pen purple rotate 30 150x215 [box 120x180 190x250]]"
        "  image small 220x180 280x240"
        "  pen black font f text 300x200 \"Tev draws\""
        "]");
    std::string saved = eval_mold("attempt [make-dir %screens save %screens/draw-gallery.png g \"saved\"]");
    EXPECT_EQ(saved, "\"saved\"");
    Rgb box = pixel("g", 50, 40);
    EXPECT_TRUE(close_to(box, RED, 0)) << text(box);
}

// A window whose face has a `draw` block paints it; a device lost at the
// present is made again and the window painted anew.
int lost_presents = 0;
HRESULT lose_once(IDXGISwapChain1* chain) {
    if (lost_presents++ == 0) return HRESULT(0x887A0005);
    using Present = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain1*, UINT, UINT);
    // the chain's own Present, through its table (the seam replaces only the call)
    void** table = *reinterpret_cast<void***>(chain);
    return reinterpret_cast<Present>(table[8])(chain, 0, 0);
}

TEST(WinD2D, AWindowPaintsItsDrawBlockAndSurvivesADeviceLoss) {
    ensure_window_layer();
    uint32_t made = d2d_counts().device_creations;
    lost_presents = 0;
    d2d_present_hook = lose_once;
    HWND w = wintest::hand_made("TevWindow", "painted",
                                "[type: 'window offset: 10x10 size: 200x150 text: \"p\" flags: none state: none "
                                "parent: none selected: none pane: none options: none actors: none color: white "
                                "draw: [pen off fill-pen red box 20x20 120x100]]");
    ASSERT_TRUE(w);
    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
    wintest::pump(500);
    d2d_present_hook = nullptr;
    EXPECT_GE(lost_presents, 2) << "painted again after the loss";
    EXPECT_GT(d2d_counts().device_creations, made + 1) << "devices made again";
    EXPECT_EQ(d2d_counts().window_targets, 1u);
    wintest::Shot shot = wintest::capture(w);
    // for a person: a screen read does not see a swap chain's pixels under Wine
    if (shot.width > 0) wintest::save_png(shot, "screens/draw-window.png");
    DestroyWindow(w);
    EXPECT_EQ(d2d_counts().window_targets, 0u) << "the target goes with its window";
}

}  // namespace
}  // namespace tev::gui_windows
#endif
