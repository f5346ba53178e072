// The Direct2D renderer under Wine: `draw` into an image, then `pick` its
// pixels (exact where nothing is blended, with a tolerance where edges and
// gradients blend); the renderer's faults, device renewal and a window that
// paints its `draw` block. A gallery image is kept under screens/.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "datatypes/image.h"
#include "datatypes/tuple.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_d2d.h"
#include "gui-windows/win_d2d_renderer.h"
#include "interpreter/interpreter.h"
#include "loader/lexer.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/value_stack.h"
#include "tests/fuzz/draw_tokens.h"
#include "tests/gui-windows/win_screens.h"
#include "tests/gui-windows/win_test_support.h"
#include "tests/interpreter/reader.h"
#include "tests/view/text_commands.h"
#include "view/draw/draw_dialect.h"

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

// Each probe of the image `name`'s pixels, a failure told under `label`.
void expect_pixels(const char* name, const std::vector<Probe>& probes, const std::string& label) {
    for (const Probe& p : probes) {
        Rgb got = pixel(name, p.x, p.y);
        EXPECT_TRUE(close_to(got, p.want, p.tolerance))
            << label << " at " << p.x << "x" << p.y << ": " << text(got) << ", want " << text(p.want);
    }
}

// Each case draws into a fresh white image and probes its pixels.
void run_cases(const std::vector<DrawCase>& cases, const char* when) {
    for (const DrawCase& c : cases) {
        test_eval(c.setup);
        test_eval((std::string("img: make image! reduce [") + c.size + " white] draw img [" + c.commands + "]").c_str());
        expect_pixels("img", c.probes, std::string(when) + c.name);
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
        {"an arc in a shape bulges over its chord", "", "100x100",
         "pen off fill-pen red shape [move 10x50 arc 90x50 40 40 0 sweep close]",
         {{50, 20, RED, 0}, {50, 60, WHITE, 0}, {50, 5, WHITE, 0}}},
        {"an arc in a shape, the other way and relative", "", "100x100",
         "pen off fill-pen red shape [move 10x50 'arc 80x0 40 40 0 close]",
         {{50, 80, RED, 0}, {50, 40, WHITE, 0}, {50, 95, WHITE, 0}}},
        {"a translucent fill blends", "", "100x100", "pen off fill-pen 255.0.0.128 box 0x0 100x100",
         {{50, 50, {255, 128, 128}, 4}}},
    };
    return cases;
}

TEST(WinD2D, DrawIntoAnImageThenPick) {
    uint32_t made = d2d_counts().device_creations;
    run_cases(drawing_cases(), "");
    EXPECT_EQ(d2d_counts().device_creations, made) << "an image is drawn with no Direct3D device of ours";
}

// An image drawn into itself shows what it held before: known by its store,
// whichever cell names it.
TEST(WinD2D, AnImageDrawnIntoItself) {
    test_eval("me: make image! reduce [100x100 white] draw me [pen off fill-pen red box 0x0 10x10] "
              "alias: me draw me [fill-pen blue box 0x0 5x5 image alias 50x50]");
    expect_pixels("me", {{55, 55, RED, 0}, {58, 52, RED, 0}, {2, 2, BLUE, 0}, {7, 7, RED, 0}, {62, 62, WHITE, 0}},
                  "drawn into itself");
}

// Stroke styles made through the seam: so many made, the rest refused.
int strokes_allowed = -1;  // -1: every one made

HRESULT refuse_stroke(const D2D1_STROKE_STYLE_PROPERTIES* p, const float* dashes, UINT32 count, ID2D1StrokeStyle** out) {
    *out = nullptr;
    if (strokes_allowed == 0) return E_OUTOFMEMORY;
    if (strokes_allowed > 0) --strokes_allowed;
    return d2d_factory()->CreateStrokeStyle(p, dashes, count, out);
}

// A style the system refuses leaves the one before it in force; a pattern
// without a dash strokes solid. A 10-pixel red line bent at 50x20: a mitred
// join reaches (50, 13), a bevelled one stops short of it; from x = 20 to 80
// the line's row 50 is red throughout unless dashed.
TEST(WinD2D, StrokeStylesFallBackSoundly) {
    struct Case {
        const char* name;
        int allowed;
        const char* style;
        bool mitred, dashed;
    };
    const Case cases[] = {
        {"bevelled", -1, "line-join bevel", false, false},
        {"a refused bevel keeps the mitre", 0, "line-join bevel", true, false},
        {"a refused mitre keeps the bevel", 1, "line-join bevel line-join miter", false, false},
        {"a pattern dashes", -1, "line-pattern 3 3", true, true},
        {"an empty pattern is solid", -1, "line-pattern 3 3 line-pattern", true, false},
        {"a pattern of zeros is solid", -1, "line-pattern 0 0", true, false},
        {"a refused pattern keeps the solid style", 0, "line-pattern 3 3", true, false},
    };
    d2d_stroke_style_hook = refuse_stroke;
    for (const Case& c : cases) {
        // Wine strokes every line solid and mitred, whatever its style
        if ((c.dashed || !c.mitred) && wintest::under_wine()) continue;
        strokes_allowed = c.allowed;
        test_eval((std::string("img: make image! reduce [100x100 white] draw img [pen red line-width 10 ") + c.style +
                   " line 20x50 80x50 line 20x80 50x20 80x80]").c_str());
        Rgb tip = pixel("img", 50, 13);
        EXPECT_TRUE(close_to(tip, c.mitred ? RED : WHITE, 8)) << c.name << ": " << text(tip);
        int red = 0;
        for (int x = 20; x < 80; ++x) red += close_to(pixel("img", x, 50), RED, 8);
        if (c.dashed) {
            EXPECT_GT(red, 10) << c.name;
            EXPECT_LT(red, 50) << c.name;
        } else {
            EXPECT_EQ(red, 60) << c.name;
        }
    }
    d2d_stroke_style_hook = nullptr;
    strokes_allowed = -1;
}

// Layers with a geometric mask (a rotated or shaped clip) and shadows:
// Wine's PushLayer ignores its mask and it has no Scale effect, so these
// run on Windows only.
TEST(WinD2D, ShapedClipsAndShadows) {
    if (wintest::under_wine()) GTEST_SKIP() << "Wine ignores a layer's mask and has no shadow effects";
    static const std::vector<DrawCase> cases = {
        {"a rotated clip", "", "100x100", "pen off fill-pen red rotate 45 50x50 [clip 30x30 70x70 box 0x0 100x100]",
         {{50, 50, RED, 0}, {50, 25, RED, 0}, {32, 32, WHITE, 0}, {90, 90, WHITE, 0}}},
        {"a shaped clip", "", "100x100",
         "pen off fill-pen red clip [move 50x0 line 100x50 50x100 0x50 close] box 0x0 100x100",
         {{50, 50, RED, 0}, {50, 5, RED, 8}, {5, 5, WHITE, 0}, {95, 95, WHITE, 0}}},
        {"a shadow beside its box", "", "100x100", "pen off fill-pen red shadow 10x10 0 0 blue box 10x10 40x40",
         {{20, 20, RED, 0}, {45, 45, BLUE, 0}, {60, 60, WHITE, 0}, {5, 45, WHITE, 0}}},
        {"a spread shadow is larger", "", "100x100", "pen off fill-pen red shadow 10x10 0 5 blue box 10x10 40x40",
         {{20, 20, RED, 0}, {53, 53, BLUE, 0}, {58, 58, WHITE, 0}}},
        {"shadow off draws the box alone", "", "100x100",
         "pen off fill-pen red shadow 10x10 0 0 blue shadow off box 10x10 40x40", {{20, 20, RED, 0}, {45, 45, WHITE, 0}}},
    };
    run_cases(cases, "");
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

// The text commands the recording renderer is checked with: the Direct2D
// renderer raises where it does, leaves ink where a text is drawn and
// nowhere else, and fills a face's size with its colour first.
TEST(WinD2D, TextCommandsAsTheRecordingRendererTakesThem) {
    test_eval(text_commands::SETUP);
    for (const text_commands::Row& row : text_commands::ROWS) {
        test_eval("img: make image! reduce [90x40 white]");
        std::string raised = eval_mold(("either error? tc-e: try [draw img " + std::string(row.block) +
                                        "] [form tc-e/id] [\"none\"]").c_str());
        EXPECT_EQ(raised, row.raises ? "\"draw-invalid\"" : "\"none\"") << row.name;
        int ink = 0, outside = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 90; ++x) {
                Rgb c = pixel("img", x, y);
                bool in_box = x >= 4 && x < 70 && y >= 4 && y < 30;
                bool background = close_to(c, WHITE, 60) || (row.blue_fill && close_to(c, BLUE, 60));
                (in_box ? ink : outside) += !background;
            }
        EXPECT_EQ(ink > 10, row.ink) << row.name << ": " << ink << " pixels of ink";
        EXPECT_EQ(outside, 0) << row.name;
        EXPECT_EQ(close_to(pixel("img", 62, 22), BLUE, 8), row.blue_fill) << row.name;
        EXPECT_TRUE(close_to(pixel("img", 66, 26), WHITE, 8)) << row.name;  // the fill stops at the face's size
    }
}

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
    bool renewed = false;
    EXPECT_TRUE(d2d_toggle_gpu(&renewed) && renewed);
    run_cases(drawing_cases(), "after toggle-GPU: ");
    expect_text_in_box("after toggle-GPU");
}

// Repeated toggle-GPU calls, each with a window painted again on the new
// device, leave every count where it was: the handle table, the window
// targets, the devices alive, the process's handles and GDI objects, and no
// device still held by something of ours once released. Ten calls by
// default (Wine makes a device in some 1.7 s); TEV_TOGGLE_GPU_CALLS=100 for
// the full run.
TEST(WinD2D, RepeatedToggleGpuLeavesTheCountsFlat) {
    ensure_window_layer();
    HWND w = wintest::hand_made("TevWindow", "toggled",
                                "[type: 'window offset: 10x10 size: 120x90 text: \"t\" flags: none state: none "
                                "parent: none selected: none pane: none options: none actors: none color: white "
                                "draw: [pen off fill-pen red box 10x10 60x60]]");
    ASSERT_TRUE(w);
    ShowWindow(w, SW_SHOWNOACTIVATE);
    UpdateWindow(w);
    bool renewed = false;
    d2d_toggle_gpu(&renewed);  // the first renewal may load what the later ones reuse
    UpdateWindow(w);
    D2DCounts before = d2d_counts();
    int handles = wintest::handles_in_use();
    DWORD process_handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &process_handles);
    DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const char* calls_text = std::getenv("TEV_TOGGLE_GPU_CALLS");
    int calls = calls_text ? std::atoi(calls_text) : 10;
    DWORD started = GetTickCount();
    for (int i = 0; i < calls; ++i) {
        renewed = false;
        ASSERT_TRUE(d2d_toggle_gpu(&renewed) && renewed) << "renewal " << i;
        UpdateWindow(w);  // a new target on the new device
    }
    std::printf("toggle-GPU: %d calls in %lu ms\n", calls, static_cast<unsigned long>(GetTickCount() - started));
    D2DCounts after = d2d_counts();
    EXPECT_GE(after.device_creations, before.device_creations + uint32_t(calls));
    EXPECT_EQ(after.devices_alive, 1u);
    EXPECT_EQ(after.device_references_left, before.device_references_left) << "a device outlived its release";
    EXPECT_EQ(after.window_targets, before.window_targets);
    EXPECT_EQ(wintest::handles_in_use(), handles);
    DWORD process_after = 0;
    GetProcessHandleCount(GetCurrentProcess(), &process_after);
    EXPECT_LE(process_after, process_handles + 2) << "process handles grew";
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdi);
    DestroyWindow(w);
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
    uint32_t made = d2d_counts().device_creations, generation = d2d_generation();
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
    EXPECT_GT(d2d_counts().device_creations, made) << "devices made again";
    EXPECT_GT(d2d_generation(), generation) << "everything of the old devices renewed";
    EXPECT_EQ(d2d_counts().window_targets, 1u);
    wintest::Shot shot = wintest::capture(w);
    // for a person: a screen read does not see a swap chain's pixels under Wine
    if (shot.width > 0) wintest::save_png(shot, "screens/draw-window.png");
    DestroyWindow(w);
    EXPECT_EQ(d2d_counts().window_targets, 0u) << "the target goes with its window";
}

// A painted window's pixels, read back as a layered window's are (a screen
// read does not see a swap chain's pixels under Wine).
struct ReadBack {
    HDC dc = nullptr;
    Rgb at(int x, int y) const {
        COLORREF c = GetPixel(dc, x, y);
        return {GetRValue(c), GetGValue(c), GetBValue(c)};
    }
};

ReadBack paint_and_read(HWND w, const char* face, bool drawing_event) {
    StackScope scope;
    EXPECT_TRUE(d2d_paint_window(w, view::face_id_of(test_eval(face)), drawing_event, true));
    return {d2d_layered_read_back(w)};
}

HWND face_window(const char* name, const char* spec) {
    ensure_window_layer();
    HWND w = wintest::hand_made("TevWindow", name, spec);
    if (w) wintest::give_state(name, w);
    return w;
}

// An image a window drew once (its device bitmap kept) and changed
// afterwards, by a poked pixel or a drawing into it, is drawn as it is now.
TEST(WinD2D, AChangedImageIsDrawnAsItIsNow) {
    struct Case {
        const char* change;
        Rgb top_left, bottom_right;
    };
    const Case cases[] = {
        {"poke src 1 blue", BLUE, RED},
        {"draw src [pen off fill-pen green box 0x0 2x2]", GREEN, GREEN},
    };
    HWND w = face_window("imaged", "[type: 'base offset: 0x0 size: 120x90 text: none flags: none state: none "
                                   "parent: none selected: none pane: none options: none actors: none color: white "
                                   "draw: [image src 10x10] image: none font: none]");
    ASSERT_TRUE(w);
    for (const Case& c : cases) {
        test_eval("src: make image! reduce [2x2 red]");
        ReadBack r = paint_and_read(w, "imaged", false);
        ASSERT_TRUE(r.dc);
        EXPECT_TRUE(close_to(r.at(10, 10), RED, 0)) << c.change << " before: " << text(r.at(10, 10));
        test_eval(c.change);
        r = paint_and_read(w, "imaged", false);
        EXPECT_TRUE(close_to(r.at(10, 10), c.top_left, 0)) << c.change << ": " << text(r.at(10, 10));
        EXPECT_TRUE(close_to(r.at(11, 11), c.bottom_right, 0)) << c.change << ": " << text(r.at(11, 11));
    }
    DestroyWindow(w);
}

// A face without a `draw` block gets a `drawing` event whose `draw-face`
// draws into the drawing open for its window; outside that event
// `draw-face` only checks its commands, and its errors never reach the
// script.
TEST(WinD2D, ADrawingEventDrawsIntoTheOpenDrawing) {
    HWND w = face_window("evented", "[type: 'base offset: 0x0 size: 120x90 text: none flags: none state: none "
                                    "parent: none selected: none pane: none options: none actors: none color: white "
                                    "draw: none image: none font: none]");
    ASSERT_TRUE(w);
    test_eval("unless value? 'saved-awake [saved-awake: :system/view/awake] drawings: 0 "
              "system/view/awake: func [event [event!] /with face] [if event/type = 'drawing ["
              "  drawings: drawings + 1"
              "  system/view/platform/draw-face event/face [pen off fill-pen red box 10x10 50x40]"
              "  system/view/platform/draw-face event/face [box 0x0 bogus]]]");
    ReadBack r = paint_and_read(w, "evented", true);
    ASSERT_TRUE(r.dc);
    EXPECT_EQ(eval_mold("drawings"), "1");
    EXPECT_TRUE(close_to(r.at(30, 25), RED, 0)) << text(r.at(30, 25));
    EXPECT_TRUE(close_to(r.at(80, 60), WHITE, 0)) << text(r.at(80, 60));
    // without the event asked for: the face alone
    r = paint_and_read(w, "evented", false);
    EXPECT_EQ(eval_mold("drawings"), "1");
    EXPECT_TRUE(close_to(r.at(30, 25), WHITE, 0)) << text(r.at(30, 25));
    // a `draw` block is painted without any event
    test_eval("evented/draw: [pen off fill-pen blue box 60x50 100x80]");
    r = paint_and_read(w, "evented", true);
    EXPECT_EQ(eval_mold("drawings"), "1");
    EXPECT_TRUE(close_to(r.at(80, 60), BLUE, 0)) << text(r.at(80, 60));
    // outside a drawing: checked, drawn nowhere, never raised
    EXPECT_EQ(eval_mold("r: try [system/view/platform/draw-face evented [box 0x0 bogus] 'went-on] "
                        "either error? :r [r/id] [r]"),
              "went-on");
    test_eval("system/view/awake: :saved-awake");
    DestroyWindow(w);
}

// A window is drawn at its own DPI: its DIPs become that many pixels, and
// the back end's current DPI is the window's only while it is drawn.
TEST(WinD2D, AWindowIsDrawnAtItsOwnDpi) {
    HWND w = face_window("scaled", "[type: 'base offset: 0x0 size: 120x90 text: none flags: none state: none "
                                   "parent: none selected: none pane: none options: none actors: none color: white "
                                   "draw: [pen off fill-pen red box 10x10 20x20] image: none font: none]");
    ASSERT_TRUE(w);
    int32_t outer = backend_facts().dpi;
    struct Cases {
        int32_t dpi;
        int x;
        Rgb want;
    };
    // 20 DIPs end at pixel 20 at 96 DPI and at pixel 30 at 144
    const Cases cases[] = {{96, 16, RED}, {96, 25, WHITE}, {144, 16, RED}, {144, 25, RED}, {144, 32, WHITE},
                           {192, 38, RED}, {192, 42, WHITE}};
    for (const Cases& c : cases) {
        static int32_t dpi;
        dpi = c.dpi;
        d2d_window_dpi = [](HWND) { return dpi; };
        ReadBack r = paint_and_read(w, "scaled", false);
        ASSERT_TRUE(r.dc);
        EXPECT_TRUE(close_to(r.at(c.x, c.x), c.want, 0)) << c.dpi << " DPI at " << c.x << ": " << text(r.at(c.x, c.x));
        EXPECT_EQ(backend_facts().dpi, outer) << "the window's DPI stays with its drawing";
    }
    d2d_window_dpi = dpi_of_window;
    DestroyWindow(w);
}

// A base face into a new image by `to image!`: its colour, then its draw
// block drawn through this renderer.
TEST(WinD2D, AFaceIntoANewImage) {
    struct Case {
        const char* draw;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"[pen off fill-pen red box 10x10 20x20]", {{15, 15, RED, 0}, {2, 2, BLUE, 0}}},
        {"none", {{15, 15, BLUE, 0}, {39, 29, BLUE, 0}}},
    };
    for (const Case& c : cases) {
        test_eval((std::string("captured: to image! make face! [type: 'base size: 40x30 color: blue draw: ") + c.draw +
                   "]").c_str());
        EXPECT_EQ(eval_mold("captured/size"), "40x30") << c.draw;
        expect_pixels("captured", c.probes, c.draw);
    }
    EXPECT_EQ(eval_mold("e: try [to image! make face! [type: 'base size: 40x30 draw: [box 0x0 bogus]]] e/id"),
              "draw-invalid");
}

// A face's text sits where its para puts it when its window paints:
// centred both ways without one, at the left and top with `align: 'left
// v-align: 'top`, on the right and bottom with `right` and `bottom`. Dark
// columns and rows say where.
TEST(WinD2D, AFacesTextFollowsItsPara) {
    struct Case {
        const char* para;
        int left, right, top, bottom;  // the box the text's dark pixels keep to
    };
    const Case cases[] = {
        {"none", 60, 140, 15, 65},
        {"make para! [align: 'left v-align: 'top]", 0, 70, 0, 40},
        {"make para! [align: 'right v-align: 'bottom]", 130, 200, 40, 80},
    };
    HWND w = face_window("texted", "[type: 'base offset: 0x0 size: 200x80 text: \"Hi\" flags: none state: none "
                                   "parent: none selected: none pane: none options: none actors: none color: white "
                                   "draw: none image: none font: none para: none]");
    ASSERT_TRUE(w);
    test_eval("texted/font: make font! [name: \"DejaVu Sans\" size: 20]");
    for (const Case& c : cases) {
        test_eval((std::string("texted/para: ") + c.para).c_str());
        ReadBack r = paint_and_read(w, "texted", false);
        ASSERT_TRUE(r.dc) << c.para;
        int inside = 0, outside = 0;
        for (int y = 0; y < 80; y += 2)
            for (int x = 0; x < 200; x += 2) {
                Rgb p = r.at(x, y);
                bool dark = p.r + p.g + p.b < 3 * 128;
                (x >= c.left && x < c.right && y >= c.top && y < c.bottom ? inside : outside) += dark;
            }
        EXPECT_GT(inside, 10) << c.para;
        EXPECT_EQ(outside, 0) << c.para;
    }
    DestroyWindow(w);
}

// The draw fuzzer's generator through this renderer, seeded: random blocks
// of the dialect's own vocabulary drawn into an image (now and then into the
// image the block names itself, a block holding itself, under silent? or
// the collector's torture), and now and then painted into a window. Only
// draw-invalid, draw-infinite or no-memory may come out, nothing under
// silent?, and the renderer draws as before afterwards.
TEST(WinD2D, SeededDrawFuzzThroughTheRenderer) {
    const char* seed_text = std::getenv("TEV_DRAW_FUZZ_SEED");
    const char* runs_text = std::getenv("TEV_DRAW_FUZZ_RUNS");
    uint32_t seed = seed_text ? uint32_t(std::strtoul(seed_text, nullptr, 10)) : 1213;
    int runs = runs_text ? std::atoi(runs_text) : 600;
    std::printf("draw fuzz through Direct2D: TEV_DRAW_FUZZ_SEED=%u TEV_DRAW_FUZZ_RUNS=%d\n", unsigned(seed), runs);
    test_eval(draw_fuzz::SETUP);
    test_eval("canvas: make image! reduce [64x48 white]");
    HWND w = face_window("fuzzed", "[type: 'base offset: 0x0 size: 64x48 text: none flags: none state: none "
                                   "parent: none selected: none pane: none options: none actors: none color: white "
                                   "draw: none image: none font: none]");
    ASSERT_TRUE(w);
    std::mt19937 rng(seed);
    for (int run = 0; run < runs; ++run) {
        uint32_t options = rng();
        std::vector<uint8_t> bytes(1 + rng() % 120);
        for (uint8_t& b : bytes) b = uint8_t(rng());
        std::string text = draw_fuzz::block_text(bytes.data(), bytes.size());
        bool silent = options & 2, window = (options & 0x30) == 0x30;
        test_eval(silent || window ? "system/view/silent?: true" : "system/view/silent?: false");
        StackScope scope;
        uint32_t frames = frame_depth();
        Cell* block = stack_push();
        transcode_utf8(block, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        if (options & 4) block_append(block, block);
        Cell name = word_from_cstring((options & 8) ? "img" : "canvas");
        Cell* image = stack_push_copy(word_value_cell(&name));
        // one run in eight collects every 17th allocation (every one is too slow under Wine)
        gc_torture = (options & 0x1C0) == 0x1C0;
        gc_torture_interval = 17;
        try {
            if (window) {
                Cell word = word_from_cstring("fuzz-block");
                word_set_value(&word, block);
                test_eval("fuzzed/draw: fuzz-block");
                d2d_paint_window(w, face_id_of_window(w), false, false);
            } else {
                view::DrawTarget target;
                target.image = image;
                view::RendererLease lease = d2d_renderer_for(target);
                draw_commands(*lease.renderer, block, DrawOptions{});
            }
        } catch (const LanguageThrow& t) {
            gc_torture = false;
            gc_torture_interval = 1;
            frames_unwind_to(frames);
            uint32_t code = last_error_code();
            EXPECT_TRUE(t.code == THROW_ERROR && (code == err::script::draw_invalid.code ||
                                                  code == err::script::draw_infinite.code ||
                                                  code == err::internal::no_memory.code))
                << "run " << run << ": error " << code << " from: " << text;
            EXPECT_FALSE(silent || window) << "run " << run << ": an error under silent? from: " << text;
        }
        gc_torture = false;
        gc_torture_interval = 1;
        if (::testing::Test::HasFailure()) break;
    }
    test_eval("system/view/silent?: false fuzzed/draw: none");
    DestroyWindow(w);
    run_cases(drawing_cases(), "after the fuzz: ");
}

}  // namespace
}  // namespace tev::gui_windows
#endif
