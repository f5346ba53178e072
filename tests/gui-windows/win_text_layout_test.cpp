// Faces' text laid out by DirectWrite under Wine: rich-text metrics in a
// monospace font (every advance the same, so each answer has a figure to
// meet), a missing family, wrapping, a windowless box whose text changes,
// colour and backdrop runs drawn into an image, base faces measured in their
// width, and style runs and metrics calls a script gets wrong.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <string>
#include "datatypes/tuple.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_d2d.h"
#include "gui-windows/win_text_layout.h"
#include "runtime/value_stack.h"
#include "tests/gui-windows/win_screens.h"
#include "tests/gui-windows/win_test_support.h"
#include "tests/interpreter/reader.h"
#include "view/kept_layout.h"

namespace tev::gui_windows {
namespace {

using wintest::eval_mold;

// The kept layout of a rich-text face, as this back end made it; nullptr when none.
const FaceLayout* kept_face_layout(const Cell* box) { return dynamic_cast<const FaceLayout*>(view::kept_layout(box)); }

double number(const char* source) {
    StackScope scope;
    Cell* r = test_eval(source);
    if (cell_is(r, T_INTEGER)) return double(get_integer(r));
    if (cell_is(r, T_FLOAT)) return get_float(r);
    ADD_FAILURE() << source << " gave " << eval_mold(source);
    return NAN;
}

// A windowless rich-text box, as the console measures with.
void make_box(const char* name, const char* size, const char* text, const char* font = "DejaVu Sans Mono") {
    // appended piece by piece: a chain of + on temporaries trips a false bounds warning of the compiler
    std::string source = name;
    source += ": make face! [type: 'rich-text size: ";
    source += size;
    source += " text: ";
    source += text;
    source += " font: make font! [name: \"";
    source += font;
    source += "\" size: 12] tabs: none line-spacing: none handles: none]";
    test_eval(source.c_str());
}

double advance() { return number("(first caret-to-offset box 11) / 10"); }

// Line spacing goes on a face's own layout, never on its font's kept
// format: the spaced face gets its lines, a face sharing the font before
// and after keeps the natural line, and the font's format is the same one.
TEST(WinTextLayout, LineSpacingNeverChangesTheFontsFormat) {
    const std::string face = "make face! [type: 'rich-text size: 300x200 text: \"a^/b\" font: shared tabs: none "
                             "handles: none line-spacing: ";
    test_eval(("shared: make font! [name: \"DejaVu Sans Mono\" size: 12] plain: " + face + "none] spaced: " + face +
               "40] later: " + face + "none]").c_str());
    double natural = number("rich-text/line-height? plain 1");
    ASSERT_GT(natural, 5);
    ASSERT_LT(natural, 35);
    std::string format = eval_mold("mold/all shared/state");
    EXPECT_NEAR(number("rich-text/line-height? spaced 1"), 40, 0.5);
    EXPECT_NEAR(number("second caret-to-offset spaced 3"), 40, 0.5) << "the second line starts one spaced line down";
    EXPECT_EQ(number("rich-text/line-height? later 1"), natural);
    EXPECT_EQ(number("rich-text/line-height? plain 1"), natural);
    EXPECT_EQ(eval_mold("mold/all shared/state"), format);
}

TEST(WinTextLayout, CaretsAndHitsFollowTheMonospaceAdvance) {
    make_box("box", "400x100", "\"abcdefghij\"");
    double adv = advance();
    ASSERT_GT(adv, 5);
    ASSERT_LT(adv, 15);
    for (int k = 0; k < 10; ++k) {
        std::string at = std::to_string(k + 1);
        EXPECT_NEAR(number(("first caret-to-offset box " + at).c_str()), k * adv, 0.5) << k;
        EXPECT_EQ(number(("second caret-to-offset box " + at).c_str()), 0) << k;
        // the right part of character k + 1: the caret after it, the character itself
        std::string x = std::to_string((k + 0.7) * adv);
        EXPECT_EQ(number(("offset-to-caret box as-point2D " + x + " 5").c_str()), k + 2) << k;
        EXPECT_EQ(number(("offset-to-char box as-point2D " + x + " 5").c_str()), k + 1) << k;
    }
    // past the end and before the start
    EXPECT_NEAR(number("first caret-to-offset box 100"), 10 * adv, 0.5);
    EXPECT_EQ(number("first caret-to-offset box -5"), 0);
    EXPECT_EQ(number("offset-to-caret box -10x-10"), 1);
    EXPECT_EQ(number("offset-to-caret box 1000x1000"), 11);
    double line = number("rich-text/line-height? box 1");
    EXPECT_GT(line, 10);
    EXPECT_NEAR(number("second caret-to-offset/lower box 1"), line, 0.5);
    EXPECT_EQ(number("rich-text/line-count? box"), 1);
    EXPECT_NEAR(number("first size-text box"), 10 * adv, 0.5);
}

TEST(WinTextLayout, AMissingFamilyFallsBackToAnInstalledOne) {
    make_box("box", "400x100", "\"abc\"", "Consolas");
    EXPECT_EQ(number("rich-text/line-count? box"), 1);
    EXPECT_GT(number("first size-text box"), 10);
    EXPECT_GT(number("first caret-to-offset box 3"), 0);
}

TEST(WinTextLayout, ColumnsThatFitStayOnOneLineAndMoreWrap) {
    make_box("box", "400x100", "\"abcdefghij\"");
    double adv = advance();
    int cols = 20;
    std::string size = std::to_string(int(std::ceil(cols * adv)) + 1) + "x300";
    make_box("box", size.c_str(), "append/dup copy \"\" #\"X\" 20");
    EXPECT_EQ(number("rich-text/line-count? box"), 1);
    test_eval("box/text: append/dup copy \"XXXXXXXXXX \" #\"X\" 12");  // 23 characters, a space to break at
    EXPECT_EQ(number("rich-text/line-count? box"), 2);
    EXPECT_EQ(number("first caret-to-offset box 12"), 0) << "the second line starts after the space";
}

// The console changes a windowless box's text before each query: in place
// too, which tells no one.
TEST(WinTextLayout, AWindowlessBoxIsMeasuredAfterItsTextChanges) {
    make_box("box", "400x100", "\"abcdefghij\"");
    double adv = advance();
    make_box("box", "400x100", "\"abc\"");
    EXPECT_NEAR(number("first size-text box"), 3 * adv, 0.5);
    test_eval("box/text: \"abcdef\"");
    EXPECT_NEAR(number("first size-text box"), 6 * adv, 0.5);
    test_eval("append box/text \"ghi\"");
    EXPECT_NEAR(number("first caret-to-offset box 10"), 9 * adv, 0.5);
    test_eval("box/text: \"a^/b^/c\"");
    EXPECT_EQ(number("rich-text/line-count? box"), 3);
}

TEST(WinTextLayout, ALayoutMadeAgainKeepsItsHandleSlot) {
    make_box("box", "400x100", "\"abc\"");
    number("rich-text/line-count? box");
    int before = wintest::handles_in_use();
    std::string first = eval_mold("box/handles/1");
    for (int i = 0; i < 20; ++i) {
        test_eval(("box/text: \"text " + std::to_string(i) + "\"").c_str());
        number("rich-text/line-count? box");
    }
    EXPECT_EQ(eval_mold("box/handles/1"), first);
    EXPECT_EQ(wintest::handles_in_use(), before);
    StackScope scope;
    const FaceLayout* kept = kept_face_layout(test_eval("box"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->metrics.char_length(), 7u);
}

// A character of two code units: carets and ranges stay on characters.
TEST(WinTextLayout, ACharacterAboveTheBasicPlaneIsOneCharacter) {
    make_box("box", "400x100", "\"a^(1F600)b\"");
    double c1 = number("first caret-to-offset box 1"), c2 = number("first caret-to-offset box 2");
    double c3 = number("first caret-to-offset box 3"), c4 = number("first caret-to-offset box 4");
    EXPECT_LT(c1, c2);
    EXPECT_LT(c2, c3);
    EXPECT_LT(c3, c4);
    std::string mid = std::to_string((c2 + c3) / 2 - 0.5);
    EXPECT_EQ(number(("offset-to-char box as-point2D " + mid + " 5").c_str()), 2);
    EXPECT_NEAR(number("first size-text box"), c4, 0.5);
}

struct Rgb {
    int r, g, b;
};
Rgb pixel(int x, int y) {
    StackScope scope;
    Cell* t = test_eval(("pick img " + std::to_string(x + 1) + "x" + std::to_string(y + 1)).c_str());
    uint8_t b[TUPLE_MAX] = {};
    if (cell_is(t, T_TUPLE)) tuple_bytes(t, b);
    return {b[0], b[1], b[2]};
}

// Counts pixels of a box that are mostly `channel` (0 red, 1 green, 2 blue).
int count_of(int channel, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Rgb p = pixel(x, y);
            int c[3] = {p.r, p.g, p.b};
            n += c[channel] > 150 && c[(channel + 1) % 3] < 100 && c[(channel + 2) % 3] < 100;
        }
    return n;
}

TEST(WinTextLayout, AColouredRangeAndABackdropPaintTheirLinesOnly) {
    make_box("box", "400x100", "\"abcdefghij\"");
    double adv = advance();
    double line = number("rich-text/line-height? box 1");
    // ten columns a line: "XXXXX XXXX" then "XXXXX XXXX": red on the first
    // word, a blue backdrop from the second word over the wrap
    std::string size = std::to_string(int(std::ceil(10 * adv)) + 1) + "x200";
    make_box("box", size.c_str(), "\"XXXXX XXXX YYYYY YYYY\"");
    test_eval("box/data: [1x5 255.0.0 bold 7x8 backdrop 0.0.255 underline]");
    ASSERT_EQ(number("rich-text/line-count? box"), 2);
    test_eval("img: make image! reduce [300x100 white] draw img reduce ['pen black 'text 0x0 box]");
    int x_word2 = int(6 * adv) + 1, x_end = int(10 * adv) - 1, h = int(line);
    EXPECT_GT(count_of(0, 0, 0, int(5 * adv), h), 10) << "red text on the first word";
    EXPECT_EQ(count_of(0, 0, h + 1, 300, 100), 0) << "no red below the first line";
    EXPECT_GT(count_of(2, x_word2, 1, x_end, h - 1), 10) << "the backdrop behind the second word";
    EXPECT_GT(count_of(2, 1, h + 1, int(4 * adv), 2 * h - 1), 10) << "and on the wrapped line";
    EXPECT_EQ(count_of(2, int(5 * adv) + 2, h + 1, 300, 2 * h - 1), 0) << "not past the range on that line";
    EXPECT_EQ(count_of(2, 0, 2 * h + 2, 300, 100), 0) << "nothing below the text";
    EXPECT_EQ(count_of(2, 0, 1, int(5 * adv), h - 1), 0) << "no backdrop before the range";
    std::string saved =
        eval_mold("attempt [make-dir %screens save %screens/rich-text-runs.png img \"saved\"]");
    EXPECT_EQ(saved, "\"saved\"");
}

TEST(WinTextLayout, BaseWindowAndPanelFacesMeasureInTheirWidth) {
    for (const char* type : {"base", "window", "panel"}) {
        SCOPED_TRACE(type);
        test_eval((std::string("f: make font! [name: \"DejaVu Sans Mono\" size: 12] "
                               "b: make face! [type: '") + type + " size: 100x100 text: \"x\" font: f]").c_str());
        double one = number("second size-text b");
        EXPECT_GT(one, 10);
        EXPECT_EQ(number("second size-text/with b \"aaaa aaaa aaaa aaaa aaaa aaaa\"") > 2 * one, true);
        EXPECT_LE(number("first size-text/with b \"aaaa aaaa aaaa aaaa aaaa aaaa\""), 100.5);
        // no size: one line, as wide as the text
        test_eval("b/size: none");
        EXPECT_NEAR(number("second size-text/with b \"aaaa aaaa aaaa aaaa aaaa aaaa\""), one, 0.5);
        EXPECT_GT(number("first size-text/with b \"aaaa aaaa aaaa aaaa aaaa aaaa\""), 150);
    }
    // a button measures unbounded, as its control does
    test_eval("btn: make face! [type: 'button size: 20x20 text: \"aaaa aaaa aaaa\" font: f]");
    EXPECT_GT(number("first size-text btn"), 100);
}

// A windowless box drawn in a base face's paint keeps a layout of the
// devices it was drawn with; after toggle-GPU (no walk finds the box) the
// next paint lays it out again before drawing it, in the same handle slot,
// and its coloured run still shows on the screen.
TEST(WinTextLayout, AKeptLayoutOfOlderDevicesIsMadeAgainBeforeAPaint) {
    ensure_window_layer();
    make_box("box", "200x40", "\"XXXXX\"");
    test_eval("box/data: [1x5 255.0.0 bold]"
              "painter: make face! [type: 'base offset: 10x10 size: 200x40 color: white draw: compose [pen black text 0x0 (box)]]"
              "w: make face! [type: 'window offset: 400x60 size: 220x60 color: white pane: reduce [painter]]"
              "view/no-wait w");
    wintest::pump(300);
    HWND painter = wintest::hwnd_of("painter"), w = wintest::hwnd_of("w");
    ASSERT_TRUE(painter && w);
    auto kept_generation = [] {
        StackScope scope;
        const FaceLayout* kept = kept_face_layout(test_eval("box"));
        return kept ? kept->generation : 0u;
    };
    auto red_on_screen = [&] {
        wintest::Shot shot = wintest::capture(w);
        int n = 0;
        for (int y = 10; y < 50 && y < shot.height; ++y)
            for (int x = 10; x < 210 && x < shot.width; ++x) {
                uint32_t c = shot.at(x, y);
                n += wintest::channel(c, 16) > 150 && wintest::channel(c, 8) < 100 && wintest::channel(c, 0) < 100;
            }
        return n;
    };
    EXPECT_EQ(kept_generation(), d2d_generation());
    EXPECT_GT(red_on_screen(), 10);
    std::string slot = eval_mold("box/handles/1");
    int handles = wintest::handles_in_use();
    bool renewed = false;
    ASSERT_TRUE(d2d_toggle_gpu(&renewed));
    ASSERT_TRUE(renewed);
    EXPECT_NE(kept_generation(), d2d_generation()) << "the box still holds the old devices' layout";
    InvalidateRect(painter, nullptr, FALSE);
    UpdateWindow(painter);
    EXPECT_EQ(kept_generation(), d2d_generation()) << "laid out again by the paint";
    EXPECT_GT(red_on_screen(), 10);
    EXPECT_EQ(eval_mold("box/handles/1"), slot);
    EXPECT_EQ(wintest::handles_in_use(), handles);
    test_eval("unview/all");
    wintest::pump(100);
}

// A layout the system refuses is never used: what it would answer is an
// error or none, a drawing of the text leaves the image as it was, a base
// with that text is measured and shown without it; once layouts are made again, so are
// the answers.
TEST(WinTextLayout, ALayoutTheSystemRefusesIsNeverUsed) {
    make_box("box", "300x100", "\"refused\"");
    test_eval("f: make font! [name: \"DejaVu Sans Mono\" size: 12]"
              "b: make face! [type: 'base offset: 10x10 size: 100x40 color: white text: \"x\" font: f]");
    MakeTextLayout system = make_text_layout;
    make_text_layout = [](const wchar_t*, UINT32, IDWriteTextFormat*, float, float, IDWriteTextLayout** out) {
        *out = nullptr;
        return E_FAIL;
    };
    for (const char* query : {"rich-text/line-count? box", "caret-to-offset box 3", "offset-to-caret box 10x5",
                              "offset-to-char box 10x5", "size-text box"}) {
        std::string got = eval_mold((std::string("attempt [") + query + "]").c_str());
        EXPECT_EQ(got, "none") << query;
    }
    // a base then measures as the controls do, as it then paints through GDI+
    EXPECT_GT(number("second size-text b"), 10);
    test_eval("img: make image! reduce [60x20 white] attempt [draw img reduce ['pen black 'text 0x0 box]]");
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) inked += pixel(x, y).r < 200;
    EXPECT_EQ(inked, 0) << "nothing drawn";
    test_eval("w: make face! [type: 'window offset: 60x60 size: 140x70 pane: reduce [b]] view/no-wait w");
    wintest::pump(200);
    make_text_layout = system;
    EXPECT_EQ(eval_mold("block? w/state"), "true") << "the window shown all the same";
    test_eval("unview/all");
    wintest::pump(100);
    EXPECT_EQ(number("rich-text/line-count? box"), 1);
    EXPECT_GT(number("second size-text b"), 10);
}

// What scripts get wrong comes back as an error or none, never a crash, and
// leaves the tables as they were.
TEST(WinTextLayout, BadRunsAndBadQueriesAreRefused) {
    make_box("box", "300x100", "\"some text to style\"");
    number("rich-text/line-count? box");
    test_eval("recycle");
    wintest::HandleEntries handles = wintest::handles_used();
    test_eval(
        "random/seed 7 picks: reduce [-5x3 0x0 3x-2 100x5 1x1000 1x3 0 1e9 1 0.5 -7 \"DejaVu Sans\" "
        "append/dup copy \"\" #\"F\" 1000 \"\" 'bold 'italic 'underline 'strike 'border 1.2.3 0.0.0.200 'backdrop] "
        "outcomes: copy [] "
        "loop 300 [data: copy [] loop 1 + random 8 [append data pick picks random length? picks] "
        "  box/data: data "
        "  append outcomes type? try [rich-text/line-count? box]]");
    std::string kinds = eval_mold("unique outcomes");
    EXPECT_NE(kinds.find("integer!"), std::string::npos) << kinds;
    EXPECT_NE(kinds.find("error!"), std::string::npos) << kinds;
    EXPECT_EQ(kinds.find("none!"), std::string::npos) << kinds;
    EXPECT_EQ(eval_mold("system/view/platform/text-box-metrics box \"x\" 0"), "none");
    EXPECT_EQ(eval_mold("system/view/platform/text-box-metrics box 'word 1"), "none");
    EXPECT_EQ(eval_mold("system/view/platform/text-box-metrics box [1 2] 2"), "none");
    EXPECT_EQ(eval_mold("type? system/view/platform/text-box-metrics box 3 99"), "integer!");
    test_eval("box/data: none recycle");
    number("rich-text/line-count? box");
    EXPECT_EQ(wintest::handles_added(handles, wintest::handles_used()).size(), 0u) << "a handle kept";
}

}  // namespace
}  // namespace tev::gui_windows
#endif
