// The draw dialect against the recording renderer: the calls a block makes,
// the draw context's model of them, and the errors with their positions.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "datatypes/block.h"
#include "interpreter/interpreter.h"
#include "runtime/errors.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "view/draw/draw_dialect.h"
#include "view/draw/draw_state.h"
#include "view/draw/recording_renderer.h"

namespace tev {
namespace {

struct Drawn {
    std::vector<std::string> calls;  // without the begin and end lines
    uint32_t error = 0;              // catalogue code, 0 when none
    int32_t at = -1;                 // index of the offending value in its block
    DrawState state;
};

// Draws the block, catching the error it raises.
Drawn run_draw(RecordingRenderer& r, const Cell* block, const DrawOptions& o) {
    Drawn out;
    uint32_t depth = frame_depth();
    Cell* mark = vstack.top;
    try {
        draw_commands(r, block, o);
    } catch (const LanguageThrow&) {
        frames_unwind_to(depth);
        vstack.top = mark;
        out.error = last_error_code();
        const Cell* arg = last_error_args();
        if (cell_is(arg, T_BLOCK)) out.at = int32_t(series_index(arg));
    }
    out.calls = r.calls();
    out.state = r.state();
    return out;
}

// Draws the text's block (or, evaluated, the block the text gives) into a window target.
Drawn draw(const char* text, bool silent = false, bool evaluated = false) {
    test_evaluator_start();
    StackScope scope;
    Cell* block = evaluated ? test_eval(text) : test_read(text);
    RecordingRenderer r;
    DrawOptions o;
    o.window_target = true;
    o.silent = silent;
    Drawn out = run_draw(r, block, o);
    EXPECT_GE(out.calls.size(), 2u);
    EXPECT_EQ(out.calls.front(), "begin");
    EXPECT_EQ(out.calls.back(), "end");
    out.calls.erase(out.calls.begin());
    out.calls.pop_back();
    return out;
}

// Rows of a block that is invalid input, and where.
struct ErrorCase {
    const char* text;
    int32_t at;  // index of the value draw-invalid names (the tail when missing)
};

template <size_t N> void expect_invalid(const ErrorCase (&cases)[N], bool evaluated = false) {
    for (const ErrorCase& c : cases) {
        Drawn d = draw(c.text, false, evaluated);
        EXPECT_EQ(d.error, err::script::draw_invalid.code) << c.text;
        EXPECT_EQ(d.at, c.at) << c.text;
    }
}

std::vector<std::string> calls(const char* text) {
    Drawn d = draw(text);
    EXPECT_EQ(d.error, 0u) << text;
    return d.calls;
}

// ------------------------------------------------------------------ errors

TEST(DrawDialect, InvalidInputNamesTheOffendingValue) {
    const ErrorCase cases[] = {
        {"line 10x10", 2},                      // one point
        {"polygon 0x0 10x10", 3},               // two points
        {"spline 5x5", 2},                      // one point
        {"box 0x0", 2},
        {"circle 10x10 red", 2},
        {"arc 0x0 10x10 0 90 other", 5},        // the word is left for the next command
        {"shadow (2.0, 2.0)", 1},               // a point2D! offset
        {"shadow 2x2 red wide", 3},
        {"shadow blur", 1},
        {"matrix [1 0 0 1 0]", 1},              // five numbers
        {"matrix [1 0 0 1 0 x]", 1},
        {"rotate 'other 30", 1},                // a foreign lit-word
        {"pen 1x1", 1},
        {"pen linear red", 3},                  // one colour
        {"pen linear 0x0 0 10 red", 6},
        {"fill-pen linear red blue 0x0", 5},    // the end point is missing
        {"fill-pen radial red blue 0x0", 5},    // the radius is missing
        {"fill-pen diamond red blue 0x0 10x10", 4},  // explicit geometry refused
        {"pen bitmap 5", 2},
        {"line-pattern 5 -2", 2},               // a negative dash
        {"line-join wide", 1},
        {"line-cap 3", 1},
        {"anti-alias 1", 1},
        {"font 12", 1},
        {"text 0x0 12", 2},
        {"image 2x2", 1},                       // no image
        {"push 3", 1},
        {"shape 3", 1},
        {"clip 0x0", 2},
        {"scale 2 'pen", 2},
        {"translate 3", 1},
        {"transform 0x0 30 2", 4},
        {"skew", 1},
        {"pen red 42", 2},                      // not a command
        {"unknown-word", 0},
        {"move 0x0", 0},                        // a shape command outside a shape
        {"box 0x0 9x9 \"s\"", 3},
    };
    expect_invalid(cases);
}

TEST(DrawDialect, ShapeErrorsNameTheirPositionInTheShapeBlock) {
    const ErrorCase cases[] = {
        {"shape [curve 1x1 2x2 3x3 4x4]", 5},   // an incomplete last segment
        {"shape [curve 1x1 2x2]", 3},
        {"shape [curv 1x1 2x2 3x3]", 4},
        {"shape [qcurve 1x1]", 2},
        {"shape [qcurv]", 1},
        {"shape [line]", 1},
        {"shape [move]", 1},
        {"shape [box 0x0 1x1]", 0},              // a main-loop command
        {"shape [hline 1x1]", 1},
        {"shape [arc 1x1 2 3]", 4},
        {"shape ['close 5]", 1},
    };
    expect_invalid(cases);
}

TEST(DrawDialect, BlocksThatHoldThemselvesAreInfiniteRecursion) {
    const char* setups[] = {
        "b: [box 0x0 1x1] append/only b b",
        "b: [pen red] append/only b reduce [b]",
        "b: [pen red push] append/only b b",
        "b: [rotate 30] append/only b b",
        "b: [clip 0x0 5x5] append/only b b",
        "b: [fill-pen pattern 4x4] append/only b b",
        "s: [move 0x0] append/only s s b: reduce ['shape s]",   // the shape sub-dialect too
        "s: [line 1x1] append/only s s b: reduce ['clip s]",
    };
    for (const char* setup : setups) {
        test_evaluator_start();
        StackScope scope;
        test_eval(setup);
        Cell* b = test_eval("b");
        RecordingRenderer r;
        uint32_t code = run_draw(r, b, DrawOptions{}).error;
        EXPECT_EQ(code, err::script::draw_infinite.code) << setup;
        EXPECT_EQ(r.calls().back(), "end") << setup;
        EXPECT_EQ(r.state().saved_count(), 0u) << setup;  // every save restored on the way out
    }
}

TEST(DrawDialect, FontAndTextTakeOnlyObjectsOfTheirShape) {
    test_evaluator_start();
    test_eval("f: make object! [name: \"x\" size: 10 style: none angle: 0 color: none "
              "anti-alias?: false shadow: none state: none parent: none]");
    test_eval("rt: make object! [type: 'rich-text size: 10x10 text: \"a\" data: none para: none "
              "font: none tabs: none line-spacing: none handles: none]");
    test_eval("o: make object! [name: \"x\" size: 10 text: \"a\"]");
    EXPECT_EQ(draw("font f").calls, (std::vector<std::string>{"font"}));
    EXPECT_EQ(draw("reduce ['text 1x1 rt]", false, true).calls, (std::vector<std::string>{"text 1x1 face kept"}));
    // an object lacking a field the renderer reads is no font, and no face
    const ErrorCase refused[] = {
        {"[font o]", 1},
        {"reduce ['font rt]", 1},
        {"reduce ['text 1x1 o]", 2},
        {"reduce ['text 1x1 f]", 2},
        {"[text 1x1 rt]", 2},  // a word is no face
    };
    expect_invalid(refused, true);
}

// What the renderer could not do is the script's error: the text and the
// shape's path are invalid input (at the text, at the end of the shape block),
// an image whose pixels could not be taken is out of memory.
TEST(DrawDialect, RendererFailuresBecomeErrors) {
    struct Case {
        const char* text;
        bool RecordingRenderer::*fail;
        uint32_t code;
        int32_t at;
    };
    const Case cases[] = {
        {"text 5x5 \"hi\"", &RecordingRenderer::fail_text, err::script::draw_invalid.code, 2},
        {"shape [move 0x0 'line 5x5]", &RecordingRenderer::fail_shape, err::script::draw_invalid.code, 4},
        {"image img 1x1", &RecordingRenderer::fail_image, err::internal::no_memory.code, -1},
    };
    for (const Case& c : cases) {
        test_evaluator_start();
        test_eval("img: make image! 2x2");
        StackScope scope;
        Cell* block = test_read(c.text);
        RecordingRenderer r;
        r.*c.fail = true;
        Drawn d = run_draw(r, block, DrawOptions{});
        EXPECT_EQ(d.error, c.code) << c.text;
        EXPECT_EQ(d.at, c.at) << c.text;
        EXPECT_EQ(d.calls.back(), "end") << c.text;
    }
}

// A pattern's block that fails makes no brush; what it pushed goes, and the
// error goes on (or, silent, the drawing ends there).
TEST(DrawDialect, APatternWhoseBlockFailsIsDropped) {
    for (bool silent : {false, true}) {
        Drawn d = draw("fill-pen pattern 4x4 [clip 0x0 2x2 rotate 10 box bad] box 0x0 1x1", silent);
        EXPECT_EQ(d.error, silent ? 0u : err::script::draw_invalid.code);
        EXPECT_EQ(d.at, silent ? -1 : 6);
        EXPECT_EQ(d.calls, (std::vector<std::string>{"fill-pen pattern 4x4 none none tile", "clip axis 0x0 2x2 replace",
                                                     "rotate drawing 10 none", "unclip axis", "pattern dropped"}));
        EXPECT_EQ(d.state.saved_count(), 0u);
        EXPECT_EQ(d.state.f.fill_kind, BRUSH_NONE);
        EXPECT_EQ(d.state.f.matrix.m12, 0.0);
    }
}

// ------------------------------------------------------------------ error handling

TEST(DrawDialect, SilentKeepsWhatWasDrawnAndRaisesNothing) {
    Drawn d = draw("box 0x0 5x5 push [line 0x0 1x1 bogus] box 1x1 2x2", true);
    EXPECT_EQ(d.error, 0u);
    EXPECT_EQ(d.calls, (std::vector<std::string>{"box 0x0 5x5 outline", "push", "line 0x0 1x1 outline", "pop"}));
}

TEST(DrawDialect, CatchingReportsTheErrorAndEndsTheDrawing) {
    test_evaluator_start();
    StackScope scope;
    Cell* block = test_read("pen red box 0x0 1x1 box");
    RecordingRenderer r;
    static uint32_t reported;
    reported = 0;
    DrawOptions o;
    o.catch_errors = true;
    o.silent = false;
    o.report = [](const Cell*) { reported = last_error_code(); };
    draw_commands(r, block, o);
    EXPECT_EQ(reported, err::script::draw_invalid.code);
    EXPECT_EQ(r.calls(), (std::vector<std::string>{"begin", "pen 255.0.0", "box 0x0 1x1 outline", "end"}));
}

TEST(DrawDialect, EmptyBlockIntoAnImageOpensNoDrawing) {
    test_evaluator_start();
    StackScope scope;
    Cell* empty = test_read("");
    RecordingRenderer image_target, window_target;
    draw_commands(image_target, empty, DrawOptions{});
    EXPECT_TRUE(image_target.calls().empty());
    DrawOptions window;
    window.window_target = true;
    draw_commands(window_target, empty, window);
    EXPECT_EQ(window_target.calls(), (std::vector<std::string>{"begin", "end"}));
}

// A drawing whose target could not be made runs none of its commands and
// closes nothing, whatever they are (a bad command included) and whoever
// catches: nothing is raised for a drawing that never opened.
TEST(DrawDialect, ADrawingThatDoesNotOpenRunsNothing) {
    struct Case {
        const char* text;
        bool window, catching;
    };
    const Case cases[] = {
        {"pen red box 0x0 5x5", false, false},
        {"box 0x0", false, false},
        {"image img 1x1 text 0x0 \"t\"", false, false},
        {"", true, false},
        {"push [clip 0x0 2x2 bogus]", true, true},
    };
    for (const Case& c : cases) {
        test_evaluator_start();
        test_eval("img: make image! 2x2");
        StackScope scope;
        Cell* block = test_read(c.text);
        RecordingRenderer r;
        r.fail_begin = true;
        r.fail_image = r.fail_text = true;
        DrawOptions o;
        o.window_target = c.window;
        o.catch_errors = c.catching;
        o.silent = false;
        Drawn d = run_draw(r, block, o);
        EXPECT_EQ(d.error, 0u) << c.text;
        EXPECT_EQ(d.calls, (std::vector<std::string>{"begin failed"})) << c.text;
        EXPECT_EQ(d.state.saved_count(), 0u) << c.text;
    }
}

TEST(DrawDialect, AnErrorInATransformBlockRestoresTheState) {
    Drawn d = draw("rotate 30 [pen blue clip 0x0 9x9 box]");
    EXPECT_EQ(d.error, err::script::draw_invalid.code);
    EXPECT_EQ(d.state.saved_count(), 0u);
    EXPECT_EQ(d.state.clip_depth(), 0u);
    EXPECT_EQ(d.state.f.matrix.m12, 0.0);  // no rotation left
    EXPECT_EQ(d.calls.back(), "pop");
    EXPECT_EQ(d.calls[d.calls.size() - 2], "unclip layer");
}

// ------------------------------------------------------------------ the draw context's model

TEST(DrawDialect, LineWidthZeroHidesOutlinesUntilAWidthReturns) {
    EXPECT_EQ(calls("line-width 0 box 0x0 1x1 line-width 2 box 0x0 1x1"),
              (std::vector<std::string>{"line-width 0", "box 0x0 1x1 none", "line-width 2", "box 0x0 1x1 outline"}));
    EXPECT_EQ(calls("pen off line-width 3 box 0x0 1x1"),
              (std::vector<std::string>{"pen off", "line-width 3", "box 0x0 1x1 none"}));
    // a pen set while the width is 0 waits for the width
    EXPECT_EQ(calls("line-width 0 pen red line-width 1 box 0x0 1x1").back(), "box 0x0 1x1 outline");
}

TEST(DrawDialect, ShapesHandTheirGeometryOn) {
    struct Case { const char* text; const char* call; };
    const Case cases[] = {
        {"box 50x50 10x10", "box 10x10 50x50 outline"},
        {"box 10x50 50x10 0", "box 10x10 50x50 outline"},
        {"box 0x0 9x9 3", "box 0x0 9x9 radius 3 outline"},
        {"circle 50x50 20", "ellipse 30x30 40x40 outline"},
        {"circle 50x50 20 10", "ellipse 30x40 40x20 outline"},
        {"arc 50x50 20x10 0 360", "ellipse 30x40 40x20 outline"},
        {"fill-pen red arc 50x50 20x20 0 270 closed", "arc 50x50 20x20 0 270 pie both"},
        {"fill-pen red arc 50x50 20x20 0 270", "arc 50x50 20x20 0 270 open outline"},
        {"fill-pen red line 0x0 50x0 50x50", "line 0x0 50x0 50x50 both"},
        {"fill-pen red line 0x0 50x0", "line 0x0 50x0 outline"},
        {"spline 0x0 10x10", "line 0x0 10x10 outline"},
        {"spline 0x0 10x10 20x0 closed", "spline 0x0 10x10 20x0 closed outline"},
        {"curve 0x0 5x5 10x0", "curve 0x0 5x5 10x0 outline"},
        {"triangle 0x0 5x5 10x0", "triangle 0x0 5x5 10x0 outline"},
        {"ellipse (0.5, 1.5) 4x2", "ellipse (0.5, 1.5) 4x2 outline"},
    };
    for (const Case& c : cases) EXPECT_EQ(calls(c.text).back(), c.call) << c.text;
}

TEST(DrawDialect, GradientStopsTakeTheRunningPosition) {
    EXPECT_EQ(calls("fill-pen linear 0.0.255 0.2 0.255.0 255.255.0").back(),
              "fill-pen linear [0.0.255 0.2 0.255.0 0.2 255.255.0 0.7] fitted pad");
    EXPECT_EQ(calls("pen radial red green blue 10x10 5 2x2 reflect").back(),
              "pen radial [255.0.0 0 0.255.0 0.5 0.0.255 1] placed [10x10 2x2 5] reflect");
    EXPECT_EQ(calls("pen linear 10x10 0 100 45 2 red blue").back(),
              "pen linear [255.0.0 0 0.0.255 1] positional 10x10 0 100 45 2 1");
}

TEST(DrawDialect, ScalingAboutACentreKeepsIt) {
    Drawn d = draw("scale 2 2 50x50");
    DrawPoint p = d.state.f.matrix.map({50, 50}), q = d.state.f.matrix.map({60, 50});
    EXPECT_DOUBLE_EQ(p.x, 50);
    EXPECT_DOUBLE_EQ(p.y, 50);
    EXPECT_DOUBLE_EQ(q.x, 70);
    // the block form: the box is drawn scaled, and the scale ends with the block
    Drawn b = draw("scale 2 2 50x50 [box 40x40 60x60]");
    EXPECT_EQ(b.calls, (std::vector<std::string>{"push", "scale drawing 2 2 50x50", "box 40x40 60x60 outline", "pop"}));
    EXPECT_DOUBLE_EQ(b.state.f.matrix.m11, 1);
}

TEST(DrawDialect, BrushTransformsNeedABrushOfTheirOwn) {
    EXPECT_EQ(calls("pen red rotate 'pen 30").back(), "rotate pen 30 none ignored");
    Drawn d = draw("pen linear red blue rotate 'pen 90");
    EXPECT_EQ(d.calls.back(), "rotate pen 90 none");
    EXPECT_NEAR(d.state.f.pen_matrix.m12, 1, 1e-12);
    EXPECT_EQ(d.state.f.matrix.m12, 0);  // the drawing keeps its transform
}

TEST(DrawDialect, ClipsPopAsTheyWerePushed) {
    EXPECT_EQ(calls("clip 10x10 50x50 rotate 45 clip 0x0 20x20 [box 0x0 5x5]"),
              (std::vector<std::string>{"clip axis 10x10 50x50 replace", "rotate drawing 45 none", "push",
                                        "clip layer 0x0 20x20 replace", "box 0x0 5x5 outline", "unclip layer",
                                        "pop", "unclip axis"}));
    // a quarter turn keeps rectangles rectangles; the mode named last stays
    EXPECT_EQ(calls("rotate 90 clip 0x0 5x5 union clip 1x1 2x2"),
              (std::vector<std::string>{"rotate drawing 90 none", "clip axis 0x0 5x5 union", "clip axis 1x1 2x2 union",
                                        "unclip axis", "unclip axis"}));
}

TEST(DrawDialect, ClipsBeyondThirtyTwoAreLayers) {
    std::string text;
    for (int k = 0; k < 40; ++k) text += "clip 0x0 9x9 ";
    std::vector<std::string> c = calls(text.c_str());
    ASSERT_EQ(c.size(), 80u);
    for (int k = 0; k < 40; ++k) EXPECT_EQ(c[k], k < 32 ? "clip axis 0x0 9x9 replace" : "clip layer 0x0 9x9 replace");
    for (int k = 0; k < 40; ++k) EXPECT_EQ(c[40 + k], k < 8 ? "unclip layer" : "unclip axis") << k;
}

TEST(DrawDialect, ARestoredStateBringsBackTheShadows) {
    EXPECT_EQ(calls("shadow 2x2 push [shadow off box 0x0 1x1] box 0x0 1x1"),
              (std::vector<std::string>{"shadow 2x2 0 0 0.0.0", "push", "shadow off", "box 0x0 1x1 outline", "pop",
                                        "box 0x0 1x1 outline shadows 1"}));
    EXPECT_EQ(calls("shadow 2x2 5 1 red inset").back(), "shadow 2x2 5 1 255.0.0 inset");
}

TEST(DrawDialect, ImagesTakeUpToFourPlacementPoints) {
    test_evaluator_start();
    test_eval("img: make image! 4x4");
    EXPECT_EQ(draw("image img 0x0 8x0 8x8 0x8 crop 1x1 2x2").calls.back(),
              "image 4x4 [0x0 8x0 8x8 0x8] crop 1x1 2x2");
    EXPECT_EQ(draw("image img 5x5 border").calls.back(), "image 4x4 [5x5] border");
    // a bent quadrilateral, and three corners (the fourth below the first)
    EXPECT_EQ(draw("image img 0x0 10x2 12x12 1x9").calls.back(), "image 4x4 [0x0 10x2 12x12 1x9]");
    EXPECT_EQ(draw("image img 0x0 8x0 8x8").calls.back(), "image 4x4 [0x0 8x0 8x8]");
    EXPECT_EQ(draw("image img red").calls.back(), "image 4x4 [] key 255.0.0");
    const ErrorCase refused[] = {
        {"image img 0x0 1x0 1x1 0x1 2x2", 6},   // a fifth point
        {"image img 0x0 4x4 8x8", 2},           // three corners on one line
        {"image img 0x0 4x0 4x0 0x4", 2},       // two corners in one place
        {"image img 0x0 0x0 0x0 0x0", 2},       // no area
        {"image img crop 1x1", 4},
    };
    expect_invalid(refused);
}

TEST(DrawDialect, SetWordsTakeTheBlockAtTheNextValue) {
    test_evaluator_start();
    StackScope scope;
    Cell* block = test_read("pen red here: box 0x0 1x1 there:");
    RecordingRenderer r;
    draw_commands(r, block, DrawOptions{});
    EXPECT_EQ(r.calls().size(), 4u);  // begin, pen, box, end
    Cell* here = test_eval("here");
    ASSERT_TRUE(cell_is(here, T_BLOCK));
    EXPECT_EQ(series_index(here), 3u);
    EXPECT_TRUE(cell_is(test_eval("there"), T_BLOCK));
    EXPECT_EQ(block_length(test_eval("there")), 0u);
}

}  // namespace
}  // namespace tev
