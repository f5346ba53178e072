// Text-box metrics from cluster and line metrics: carets, hits, line heights,
// sizes and range rectangles over a layout of uneven advances, a character of
// two code units, a wrap and a trailing line feed, in every alignment.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>
#include "datatypes/point2d.h"
#include "datatypes/point_common.h"
#include "datatypes/string.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "view/text_metrics.h"

namespace tev {
namespace {

using view::CharRange;
using view::ClusterMetrics;
using view::LineMetrics;
using view::TextAlign;
using view::TextBox;
using view::TextMetrics;
using view::TextRect;

constexpr uint32_t EMOJI = 0x1F600;

double advance(uint32_t cp) {
    switch (cp) {
    case 'a': return 10;
    case 'b': return 12;
    case 'c': return 8;
    case ' ': return 4;
    case '\n': return 0;
    case EMOJI: return 20;
    default: return 9;
    }
}

// A layout as a native engine reports it: the text as given lines (wraps
// chosen by the test), a cluster per character, trailing spaces and the line
// feed counted as trailing white space.
TextMetrics layout_of(const std::vector<std::u32string>& lines, const std::vector<double>& heights, TextBox box) {
    std::vector<ClusterMetrics> clusters;
    std::vector<LineMetrics> line_metrics;
    std::vector<uint32_t> wide;
    uint32_t chars = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        LineMetrics m;
        m.height = heights[i];
        m.baseline = heights[i] * 0.75;
        for (char32_t cp : lines[i]) {
            uint32_t units = cp > 0xFFFF ? 2 : 1;
            if (units == 2) wide.push_back(chars);
            clusters.push_back({units, advance(cp)});
            m.length += units;
            ++chars;
        }
        for (size_t k = lines[i].size(); k > 0 && (lines[i][k - 1] == ' ' || lines[i][k - 1] == '\n'); --k)
            ++m.trailing_whitespace;
        m.newline = !lines[i].empty() && lines[i].back() == '\n' ? 1 : 0;
        line_metrics.push_back(m);
    }
    return TextMetrics(std::move(clusters), std::move(line_metrics), box, std::move(wide));
}

// "ab c😀\n" wrapped after the space, ending in a line feed: three lines of
// heights 18, 20, 18; characters a b ␠ c 😀 ␤ at 1-6, seven code units.
const std::vector<std::u32string> SAMPLE = {U"ab ", U"c\U0001F600\n", U""};
const std::vector<double> HEIGHTS = {18, 20, 18};

TextMetrics sample(TextBox box = {100, 0, TextAlign::start, TextAlign::start}) { return layout_of(SAMPLE, HEIGHTS, box); }

TEST(TextMetrics, CaretsWalkUnevenAdvancesAcrossTheWrapTheWideCharacterAndTheTrailingLineFeed) {
    TextMetrics m = sample();
    ASSERT_EQ(m.char_length(), 6u);
    struct Row { int64_t position; TextRect caret; } rows[] = {
        {1, {0, 0, 10, 18}},
        {3, {22, 0, 4, 18}},    // the space that ends the wrapped line
        {4, {0, 18, 8, 20}},    // the first character after the wrap opens the next line
        {5, {8, 18, 20, 20}},   // the emoji: one character, two units
        {6, {28, 18, 0, 20}},   // the line feed takes no room
        {7, {0, 38, 0, 18}},    // past the end: the empty line after the trailing line feed
        {0, {0, 0, 10, 18}},    // below 1 and past the end are clamped
        {-40, {0, 0, 10, 18}},
        {1000, {0, 38, 0, 18}},
        {INT64_MIN, {0, 0, 10, 18}},
    };
    for (const Row& r : rows) {
        TextRect c = m.caret(r.position);
        EXPECT_EQ(c.x, r.caret.x) << r.position;
        EXPECT_EQ(c.y, r.caret.y) << r.position;
        EXPECT_EQ(c.width, r.caret.width) << r.position;
        EXPECT_EQ(c.height, r.caret.height) << r.position;
    }
}

TEST(TextMetrics, HitsAnswerTheCaretOrTheCharacterUnderThePoint) {
    TextMetrics m = sample();
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double INF = std::numeric_limits<double>::infinity();
    struct Row { double x, y; int32_t caret, character; } rows[] = {
        {3, 5, 1, 1},
        {6, 5, 2, 1},          // the right half of 'a': the caret after it, the character itself
        {21.9, 5, 3, 2},
        {25, 5, 4, 3},         // the right half of the trailing space
        {500, 5, 4, 4},        // right of a wrapped line: its end, the next line's start
        {-7, 5, 1, 1},         // left of a line: its start
        {0, -50, 1, 1},        // above the text: the first line
        {17, 25, 5, 5},        // the left half of the emoji
        {19, 25, 6, 5},        // its right half: past both of its units
        {500, 25, 6, 6},       // right of a line that ends in a line feed: before the feed
        {5, 45, 7, 7},         // the empty last line
        {5, 1e9, 7, 7},        // below the text: the last line
        {1e11, 0, 4, 4},       // huge and infinite coordinates are far away, nothing more
        {INF, 0, 4, 4},
        {-INF, -INF, 1, 1},
        {-1e300, 1e300, 7, 7},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(m.hit(r.x, r.y, true), std::optional<int32_t>(r.caret)) << r.x << "," << r.y;
        EXPECT_EQ(m.hit(r.x, r.y, false), std::optional<int32_t>(r.character)) << r.x << "," << r.y;
    }
    for (auto [x, y] : {std::pair{NaN, 0.0}, std::pair{0.0, NaN}, std::pair{NaN, NaN}}) {
        EXPECT_EQ(m.hit(x, y, true), std::nullopt);
        EXPECT_EQ(m.hit(x, y, false), std::nullopt);
    }
}

TEST(TextMetrics, LineHeightsSizeAndLineCountFollowTheLines) {
    TextMetrics m = sample();
    for (auto [position, height] : std::initializer_list<std::pair<int64_t, double>>{
             {1, 18}, {3, 18}, {4, 20}, {6, 20}, {7, 18}, {-1, 18}, {99, 18}})
        EXPECT_EQ(m.line_height(position), height) << position;
    EXPECT_EQ(m.line_count(), 3u);
    EXPECT_EQ(m.width(), 28);  // the widest line, its trailing space and line feed not counted
    EXPECT_EQ(m.height(), 56);
}

TEST(TextMetrics, ARangeGivesOneRectanglePerLineItTouches) {
    TextMetrics m = sample();
    struct Row { CharRange range; std::vector<TextRect> rects; } rows[] = {
        {{0, 6}, {{0, 0, 26, 18}, {0, 18, 28, 20}}},   // the trailing space is painted, the feed is empty
        {{4, 1}, {{8, 18, 20, 20}}},                   // the emoji: both of its units
        {{1, 3}, {{10, 0, 16, 18}, {0, 18, 8, 20}}},
        {{2, 100}, {{22, 0, 4, 18}, {0, 18, 28, 20}}}, // cut at the end of the text
        {{6, 5}, {}},
        {{10, 5}, {}},
        {{3, 0}, {}},
    };
    for (const Row& r : rows) {
        std::vector<TextRect> got = m.range_rects(r.range);
        ASSERT_EQ(got.size(), r.rects.size()) << r.range.start << "+" << r.range.length;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, r.rects[i].x) << r.range.start << "+" << r.range.length;
            EXPECT_EQ(got[i].y, r.rects[i].y);
            EXPECT_EQ(got[i].width, r.rects[i].width);
            EXPECT_EQ(got[i].height, r.rects[i].height);
        }
    }
}

TEST(TextMetrics, AlignmentPlacesEachLineInTheBox) {
    // Line widths 22 and 28 and 0, total height 56.
    struct Row { TextBox box; int64_t position; double x, y; } rows[] = {
        {{100, 0, TextAlign::center, TextAlign::start}, 1, 39, 0},
        {{100, 0, TextAlign::center, TextAlign::start}, 4, 36, 18},
        {{100, 0, TextAlign::center, TextAlign::start}, 7, 50, 38},
        {{100, 0, TextAlign::end, TextAlign::start}, 1, 78, 0},
        {{100, 0, TextAlign::end, TextAlign::start}, 6, 100, 18},
        {{0, 0, TextAlign::center, TextAlign::start}, 1, 3, 0},    // unbounded: in the widest line's room
        {{0, 0, TextAlign::end, TextAlign::start}, 4, 0, 18},
        {{100, 100, TextAlign::start, TextAlign::center}, 1, 0, 22},
        {{100, 100, TextAlign::start, TextAlign::end}, 4, 0, 62},
        {{100, 40, TextAlign::start, TextAlign::end}, 1, 0, -16},  // taller than its box: above it
    };
    for (const Row& r : rows) {
        TextRect c = sample(r.box).caret(r.position);
        EXPECT_EQ(c.x, r.x) << r.position;
        EXPECT_EQ(c.y, r.y) << r.position;
    }
    // Hits go through the same offsets: right half of 'a' and left of a line.
    TextMetrics centred = sample({100, 100, TextAlign::center, TextAlign::center});
    EXPECT_EQ(centred.hit(39 + 6, 22 + 5, true), 2);
    EXPECT_EQ(centred.hit(39 + 6, 22 + 5, false), 1);
    EXPECT_EQ(centred.hit(35, 22 + 25, true), 4);
    EXPECT_EQ(centred.hit(35, 0, true), 1);
    TextMetrics right = sample({100, 0, TextAlign::end, TextAlign::start});
    EXPECT_EQ(right.hit(70, 25, true), 4);
    EXPECT_EQ(right.hit(99, 25, true), 6);
    EXPECT_EQ(right.range_rects({4, 1})[0].x, 80);
}

TEST(TextMetrics, EmptyTextHasOneEmptyLine) {
    TextMetrics m = layout_of({U""}, {18}, {});
    EXPECT_EQ(m.char_length(), 0u);
    TextRect c = m.caret(1);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(c.width, 0);
    EXPECT_EQ(c.height, 18);
    EXPECT_EQ(m.hit(50, 50, true), 1);
    EXPECT_EQ(m.hit(-50, -50, false), 1);
    EXPECT_EQ(m.width(), 0);
    EXPECT_EQ(m.height(), 18);
    EXPECT_EQ(m.line_count(), 1u);
    EXPECT_TRUE(m.range_rects({0, 5}).empty());
}

TEST(TextMetrics, LinesThatDoNotCoverTheClustersAreCutOrExtended) {
    std::vector<ClusterMetrics> clusters = {{1, 10}, {1, 10}, {1, 10}};
    // Short by one unit: the last line takes the rest.
    TextMetrics short_lines(clusters, {{1, 0, 0, 16, 12}, {1, 0, 0, 16, 12}}, {}, {});
    EXPECT_EQ(short_lines.caret(3).x, 10);
    EXPECT_EQ(short_lines.width(), 20);
    // Long by five, with more trailing white space than units: cut.
    TextMetrics long_lines(clusters, {{8, 9, 9, 16, 12}}, {}, {});
    EXPECT_EQ(long_lines.caret(4).x, 30);
    EXPECT_EQ(long_lines.width(), 0);  // all of it trailing white space
    // No lines at all: one of no height.
    TextMetrics no_lines(clusters, {}, {}, {});
    EXPECT_EQ(no_lines.line_count(), 1u);
    EXPECT_EQ(no_lines.hit(25, 0, true), 4);
    // A wide character past the units is dropped rather than counted.
    TextMetrics stray(clusters, {{3, 0, 0, 16, 12}}, {}, {2, 7});
    EXPECT_EQ(stray.char_length(), 3u);
}

TEST(TextMetrics, BoxExtentsAndRangesAreClampedBeforeAnyWalk) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double INF = std::numeric_limits<double>::infinity();
    for (auto [in, out] : std::initializer_list<std::pair<double, double>>{
             {-5, 0}, {0, 0}, {NaN, 0}, {-INF, 0}, {0.4, 0}, {0.5, 1}, {10.49, 10}, {10.5, 11},
             {1e30, view::MAX_TEXT_EXTENT}, {INF, view::MAX_TEXT_EXTENT}})
        EXPECT_EQ(view::box_extent(in), out) << in;
    struct Row { int64_t start, length; uint32_t text; CharRange out; } rows[] = {
        {0, 3, 10, {0, 3}},  {-3, 2, 10, {0, 2}},  {8, 5, 10, {8, 2}},
        {12, 1, 10, {10, 0}}, {2, -1, 10, {2, 0}}, {INT64_MIN, INT64_MAX, 10, {0, 10}},
        {0, 5, 0, {0, 0}},
    };
    for (const Row& r : rows) {
        CharRange got = view::clamp_range(r.start, r.length, r.text);
        EXPECT_EQ(got.start, r.out.start) << r.start << "+" << r.length;
        EXPECT_EQ(got.length, r.out.length) << r.start << "+" << r.length;
    }
}

// ------------------------------------------------------------------ with cells

class TextMetricsCells : public ::testing::Test {
protected:
    void SetUp() override { test_evaluator_start(); }
};

TEST_F(TextMetricsCells, WideCharactersAreFoundByCharacterIndex) {
    Cell* s = string_push(8);
    const char* text = "a\xF0\x9F\x98\x80" "b\xC3\xA9\xF0\x9F\x98\x80";  // a 😀 b é 😀
    string_append_utf8(s, text, std::strlen(text));
    EXPECT_EQ(view::wide_characters(s), (std::vector<uint32_t>{1, 4}));
    Cell* plain = string_push(4);
    string_append_cstr(plain, "abc");
    EXPECT_TRUE(view::wide_characters(plain).empty());
}

TEST_F(TextMetricsCells, EachCodeAnswersItsQueryAndAWrongArgumentNone) {
    TextMetrics m = sample({100, 40, TextAlign::start, TextAlign::end});  // lines start above the box
    Cell* out = stack_push();
    Cell arg;
    set_integer(&arg, 5);
    view::text_box_answer(m, &arg, 0, out);
    ASSERT_TRUE(cell_is(out, T_POINT2D));
    EXPECT_EQ(point_coord(out, 0), 8);
    EXPECT_EQ(point_coord(out, 1), 2);  // 18 - 16
    set_integer(&arg, 1);
    view::text_box_answer(m, &arg, 0, out);
    EXPECT_EQ(point_coord(out, 1), 0);  // -16 raised to 0
    view::text_box_answer(m, &arg, 6, out);
    EXPECT_EQ(point_coord(out, 0), 10);
    EXPECT_EQ(point_coord(out, 1), 18);
    set_integer(&arg, 4);
    view::text_box_answer(m, &arg, 2, out);
    EXPECT_EQ(get_float(out), 20);
    point2d_make_cell(&arg, 19, 25 - 16);
    view::text_box_answer(m, &arg, 1, out);
    EXPECT_EQ(get_integer(out), 6);
    view::text_box_answer(m, &arg, 5, out);
    EXPECT_EQ(get_integer(out), 5);
    view::text_box_answer(m, &arg, 3, out);
    EXPECT_EQ(point_coord(out, 0), 28);
    EXPECT_EQ(point_coord(out, 1), 56);
    for (int32_t code : {4, 7, -1}) {
        view::text_box_answer(m, &arg, code, out);
        EXPECT_EQ(get_integer(out), 3) << code;
    }
    point2d_make_cell(&arg, 0, std::numeric_limits<double>::quiet_NaN());
    for (int32_t code : {1, 5}) {
        view::text_box_answer(m, &arg, code, out);
        EXPECT_TRUE(cell_is(out, T_NONE)) << code;
    }
    set_float(&arg, 3.0);
    for (int32_t code : {0, 1, 2, 5, 6}) {
        view::text_box_answer(m, &arg, code, out);
        EXPECT_TRUE(cell_is(out, T_NONE)) << code;
    }
}

}  // namespace
}  // namespace tev
