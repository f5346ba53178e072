// Text-box metrics: the caret, hit, line and range queries of a laid-out text,
// worked out from the layout's cluster and line metrics alone, so every
// platform answers them by the same rules.
//
// A platform's layout engine reports a laid-out text as clusters (the
// smallest runs it places: a character, a surrogate pair, a ligature), each
// with its length in UTF-16 code units and its advance, and as lines, each
// with its length in code units (its trailing white space and line break
// included), how many of those are trailing white space, how many the line
// break, its height and its baseline. The headless platform makes the same
// description from a fixed grid. Everything here counts in code units inside
// and in 1-based characters at the edges, as the language does; a character
// above 0xFFFF is one character and two units.
//
// Coordinates are logical units from the top-left of the layout box. Input
// from scripts is clamped before any walk: positions to 1..length + 1, ranges
// into the text, box extents and hit coordinates to finite values (a
// not-a-number coordinate is refused), so no query converts an unbounded
// double to an integer.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>
#include "runtime/cell.h"

namespace tev::view {

struct ClusterMetrics {
    uint32_t length = 1;  // code units
    double width = 0;     // advance
};

struct LineMetrics {
    uint32_t length = 0;               // code units, trailing white space and line break included
    uint32_t trailing_whitespace = 0;  // code units at the line's end that take no room in its width (break included)
    uint32_t newline = 0;              // code units of the line break (0, 1 or 2)
    double height = 0;
    double baseline = 0;  // from the line's top; the painter's, carried with the rest
};

// Where the lines sit in the box, on each axis: left/top, centre/middle, right/bottom.
enum class TextAlign : uint8_t { start, center, end };

struct TextBox {
    double width = 0, height = 0;  // 0: unbounded on that axis (the text's own extent)
    TextAlign align = TextAlign::start, v_align = TextAlign::start;
};

struct TextRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// A character range: 0-based start and length, both in characters.
struct CharRange {
    uint32_t start = 0, length = 0;
};

// The largest box extent and hit coordinate taken; beyond it a box is as
// good as unbounded and a point as far away.
constexpr double MAX_TEXT_EXTENT = 16777216.0;

// A `size` coordinate as a layout box extent: rounded to a whole unit
// (adding 0.5 and truncating); negative, zero and not-a-number give 0
// (unbounded), anything past MAX_TEXT_EXTENT gives that.
double box_extent(double v);

// A style run's range (`start` 0-based, `length`, as a script wrote them)
// cut into a text of `text_length` characters: start into 0..text_length,
// length into 0..text_length - start.
CharRange clamp_range(int64_t start, int64_t length, uint32_t text_length);

// The character indexes (0-based, ascending) of the characters of a string!
// that take two UTF-16 code units, from the string's index.
std::vector<uint32_t> wide_characters(const Cell* text);
std::vector<uint32_t> wide_characters(std::u32string_view text);

class TextMetrics {
public:
    // `wide`: the text's characters of two code units (wide_characters).
    // The line lengths should add up to the cluster lengths, and those to
    // the text's units; a shortfall is taken as an empty tail, an excess cut.
    TextMetrics(std::vector<ClusterMetrics> clusters, std::vector<LineMetrics> lines, TextBox box,
                std::vector<uint32_t> wide);

    uint32_t char_length() const { return chars_; }
    uint32_t line_count() const { return uint32_t(lines_.size()); }

    // The caret before 1-based character `position`, leading edge; width and
    // height are those of the cluster there (width 0 at the end of the text)
    // and of its line.
    TextRect caret(int64_t position) const;
    // The 1-based character under (x, y): the character hit, or with
    // `trailing_step` the caret position nearest to the point (the next one
    // on the right half of a character). Left of a line gives its start,
    // right of it its end (before its line break); above the text the first
    // line, below it the last. Not-a-number: none.
    std::optional<int32_t> hit(double x, double y, bool trailing_step) const;
    // The height of the line that holds 1-based character `position`.
    double line_height(int64_t position) const;
    // The width of the widest line (trailing white space not counted) and
    // the height of all lines.
    double width() const;
    double height() const;
    // One rectangle per line the character range touches (none when empty).
    std::vector<TextRect> range_rects(CharRange range) const;

private:
    struct Line {
        LineMetrics m;
        uint32_t start;                        // first code unit
        uint32_t first_cluster, end_cluster;   // [first, end) of clusters_
        double left, top, width;               // width without trailing white space
    };
    uint32_t units_of(uint32_t chars) const;
    uint32_t chars_of(uint32_t units) const;
    uint32_t line_at_unit(uint32_t unit) const;
    double x_of(const Line& line, uint32_t unit) const;
    uint32_t unit_at_x(const Line& line, double x, bool trailing_step) const;

    std::vector<ClusterMetrics> clusters_;
    std::vector<uint32_t> cluster_start_;
    std::vector<Line> lines_;
    std::vector<uint32_t> wide_;
    uint32_t chars_ = 0, units_ = 0;
    double width_ = 0, height_ = 0;
};

// A `text-box-metrics` query (codes 0 to 6, any other code as 4) on a laid-out
// text, its answer in *out: none for an argument of the wrong type or a
// coordinate that is not a number.
void text_box_answer(const TextMetrics& metrics, const Cell* arg, int32_t code, Cell* out);

}  // namespace tev::view
