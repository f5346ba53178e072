// Style runs of a rich-text face read into code-unit runs: ranges cut into the
// text and widened over characters of two code units, attributes and their
// optional trailers, and bad values refused where they stand.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "datatypes/string.h"
#include "datatypes/block.h"
#include "interpreter/interpreter.h"
#include "runtime/errors.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "view/style_runs.h"

namespace tev {
namespace {

using view::StyleRun;
using Kind = StyleRun::Kind;

class StyleRuns : public ::testing::Test {
protected:
    void SetUp() override { test_evaluator_start(); }

    Cell* text_of(const char* utf8) {
        Cell* s = string_push(8);
        string_append_utf8(s, utf8, std::strlen(utf8));
        return s;
    }
    // The runs of the data block `source` over `text`; *error_at gets the
    // index in `data` of a refused value (-1 when none was refused).
    std::vector<StyleRun> runs(const char* source, const Cell* text, int32_t* error_at = nullptr) {
        Cell* data = test_read(source);
        uint32_t depth = frame_depth();
        Cell* top = vstack.top;
        if (error_at) *error_at = -1;
        try {
            return view::read_style_runs(data, text);
        } catch (const LanguageThrow&) {
            frames_unwind_to(depth);
            vstack.top = top;
            EXPECT_EQ(last_error_code(), err::script::draw_invalid.code) << source;
            const Cell* arg = last_error_args();
            if (error_at && cell_is(arg, T_BLOCK)) *error_at = int32_t(series_index(arg));
            return {};
        }
    }
};

const char* const EMOJI_TEXT = "a\xF0\x9F\x98\x80" "bc\xF0\x9F\x98\x80" "d";  // a 😀 b c 😀 d: 6 characters, 8 units

TEST_F(StyleRuns, RangesAreCutIntoTheTextAndCountedInCodeUnits) {
    Cell* text = text_of(EMOJI_TEXT);
    struct Case {
        const char* data;
        uint32_t start, length;
    } cases[] = {
        {"1x1 255.0.0", 0, 1},        // a
        {"2x1 255.0.0", 1, 2},        // the emoji: both its units
        {"2x3 255.0.0", 1, 4},        // 😀 b c
        {"5x2 255.0.0", 5, 3},        // 😀 d
        {"4x100 255.0.0", 4, 4},      // cut at the text's end
        {"100x5 255.0.0", 8, 0},      // starting past the end: empty at the end
        {"-3x2 255.0.0", 0, 3},       // before the start: two characters from the start, a and the emoji
        {"2x-4 255.0.0", 1, 0},       // a negative length: empty
        {"0x0 255.0.0", 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<StyleRun> r = runs(c.data, text);
        ASSERT_EQ(r.size(), 1u) << c.data;
        EXPECT_EQ(r[0].start, c.start) << c.data;
        EXPECT_EQ(r[0].length, c.length) << c.data;
    }
}

TEST_F(StyleRuns, EachAttributeGivesItsRunAndTrailersAreConsumed) {
    Cell* text = text_of("hello world");
    std::vector<StyleRun> r = runs(
        "1x5 bold italic 0.0.255 \"Courier New\" 12 2.5 underline 1.2.3 'dashed strike 'x border 9.9.9 "
        "7x5 backdrop 10.20.30 underline",
        text);
    std::vector<Kind> kinds;
    for (const StyleRun& s : r) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::bold, Kind::italic, Kind::color, Kind::font, Kind::size, Kind::size,
                                        Kind::underline, Kind::strike, Kind::backdrop, Kind::underline}));
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r[2].color.rgba, 0xFF0000u);  // red in the low byte
    EXPECT_EQ(r[3].font, "Courier New");
    EXPECT_EQ(r[4].points, 12);
    EXPECT_EQ(r[5].points, 2.5);
    EXPECT_EQ(r[7].start, 0u);
    EXPECT_EQ(r[7].length, 5u);
    EXPECT_EQ(r[8].color.rgba, 0x1E140Au);
    EXPECT_EQ(r[8].start, 6u);
    EXPECT_EQ(r[9].start, 6u);
}

TEST_F(StyleRuns, BackdropTakesATupleOrAWordThatRefersToOne) {
    Cell* text = text_of("abc");
    test_eval("style-runs-colour: 1.2.3");
    std::vector<StyleRun> r = runs("1x2 backdrop style-runs-colour", text);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, Kind::backdrop);
    EXPECT_EQ(r[0].color.rgba, 0x030201u);
    int32_t at = 0;
    struct Case {
        const char* data;
        int32_t at;
    } refused[] = {
        {"1x2 backdrop", 1},             // nothing follows
        {"1x2 backdrop 5", 2},           // not a colour
        {"1x2 backdrop no-such-word-here", 2},
        {"1x2 blink", 1},                // no attribute
        {"1x2 bold [1 2]", 2},           // no value of the runs
        {"1x2 bold none", 2},            // a word that is no attribute
    };
    for (const Case& c : refused) {
        runs(c.data, text, &at);
        EXPECT_EQ(at, c.at) << c.data;
    }
}

TEST_F(StyleRuns, SizesOutsideReasonAreDroppedOrCutAndShortDataHasNoRuns) {
    Cell* text = text_of("abc");
    std::vector<StyleRun> r = runs("1x3 0 -5 0.0 1e9 1", text);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].points, view::MAX_RUN_POINTS);
    EXPECT_EQ(r[1].points, 1);
    EXPECT_TRUE(runs("1x3", text).empty());
    std::string long_name = "1x3 \"" + std::string(1000, 'F') + "\"";
    r = runs(long_name.c_str(), text);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].font.size(), 1000u);
    // runs over an empty text: every range empty at 0
    Cell* empty = text_of("");
    r = runs("3x4 bold", empty);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].start, 0u);
    EXPECT_EQ(r[0].length, 0u);
}

}  // namespace
}  // namespace tev
