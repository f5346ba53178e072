// Style runs read from a rich-text face's `data`.
#include "view/style_runs.h"
#include <cmath>
#include "datatypes/block.h"
#include "datatypes/pair.h"
#include "datatypes/string.h"
#include "datatypes/tuple.h"
#include "interpreter/interpreter.h"
#include "runtime/errors.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"

namespace tev::view {

namespace {

// The error carries a copy of data whose index is moved forward by k, so it points at the
// offending item. This never returns.
[[noreturn]] void invalid_at(const Cell* data, uint32_t k) {
    Cell* at = stack_push_copy(data);
    series_set_index(at, series_index(at) + k);
    raise_error(err::script::draw_invalid, at);
}

// Code units before character `chars`: one more for each wide character before it.
uint32_t units_before(const std::vector<uint32_t>& wide, uint32_t chars) {
    // `wide` must be in rising order, since the loop stops at the first position not before
    // `chars`. For example, with wide {2, 5}, 4 characters give 5 units and 2 characters give 2
    // units.
    uint32_t n = chars;
    for (uint32_t w : wide) {
        if (w >= chars) break;
        ++n;
    }
    return n;
}

}  // namespace

// The bytes are packed from low to high as first, second, third and, only for tuples of four or
// more, fourth. For example, 255.0.0 gives 0xFF with alpha false.
DrawColor tuple_draw_color(const Cell* tuple) {
    uint8_t b[TUPLE_MAX] = {};
    tuple_bytes(tuple, b);
    bool alpha = tuple_count(tuple) >= 4;
    return {uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | (alpha ? uint32_t(b[3]) << 24 : 0), alpha};
}

// Each pair sets the range for the attributes that follow it. Attributes before any pair get an
// empty range at 0. Pair indexes are 1-based and are turned into code units, with each wide
// character counting twice.
std::vector<StyleRun> read_style_runs(const Cell* data, const Cell* text) {
    std::vector<StyleRun> runs;
    if (!data || !cell_is(data, T_BLOCK) || block_length(data) < 2) return runs;
    uint32_t chars = text && cell_is(text, T_STRING) ? string_length(text) : 0;
    std::vector<uint32_t> wide = chars ? wide_characters(text) : std::vector<uint32_t>{};
    uint32_t start = 0, length = 0;
    CharRange range;
    auto add = [&](StyleRun r) {
        r.start = start;
        r.length = length;
        r.chars = range;
        runs.push_back(std::move(r));
    };
    uint32_t n = block_length(data);
    for (uint32_t k = 0; k < n; ++k) {
        const Cell* v = block_at(data, k);
        StyleRun r;
        if (cell_is(v, T_PAIR)) {
            // For example, with a wide character at index 1, a character range starting at 2 with
            // length 4 becomes units 3 to 7, so start is 3 and length is 4.
            range = clamp_range(int64_t(pair_x(v)) - 1, pair_y(v), chars);
            start = units_before(wide, range.start);
            length = units_before(wide, range.start + range.length) - start;
        } else if (cell_is(v, T_TUPLE)) {
            r.color = tuple_draw_color(v);
            add(r);
        } else if (cell_is(v, T_STRING)) {
            r.kind = StyleRun::Kind::font;
            r.font = string_to_utf8(v);
            add(r);
        } else if (cell_is(v, T_INTEGER) || cell_is(v, T_FLOAT)) {
            double points = cell_is(v, T_INTEGER) ? double(get_integer(v)) : get_float(v);
            // Sizes that are zero, negative, NaN or infinite are skipped without error; larger
            // ones are capped at MAX_RUN_POINTS.
            if (!(points > 0) || !std::isfinite(points)) continue;
            r.kind = StyleRun::Kind::size;
            r.points = std::min(points, MAX_RUN_POINTS);
            add(r);
        } else if (cell_is(v, T_WORD)) {
            bool decoration = false;
            if (word_spelled(v, "bold")) r.kind = StyleRun::Kind::bold;
            else if (word_spelled(v, "italic")) r.kind = StyleRun::Kind::italic;
            else if (word_spelled(v, "underline")) r.kind = StyleRun::Kind::underline, decoration = true;
            else if (word_spelled(v, "strike")) r.kind = StyleRun::Kind::strike, decoration = true;
            else if (word_spelled(v, "border")) decoration = true;
            else if (word_spelled(v, "backdrop")) r.kind = StyleRun::Kind::backdrop;
            else invalid_at(data, k);
            if (decoration) {
                // a colour and a style word may follow; neither changes the run
                if (k + 1 < n && cell_is(block_at(data, k + 1), T_TUPLE)) ++k;
                if (k + 1 < n && cell_is(block_at(data, k + 1), T_LIT_WORD)) ++k;
                // A border consumes its colour and style word but adds no run.
                if (!word_spelled(v, "border")) add(r);
                continue;
            }
            if (r.kind == StyleRun::Kind::backdrop) {
                const Cell* c = k + 1 < n ? block_at(data, k + 1) : nullptr;
                if (c && cell_is(c, T_WORD)) c = word_value_plain(c);
                // A backdrop needs a tuple next, either directly or through a word. Otherwise the
                // error points at the next item, or at the backdrop word itself when it is the
                // last item.
                if (!c || !cell_is(c, T_TUPLE)) invalid_at(data, k + 1 < n ? k + 1 : k);
                r.color = tuple_draw_color(c);
                ++k;
            }
            add(r);
        } else {
            // Any other type of item raises the error at that item.
            invalid_at(data, k);
        }
    }
    return runs;
}

}  // namespace tev::view
