// rtd-compile*: rtd-layout's one-pass compiler for the common rich-text
// sources, giving exactly what the dialect's rules in gui/rich-text.tev give.
//
// It takes text, the plain styles (opened by a word or tag and closed by a
// block or a closing tag) and colours (tuples, and words holding tuples). On
// anything else (fonts, backdrops, paths, a failure or a mismatched closing)
// it answers none and rtd-layout runs the rules, which stay the dialect's
// definition and raise its errors. The rules are a
// PEG, so a source this pass takes all the way through by their first choices
// is compiled by the rules the same way; any step where they would backtrack
// or try a later choice is a step this pass refuses.
//
// The spellings come from the rules' own file (`plain` and `other` of
// rich-text/rtd) and are compared as parse compares them. The pass runs no
// Tev code; text and runs live on the value stack, the source's cells are read
// again through their nodes after every allocation.
#include "view/rtd_compile.h"
#include <algorithm>
#include <unordered_map>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/pair.h"
#include "datatypes/string.h"
#include "interpreter/interpreter.h"
#include "interpreter/parse.h"
#include "interpreter/trace.h"
#include "runtime/compare_ops.h"
#include "runtime/value_stack.h"

namespace tev::view {

namespace {

// Deeper sources go to the rules, whose depth costs no machine stack.
constexpr uint32_t MAX_DEPTH = 64;
// A row of `plain`: the style, its openings, its closings, its attribute.
constexpr uint32_t ROW = 4;

struct OpenStyle {
    int32_t start;
    uint32_t row;
};

struct OpenColor {
    int32_t start;
    Cell color;  // a tuple, packed in its cell
};

struct Compiler {
    const Cell* plain;
    const Cell* other;
    Cell* text;  // on the value stack
    Cell* out;   // on the value stack
    std::vector<OpenStyle> styles;
    std::vector<OpenColor> colors;
    // As the rules' s-idx, last-start and sorted?.
    int32_t s_idx = 1;
    int32_t last_start = 0;
    bool sorted = true;

    // ---------------------------------------------------------- spellings

    // A spelling in `list` equal to `v`, as parse matches a literal rule.
    static bool spelled_in(const Cell* v, const Cell* list) {
        for (uint32_t k = 0, n = block_length(list); k < n; ++k)
            if (parse_compare(v, block_at(list, k), CMP_EQUAL)) return true;
        return false;
    }

    // The row of `plain` whose openings (part 1) or closings (part 2) spell v, or -1.
    int32_t plain_row(const Cell* v, uint32_t part) const {
        for (uint32_t r = 0, n = block_length(plain) / ROW; r < n; ++r)
            if (spelled_in(v, block_at(plain, r * ROW + part))) return int32_t(r);
        return -1;
    }

    // ---------------------------------------------------------- output

    void add_text(const Cell* v) {
        if (cell_is(v, T_CHAR)) string_append_char(series_node(text), get_char(v));
        else string_concatenate(text, v, -1, 0, CONCAT_APPEND);
        s_idx = 1 + int32_t(string_length(text));
    }

    // A range from `start` to the end of the text, on a line of its own, then
    // the attribute (which starts no line).
    void add_run(int32_t start, const Cell* attr) {
        if (start <= last_start) sorted = false;
        last_start = start;
        Cell a = *attr;  // `attr` may lie in a buffer the appends move
        Cell range;
        pair_make_cell(&range, start, s_idx - start);
        cell_set_flag(&range, FLAG_NEW_LINE);
        block_append(out, &range);
        block_append(out, &a);
    }

    void close_style() {
        OpenStyle s = styles.back();
        styles.pop_back();
        if (s_idx > s.start) add_run(s.start, block_at(plain, s.row * ROW + 3));
    }

    // ---------------------------------------------------------- the source

    // `into` a block: some items, the whole block.
    bool nested(const Cell* block, uint32_t depth) {
        if (depth >= MAX_DEPTH) return false;
        uint32_t i = 0;
        return items(block, &i, depth + 1) && i == block_length(block);
    }

    // Text and styles from *i until a value that is neither; at least one.
    bool items(const Cell* block, uint32_t* i, uint32_t depth) {
        uint32_t first = *i;
        while (*i < block_length(block)) {
            Cell v = *block_at(block, *i);
            TypeId t = cell_type(&v);
            if (t == T_STRING || t == T_CHAR) {
                add_text(&v);
                ++*i;
                continue;
            }
            if (t == T_REFINEMENT || (t == T_TAG && plain_row(&v, 2) >= 0)) break;  // a closing
            if (!style(block, i, &v, depth)) return false;
        }
        return *i > first;
    }

    // A style at *i: a plain style with its content and closing, or a colour
    // with its block or left open.
    bool style(const Cell* block, uint32_t* i, const Cell* v, uint32_t depth) {
        TypeId t = cell_type(v);
        if (t != T_WORD && t != T_TAG && t != T_TUPLE) return false;
        if (t != T_TUPLE && spelled_in(v, other)) return false;
        int32_t row = t == T_TUPLE ? -1 : plain_row(v, 1);
        if (row >= 0) return plain_style(block, i, uint32_t(row), depth);
        Cell color = *v;
        if (t == T_WORD) {
            const Cell* value = word_value_plain(v);
            if (!value || !cell_is(value, T_TUPLE)) return false;
            color = *value;
        } else if (t == T_TAG) {
            return false;
        }
        return colour(block, i, &color, depth);
    }

    // Each style still waiting for its closing is a level, as each block is.
    bool plain_style(const Cell* block, uint32_t* i, uint32_t row, uint32_t depth) {
        if (depth >= MAX_DEPTH) return false;
        styles.push_back({s_idx, row});
        ++*i;
        if (*i < block_length(block) && cell_is(block_at(block, *i), T_BLOCK)) {
            Cell inner = *block_at(block, *i);
            if (!nested(&inner, depth)) return false;
            close_style();
            ++*i;
            return true;
        }
        if (!items(block, i, depth + 1) || *i >= block_length(block)) return false;
        // The closing must name the newest style, or the rules raise.
        if (plain_row(block_at(block, *i), 2) != int32_t(styles.back().row)) return false;
        close_style();
        ++*i;
        return true;
    }

    // A colour ends with its block even when colours opened inside it are
    // still open; without a block it runs to the end of the text.
    bool colour(const Cell* block, uint32_t* i, const Cell* color, uint32_t depth) {
        Cell c = *color;
        cell_clear_flag(&c, FLAG_NEW_LINE);  // a source's line break stays there
        size_t at = colors.size();
        colors.push_back({s_idx, c});
        ++*i;
        if (*i < block_length(block) && cell_is(block_at(block, *i), T_BLOCK)) {
            Cell inner = *block_at(block, *i);
            if (!nested(&inner, depth)) return false;
            OpenColor e = colors[at];
            colors.erase(colors.begin() + ptrdiff_t(at));
            add_run(e.start, &e.color);
            ++*i;
        }
        return true;
    }

    // The colours still open, newest first, each before the runs there.
    void close_colors() {
        if (colors.empty()) return;
        int32_t first_x = 0, first_y = 0;
        bool any = block_length(out) > 0;
        if (any) {
            const Cell* range = block_at(out, 0);
            first_x = pair_x(range);
            first_y = pair_y(range);
        }
        for (size_t k = colors.size(); k-- > 0;) {
            int32_t start = colors[k].start, length = s_idx - start;
            if (any && (start > first_x || (start == first_x && length <= first_y))) sorted = false;
            any = true;
            first_x = start;
            first_y = length;
        }
        uint32_t runs = block_length(out);
        Cell* all = block_push_new(uint32_t(colors.size()) * 2 + runs);
        for (const OpenColor& e : colors) {
            Cell range;
            pair_make_cell(&range, e.start, s_idx - e.start);
            cell_set_flag(&range, FLAG_NEW_LINE);
            block_append(all, &range);
            block_append(all, &e.color);
        }
        block_append_cells(all, block_at(out, 0), runs);
        *out = *all;
    }

    // Runs of one range become one, in the order the range first came:
    // colours go first (later ones before earlier), any other attribute
    // after the group's own and the colours (later ones before earlier).
    // Groups then go by start, longer first; no two share a range.
    struct Group {
        int32_t x, y;
        uint32_t front;                 // the group's own attributes and the colours moved in
        std::vector<uint32_t> attrs;    // cell indexes in `out`
    };

    void optimize() {
        std::vector<Group> groups;
        std::unordered_map<uint64_t, size_t> seen;
        uint32_t n = block_length(out);
        for (uint32_t i = 0; i < n;) {
            const Cell* range = block_at(out, i);
            int32_t x = pair_x(range), y = pair_y(range);
            uint32_t from = ++i;
            while (i < n && !cell_is(block_at(out, i), T_PAIR)) ++i;
            uint64_t key = uint64_t(uint32_t(x)) << 32 | uint32_t(y);
            auto found = from < i ? seen.find(key) : seen.end();
            if (found == seen.end()) {
                Group g{x, y, i - from, {}};
                for (uint32_t k = from; k < i; ++k) g.attrs.push_back(k);
                seen[key] = groups.size();  // a run without attributes starts a group anew
                groups.push_back(std::move(g));
                continue;
            }
            Group& g = groups[found->second];
            bool colour = cell_is(block_at(out, from), T_TUPLE);
            auto at = g.attrs.begin() + (colour ? 0 : ptrdiff_t(g.front));
            std::vector<uint32_t> moved;
            for (uint32_t k = from; k < i; ++k) moved.push_back(k);
            g.attrs.insert(at, moved.begin(), moved.end());
            if (colour) g.front += i - from;
        }
        std::stable_sort(groups.begin(), groups.end(),
                         [](const Group& a, const Group& b) { return a.x < b.x || (a.x == b.x && a.y > b.y); });
        uint32_t cells = 0;
        for (const Group& g : groups) cells += 1 + uint32_t(g.attrs.size());
        // Made large enough that filling it allocates nothing: `out`'s cells
        // are read by index as it fills.
        Cell* sorted_out = block_push_new(cells);
        for (const Group& g : groups) {
            Cell range;
            pair_make_cell(&range, g.x, g.y);
            cell_set_flag(&range, FLAG_NEW_LINE);
            block_append(sorted_out, &range);
            for (uint32_t k : g.attrs) block_append(sorted_out, block_at(out, k));
        }
        *out = *sorted_out;
    }
};

}  // namespace

void rtd_compile_star(NativeCall& c, int32_t) {
    // A trace shows the rules' steps.
    if (trace_switch) {
        set_none(c.args);
        return;
    }
    Cell* spec = c.args;
    Compiler k{c.args + 1, c.args + 2, string_push(100), block_push_new(50), {}, {}};
    uint32_t i = 0;
    if (!k.items(spec, &i, 0) || i != block_length(spec)) {
        set_none(c.args);
        return;
    }
    k.close_colors();
    if (!k.sorted) k.optimize();
    Cell* result = block_push_new(2);
    block_append(result, k.text);
    block_append(result, k.out);
    c.args[0] = *result;
}

}  // namespace tev::view
