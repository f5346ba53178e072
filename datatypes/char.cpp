// char!: one Unicode code point (0 to 10FFFFh) kept where integer! keeps its value; arithmetic must stay in range.
#include <cstring>
#include "datatypes/registry.h"
#include "datatypes/scalar.h"
#include "datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/unicode.h"
#include "runtime/value_stack.h"

namespace tev {

// The code point goes to set_char as given, with no range test; only char_make and char_math_op in
// this file check the range.
Cell* char_push(uint32_t code_point) {
    Cell* c = stack_push();
    set_char(c, code_point);
    return c;
}

namespace {

// Inclusive at both ends. It takes int64_t so values from make, including decoded or
// float-converted ones, are tested before any narrowing.
bool valid_code_point(int64_t n) { return n >= 0 && n <= CHAR_MAX_CODE_POINT; }

// The result overwrites the left argument in place. The right operand may be a char, an integer or
// a float, and the left is always read as its integer code point. For example, #"a" (97) + 1 gives
// 98, that is #"b", while #"a" - 98 gives -1 and raises overflow.
void char_math_op(ActionFrame& f, int op) {
    Cell* left = f.args;
    const Cell* right = f.args + 1;
    int32_t r;
    switch (cell_type(right)) {
        case T_CHAR:
        // A char keeps its code point where an integer keeps its value, so get_integer reads
        // either one.
        case T_INTEGER: r = get_integer(right); break;
        case T_FLOAT: {
            double d = get_float(right);
            if (integer_out_of_range_q(d)) raise_error(err::math::overflow);
            // Truncates toward zero, so 2.9 becomes 2 and -2.9 becomes -2.
            r = int32_t(d);
            break;
        }
        default: raise_error_type(err::script::invalid_type, cell_type(right));
    }
    Cell scratch;
    set_integer(&scratch, 0);
    // Division gets no scratch cell, so for OP_DIV the scratch stays the integer 0 set above and
    // only the range test below applies.
    int32_t n = integer_do_math(get_integer(left), r, op, op == OP_DIV ? nullptr : &scratch);
    // A scratch cell that is no longer an integer! and a result outside 0 to 10FFFFh both count as
    // overflow.
    if (!cell_is(&scratch, T_INTEGER) || !valid_code_point(n)) raise_error(err::math::overflow);
    put_char(left, uint32_t(n));
}

// For strict equality and find, any non-char is simply unequal (1). Otherwise a char also compares
// numerically with an integer, so #"A" against 65 gives 0.
int char_compare(const Cell* a, const Cell* b, int op) {
    TypeId bt = cell_type(b);
    if ((op == CMP_STRICT_EQUAL || op == CMP_FIND) && bt != T_CHAR) return 1;
    if (bt != T_CHAR && bt != T_INTEGER) return CMP_NOT_COMPARABLE;
    int32_t x = get_integer(a), y = get_integer(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Appends the character itself, unescaped, and charges one unit against the limit.
int32_t char_form(const Cell* value, Cell* out, const Cell*, int32_t limit) {
    string_append_codepoint(out, get_char(value));
    return limit_less(limit, 1);
}

// Escaping can add several characters, so the cost charged to the limit is measured as the
// string's growth rather than counted.
int32_t char_mold(const Cell* value, Cell* out, bool, bool all, bool, const Cell*, int32_t limit, int32_t) {
    uint32_t before = string_length_from_head(out);
    string_append_ascii(out, "#\"", 2);
    string_append_escaped_char(out, get_char(value), ESCAPE_CARET, all);
    string_append_ascii(out, "\"", 1);
    return limit_less(limit, int64_t(string_length_from_head(out)) - before);
}

// One UTF-8 character at the head of a binary (malformed bytes raise invalid-utf8).
uint32_t decode_utf8_head(const Cell* binary) {
    SeriesBuffer* b = node_buffer(series_node(binary));
    // avail is the number of bytes from the series index to the end, or zero when the index lies
    // past the end.
    uint32_t at = series_index(binary), count = b->count();
    uint32_t avail = count > at ? count - at : 0;
    if (avail == 0) raise_error_type(err::script::bad_to_arg, T_CHAR, binary);
    // avail is passed by pointer so the decoder reads no more than the bytes that are there; a
    // negative result marks a malformed sequence.
    int32_t cp = utf8_decode_char(b->head_ptr() + at, &avail);
    if (cp < 0) raise_error(err::access::invalid_utf8, binary);
    return uint32_t(cp);
}

// Serves as both make and to. Every accepted path ends in the same range test before the char is
// written into the result cell.
void char_make(ActionFrame& f) {
    Cell* result = f.args;
    const Cell* spec = f.args + 1;
    TypeId st = cell_type(spec);
    int64_t n;
    switch (st) {
        case T_CHAR:
        case T_INTEGER: n = get_integer(spec); break;
        case T_FLOAT:
        case T_PERCENT: {
            double d = get_float(spec);
            // The test runs on the double before conversion, and NaN fails it. For example, -0.5
            // truncates to 0 and 1114111.9 truncates to 10FFFFh, but -1.0 is refused.
            if (!(d > -1.0 && d < double(CHAR_MAX_CODE_POINT) + 1.0)) return frame_raise(f, err::script::out_of_range, spec);
            n = int64_t(d);
            break;
        }
        case T_BINARY: n = decode_utf8_head(spec); break;
        default:
            if (type_is_string(st)) {
                if (string_length(spec) == 0) return frame_raise_type(f, err::script::bad_to_arg, T_CHAR, spec);
                // Any string type gives its first character; an empty one is refused just above.
                n = string_char_at(spec, 0);
                break;
            }
            return frame_raise_type(f, err::script::bad_to_arg, T_CHAR, spec);
    }
    if (!valid_code_point(n)) return frame_raise(f, err::script::out_of_range, spec);
    set_char(result, uint32_t(n));
}

}  // namespace

// The slots left null (negate, power, round, complement) give char! no handler for those actions.
template <> void register_type<T_CHAR>() {
    register_datatype(T_CHAR, {
        .make = char_make, .to = char_make, .form = char_form, .mold = char_mold, .compare = char_compare,
        .add = math_slot<char_math_op, OP_ADD>, .divide = math_slot<char_math_op, OP_DIV>,
        .multiply = math_slot<char_math_op, OP_MUL>, .negate = nullptr,
        .power = nullptr, .remainder = math_slot<char_math_op, OP_REM>, .round = nullptr,
        .subtract = math_slot<char_math_op, OP_SUB>,
        .and_t = math_slot<char_math_op, OP_AND>, .complement = nullptr, .or_t = math_slot<char_math_op, OP_OR>,
        .xor_t = math_slot<char_math_op, OP_XOR>
    });
}

}  // namespace tev
