// Text-box metrics from cluster and line metrics: see text_metrics.h.
#include "view/text_metrics.h"
#include <algorithm>
#include <cmath>
#include "datatypes/pair.h"
#include "datatypes/point2d.h"
#include "datatypes/point_common.h"
#include "datatypes/string.h"

namespace tev::view {

// ------------------------------------------------------------------ clamping what scripts give

double box_extent(double v) {
    // The inverted test also sends NaN to 0, because every comparison with NaN is false.
    if (!(v > 0)) return 0;  // negative, zero, not a number
    if (v >= MAX_TEXT_EXTENT) return MAX_TEXT_EXTENT;
    // Rounds half up once the value is known to be finite and in range: 12.5 gives 13, and 12.49
    // gives 12.
    return std::floor(v + 0.5);
}

CharRange clamp_range(int64_t start, int64_t length, uint32_t text_length) {
    // Start is cut first, so the length's upper bound text_length - s is never negative. Example:
    // start 8, length 5 in a 10-character text gives 8 and 2; start -3 gives start 0.
    int64_t s = std::clamp<int64_t>(start, 0, text_length);
    int64_t l = std::clamp<int64_t>(length, 0, int64_t(text_length) - s);
    return {uint32_t(s), uint32_t(l)};
}

std::vector<uint32_t> wide_characters(const Cell* text) {
    // Indexes are pushed in ascending order, which the binary searches in TextMetrics rely on.
    std::vector<uint32_t> wide;
    uint32_t n = string_length(text);
    for (uint32_t i = 0; i < n; ++i)
        if (string_char_at(text, i) > 0xFFFF) wide.push_back(i);
    return wide;
}

std::vector<uint32_t> wide_characters(std::u32string_view text) {
    std::vector<uint32_t> wide;
    for (uint32_t i = 0; i < text.size(); ++i)
        if (uint32_t(text[i]) > 0xFFFF) wide.push_back(i);
    return wide;
}

namespace {

uint32_t clamp_position(int64_t position, uint32_t chars) {
    // Turns a 1-based position into a 0-based character index, clamped to 0..chars so the
    // end-of-text position survives: with 5 characters, 0 and 1 give 0, while 6 and 100 give 5.
    return uint32_t(std::clamp<int64_t>(position, 1, int64_t(chars) + 1) - 1);
}

// Used only after NaN has been refused, since clamp lets NaN through unchanged.
double clamp_coordinate(double v) { return std::clamp(v, -MAX_TEXT_EXTENT, MAX_TEXT_EXTENT); }

double offset_in(TextAlign align, double room, double used) {
    // Text wider than the room makes the center and end offsets negative, so the line hangs past
    // the start edge; start and any other value give 0.
    switch (align) {
    case TextAlign::center: return (room - used) / 2;
    case TextAlign::end: return room - used;
    default: return 0;
    }
}

}  // namespace

// ------------------------------------------------------------------ the layout

TextMetrics::TextMetrics(std::vector<ClusterMetrics> clusters, std::vector<LineMetrics> lines, TextBox box,
                         std::vector<uint32_t> wide)
    : clusters_(std::move(clusters)), wide_(std::move(wide)) {
    // Prefix sums of the cluster lengths: cluster_start_[i] is the first code unit of cluster i,
    // and units_ ends as the total.
    cluster_start_.reserve(clusters_.size());
    for (const ClusterMetrics& c : clusters_) {
        cluster_start_.push_back(units_);
        units_ += c.length;
    }
    // Wide character k takes units wide_[k] + k and the one after: one past the units is dropped.
    while (!wide_.empty() && wide_.back() + wide_.size() + 1 > units_) wide_.pop_back();
    // Each kept wide character takes two units. Example: 4 units with wide_ {1, 3}: character 3
    // would need units 4 and 5, so it is dropped, leaving 3 characters.
    chars_ = units_ - uint32_t(wide_.size());

    // An empty line list gets one empty line, so lines_ is never empty and the lookups below index
    // it without checks.
    if (lines.empty()) lines.push_back(LineMetrics{});
    uint32_t start = 0, cluster = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        LineMetrics m = lines[i];
        // room is the number of units left after the earlier lines. A longer line is cut to it,
        // and the last line is set to exactly that, so the line lengths always add up to units_.
        uint32_t room = units_ - start;
        if (m.length > room || i + 1 == lines.size()) m.length = room;  // the last line takes what is left
        // Keeps newline <= trailing_whitespace <= length, which the ink width and hit ends below
        // assume.
        m.trailing_whitespace = std::min(m.trailing_whitespace, m.length);
        m.newline = std::min(m.newline, m.trailing_whitespace);
        // NaN, infinite or negative heights count as 0, so height_ and the line tops stay finite.
        if (!std::isfinite(m.height) || m.height < 0) m.height = 0;
        Line line{m, start, cluster, cluster, 0, 0, 0};
        uint32_t end = start + m.length, ink_end = end - m.trailing_whitespace;
        // A cluster belongs to the line its start unit falls in, even when it runs past the line's
        // end; only clusters starting before the trailing white space add to the width.
        while (cluster < clusters_.size() && cluster_start_[cluster] < end) {
            if (cluster_start_[cluster] < ink_end) line.width += clusters_[cluster].width;
            ++cluster;
        }
        line.end_cluster = cluster;
        line.top = height_;
        height_ += m.height;
        width_ = std::max(width_, line.width);
        lines_.push_back(line);
        start = end;
    }

    double room = box.width > 0 ? box.width : width_;
    double top = offset_in(box.v_align, box.height > 0 ? box.height : height_, height_);
    for (Line& line : lines_) {
        line.left = offset_in(box.align, room, line.width);
        line.top += top;
    }
}

// ------------------------------------------------------------------ characters and code units

uint32_t TextMetrics::units_of(uint32_t chars) const {
    // Adds one unit per wide character before the index. Example: wide_ {1, 3} and chars 2:
    // lower_bound counts only index 1, giving unit 3.
    return chars + uint32_t(std::lower_bound(wide_.begin(), wide_.end(), chars) - wide_.begin());
}

// The wide character k begins at unit wide_[k] + k; a unit inside it counts as that character.
uint32_t TextMetrics::chars_of(uint32_t units) const {
    size_t lo = 0, hi = wide_.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        // Counts the wide characters whose second unit, wide_[mid] + mid + 1, is at or before the
        // unit. Example: wide_ {1} and unit 2 (inside character 1): 2 <= 2, lo is 1, giving
        // character 1.
        if (wide_[mid] + mid + 1 <= units) lo = mid + 1;
        else hi = mid;
    }
    // Capped at chars_, so a unit past the text maps to the end position.
    return std::min(units - uint32_t(lo), chars_);
}

// A unit at a line's end belongs to the next line (after a wrap or a break); past the text, the last line.
uint32_t TextMetrics::line_at_unit(uint32_t unit) const {
    // The last line is never tested, so it takes every unit at or beyond its start.
    for (uint32_t i = 0; i + 1 < lines_.size(); ++i)
        if (unit < lines_[i].start + lines_[i].m.length) return i;
    return uint32_t(lines_.size() - 1);
}

// Inside a cluster of several units (a ligature) each unit takes an even share.
double TextMetrics::x_of(const Line& line, uint32_t unit) const {
    double x = line.left;
    for (uint32_t i = line.first_cluster; i < line.end_cluster; ++i) {
        uint32_t cs = cluster_start_[i];
        if (cs >= unit) break;
        const ClusterMetrics& c = clusters_[i];
        // Whole clusters before the unit add their full advance. Example: a 3-unit ligature 30
        // wide with the unit 2 past its start adds 20.
        if (cs + c.length <= unit) x += c.width;
        else x += c.width * (unit - cs) / c.length;
    }
    return x;
}

uint32_t TextMetrics::unit_at_x(const Line& line, double x, bool trailing_step) const {
    double rel = x - line.left;
    // Points left of the line's edge snap to its first unit.
    if (rel <= 0) return line.start;
    double left = 0;
    for (uint32_t i = line.first_cluster; i < line.end_cluster; ++i) {
        const ClusterMetrics& c = clusters_[i];
        if (rel < left + c.width) {
            // Without trailing_step the answer is the cluster's first unit, the character hit;
            // with it, a point on the right half moves to the cluster's end, the next caret
            // position.
            bool right_half = rel - left >= c.width / 2;
            return cluster_start_[i] + (trailing_step && right_half ? c.length : 0);
        }
        left += c.width;
    }
    // Right of every cluster: the line's end before its break, so a point past a line does not
    // land after its newline on the next line.
    return line.start + line.m.length - line.m.newline;
}

// ------------------------------------------------------------------ queries

TextRect TextMetrics::caret(int64_t position) const {
    uint32_t unit = units_of(clamp_position(position, chars_));
    const Line& line = lines_[line_at_unit(unit)];
    TextRect r{x_of(line, unit), line.top, 0, line.m.height};
    auto at = std::upper_bound(cluster_start_.begin(), cluster_start_.end(), unit);
    // The width is that of the cluster holding the unit, the last one starting at or before it; at
    // the end of the text (unit == units_) it stays 0.
    if (unit < units_ && at != cluster_start_.begin()) r.width = clusters_[size_t(at - cluster_start_.begin()) - 1].width;
    return r;
}

std::optional<int32_t> TextMetrics::hit(double x, double y, bool trailing_step) const {
    // NaN is refused before clamping, because the clamp would pass it through unchanged.
    if (std::isnan(x) || std::isnan(y)) return std::nullopt;
    x = clamp_coordinate(x);
    y = clamp_coordinate(y);
    size_t i = 0;
    while (i + 1 < lines_.size() && y >= lines_[i].top + lines_[i].m.height) ++i;
    // The 0-based character is turned back into the language's 1-based position.
    return int32_t(chars_of(unit_at_x(lines_[i], x, trailing_step)) + 1);
}

double TextMetrics::line_height(int64_t position) const {
    return lines_[line_at_unit(units_of(clamp_position(position, chars_)))].m.height;
}

double TextMetrics::width() const { return width_; }
double TextMetrics::height() const { return height_; }

std::vector<TextRect> TextMetrics::range_rects(CharRange range) const {
    range = clamp_range(range.start, range.length, chars_);
    // Character bounds become unit bounds once; each line is then intersected with them, so a
    // range across lines gives one rectangle per line it touches.
    uint32_t from = units_of(range.start), to = units_of(range.start + range.length);
    std::vector<TextRect> rects;
    for (const Line& line : lines_) {
        uint32_t a = std::max(from, line.start), b = std::min(to, line.start + line.m.length);
        // Lines outside the range, and an empty range, add nothing.
        if (a >= b) continue;
        double left = x_of(line, a);
        rects.push_back({left, line.top, x_of(line, b) - left, line.m.height});
    }
    return rects;
}

// ------------------------------------------------------------------ the platform routine's answer

void text_box_answer(const TextMetrics& metrics, const Cell* arg, int32_t code, Cell* out) {
    switch (code) {
    // Codes 0, 6 and 2 take an integer position: 2 answers the line height, 0 the caret's top-left
    // and 6 its bottom-right corner.
    case 0: case 6: case 2: {
        if (!cell_is(arg, T_INTEGER)) {
            set_none(out);
            return;
        }
        if (code == 2) {
            set_float(out, metrics.line_height(get_integer(arg)));
            return;
        }
        TextRect r = metrics.caret(get_integer(arg));
        // A negative top (text overflowing a centred or bottom-aligned box) is reported as 0, and
        // the bottom for code 6 is measured from that clamped top.
        double y = std::max(r.y, 0.0);
        if (code == 6) point2d_make_cell(out, r.x + r.width, y + r.height);
        else point2d_make_cell(out, r.x, y);
        return;
    }
    // Codes 1 and 5 take a pair or point2D: 1 asks for the nearest caret position (trailing step),
    // 5 for the character under the point.
    case 1: case 5: {
        double x, y;
        if (cell_is(arg, T_PAIR)) {
            x = pair_x(arg);
            y = pair_y(arg);
        } else if (cell_is(arg, T_POINT2D)) {
            x = point_coord(arg, 0);
            y = point_coord(arg, 1);
        } else {
            set_none(out);
            return;
        }
        std::optional<int32_t> at = metrics.hit(x, y, code == 1);
        if (at) set_integer(out, *at);
        else set_none(out);
        return;
    }
    case 3: point2d_make_cell(out, metrics.width(), metrics.height()); return;
    // Any other code, 4 included, answers the line count.
    default: set_integer(out, int32_t(metrics.line_count()));
    }
}

}  // namespace tev::view
