// series!: the shared actions of every series type, working on any unit width.
#include "datatypes/series.h"
#include <algorithm>
#include <cstring>
#include "datatypes/block.h"
#include "datatypes/dispatch.h"
#include "datatypes/pair.h"
#include "datatypes/string.h"
#include "datatypes/vector.h"
#include "datatypes/word.h"
#include "runtime/check.h"
#include "runtime/errors.h"
#include "runtime/key_hash.h"
#include "runtime/ownership.h"
#include "runtime/random.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"

namespace tev {

// ================================================================== positions

static inline SeriesBuffer* buf(const Cell* s) { return node_buffer(series_node(s)); }

// True once the index reaches the buffer's unit count; an index left beyond a series that has
// since been shortened also counts as the tail.
bool series_at_tail(const Cell* s) { return series_index(s) >= buf(s)->count(); }

// Moves the index by n only when the result stays within 0..count; a step past the tail leaves the
// index unchanged. The sum is taken in 64 bits so a large n cannot wrap. For example, with count
// 5, index 3 and n 4, next is 7, so the index stays 3 and false is returned.
bool series_advance(Cell* s, uint32_t n) {
    uint32_t total = buf(s)->count();
    uint64_t next = uint64_t(series_index(s)) + n;
    if (next <= total) series_set_index(s, uint32_t(next));
    return series_index(s) >= total;
}

// Both the node and the cell type must match, so two cells of different types over one node do not
// count as the same series.
bool series_same_buffer(const Cell* a, const Cell* b) {
    return cell_type(a) == cell_type(b) && series_node(a) == series_node(b);
}

// Every refinement slot starts at -1. Callers that need a refinement set it themselves, as
// series_find_key does for find_case.
ActionFrame action_frame(Cell* args, TypeId type) {
    ActionFrame f{};
    f.args = args;
    f.type = type;
    for (auto& r : f.refs) r = -1;
    return f;
}

// Raw units: reading, writing and moving n units at unit positions.
static inline uint8_t* unit_ptr(SeriesBuffer* b, uint32_t pos) { return b->head_ptr() + (size_t(pos) << unit_shift(b->unit())); }

// Reads unit widths 1 and 2 directly and any other width as 4 bytes. memcpy avoids unaligned loads
// from the byte buffer.
static uint32_t read_unit(SeriesBuffer* b, uint32_t pos) {
    const uint8_t* p = unit_ptr(b, pos);
    switch (b->unit()) {
    case 1: return p[0];
    case 2: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    default: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    }
}

// Swaps n consecutive units at i with n at j, one unit at a time through a 16-byte temporary,
// which is wide enough for a cell. With n above 1, the two runs must not overlap.
static void swap_units(SeriesBuffer* b, uint32_t i, uint32_t j, uint32_t n = 1) {
    uint32_t unit = b->unit();
    uint8_t tmp[16];
    uint8_t* a = unit_ptr(b, i);
    uint8_t* c = unit_ptr(b, j);
    for (uint32_t k = 0; k < n; ++k, a += unit, c += unit) {
        std::memcpy(tmp, a, unit);
        std::memcpy(a, c, unit);
        std::memcpy(c, tmp, unit);
    }
}

// Removes count units at pos (count already within the rest).
static void remove_units(SeriesBuffer* b, uint32_t pos, uint32_t count) {
    // The tail is kept in bytes, so count is scaled by the unit shift both for the memmove length
    // and for the tail adjustment.
    uint32_t total = b->count();
    uint32_t shift = unit_shift(b->unit());
    std::memmove(unit_ptr(b, pos), unit_ptr(b, pos + count), size_t(total - pos - count) << shift);
    b->tail -= count << shift;
}

// Compares by symbol after alias resolution, and the spelling is looked up case-insensitively. Any
// word type matches; every other type returns false.
bool series_is_word(const Cell* c, const char* spelling) {
    if (!type_is_word(cell_type(c))) return false;
    int32_t symbol = symbol_from_cstring_nocase(spelling);
    return symbol_resolve_alias(word_symbol(c)) == symbol_resolve_alias(symbol);
}

// Both cells live in the StackScope so that raise_error receives rooted values. The error names
// the refinement word first and the offending value second.
void raise_bad_refine(const char* refinement, const Cell* value) {
    StackScope scope;
    Cell* held = stack_push_copy(value);  // interning the word allocates
    Cell* name = stack_push();
    *name = word_from_cstring(refinement);
    raise_error(err::script::invalid_refine_arg, name, held);
}

// Accepts no /part, an integer!, a pair!, or a position in the same series. Anything else raises
// invalid-refine-arg through frame_raise and returns true, so callers return at once.
bool copy_part_refused(const ActionFrame& f, const Cell* s, const Cell* part) {
    if (!part || cell_is(part, T_INTEGER) || cell_is(part, T_PAIR) || series_same_buffer(s, part)) return false;
    StackScope scope;
    Cell* held = stack_push_copy(part);  // interning the word allocates
    Cell* name = stack_push();
    // Interned once per process; the global word is built afresh on each refusal.
    static const int32_t part_symbol = symbol_from_cstring("part");  // a refused copy is often caught and retried
    *name = word_intern_global(part_symbol, true, true);
    frame_raise(f, err::script::invalid_refine_arg, name, held);
    return true;
}

// The count a /part argument names: an integer!, or a position in the same
// series (its index less the series' index).
static int64_t part_count(const Cell* s, const Cell* part) {
    // An integer is used as given, so a negative count reaches the callers, which each handle its
    // sign.
    if (cell_is(part, T_INTEGER)) return get_integer(part);
    // For example, a series at index 2 and a part at index 5 give 3; a part before the series
    // gives a negative count.
    if (series_same_buffer(s, part)) return int64_t(series_index(part)) - int64_t(series_index(s));
    raise_bad_refine("part", part);
}

// ================================================================== moving the index

void series_head(ActionFrame& f) { series_set_index(f.args, 0); }
// The tail is the full unit count, not the rest from the index.
void series_tail(ActionFrame& f) { series_set_index(f.args, series_full_length(f.args)); }
void series_head_q(ActionFrame& f) { set_logic(f.args, series_index(f.args) == 0); }
void series_tail_q(ActionFrame& f) { set_logic(f.args, series_at_tail(f.args)); }
// index? reports one-based positions: index 0 gives 1.
void series_index_q(ActionFrame& f) { set_integer(f.args, int32_t(series_index(f.args) + 1)); }
// Counts only the units from the index to the tail.
void series_length_q(ActionFrame& f) { set_integer(f.args, int32_t(series_rest_length(f.args))); }
// back stops at the head, and next uses series_advance, which never moves past the tail.
void series_back(ActionFrame& f) { if (series_index(f.args) > 0) series_set_index(f.args, series_index(f.args) - 1); }
void series_next(ActionFrame& f) { series_advance(f.args, 1); }

// at counts from 1 (at 0 is at 1); skip counts from 0. Both clamp to the series.
static void move_index(ActionFrame& f, bool from_one) {
    // Only an integer! offset is accepted.
    const Cell* offset = f.args + 1;
    if (!cell_is(offset, T_INTEGER)) raise_error(err::script::invalid_arg, offset);
    int64_t n = get_integer(offset);
    // For at, positive n is made zero-based, while 0 and negatives pass unchanged. At index 3, at
    // 2 lands on 4 and at 0 stays on 3; at -1 steps back to 2.
    if (from_one && n >= 1) n -= 1;
    int64_t index = int64_t(series_index(f.args)) + n;
    int64_t total = series_full_length(f.args);
    // The result is clamped to 0..total. On a length-6 series at index 2, skip 10 gives 12, which
    // is clamped to 6.
    series_set_index(f.args, uint32_t(index < 0 ? 0 : index > total ? total : index));
}
void series_at(ActionFrame& f) { move_index(f, true); }
void series_skip(ActionFrame& f) { move_index(f, false); }

// ================================================================== pick and poke

// The index of pick and poke as a number: true names the first value and
// false the second, a char its code point; any other value names nothing.
static int64_t pick_index(const Cell* n_cell) {
    // A result of 0 is what pick_position treats as naming nothing, so unsupported index types end
    // as none on pick and as out-of-range on poke.
    switch (cell_type(n_cell)) {
    case T_INTEGER: return get_integer(n_cell);
    case T_CHAR: return get_char(n_cell);
    case T_LOGIC: return get_logic(n_cell) ? 1 : 2;
    default: return 0;
    }
}

// The unit position index n names (1-based forward, -1 the unit before the
// index), or -1 when n is 0 or the position lies outside the series.
static int64_t pick_position(const Cell* s, int64_t n) {
    // Positive n counts from the index with n 1 at the index itself; negative n counts back with
    // -1 the unit before. At index 3, n 1 gives 3 and n -1 gives 2.
    if (n == 0) return -1;
    int64_t pos = int64_t(series_index(s)) + (n > 0 ? n - 1 : n);
    if (pos < 0 || pos >= int64_t(series_full_length(s))) return -1;
    return pos;
}

// The element at a unit position as a value: the cell of a list, an integer!
// byte of a binary!, a char! otherwise.
static void element_at(const Cell* s, uint32_t pos, Cell* out) {
    // A unit width of 16 marks a buffer of cells; there the cell is copied whole.
    SeriesBuffer* b = buf(s);
    if (b->unit() == 16) *out = b->cells()[pos];
    else if (cell_is(s, T_VECTOR)) vector_read_element(unit_ptr(b, pos), b->unit(), vector_element_type(s), out);
    else if (cell_is(s, T_BINARY)) set_integer(out, int32_t(read_unit(b, pos)));
    else set_char(out, read_unit(b, pos));
}

void series_pick(ActionFrame& f) {
    // A position of -1 (zero index, outside the series, or an unsupported index type) yields none
    // rather than an error.
    int64_t pos = pick_position(f.args, pick_index(f.args + 1));
    if (pos < 0) set_none(f.args);
    else element_at(f.args, uint32_t(pos), f.args);
}

// Stores a code point or byte into a text or byte series at a unit position.
static void store_unit(const Cell* s, uint32_t pos, const Cell* value) {
    // vector! delegates the encoding to the vector code with its element type. binary! takes an
    // integer or char and requires 0..255; every other series requires a char!.
    uint32_t v;
    if (cell_is(s, T_VECTOR)) {
        vector_write_element(unit_ptr(buf(s), pos), value, buf(s)->unit(), vector_element_type(s));
        return;
    }
    if (cell_is(s, T_BINARY)) {
        if (!cell_is(value, T_INTEGER) && !cell_is(value, T_CHAR)) raise_error(err::script::invalid_arg, value);
        int32_t byte = get_integer(value);
        if (byte < 0 || byte > 255) raise_error(err::script::out_of_range, value);
        v = uint32_t(byte);
    } else {
        if (!cell_is(value, T_CHAR)) raise_error(err::script::invalid_arg, value);
        v = get_char(value);
    }
    SeriesBuffer* b = buf(s);
    // Strings go through string_poke_char instead of the raw unit write below, because the stored
    // code point may need a wider buffer.
    if (type_is_string(cell_type(s))) {
        string_poke_char(series_node(s), pos, v);  // widens the buffer when cp needs it
        return;
    }
    // Raw store for the non-string, non-vector byte series at the buffer's width.
    uint8_t* p = unit_ptr(b, pos);
    switch (b->unit()) {
    case 1: p[0] = uint8_t(v); break;
    case 2: { uint16_t w = uint16_t(v); std::memcpy(p, &w, 2); break; }
    default: std::memcpy(p, &v, 4); break;
    }
}

// The value is written into the series and then also returned as the action's result.
void series_poke(ActionFrame& f) {
    Cell* value = f.args + 2;
    int64_t n = pick_index(f.args + 1);
    int64_t pos = pick_position(f.args, n);
    // A position outside the series raises out-of-range carrying the index as given.
    if (pos < 0) return frame_raise_int(f, err::script::out_of_range, n);
    // The owner hears of the poke before the write and again after it, but only when the first
    // notice reported an owner.
    bool owned = ownership_notice(f.args, ChangeWord::poke, value, int32_t(pos), 1);
    if (uint64_t(pos) < series_full_length(f.args)) {  // the handler may have shortened it
        if (buf(f.args)->unit() == 16) buf(f.args)->cells()[pos] = *value;
        else store_unit(f.args, uint32_t(pos), value);
    }
    // The change hook runs with the position even if the handler shortened the series and nothing
    // was stored.
    series_changed(f.args, SeriesChange::replaced, uint32_t(pos));
    if (owned) ownership_notice(f.args, ChangeWord::poked, nullptr, int32_t(pos), 1);
    *f.args = *value;
}

// ================================================================== clear, remove, take

void series_clear(ActionFrame& f) {
    // An empty rest returns before any notice, so owners hear nothing of an empty clear.
    uint32_t n = series_rest_length(f.args);
    if (n == 0) return;
    uint32_t index = series_index(f.args);
    bool owned = ownership_notice(f.args, ChangeWord::clear, nullptr, int32_t(index), int32_t(n));
    SeriesBuffer* b = buf(f.args);
    // Truncates by moving the tail back to the index; the re-check guards against a handler that
    // already shortened the buffer.
    if (index < b->count()) b->tail = b->head + (index << unit_shift(b->unit()));
    series_changed(f.args, SeriesChange::rewritten);
    if (owned) ownership_notice(f.args, ChangeWord::cleared, nullptr, int32_t(index), 0);
}

// A /part count below 1 removes nothing and returns the series unchanged.
void series_remove(ActionFrame& f) {
    int64_t count = 1;
    if (f.has(ref::remove_part)) count = part_count(f.args, f.ref_arg(ref::remove_part));
    if (count < 1) return;
    // With /key, series_find_key moves the series to the key; a missing key returns none instead
    // of the series.
    if (f.has(ref::remove_key)) {
        if (!series_find_key(f.args, f.ref_arg(ref::remove_key))) {
            set_none(f.args);
            return;
        }
        // For example, a plain /key removes 2 units, the key and its value.
        count += 1;  // the key and the value after it
    }
    uint32_t total = series_full_length(f.args);
    uint32_t index = series_index(f.args);
    if (index >= total) return;
    bool owned = ownership_notice(f.args, ChangeWord::remove, nullptr, int32_t(index), int32_t(count));
    SeriesBuffer* b = buf(f.args);
    // The length is read again after the handler, and the count is clamped to what lies past the
    // index.
    total = b->count();
    if (index < total) remove_units(b, index, uint32_t(count < total - index ? count : total - index));
    series_changed(f.args, SeriesChange::rewritten);
    if (owned) ownership_notice(f.args, ChangeWord::removed, nullptr, int32_t(index), 0);
}

// Returns a new series cell on the value stack at index 0. It keeps the source's content flags
// except SER_OWNED, so a copy has no owner, and it carries the new-line flag and a vector's
// element type. A byte size above 0x7FFFFFF0 raises no-memory before any allocation.
Cell* series_push_copy(const Cell* s, uint32_t start, uint32_t count) {
    Cell* out = stack_push_copy(s);  // s may lie in a buffer that moves
    uint32_t unit = buf(out)->unit();
    if (uint64_t(count) * unit > 0x7FFFFFF0u) raise_error(err::internal::no_memory);
    NodeRef node = alloc_series_units(count, unit);
    // Read through the stack copy after allocation, since allocating may move the source buffer.
    SeriesBuffer* src = buf(out);
    SeriesBuffer* dst = node_buffer(node);
    dst->flags = (dst->flags & ~SER_CONTENT_FLAGS) | (src->flags & SER_CONTENT_FLAGS & ~SER_OWNED);
    std::memcpy(dst->head_ptr(), unit_ptr(src, start), size_t(count) * unit);
    dst->tail = dst->head + count * unit;
    bool new_line = cell_has_flag(out, FLAG_NEW_LINE);
    TypeId element_type = vector_element_type(out);  // word 3 is free in the other types: never read there
    set_series(out, cell_type(out), node, 0);
    if (new_line) cell_set_flag(out, FLAG_NEW_LINE);
    if (cell_is(out, T_VECTOR)) vector_set_element_type(out, element_type);
    return out;
}

// Path steps on a series accept only integer selectors. A frame is built on the stack with parent,
// index and the optional set value, then poke handles a set step and pick a get step.
void series_eval_path_by_index(PathStep& step) {
    if (!cell_is(step.element, T_INTEGER))
        raise_error(err::script::invalid_path, step.path ? step.path : step.parent, step.element);
    StackScope scope;
    Cell* args = stack_push_copy(step.parent);
    stack_push_copy(step.element);
    if (step.set) stack_push_copy(step.set);
    ActionFrame f = action_frame(args, cell_type(args));
    if (step.set) series_poke(f);
    else series_pick(f);
    *step.result = *args;
}

// Without /part, take yields a one-unit series, which is turned into its single element. A clamped
// count of 0 leaves an empty copy, and that gives none.
void series_take_element(ActionFrame& f) {
    bool part = f.has(ref::take_part);
    series_take(f);
    if (part || cell_is(f.args, T_NONE)) return;
    if (series_rest_length(f.args) == 1) element_at(f.args, series_index(f.args), f.args);
    else set_none(f.args);
}

// An empty rest returns none with no notice.
void series_take(ActionFrame& f) {
    uint32_t rest = series_rest_length(f.args);
    if (rest < 1) {
        set_none(f.args);
        return;
    }
    uint32_t index = series_index(f.args);
    bool last = f.has(ref::take_last);
    int64_t n = 1;
    if (f.has(ref::take_part)) {
        const Cell* part = f.ref_arg(ref::take_part);
        if (cell_is(part, T_INTEGER)) n = get_integer(part);
        else if (series_same_buffer(f.args, part)) {
            n = series_index(part) < index ? 0 : int64_t(series_index(part)) - index;
            if (last) n = int64_t(rest) - n;
        } else raise_bad_refine("part", part);
    }
    // A negative count takes the units before the index (nothing with /last).
    bool before = n < 0;
    // Before the index at most index units exist, and from it at most rest. For example, index 4
    // and n -2 take units 2..3.
    int64_t limit = before ? index : rest;
    int64_t count = before ? (last ? 0 : -n) : n;
    if (count > limit) count = limit;
    bool owned = ownership_notice(f.args, ChangeWord::take, nullptr, int32_t(index), int32_t(count));
    // The handler may have changed the series: keep the range inside it.
    uint32_t total = series_full_length(f.args);
    // /last takes from the tail end of the whole buffer. After the handler the range is trimmed
    // again so it stays inside the current length.
    uint32_t start = before ? index - uint32_t(count) : last ? total - uint32_t(count) : index;
    if (uint64_t(start) + count > total) count = start < total ? total - start : 0;
    // The copy is made before the units are cut so that it holds them.
    Cell* result = series_push_copy(f.args, start, uint32_t(count));
    SeriesBuffer* b = buf(f.args);
    if (last) b->tail -= uint32_t(count) << unit_shift(b->unit());
    else remove_units(b, start, uint32_t(count));
    // Units before the index were removed, so the index moves back to where the taken run began.
    if (before) series_set_index(f.args, start);
    series_changed(f.args, SeriesChange::rewritten);
    if (owned) ownership_notice(f.args, ChangeWord::taken, nullptr, int32_t(index), 0);
    *f.args = *result;
}

// ================================================================== copy

void series_copy_range(Cell* s, const Cell* part, uint32_t* start_out, uint32_t* count_out) {
    // Starts from the index and the rest. A pair x by y offsets the start by x-1 for positive x,
    // or by x for negative x, and takes y-x units. At index 0, 2x5 gives start 1 and count 3.
    int64_t total = series_full_length(s);
    int64_t start = series_index(s);
    int64_t count = series_rest_length(s);
    if (part) {
        if (cell_is(part, T_PAIR)) {
            int64_t x = pair_x(part), y = pair_y(part);
            start = start + (x < 0 ? x : x - 1);
            if (start < 0) start = 0;
            count = y < x ? 0 : y - x;
        } else {
            count = part_count(s, part);
        }
        // A negative count takes the units before the start. When that would pass the head, it
        // takes everything from the head up to the series' own index.
        if (count < 0) {
            count = -count;
            start -= count;
            if (start < 0) {
                count = series_index(s);
                start = 0;
            }
        }
    }
    // Both ends are clamped to the buffer, so a range past the tail shrinks instead of failing.
    if (start > total) start = total;
    if (start + count > total) count = total - start;
    *start_out = uint32_t(start);
    *count_out = uint32_t(count);
}

// A refused /part returns at once, leaving the frame as frame_raise left it.
void series_copy(ActionFrame& f) {
    if (copy_part_refused(f, f.args, f.ref_arg(ref::copy_part))) return;
    uint32_t start, count;
    series_copy_range(f.args, f.ref_arg(ref::copy_part), &start, &count);
    Cell* copy = series_push_copy(f.args, start, count);
    *f.args = *copy;
}

// ================================================================== move

// Strings of different widths: character by character, the target widening as needed.
static void move_text(Cell* source, Cell* target, uint32_t n) {
    // Both owners are told before anything moves. The rest is checked only after those handlers,
    // since they may change the source.
    bool owned = ownership_notice(source, ChangeWord::move, nullptr, int32_t(series_index(source)), int32_t(n));
    uint32_t from = series_index(source);
    uint32_t ttotal = series_full_length(target);
    uint32_t to = series_index(target) < ttotal ? series_index(target) : ttotal;
    bool target_owned = ownership_notice(target, ChangeWord::move, nullptr, int32_t(to), int32_t(n));
    if (series_rest_length(source) < n) raise_error_int(err::script::out_of_range, n);
    // Each code point is inserted at successive target positions, widening the target string when
    // needed. The source buffer is looked up again on every pass.
    for (uint32_t i = 0; i < n; ++i)
        string_insert_char(series_node(target), to + i, read_unit(buf(source), from + i));
    string_remove_chars(series_node(source), from, n);
    if (owned) ownership_notice(source, ChangeWord::moved, nullptr, int32_t(from), 0);
    if (target_owned) ownership_notice(target, ChangeWord::moved, nullptr, int32_t(to), int32_t(n));
}

void series_move(ActionFrame& f) {
    Cell* source = f.args;
    Cell* target = f.args + 1;
    TypeId tt = cell_type(target);
    // A non-series target raises expect-arg naming move, the target's datatype and the target
    // argument.
    if (!type_is_series(tt)) {
        StackScope scope;
        Cell* action = stack_push();
        *action = word_from_cstring("move");
        Cell* type = stack_push();
        set_datatype(type, tt);
        Cell* argument = stack_push();
        *argument = word_from_cstring("target");
        raise_error(err::script::expect_arg, action, type, argument);
    }
    uint32_t rest = series_rest_length(source);
    // An empty source, or a /part below 1, moves nothing and returns the target.
    if (rest == 0) {
        *f.args = *target;
        return;
    }
    int64_t count = 1;
    if (f.has(ref::move_part)) {
        const Cell* part = f.ref_arg(ref::move_part);
        if (!cell_is(part, T_INTEGER)) raise_bad_refine("part", part);
        count = get_integer(part);
        if (count < 1) {
            *f.args = *target;
            return;
        }
    }
    if (count > rest) count = rest;
    uint32_t n = uint32_t(count);
    uint32_t from = series_index(source);

    // Source and target share a node, so the units are rotated inside one buffer.
    if (series_node(source) == series_node(target)) {
        uint32_t total = series_full_length(source);
        uint32_t to = series_index(target) < total ? series_index(target) : total;
        if (to == from) return;
        // A target inside the moved range, or too close to the tail to take
        // the units, has no place for them.
        if (to > from && to < from + n) raise_error_int(err::script::out_of_range, to + 1);
        if (to > from && to != total && total - to < n) raise_error_int(err::script::out_of_range, count);
        bool owned = ownership_notice(source, ChangeWord::move, nullptr, int32_t(from), int32_t(n));
        SeriesBuffer* b = buf(source);
        // The length may differ after the handler, and the checks above would then be stale, so
        // the move is refused.
        if (b->count() != total) raise_error_int(err::script::out_of_range, count);  // changed by the handler
        uint32_t unit = b->unit();
        // Rotate: the moved units end just before the target position (after
        // the units between) when moving forward, at the target when moving back.
        uint8_t* lo;
        size_t left, right;
        // Forward, [from, end) is rotated so the moved units start at end-n. For from 2, n 3 and
        // to 6 they land at 6..8; to the tail they land at total-n.
        if (to > from) {
            uint32_t end = to == total ? total : to + n;
            if (end > total) end = total;
            lo = unit_ptr(b, from);
            left = size_t(n) * unit;
            right = size_t(end - from - n) * unit;
        } else {
            // Backward, [to, from+n) is rotated so the moved units start at to.
            lo = unit_ptr(b, to);
            left = size_t(from - to) * unit;
            right = size_t(n) * unit;
        }
        // In-place rotation of [lo, lo+left+right) by `left` bytes (three reversals).
        auto reverse_units = [unit](uint8_t* p, size_t bytes) {
            uint8_t tmp[16];
            for (uint8_t *a = p, *z = p + bytes - unit; a < z; a += unit, z -= unit) {
                std::memcpy(tmp, a, unit);
                std::memcpy(a, z, unit);
                std::memcpy(z, tmp, unit);
            }
        };
        // An empty side means there is nothing to rotate, and reversing an empty range would step
        // before lo.
        if (left && right) {
            reverse_units(lo, left);
            reverse_units(lo + left, right);
            reverse_units(lo, left + right);
        }
        series_changed(source, SeriesChange::rewritten);
        // The after-notice tells where the units are now.
        uint32_t now = to > from ? uint32_t((lo - unit_ptr(b, 0)) / unit) + uint32_t(right / unit) : to;
        if (owned) ownership_notice(source, ChangeWord::moved, nullptr, int32_t(now), int32_t(n));
        *f.args = *target;
        return;
    }

    bool src_list = type_is_list(cell_type(source)), dst_list = type_is_list(tt);
    bool src_text = type_is_string(cell_type(source)), dst_text = type_is_string(tt);
    // Lists and strings never mix, and other types move raw units only when the widths match.
    // Strings of different widths go through move_text, and every other mismatch raises move-bad
    // naming both datatypes.
    if ((src_list && dst_text) || (src_text && dst_list) || buf(source)->unit() != buf(target)->unit()) {
        if (src_text && dst_text) {
            move_text(source, target, n);
        } else {
            Cell a, b;
            set_datatype(&a, cell_type(source));
            set_datatype(&b, tt);
            raise_error(err::script::move_bad, &a, &b);
        }
    } else {
        // Both owners hear of it: the source's loses the units, the target's
        // gains them at `to` (a pane's owner adopts the faces moved in).
        bool owned = ownership_notice(source, ChangeWord::move, nullptr, int32_t(from), int32_t(n));
        // The target position given to the owner is clamped to the target's length.
        uint32_t to_before = std::min(series_index(target), series_full_length(target));
        bool target_owned = ownership_notice(target, ChangeWord::move, nullptr, int32_t(to_before), int32_t(n));
        if (series_rest_length(source) < n) raise_error_int(err::script::out_of_range, count);
        uint32_t unit = buf(source)->unit();
        // Growing the target may move its buffer, so every pointer into it is taken afterwards.
        SeriesBuffer* tb = series_ensure_room(series_node(target), n * unit);
        uint32_t ttotal = tb->count();
        uint32_t to = series_index(target) < ttotal ? series_index(target) : ttotal;
        // Opens a gap of n units at the target position before copying the units in.
        std::memmove(unit_ptr(tb, to + n), unit_ptr(tb, to), size_t(ttotal - to) * unit);
        SeriesBuffer* sb = buf(source);  // read after the target grew
        std::memcpy(unit_ptr(tb, to), unit_ptr(sb, from), size_t(n) * unit);
        tb->tail += n * unit;
        remove_units(sb, from, n);
        series_changed(source, SeriesChange::rewritten);
        series_changed(target, SeriesChange::rewritten);
        if (owned) ownership_notice(source, ChangeWord::moved, nullptr, int32_t(from), 0);
        if (target_owned) ownership_notice(target, ChangeWord::moved, nullptr, int32_t(to), int32_t(n));
    }
    *f.args = *target;
}

// ================================================================== reverse, random

void series_reverse(ActionFrame& f) {
    // An empty rest, or a /part below 1, does nothing; /part is clamped to the rest.
    uint32_t rest = series_rest_length(f.args);
    if (rest == 0) return;
    int64_t count = rest;
    if (f.has(ref::reverse_part)) count = part_count(f.args, f.ref_arg(ref::reverse_part));
    if (count < 1) return;
    if (count > rest) count = rest;
    int64_t skip = 1;
    if (f.has(ref::reverse_skip)) {
        const Cell* s = f.ref_arg(ref::reverse_skip);
        if (!cell_is(s, T_INTEGER)) raise_bad_refine("skip", s);
        skip = get_integer(s);
        // A skip equal to the count is a single record, so reversing changes nothing. Otherwise
        // the count must be a whole number of records of at least one unit.
        if (skip == count) return;
        if (skip < 1) raise_error(err::script::out_of_range, s);
        if (count < skip || count % skip) raise_bad_refine("skip", s);
    }
    uint32_t index = series_index(f.args);
    bool owned = ownership_notice(f.args, ChangeWord::reverse, nullptr, int32_t(index), int32_t(count));
    SeriesBuffer* b = buf(f.args);
    uint32_t total = b->count();
    if (index < total) {
        // If the handler shortened the series, the count is trimmed to whole records that still
        // fit.
        if (uint64_t(index) + count > total) count = (total - index) / skip * skip;
        // Swaps records from both ends. With count 6 and skip 2, the records at 0..1 and 4..5
        // trade places and 2..3 stays put.
        uint32_t lo = index, hi = index + uint32_t(count) - uint32_t(skip);
        for (; lo < hi; lo += uint32_t(skip), hi -= uint32_t(skip)) swap_units(b, lo, hi, uint32_t(skip));
    }
    series_changed(f.args, SeriesChange::rewritten);
    if (owned) ownership_notice(f.args, ChangeWord::reversed, nullptr, int32_t(index), 0);
}

// The module's default random source uses random_int_range for draws and seeds the generator from
// a murmur3 hash of the seed bytes.
static uint32_t module_range(bool secure, uint32_t n) { return uint32_t(random_int_range(secure, int32_t(n))); }
static void module_seed(const void* bytes, uint32_t size) { mt_seed(int32_t(murmur3_hash_bytes(bytes, size))); }
// A table of function pointers read by series_random. Any code that replaces its entries changes
// how every series is drawn from or seeded.
SeriesRandomSource series_random_source = {&module_range, &module_seed};

void series_random(ActionFrame& f) {
    bool secure = f.has(ref::random_secure);
    // /seed hashes the raw bytes from the index to the tail and returns unset.
    if (f.has(ref::random_seed)) {
        uint32_t n = series_rest_length(f.args);
        SeriesBuffer* b = buf(f.args);
        series_random_source.seed(unit_ptr(b, series_index(f.args)), n << unit_shift(b->unit()));
        set_unset(f.args);
        return;
    }
    uint32_t n = series_rest_length(f.args);
    // /only picks one element at index + r - 1, where r is 1..n; an empty rest gives none.
    if (f.has(ref::random_only)) {
        if (n == 0) set_none(f.args);
        else element_at(f.args, series_index(f.args) + series_random_source.range(secure, n) - 1, f.args);
        return;
    }
    if (n == 0) return;
    uint32_t index = series_index(f.args);
    bool owned = ownership_notice(f.args, ChangeWord::random, nullptr, int32_t(index), int32_t(n));
    // Draws never allocate, so the buffer stays put; the handler above may
    // have changed the length, so read it again.
    n = series_rest_length(f.args);
    SeriesBuffer* b = buf(f.args);
    // Shuffles forward from the index: position p trades with a unit chosen among the k still
    // unplaced, p included, so each arrangement can arise. When r is 1 the unit stays.
    for (uint32_t k = n, p = index; k > 1; --k, ++p) {
        uint32_t r = series_random_source.range(secure, k);  // 1..k: p + r - 1 stays inside
        TEV_ASSERT(r >= 1 && r <= k);
        if (r > 1) swap_units(b, p, p + r - 1);
    }
    series_changed(f.args, SeriesChange::rewritten);
    if (owned) ownership_notice(f.args, ChangeWord::randomized, nullptr, int32_t(index), 0);
}

// ================================================================== reflect, modify

void series_reflect(ActionFrame& f) {
    // Only the owned field is answered; any other field raises not-done.
    if (!series_is_word(f.args + 1, "owned")) raise_error(err::internal::not_done);
    Cell owner;
    ownership_get_owner(series_node(f.args), &owner);
    *f.args = owner;
}

// Setting owned to none unbinds. A block of at least two values binds its first value as owner and
// its second as word. Any other value changes nothing, yet it is still returned.
void series_modify(ActionFrame& f) {
    Cell* field = f.args + 1;
    Cell* value = f.args + 2;
    if (series_is_word(field, "owned")) {
        if (cell_is(value, T_NONE)) ownership_unbind(f.args);
        else if (cell_is(value, T_BLOCK) && block_length(value) >= 2) {
            StackScope scope;
            Cell* owner = stack_push_copy(block_at(value, 0));
            Cell* word = stack_push_copy(block_at(value, 1));
            ownership_bind(f.args, owner, word);
        }
    }
    *f.args = *value;
}

// ================================================================== find for remove/key


bool series_find_key(Cell* s, const Cell* key) {
    // Uses the series type's own find action; a type without one raises cannot-use. Only find_case
    // is set, and every other refinement stays at -1.
    auto find = action_or_skip<Act::find>(cell_type(s));
    if (!find) raise_error_type(err::script::cannot_use, cell_type(s));
    StackScope scope;
    Cell* args = stack_push_copy(s);
    stack_push_copy(key);
    ActionFrame f = action_frame(args, cell_type(s));
    f.refs[ref::find_case] = 0;
    find(f);
    // On a hit, s takes find's result, which remove then cuts from.
    if (cell_is(args, T_NONE)) return false;
    *s = *args;
    return true;
}

// ================================================================== registration

template <> void register_type<T_SERIES>() {
    // Registers the actions shared by every series type under T_SERIES.
    register_datatype(T_SERIES, {
        .random = series_random, .reflect = series_reflect, .at = series_at, .back = series_back,
        .clear = series_clear, .copy = series_copy, .head = series_head, .head_q = series_head_q,
        .index_q = series_index_q, .length_q = series_length_q, .move = series_move, .next = series_next,
        .pick = series_pick, .poke = series_poke, .remove = series_remove, .reverse = series_reverse,
        .skip = series_skip, .tail = series_tail, .tail_q = series_tail_q, .take = series_take,
        .modify = series_modify
    });
}

// ------------------------------------------------------------------ derived state

static SeriesChangedFn changed_entries[256];

// The table is indexed by the cell's type byte, and a type with no entry has a null slot.
void register_series_changed(TypeId t, SeriesChangedFn fn) { changed_entries[t] = fn; }

// Calls the type's registered hook, if any; types without one ignore the change.
void series_changed(const Cell* value, SeriesChange change, uint32_t position) {
    if (SeriesChangedFn fn = changed_entries[cell_type(value)]) fn(value, change, position);
}

}  // namespace tev
