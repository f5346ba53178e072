// tuple!: 3 to 12 byte components written 1.2.3 (versions, colours); every computed component saturates to 0..255.
//
// The count lives in header bits 19-22; the components fill the twelve payload
// bytes in order, and the bytes past the count stay zero so that 1.2.3 and
// 1.2.3.0 compare and hash alike.
#include <cmath>
#include <cstring>
#include "datatypes/block.h"
#include "datatypes/scalar.h"
#include "datatypes/series.h"
#include "datatypes/string.h"
#include "datatypes/tuple.h"
#include "datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/float_format.h"
#include "runtime/memory.h"
#include "runtime/random.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"

namespace tev {

// The count occupies the four header bits at TUPLE_COUNT_SHIFT, so it is read back as 0..15.
int tuple_count(const Cell* c) { return int((c->header >> TUPLE_COUNT_SHIFT) & 0xF); }

// All TUPLE_MAX payload bytes are copied, including the zero bytes past the count.
void tuple_bytes(const Cell* c, uint8_t out[TUPLE_MAX]) { std::memcpy(out, cell_payload(c), TUPLE_MAX); }

// A count below 3 is raised to 3, so bytes must hold at least 3 readable bytes even when fewer
// were asked for. The count must not exceed TUPLE_MAX. Bytes past the count are zeroed to keep the
// comparison and hash rule.
Cell* tuple_make_cell(Cell* c, int count, const uint8_t* bytes) {
    if (count < 3) count = 3;
    cell_init(c, T_TUPLE);
    c->header |= uint32_t(count) << TUPLE_COUNT_SHIFT;
    uint8_t all[TUPLE_MAX] = {};
    std::memcpy(all, bytes, size_t(count));
    std::memcpy(cell_payload(c), all, TUPLE_MAX);
    return c;
}

// Each value keeps only its low byte, with no saturation: 300 becomes 44. Counts above TUPLE_MAX
// are cut to TUPLE_MAX.
Cell* tuple_from_components(Cell* c, int count, const uint32_t* values) {
    uint8_t bytes[TUPLE_MAX] = {};
    if (count > TUPLE_MAX) count = TUPLE_MAX;
    for (int i = 0; i < count; ++i) bytes[i] = uint8_t(values[i]);
    return tuple_make_cell(c, count, bytes);
}

// An alpha of -1 gives a three-component tuple. Any other alpha is stored as a fourth byte.
Cell* tuple_from_colour(Cell* c, int r, int g, int b, int alpha) {
    const uint8_t bytes[4] = {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(alpha)};
    return tuple_make_cell(c, alpha == -1 ? 3 : 4, bytes);
}

bool tuple_is_zero(const Cell* c) { return (cell_word(c, 1) | cell_word(c, 2) | cell_word(c, 3)) == 0; }

namespace {

uint8_t clamp_byte(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : uint8_t(v); }

// c op n in integer arithmetic, wide enough that nothing wraps before the clamp.
uint8_t component_op(int64_t c, int64_t n, int op) {
    switch (op) {
        case OP_ADD: return clamp_byte(c + n);
        case OP_SUB: return clamp_byte(c - n);
        case OP_MUL: return clamp_byte(c * n);
        case OP_DIV:
            if (n == 0) raise_error(err::math::zero_divide);
            return clamp_byte(c / n);
        case OP_REM:
            if (n == 0) raise_error(err::math::zero_divide);
            return clamp_byte(c % n);
        case OP_OR: return clamp_byte(int32_t(c) | int32_t(n));
        case OP_AND: return clamp_byte(int32_t(c) & int32_t(n));
        default: return clamp_byte(int32_t(c) ^ int32_t(n));
    }
}

uint8_t component_op_float(double c, double d, int op) {
    // The result is truncated toward zero, then clamped. 100 * 1.5 gives 150, and infinities
    // saturate to 0 or 255. Only NaN raises.
    double r = std::trunc(float_math_op(c, d, op));
    if (std::isnan(r)) raise_error(err::math::overflow);
    return r < 0 ? 0 : r > 255 ? 255 : uint8_t(r);
}

}  // namespace

void tuple_do_math(ActionFrame& f, int op) {
    Cell* left = f.args;
    const Cell* right = f.args + 1;
    if (!cell_is(left, T_TUPLE)) {
        // A number with a tuple: the order only matters where the tuple refuses it.
        if (op == OP_SUB || op == OP_DIV || op == OP_REM) raise_with_call_word_type(err::script::not_related, T_TUPLE);
        // The arguments are swapped so that left is always the tuple and right the number.
        Cell number = *left;
        *left = *right;
        f.args[1] = number;
    }
    // out starts zeroed so that the bytes past the result count stay zero.
    uint8_t a[TUPLE_MAX], out[TUPLE_MAX] = {};
    tuple_bytes(left, a);
    int count = tuple_count(left);
    switch (cell_type(right)) {
        case T_INTEGER:
            for (int i = 0; i < count; ++i) out[i] = component_op(a[i], get_integer(right), op);
            break;
        case T_FLOAT:
        case T_PERCENT:
            for (int i = 0; i < count; ++i) out[i] = component_op_float(a[i], get_float(right), op);
            break;
        case T_TUPLE: {
            uint8_t b[TUPLE_MAX];
            tuple_bytes(right, b);
            if (tuple_count(right) > count) count = tuple_count(right);
            for (int i = 0; i < count; ++i) out[i] = component_op(a[i], b[i], op);
            break;
        }
        default: raise_error_type(err::script::invalid_type, cell_type(right));
    }
    tuple_make_cell(left, count, out);
}

namespace {

// ------------------------------------------------------------ make and to

// An issue's spelling as a colour: RGB (each digit doubled), RRGGBB or RRGGBBAA.
void tuple_from_issue(const Cell* issue, Cell* result) {
    uint32_t length;
    const uint8_t* s = symbol_spelling(word_symbol(issue), &length);
    // Three digits double each digit, so #F80 gives 255.136.0. Six digits pair up, so #FF8000
    // gives 255.128.0. Eight digits add an alpha byte.
    if (length != 3 && length != 6 && length != 8) raise_error(err::script::invalid_data, issue);
    uint8_t digits[8];
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t c = s[i];
        // Only ASCII hex digits: a byte of a wider character never stands for one.
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
              : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (v < 0) raise_error(err::script::invalid_data, issue);
        digits[i] = uint8_t(v);
    }
    uint8_t bytes[4];
    int count = length == 8 ? 4 : 3;
    for (int i = 0; i < count; ++i)
        bytes[i] = length == 3 ? uint8_t(digits[i] * 17) : uint8_t(digits[2 * i] * 16 + digits[2 * i + 1]);
    tuple_make_cell(result, count, bytes);
}

// This serves both make and to. A block gives up to TUPLE_MAX components, a binary gives up to
// TUPLE_MAX bytes from its index, an issue is read as a colour, and a string must scan to a
// tuple!. Fewer than three components are padded with zeros, so [1] gives 1.0.0.
void tuple_make(ActionFrame& f) {
    Cell* result = f.args;
    const Cell* spec = f.args + 1;
    TypeId st = cell_type(spec);
    uint8_t bytes[TUPLE_MAX] = {};
    switch (st) {
        case T_TUPLE: *result = *spec; return;
        case T_ISSUE: tuple_from_issue(spec, result); return;
        case T_BLOCK:
        case T_PAREN:
        case T_HASH: {
            uint32_t n = block_length(spec);
            if (n > TUPLE_MAX) return frame_raise_type(f, err::script::bad_to_arg, T_TUPLE, spec);
            for (uint32_t i = 0; i < n; ++i) {
                const Cell* v = block_at(spec, i);
                double d;
                // Floats are truncated before the range test, so 255.9 is accepted as 255 and -0.5
                // as 0.
                if (cell_is(v, T_INTEGER) || cell_is(v, T_CHAR)) d = double(get_integer(v));
                else if (cell_is(v, T_FLOAT)) d = std::trunc(get_float(v));
                else return frame_raise_type(f, err::script::bad_to_arg, T_TUPLE, spec);
                if (!(d >= 0 && d <= 255)) return frame_raise_type(f, err::script::bad_to_arg, T_TUPLE, spec);  // NaN too
                bytes[i] = uint8_t(d);
            }
            tuple_make_cell(result, int(n), bytes);
            return;
        }
        case T_BINARY: {
            SeriesBuffer* b = node_buffer(series_node(spec));
            uint32_t at = series_index(spec), count = b->count();
            uint32_t n = count > at ? count - at : 0;
            // Bytes past the twelfth are dropped silently rather than raising. An empty binary
            // gives 0.0.0.
            if (n > TUPLE_MAX) n = TUPLE_MAX;
            std::memcpy(bytes, b->head_ptr() + at, n);
            tuple_make_cell(result, int(n), bytes);
            return;
        }
        default:
            if (type_is_string(st) && scan_one_value(spec, result) && cell_is(result, T_TUPLE)) return;
            return frame_raise_type(f, err::script::bad_to_arg, T_TUPLE, spec);
    }
}

void tuple_random(ActionFrame& f) {
    Cell* v = f.args;
    if (f.has(RANDOM_SEED)) {
        // Seeding folds the three payload words together with XOR and returns unset instead of a
        // tuple.
        mt_seed(int32_t(cell_word(v, 1) ^ cell_word(v, 2) ^ cell_word(v, 3)));
        set_unset(v);
        return;
    }
    uint8_t b[TUPLE_MAX];
    tuple_bytes(v, b);
    // Each nonzero component b is replaced by random_int_range(secure, b + 1) minus one. Zero
    // components stay zero, and the count is kept.
    for (int i = 0; i < tuple_count(v); ++i)
        if (b[i]) b[i] = uint8_t(random_int_range(f.has(RANDOM_SECURE), b[i] + 1) - 1);
    tuple_make_cell(v, tuple_count(v), b);
}

int32_t tuple_form(const Cell* value, Cell* out, const Cell*, int32_t limit) {
    uint8_t b[TUPLE_MAX];
    tuple_bytes(value, b);
    // The buffer is sized for the worst case: twelve three-digit components with eleven dots need
    // 47 characters.
    char text[TUPLE_MAX * 4];
    size_t n = 0;
    for (int i = 0; i < tuple_count(value); ++i) {
        if (i) text[n++] = '.';
        n += integer_to_text(b[i], text + n);
    }
    return append_ascii_limit(out, text, n, limit);
}
int32_t tuple_mold(const Cell* value, Cell* out, bool, bool, bool, const Cell* arg, int32_t limit, int32_t) {
    return tuple_form(value, out, arg, limit);
}

int tuple_compare(const Cell* a, const Cell* b, int op) {
    if (!cell_is(b, T_TUPLE)) return CMP_NOT_COMPARABLE;
    // Strictly (and as a key) the count counts too: 1.2.3 = 1.2.3.0, but they are two keys.
    if ((op == CMP_STRICT_EQUAL || op == CMP_SAME || op == CMP_FIND) && tuple_count(a) != tuple_count(b)) return 1;
    uint8_t x[TUPLE_MAX], y[TUPLE_MAX];
    tuple_bytes(a, x);
    tuple_bytes(b, y);
    for (int i = 0; i < TUPLE_MAX; ++i)  // bytes past either count are zero
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

// The accessor of a path or pick: 1..count.
int tuple_index(const Cell* tuple, const Cell* element) {
    // The index is 1-based. Anything outside 1..count raises out_of_range, and a non-integer
    // raises invalid_type.
    if (!cell_is(element, T_INTEGER)) raise_error_type(err::script::invalid_type, cell_type(element));
    int32_t n = get_integer(element);
    if (n < 1 || n > tuple_count(tuple)) raise_error(err::script::out_of_range, element);
    return n;
}

// Setting an integer clamps it, so 300 stores 255 and -5 stores 0. Setting none cuts the tuple
// before the index, but never below three components: setting /4 of 1.2.3.4.5 to none gives 1.2.3,
// and setting /2 gives 1.0.0.
void tuple_eval_path(PathStep& step) {
    int n = tuple_index(step.parent, step.element);
    uint8_t b[TUPLE_MAX];
    tuple_bytes(step.parent, b);
    if (!step.set) {
        set_integer(step.result, b[n - 1]);
        return;
    }
    int count = tuple_count(step.parent);
    if (cell_is(step.set, T_INTEGER)) {
        b[n - 1] = clamp_byte(get_integer(step.set));
    } else if (cell_is(step.set, T_NONE)) {
        for (int i = n - 1; i < TUPLE_MAX; ++i) b[i] = 0;
        count = n - 1 < 3 ? 3 : n - 1;
    } else {
        raise_error_type(err::script::invalid_type, cell_type(step.set));
    }
    tuple_make_cell(step.parent, count, b);
    *step.result = *step.set;
}

void tuple_pick(ActionFrame& f) {
    int n = tuple_index(f.args, f.args + 1);
    uint8_t b[TUPLE_MAX];
    tuple_bytes(f.args, b);
    set_integer(f.args, b[n - 1]);
}

// The refinement word and the bad value are built in value-stack cells under a StackScope, then
// passed to raise_error as the error's two arguments.
[[noreturn]] void raise_refine_arg(const char* refinement, const Cell* value) {
    StackScope scope;
    Cell* word = stack_push();
    *word = word_from_cstring(refinement);
    raise_error(err::script::invalid_refine_arg, word, value);
}

// Only the first part components are reversed, in groups of skip. 1.2.3.4.5.6 with /part 4 gives
// 4.3.2.1.5.6, and with /skip 2 gives 5.6.3.4.1.2.
void tuple_reverse(ActionFrame& f) {
    Cell* v = f.args;
    const int count = tuple_count(v);
    int part = count, skip = 1;
    if (f.has(ref::reverse_part)) {
        const Cell* p = f.ref_arg(ref::reverse_part);
        if (!cell_is(p, T_INTEGER)) raise_refine_arg("part", p);
        if (get_integer(p) < 0) raise_error(err::script::out_of_range, p);
        // part is capped at the count, so a larger /part reverses the whole tuple.
        if (get_integer(p) < part) part = get_integer(p);
    }
    if (f.has(ref::reverse_skip)) {
        const Cell* s = f.ref_arg(ref::reverse_skip);
        if (!cell_is(s, T_INTEGER)) raise_refine_arg("skip", s);
        if (get_integer(s) < 1) raise_error(err::script::out_of_range, s);
        // A skip equal to the capped part reverses a single group, so the tuple is returned
        // untouched. For example, 1.2.3 with /part 10 /skip 3 stays 1.2.3.
        if (get_integer(s) == part) return;
        // part must be a whole multiple of skip and at least skip. So part 0 with any skip above 0
        // raises here.
        if (part < get_integer(s) || part % get_integer(s) != 0) raise_refine_arg("skip", s);
        skip = get_integer(s);
    }
    uint8_t b[TUPLE_MAX], r[TUPLE_MAX];
    tuple_bytes(v, b);
    // r starts as a copy so that the components past part stay where they are.
    std::memcpy(r, b, TUPLE_MAX);
    int groups = part / skip;
    for (int g = 0; g < groups; ++g)
        std::memcpy(r + g * skip, b + (groups - 1 - g) * skip, size_t(skip));
    tuple_make_cell(v, count, r);
}

void tuple_complement(ActionFrame& f) {
    uint8_t b[TUPLE_MAX];
    tuple_bytes(f.args, b);
    // Only the components within the count are inverted, keeping the zero fill: 1.2.3 gives
    // 254.253.252.
    for (int i = 0; i < tuple_count(f.args); ++i) b[i] = uint8_t(255 - b[i]);
    tuple_make_cell(f.args, tuple_count(f.args), b);
}

void tuple_length_q(ActionFrame& f) { set_integer(f.args, tuple_count(f.args)); }


}  // namespace

template <> void register_type<T_TUPLE>() {
    // Every arithmetic and bitwise slot goes through tuple_do_math with its operator. Make and to
    // share tuple_make, and mold reuses tuple_form.
    register_datatype(T_TUPLE, {
        .make = tuple_make, .random = tuple_random, .to = tuple_make, .form = tuple_form, .mold = tuple_mold,
        .eval_path = tuple_eval_path, .compare = tuple_compare, .add = math_slot<tuple_do_math, OP_ADD>,
        .divide = math_slot<tuple_do_math, OP_DIV>,
        .multiply = math_slot<tuple_do_math, OP_MUL>, .remainder = math_slot<tuple_do_math, OP_REM>,
        .subtract = math_slot<tuple_do_math, OP_SUB>,
        .and_t = math_slot<tuple_do_math, OP_AND>, .complement = tuple_complement,
        .or_t = math_slot<tuple_do_math, OP_OR>, .xor_t = math_slot<tuple_do_math, OP_XOR>,
        .length_q = tuple_length_q, .pick = tuple_pick, .reverse = tuple_reverse
    });
}

}  // namespace tev
