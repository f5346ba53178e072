// vector!: making, element access, element-wise arithmetic, append/insert/change, comparison, form and mold.
//
// Values are encoded into staging bytes before the vector's buffer is touched:
// a type error leaves the vector unchanged, and no buffer pointer is held
// across an allocation.
#include "datatypes/vector.h"
#include <cfloat>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/dispatch.h"
#include "datatypes/registry.h"
#include "datatypes/scalar.h"
#include "datatypes/series.h"
#include "datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/float_format.h"
#include "runtime/memory.h"
#include "runtime/ownership.h"
#include "runtime/sort.h"
#include "runtime/value_stack.h"

namespace tev {

namespace {

// Upper bound on a vector's bytes, checked in vector_make_cell, vector_make and splice. Sizes are
// computed in 64 bits first, so a count times a unit cannot wrap before the test.
constexpr uint64_t MAX_BYTES = 0x7FFFFFF0u;

// The buffer behind a vector cell. Callers fetch it again after any call that can grow the series,
// rather than keeping an older pointer.
SeriesBuffer* buf(const Cell* v) { return node_buffer(series_node(v)); }
// Element width in bytes. vector_make allows 1, 2 or 4 for integer and char elements, 4 or 8 for
// float, and 8 for percent.
uint32_t unit_of(const Cell* v) { return buf(v)->unit(); }
bool is_float_type(TypeId t) { return t == T_FLOAT || t == T_PERCENT; }
// Width used when a vector is made from literal values without a size: 8-byte doubles for float
// and percent, 4 bytes for integer and char. vector_mold spells out the type and size whenever the
// unit differs from this.
uint32_t default_unit(TypeId t) { return is_float_type(t) ? 8 : 4; }
// Address of element pos counted from the buffer head, not from the series index, so callers add
// series_index themselves. There is no bounds check: pos must be below the count.
uint8_t* element_ptr(const Cell* v, uint32_t pos) { return buf(v)->head_ptr() + size_t(pos) * unit_of(v); }
// An index past the tail, for example after the series was shortened through another reference, is
// moved back to the tail. The cell itself is updated, so later reads of series_index agree with
// the answer.
uint32_t clamp_index(Cell* v) {
    uint32_t total = buf(v)->count();
    if (series_index(v) > total) series_set_index(v, total);
    return series_index(v);
}

// Integer element bits: chars zero-extend, integers sign-extend.
int64_t read_int(const uint8_t* p, uint32_t unit, TypeId type) {
    // Any unit other than 1 or 2 reads four bytes. Example: the byte 0xFF reads as 255 in a char
    // vector and as -1 in an integer vector.
    switch (unit) {
    case 1: return type == T_CHAR ? int64_t(p[0]) : int64_t(int8_t(p[0]));
    case 2: { uint16_t v; std::memcpy(&v, p, 2); return type == T_CHAR ? int64_t(v) : int64_t(int16_t(v)); }
    default: { uint32_t v; std::memcpy(&v, p, 4); return type == T_CHAR ? int64_t(v) : int64_t(int32_t(v)); }
    }
}

// Any unit other than 4 is read as an 8-byte double.
double read_float(const uint8_t* p, uint32_t unit) {
    if (unit == 4) { float f; std::memcpy(&f, p, 4); return f; }
    double d; std::memcpy(&d, p, 8); return d;
}

// Only the low unit bytes of bits are stored, so wider values wrap. Example: 300 written to an
// 8-bit integer element stores 44 (300 - 256).
void write_int(uint8_t* p, uint32_t unit, uint32_t bits) {
    if (unit == 1) p[0] = uint8_t(bits);
    else if (unit == 2) { uint16_t v = uint16_t(bits); std::memcpy(p, &v, 2); }
    else std::memcpy(p, &bits, 4);
}

// A double as a single: beyond the single range it is an infinity (the plain
// conversion of an out-of-range value is undefined).
float to_single(double d) {
    // An infinity is also greater than FLT_MAX, so the d < INFINITY test lets a real infinity
    // convert as itself. NaN fails both range tests and reaches the plain conversion.
    if (d > double(FLT_MAX)) return d < INFINITY ? INFINITY : float(d);
    if (d < -double(FLT_MAX)) return d > -INFINITY ? -INFINITY : float(d);
    return float(d);
}

// Eight-byte elements store the double unchanged; four-byte ones go through to_single.
void write_float(uint8_t* p, uint32_t unit, double d) {
    if (unit == 4) { float f = to_single(d); std::memcpy(p, &f, 4); }
    else std::memcpy(p, &d, 8);
}

// A float truncated toward zero for an integer element; NaN and values
// beyond 32 bits raise overflow.
int64_t truncate_checked(double d) {
    // trunc runs before the range test, so 2147483647.9 truncates to 2147483647 and is accepted.
    if (integer_out_of_range_q(std::trunc(d))) raise_error(err::math::overflow);
    return int64_t(std::trunc(d));
}

}  // namespace

// ---------------------------------------------------------------- elements

uint32_t vector_length(const Cell* v) {
    // Counts the elements from the index to the tail. It is 0 when the index is at or past the
    // tail, so a stale index gives an empty view instead of a wrapped count.
    uint32_t total = buf(v)->count();
    return series_index(v) < total ? total - series_index(v) : 0;
}

// Drops every element from the index on by moving the tail to the index's byte position. An index
// at or past the tail changes nothing.
void vector_truncate(const Cell* v) {
    SeriesBuffer* b = buf(v);
    if (series_index(v) < b->count()) b->tail = b->head + series_index(v) * b->unit();
}

// Always appends four raw bytes, whatever the vector's unit. The write pointer is taken from the
// buffer that series_ensure_room returns, that is after any growth.
void vector_append_int32(Cell* v, int32_t value) {
    SeriesBuffer* b = series_ensure_room(series_node(v), 4);
    std::memcpy(b->tail_ptr(), &value, 4);
    b->tail += 4;
}

// Float and percent elements keep their type, char elements become char!, and all others become
// integer!.
void vector_read_element(const uint8_t* addr, uint32_t unit, TypeId type, Cell* out) {
    if (is_float_type(type)) set_float(out, read_float(addr, unit), type);
    else if (type == T_CHAR) set_char(out, uint32_t(read_int(addr, unit, type)));
    else set_integer(out, int32_t(read_int(addr, unit, type)));
}

// The element is decoded into a local cell first and then copied onto the value stack, where it
// stays reachable.
Cell* vector_push_element(const uint8_t* addr, uint32_t unit, TypeId type) {
    Cell element;
    vector_read_element(addr, unit, type, &element);
    return stack_push_copy(&element);
}

// Float elements accept only float or percent values, and integer or char elements accept only
// char or integer values. So 1 cannot go into a float vector, nor 1.0 into an integer one. The
// error is raised before any byte of dst is written.
void vector_write_element(uint8_t* dst, const Cell* value, uint32_t unit, TypeId type) {
    TypeId t = cell_type(value);
    if (is_float_type(type)) {
        if (!is_float_type(t)) raise_error_type(err::script::invalid_type, t);
        write_float(dst, unit, get_float(value));
    } else {
        if (t != T_CHAR && t != T_INTEGER) raise_error_type(err::script::invalid_type, t);
        write_int(dst, unit, get_char_or_integer(value));
    }
}

// The product is checked in 64 bits. A zero count still allocates room for one unit. Callers set
// the tail themselves after filling the elements.
void vector_make_cell(Cell* out, uint32_t count, TypeId type, uint32_t unit) {
    if (uint64_t(count) * unit > MAX_BYTES) raise_error(err::internal::no_memory);
    NodeRef node = alloc_series_units(count ? count : 1, unit);
    set_series(out, T_VECTOR, node, 0);
    vector_set_element_type(out, type);
}

// Works on a stack copy of the cell, so the source stays reachable while block_push_new and
// block_append allocate. Element addresses are taken afresh on each round for the same reason.
void vector_to_block(const Cell* v_in, Cell* out) {
    StackScope scope;
    Cell* v = stack_push_copy(v_in);
    uint32_t n = vector_length(v);
    Cell* block = block_push_new(n);
    for (uint32_t i = 0; i < n; ++i) {
        Cell element;
        vector_read_element(element_ptr(v, series_index(v) + i), unit_of(v), vector_element_type(v), &element);
        block_append(block, &element);
    }
    *out = *block;
}

// ---------------------------------------------------------------- arithmetic

namespace {

// The operands are reduced to their low 32 bits as unsigned values, so add, subtract and multiply
// wrap without signed overflow. Example: 0x7FFFFFFF + 1 gives INT32_MIN.
int64_t int_op(int64_t a, int64_t b, int op) {
    uint32_t x = uint32_t(a), y = uint32_t(b);
    switch (op) {
    case OP_ADD: return int32_t(x + y);  // the low 32 bits
    case OP_SUB: return int32_t(x - y);
    case OP_MUL: return int32_t(x * y);
    // INT32_MIN / -1 would not fit, so it raises overflow. Division truncates toward zero, so -7 /
    // 2 gives -3.
    case OP_DIV:
        if (b == 0) raise_error(err::math::zero_divide);
        if (int32_t(x) == INT32_MIN && int32_t(y) == -1) raise_error(err::math::overflow);
        return int32_t(x) / int32_t(y);
    // A remainder by -1 is answered as 0 before dividing, which keeps INT32_MIN % -1 out of the
    // division. The sign follows the dividend: -7 % 2 gives -1.
    case OP_REM:
        if (b == 0) raise_error(err::math::zero_divide);
        if (int32_t(y) == -1) return 0;
        return int32_t(x) % int32_t(y);
    case OP_OR: return int32_t(x | y);
    case OP_AND: return int32_t(x & y);
    // OP_XOR, and any op not listed above, falls through to exclusive or.
    default: return int32_t(x ^ y);
    }
}

// OR and every op after it in the op order are bitwise, so float operands are refused, naming the
// called word.
double float_op(double a, double b, int op) {
    if (op >= OP_OR) raise_with_call_word_type(err::script::cannot_use, T_FLOAT);
    if (op == OP_DIV) return a / b;  // plain IEEE division: a zero divisor gives an infinity or NaN
    return float_math_op(a, b, op);
}

// One element op: scalar on the left or on the right.
void apply(uint8_t* p, uint32_t unit, TypeId type, int op, bool scalar_left, int64_t si, double sf) {
    // scalar_left decides the operand order, which matters for subtract, divide and remainder.
    // Example: 10 - [1 2] gives [9 8], while [1 2] - 10 gives [-9 -8]. Float elements use sf and
    // integer elements use si.
    if (is_float_type(type)) {
        double e = read_float(p, unit);
        write_float(p, unit, scalar_left ? float_op(sf, e, op) : float_op(e, sf, op));
    } else {
        int64_t e = read_int(p, unit, type);
        write_int(p, unit, uint32_t(scalar_left ? int_op(si, e, op) : int_op(e, si, op)));
    }
}

// Element types must match, but widths may differ. The result takes the wider unit and as many
// elements as the shorter operand. Example: 8-bit [1 2 3] plus 16-bit [10 20] gives a 16-bit [11
// 22]. Neither operand changes; the result replaces the first argument.
void vector_with_vector(ActionFrame& f, int op) {
    Cell* a = f.args;
    Cell* b = f.args + 1;
    TypeId type = vector_element_type(a);
    if (vector_element_type(b) != type) raise_error(err::script::not_same_type);
    if (is_float_type(type) && op >= OP_OR) raise_with_call_word_type(err::script::cannot_use, T_FLOAT);
    uint32_t n = std::min(vector_length(a), vector_length(b));
    uint32_t unit = std::max(unit_of(a), unit_of(b));
    // The result is pushed on the stack so it stays reachable. Its buffer is fetched only after
    // vector_make_cell has allocated it.
    Cell* out = stack_push();
    vector_make_cell(out, n, type, unit);
    SeriesBuffer* ob = buf(out);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* pa = element_ptr(a, series_index(a) + i);
        const uint8_t* pb = element_ptr(b, series_index(b) + i);
        uint8_t* dst = ob->head_ptr() + size_t(i) * unit;
        if (is_float_type(type)) write_float(dst, unit, float_op(read_float(pa, unit_of(a)), read_float(pb, unit_of(b)), op));
        else write_int(dst, unit, uint32_t(int_op(read_int(pa, unit_of(a), type), read_int(pb, unit_of(b), type), op)));
    }
    // The tail is set after the loop, so the result holds exactly n elements.
    ob->tail = ob->head + n * unit;
    f.args[0] = *out;
}

}  // namespace

// A char scalar counts as its code point. A float scalar used with an integer vector is truncated
// toward zero (7.9 acts as 7), while sf keeps the fraction for float vectors. Any other scalar
// type raises not_done.
void vector_math_with_scalar(int op, Cell* vec, const Cell* scalar, bool scalar_left) {
    TypeId type = vector_element_type(vec);
    TypeId st = cell_type(scalar);
    int64_t si = 0;
    double sf = 0;
    if (st == T_INTEGER || st == T_CHAR) {
        si = st == T_CHAR ? int64_t(get_char(scalar)) : get_integer(scalar);
        sf = double(si);
    } else if (is_float_type(st)) {
        sf = get_float(scalar);
        if (!is_float_type(type)) si = truncate_checked(sf);
    } else {
        raise_error(err::internal::not_done);
    }
    if (is_float_type(type) && op >= OP_OR) raise_with_call_word_type(err::script::cannot_use, T_FLOAT);
    // With the vector on the left, adding or subtracting 0 and multiplying or dividing by 1 leave
    // every element as it is, so the vector returns untouched. Remainder and the bitwise ops never
    // take this shortcut. With the scalar on the left it is not taken either, since 0 - e and 1 /
    // e differ from e.
    if (!scalar_left) {
        bool identity = is_float_type(type) ? ((op == OP_ADD || op == OP_SUB) && sf == 0) || ((op == OP_MUL || op == OP_DIV) && sf == 1)
                                            : ((op == OP_ADD || op == OP_SUB) && si == 0) || ((op == OP_MUL || op == OP_DIV) && si == 1);
        if (identity) return;
    } else {
        // scalar op element goes to a new vector: the right operand never changes.
        StackScope scope;
        // The copy starts at the clamped index and runs to the tail, so the new vector holds only
        // the elements from the index on.
        uint32_t index = std::min(series_index(vec), buf(vec)->count());
        Cell* copy = series_push_copy(vec, index, buf(vec)->count() - index);
        *vec = *copy;
    }
    // When the vector is on the left, its elements are changed in place in the original series.
    uint32_t unit = unit_of(vec), n = vector_length(vec);
    // p is taken once: apply only reads and writes bytes and allocates nothing, though it may
    // raise partway through.
    uint8_t* p = element_ptr(vec, series_index(vec));
    for (uint32_t i = 0; i < n; ++i) apply(p + size_t(i) * unit, unit, type, op, scalar_left, si, sf);
}

// A vector on the right pairs elements with this one. Any other right-hand value is a scalar,
// which changes this vector in place.
static void vector_math(ActionFrame& f, int op) {
    if (cell_is(f.args + 1, T_VECTOR)) vector_with_vector(f, op);
    else vector_math_with_scalar(op, f.args, f.args + 1, false);
}


// ---------------------------------------------------------------- make

namespace {

// Compares a word with the type names of the four element types in turn. Any other word, or a
// value that is not a word, gives T_NONE_ID.
TypeId element_type_named(const Cell* word) {
    for (TypeId t : {T_INTEGER, T_CHAR, T_FLOAT, T_PERCENT})
        if (cell_is(word, T_WORD) && series_is_word(word, type_list_names.by_id[t])) return t;
    return T_NONE_ID;
}

// Encodes the values of a list (from its index, at most `part`) as elements.
void encode_values(const Cell* list, int64_t part, TypeId type, uint32_t unit, bool exact, std::string& out) {
    // A negative part means no limit. With exact, each value must have the element type itself, so
    // making a vector from [1 2.0] fails on 2.0 rather than converting it. Without exact,
    // vector_write_element still applies its own type rules.
    NodeRef node = series_node(list);
    int64_t left = part >= 0 ? part : INT64_MAX;
    for (uint32_t i = series_index(list); left > 0; ++i, --left) {
        SeriesBuffer* b = node_buffer(node);
        if (i >= b->count()) break;
        const Cell* v = b->cells() + i;
        if (exact && cell_type(v) != type) raise_error(err::script::invalid_arg, v);
        // The scratch buffer has room for the widest unit; only the first unit bytes are appended.
        uint8_t bytes[8];
        vector_write_element(bytes, v, unit, type);
        out.append(reinterpret_cast<char*>(bytes), unit);
    }
}

}  // namespace

// An integer or float spec makes that many zeroed 32-bit integer elements, so 3.7 makes three. A
// negative or out-of-range count raises out_of_range.
static void vector_make(ActionFrame& f) {
    StackScope scope;
    Cell* spec = stack_push_copy(f.args + 1);
    TypeId t = cell_type(spec);
    Cell* out = stack_push();
    if (t == T_INTEGER || t == T_FLOAT) {
        double d = t == T_INTEGER ? get_integer(spec) : get_float(spec);
        if (integer_out_of_range_q(d) || d < 0) raise_error(err::script::out_of_range, spec);
        uint32_t n = uint32_t(d);
        vector_make_cell(out, n, T_INTEGER, 4);
        std::memset(buf(out)->head_ptr(), 0, size_t(n) * 4);
        buf(out)->tail = buf(out)->head + n * 4;
        f.args[0] = *out;
        return;
    }
    // A block spec is either empty (an empty integer vector), or a type word, a width and then a
    // count or a block of values, or a block of literal values whose first value sets the type.
    if (t != T_BLOCK) raise_error(err::internal::not_done);
    uint32_t length = block_length(spec);
    TypeId type = T_INTEGER;
    uint32_t unit = 4;
    int64_t count = 0;
    Cell* values = nullptr;
    if (length == 0) {
        // an empty integer vector
    } else if (cell_is(block_at(spec, 0), T_WORD)) {
        // A type word must be followed by at least one more value.
        if (length < 2) raise_error_type(err::script::bad_make_arg, T_VECTOR, spec);
        type = element_type_named(block_at(spec, 0));
        if (type == T_NONE_ID) raise_error_type(err::script::bad_make_arg, T_VECTOR, spec);
        uint32_t next = 1;
        const Cell* size = block_at(spec, 1);
        if (cell_is(size, T_INTEGER)) {
            // Allowed widths: percent only 64, float 32 or 64, integer and char 8, 16 or 32. The
            // unit is bits / 8, so char with 16 gives 2-byte elements.
            int32_t bits = get_integer(size);
            bool ok = type == T_PERCENT ? bits == 64
                    : type == T_FLOAT   ? bits == 32 || bits == 64
                                        : bits == 8 || bits == 16 || bits == 32;
            if (!ok) raise_error_type(err::script::bad_make_arg, T_VECTOR, spec);
            unit = uint32_t(bits / 8);
            next = 2;
        } else if (type == T_PERCENT) {
            unit = 8;
        } else {
            raise_error(err::script::invalid_spec_field, size);
        }
        if (next < length) {
            const Cell* rest = block_at(spec, next);
            // A negative count becomes 0.
            if (cell_is(rest, T_INTEGER)) count = std::max(get_integer(rest), 0);
            else if (cell_is(rest, T_BLOCK)) values = stack_push_copy(rest);
            else raise_error(err::script::invalid_spec_field, rest);
        }
    } else {
        // The first value's type sets the element type, at its default width, and every value must
        // match it exactly. [1 2 3] gives a 32-bit integer vector, while [1 2.0] raises on 2.0.
        type = cell_type(block_at(spec, 0));
        if (type != T_CHAR && type != T_INTEGER && !is_float_type(type)) raise_error_type(err::script::invalid_type, type);
        unit = default_unit(type);
        values = spec;
    }
    std::string bytes;
    if (values) encode_values(values, -1, type, unit, true, bytes);
    // At most one of count and values is set, so n is either the count or the number of encoded
    // values.
    uint64_t n = std::max<uint64_t>(uint64_t(count), bytes.size() / unit);
    if (n * unit > MAX_BYTES) raise_error(err::internal::no_memory);
    vector_make_cell(out, uint32_t(n), type, unit);
    SeriesBuffer* b = buf(out);
    std::memcpy(b->head_ptr(), bytes.data(), bytes.size());
    // Bytes beyond the encoded values are zeroed. For example, a 16-bit integer vector made with a
    // count of 4 holds four zeros.
    std::memset(b->head_ptr() + bytes.size(), 0, size_t(n * unit - bytes.size()));
    b->tail = b->head + uint32_t(n * unit);
    f.args[0] = *out;
}

// ---------------------------------------------------------------- append, insert, change

namespace {

// The elements a value brings: one, or those of a list (at most part).
std::string staged_elements(const Cell* vec, const Cell* value, int64_t part) {
    // Values from a block, paren or hash are encoded up to part without the exact type test.
    // Another vector must have the same element type and is re-encoded at this vector's width, so
    // appending an 8-bit vector to a 32-bit one widens each element. Any other value is one
    // element. A type error is raised here, before the target is touched.
    std::string bytes;
    TypeId type = vector_element_type(vec);
    uint32_t unit = unit_of(vec);
    TypeId t = cell_type(value);
    if (t == T_BLOCK || t == T_PAREN || t == T_HASH) {
        encode_values(value, part, type, unit, false, bytes);
    } else if (t == T_VECTOR) {
        if (vector_element_type(value) != type) raise_error(err::script::not_same_type);
        uint32_t n = vector_length(value);
        if (part >= 0 && part < n) n = uint32_t(part);
        for (uint32_t i = 0; i < n; ++i) {
            Cell element;
            vector_read_element(element_ptr(value, series_index(value) + i), unit_of(value), type, &element);
            uint8_t b[8];
            vector_write_element(b, &element, unit, type);
            bytes.append(reinterpret_cast<char*>(b), unit);
        }
    } else {
        uint8_t b[8];
        vector_write_element(b, value, unit, type);
        bytes.assign(reinterpret_cast<char*>(b), unit);
    }
    return bytes;
}

// The refinement's argument must be an integer!; otherwise raise_bad_refine reports the refinement
// by its name.
int64_t refinement_count(ActionFrame& f, int which, const char* name) {
    const Cell* c = f.ref_arg(which);
    if (!cell_is(c, T_INTEGER)) raise_bad_refine(name, c);
    return get_integer(c);
}

// Replaces `replaced` elements at pos by dup copies of the staged run.
void splice(Cell* vec, uint32_t pos, uint32_t replaced, const std::string& run, int64_t dup) {
    // The steps run in a fixed order: the size check, then series_ensure_room, then a fresh fetch
    // of the buffer, because ensuring room may move it. Byte counts are 64-bit, so many dup copies
    // of a long run cannot wrap before the MAX_BYTES test.
    uint32_t unit = unit_of(vec);
    uint64_t added = uint64_t(run.size()) * uint64_t(dup);
    if (added > MAX_BYTES || uint64_t(buf(vec)->tail) + added > MAX_BYTES) raise_error(err::internal::no_memory);
    uint64_t removed = uint64_t(replaced) * unit;
    if (added > removed) series_ensure_room(series_node(vec), uint32_t(added - removed));
    SeriesBuffer* b = buf(vec);
    uint8_t* at = b->head_ptr() + size_t(pos) * unit;
    // The bytes after the replaced stretch, moved with memmove because the two areas overlap.
    // Example: 4-byte units, a 20-byte tail, pos 1, one element replaced by an 8-byte run: added
    // 8, removed 4, and 12 bytes move from offset 8 to offset 12, giving a tail of 24.
    size_t after = b->tail - b->head - size_t(pos) * unit - removed;
    std::memmove(at + added, at + removed, after);
    for (int64_t k = 0; k < dup; ++k) std::memcpy(at + size_t(k) * run.size(), run.data(), run.size());
    b->tail = uint32_t(b->tail + added - removed);
}

// A dup of 0 or less, or an empty staged run, changes nothing. Values are staged before
// ownership_notice, so a bad value raises before any notice is sent.
void append_or_insert(ActionFrame& f, bool append) {
    Cell* vec = f.args;
    uint32_t index = clamp_index(vec);
    int64_t dup = f.has(ref::append_dup) ? refinement_count(f, ref::append_dup, "dup") : 1;
    int64_t part = f.has(ref::append_part) ? std::max<int64_t>(refinement_count(f, ref::append_part, "part"), 0) : -1;
    if (dup <= 0) return;
    std::string run = staged_elements(vec, f.args + 1, part);
    if (run.empty()) return;
    uint32_t pos = append ? buf(vec)->count() : index;
    bool owned = ownership_notice(vec, append ? ChangeWord::append : ChangeWord::insert, f.args + 1, int32_t(pos), 0);
    // The position is recomputed because ownership_notice may run code that changes the vector's
    // length or index.
    pos = append ? buf(vec)->count() : std::min(clamp_index(vec), buf(vec)->count());
    splice(vec, pos, 0, run, dup);
    // The count of elements added, not bytes, as the second notice expects.
    uint32_t added = uint32_t(run.size() / unit_of(vec) * uint64_t(dup));
    if (owned) ownership_notice(vec, append ? ChangeWord::appended : ChangeWord::inserted, nullptr, int32_t(pos), int32_t(added));
    // Insert leaves the index just past the inserted elements; append leaves the index where it
    // was.
    if (!append) series_set_index(vec, pos + added);
}

}  // namespace

static void vector_append(ActionFrame& f) { append_or_insert(f, true); }
static void vector_insert(ActionFrame& f) { append_or_insert(f, false); }

// The whole value is always staged. /part only says how many existing elements to replace, clamped
// to those after the index. Without /part, as many are replaced as are written, capped at the
// rest. Example: at the head of [1 2 3 4], changing with [9 9 9] and /part 1 gives [9 9 9 2 3 4],
// and the index moves to 3.
static void vector_change(ActionFrame& f) {
    Cell* vec = f.args;
    int64_t dup = f.has(ref::append_dup) ? refinement_count(f, ref::append_dup, "dup") : 1;
    int64_t part = f.has(ref::append_part) ? std::max<int64_t>(refinement_count(f, ref::append_part, "part"), 0) : -1;
    if (dup <= 0) return;
    std::string run = staged_elements(vec, f.args + 1, -1);
    uint32_t index = clamp_index(vec);
    bool owned = ownership_notice(vec, ChangeWord::change, f.args + 1, int32_t(index), 0);
    // Clamped again because the notice may have shortened the vector.
    index = clamp_index(vec);
    uint32_t unit = unit_of(vec);
    uint64_t added = run.size() / unit * uint64_t(dup);
    uint32_t rest = vector_length(vec);
    uint32_t replaced = uint32_t(part >= 0 ? std::min<int64_t>(part, rest) : std::min<uint64_t>(added, rest));
    splice(vec, index, replaced, run, dup);
    if (owned) ownership_notice(vec, ChangeWord::changed, nullptr, int32_t(index), int32_t(added));
    series_set_index(vec, index + uint32_t(added));
}

// ---------------------------------------------------------------- find, select, sort

namespace {

// An element as a number for searching and ordering.
double element_number(const Cell* v, uint32_t pos) {
    // Elements are compared as doubles, which hold any 32-bit integer exactly.
    const uint8_t* p = element_ptr(v, pos);
    TypeId type = vector_element_type(v);
    return is_float_type(type) ? read_float(p, unit_of(v)) : double(read_int(p, unit_of(v), type));
}

// The position of the first element equal to the value (a char!, integer!,
// float! or percent!), walking as find's refinements say; -1 when none.
int64_t find_element(ActionFrame& f, int64_t* after) {
    // A value of any other type never matches, and -1 is answered without searching. The integer
    // 65 matches the char element 'A', since both compare as numbers.
    const Cell* value = f.args + 1;
    TypeId t = cell_type(value);
    double want;
    if (t == T_INTEGER) want = get_integer(value);
    else if (t == T_CHAR) want = get_char(value);
    else if (is_float_type(t)) want = get_float(value);
    else return -1;
    int64_t total = buf(f.args)->count();
    int64_t index = std::min<int64_t>(series_index(f.args), total);
    // The skip step must be at least 1.
    int64_t skip = f.has(ref::find_skip) ? refinement_count(f, ref::find_skip, "skip") : 1;
    if (skip < 1) raise_error(err::script::out_of_range, f.ref_arg(ref::find_skip));
    int64_t end = total;
    // /part ends the search that many elements after the index, clipped to the tail.
    if (f.has(ref::find_part)) end = std::min(total, index + std::max<int64_t>(refinement_count(f, ref::find_part, "part"), 0));
    bool backward = f.has(ref::find_last) || f.has(ref::find_reverse);
    // /reverse walks back from the element before the index down to the head. /last walks back
    // from the end of the range down to the index. Otherwise the search goes forward from the
    // index. Example: index 2 and six elements give starts of 1, 5 and 2.
    int64_t start = f.has(ref::find_reverse) ? index - 1 : backward ? end - 1 : index;
    for (int64_t p = start; backward ? p >= (f.has(ref::find_reverse) ? 0 : index) : p < end; p += backward ? -skip : skip) {
        if (element_number(f.args, uint32_t(p)) == want) {
            *after = p + 1;
            return p;
        }
        // With /match, only the first position visited is tested.
        if (f.has(ref::find_match)) break;
    }
    return -1;
}

}  // namespace

// On a match, the result is the vector at the match, or with /tail the vector just past it.
static void vector_find(ActionFrame& f) {
    int64_t after = 0;
    int64_t p = find_element(f, &after);
    if (p < 0) set_none(f.args);
    else series_set_index(f.args, uint32_t(f.has(ref::find_tail) ? after : p));
}

// Answers the element after the match as a scalar. It answers none when nothing matches or when
// the match is the last element.
static void vector_select(ActionFrame& f) {
    int64_t after = 0;
    int64_t p = find_element(f, &after);
    if (p < 0 || after >= int64_t(buf(f.args)->count())) set_none(f.args);
    else vector_read_element(element_ptr(f.args, uint32_t(after)), unit_of(f.args), vector_element_type(f.args), f.args);
}

namespace {

// How a sort compares records of `size` elements: numerically on the element
// at `offset`, or on all of them (whole), or through a language function.
struct VectorSort {
    uint32_t unit;
    TypeId type;
    // size is the number of elements per record (1 without /skip). offset is the element within
    // the record that is compared when whole is false.
    uint32_t size = 1, offset = 0;
    // reverse negates a numeric comparison's result and swaps the arguments given to a comparison
    // function.
    bool whole = false, reverse = false;
    const Cell* function = nullptr;
};

double raw_number(const VectorSort& c, const uint8_t* p) {
    return is_float_type(c.type) ? read_float(p, c.unit) : double(read_int(p, c.unit, c.type));
}

// With whole, the record's elements are compared in turn until one differs; otherwise only the
// element at offset is compared. Example: the records [3 1] and [3 2] compared whole: 3 equals 3,
// then 1 < 2 gives -1.
int compare_vector_records(const void* pa, const void* pb, void* context) {
    auto* c = static_cast<VectorSort*>(context);
    auto* a = static_cast<const uint8_t*>(pa);
    auto* b = static_cast<const uint8_t*>(pb);
    int r = 0;
    for (uint32_t i = c->whole ? 0 : c->offset; i < (c->whole ? c->size : c->offset + 1) && r == 0; ++i) {
        double x = raw_number(*c, a + i * c->unit), y = raw_number(*c, b + i * c->unit);
        r = x < y ? -1 : x > y ? 1 : 0;
    }
    return c->reverse ? -r : r;
}

// The comparison function's item: the element, or with /all a vector of the record.
Cell* push_record_item(const VectorSort& c, const uint8_t* record) {
    // Without /all, the item is the single element at the record's address; with /all, it is a new
    // vector holding a copy of the whole record.
    Cell* item = stack_push();
    if (!c.whole) {
        vector_read_element(record, c.unit, c.type, item);
        return item;
    }
    vector_make_cell(item, c.size, c.type, c.unit);
    SeriesBuffer* b = buf(item);
    std::memcpy(b->head_ptr(), record, size_t(c.size) * c.unit);
    b->tail = b->head + c.size * c.unit;
    return item;
}

// Runs language code: it may raise or collect; the records are in memory of
// their own, which neither moves. The answer reads as string!'s sort reads it.
int compare_vector_by_function(const void* pa, const void* pb, void* context) {
    // Normally the function receives (b, a), and (a, b) under reverse. Each call has its own
    // StackScope, so its items are released once the answer is read.
    auto* c = static_cast<VectorSort*>(context);
    StackScope scope;
    auto* a = static_cast<const uint8_t*>(pa);
    auto* b = static_cast<const uint8_t*>(pb);
    Cell* first = push_record_item(*c, c->reverse ? a : b);
    Cell* second = push_record_item(*c, c->reverse ? b : a);
    Cell* result = stack_push();
    sort_function_call(c->function, first, second, result);
    return sort_function_order(result);
}

}  // namespace

// Sorts the elements from the index numerically, as string!'s sort sorts its
// units: /skip takes records, /compare an offset in them or a function, /all
// compares whole records.
static void vector_sort(ActionFrame& f) {
    // /part clamps the count into 0 through the elements from the index.
    Cell* v = f.args;
    uint32_t index = clamp_index(v), n = vector_length(v);
    if (f.has(ref::sort_part)) n = uint32_t(std::clamp<int64_t>(refinement_count(f, ref::sort_part, "part"), 0, n));
    VectorSort c{unit_of(v), vector_element_type(v)};
    c.reverse = f.has(ref::sort_reverse);
    SortRecords records_of = sort_records(f, n);
    c.size = records_of.size;
    c.offset = records_of.offset;
    c.whole = records_of.whole;
    c.function = records_of.function;
    // Fewer than two elements need no sort; this return comes before any ownership notice.
    if (n < 2) return;
    bool owned = ownership_notice(v, ChangeWord::sort, nullptr, int32_t(index), int32_t(n));
    // Rechecked after the notice, which may have shortened the vector.
    n = std::min(n, vector_length(v));
    // Elements beyond the last whole record stay in place. Example: 7 elements with /skip 3 sort
    // two records and leave the seventh where it is.
    if (n < c.size) return;
    uint32_t records = n / c.size, width = c.size * c.unit;
    // The records are copied into raw, so the sort and any comparison function it calls work on a
    // separate copy, not on the vector's own buffer.
    std::string raw(reinterpret_cast<const char*>(element_ptr(v, index)), size_t(records) * width);
    SortCompare compare = c.function ? compare_vector_by_function : compare_vector_records;
    // Equal records keep their order, as the numeric sort always did.
    sort_stable(raw.data(), records, width, compare, &c);
    // A comparison function may have shortened the vector: write back what fits.
    uint32_t room = std::min(records * c.size, vector_length(v));
    // The destination is fetched after the sort, since language code run during the sort may have
    // moved the buffer.
    std::memcpy(element_ptr(v, index), raw.data(), size_t(room) * c.unit);
    if (owned) ownership_notice(v, ChangeWord::sorted, nullptr, int32_t(index), 0);
}

// ---------------------------------------------------------------- compare

static int vector_compare(const Cell* a, const Cell* b, int op) {
    // A non-vector is not comparable. Vectors with different element types raise an error instead
    // of comparing.
    if (!cell_is(b, T_VECTOR)) return CMP_NOT_COMPARABLE;
    TypeId type = vector_element_type(a);
    if (vector_element_type(b) != type) raise_error(err::script::not_same_type);
    // same means the same series at the same index; CMP_SAME answers only this identity.
    bool same = series_node(a) == series_node(b) && series_index(a) == series_index(b);
    if (op == CMP_SAME) return same ? 0 : -1;
    if (same) return 0;
    uint32_t la = vector_length(a), lb = vector_length(b);
    bool equality = is_value_equality_op(op);
    // Equality ops answer unequal at once when the lengths differ. Ordering ops compare elements
    // first and then lengths, so [1 2] < [1 2 3] and [1 3] > [1 2 3]. Widths may differ: an 8-bit
    // 5 equals a 32-bit 5.
    if (equality && la != lb) return 1;
    for (uint32_t i = 0, n = std::min(la, lb); i < n; ++i) {
        const uint8_t* pa = element_ptr(a, series_index(a) + i);
        const uint8_t* pb = element_ptr(b, series_index(b) + i);
        if (is_float_type(type)) {
            double x = read_float(pa, unit_of(a)), y = read_float(pb, unit_of(b));
            if (x != y) return x < y ? -1 : 1;
        } else {
            int64_t x = read_int(pa, unit_of(a), type), y = read_int(pb, unit_of(b), type);
            if (x != y) return x < y ? -1 : 1;
        }
    }
    return la == lb ? 0 : la < lb ? -1 : 1;
}

// ---------------------------------------------------------------- form and mold

namespace {

// The type's name from the shared type-name table, used when mold spells out the element type.
const char* type_word(TypeId t) { return type_list_names.by_id[t]; }

// The text of the elements from the index, separated by blanks; molded chars
// are quoted. Stops once the limit is used up when arg is given.
int32_t append_elements(const Cell* v_in, Cell* out, bool mold, const Cell* arg, int32_t limit) {
    // limit counts the characters still allowed. When arg is null, limit is still passed along but
    // never stops the loop.
    StackScope scope;
    Cell* v = stack_push_copy(v_in);
    TypeId type = vector_element_type(v);
    uint32_t unit = unit_of(v);
    for (uint32_t i = 0, n = vector_length(v); i < n; ++i) {
        if (arg && limit < 1) break;
        if (i) limit = append_cstr_limit(out, " ", limit);
        const uint8_t* p = element_ptr(v, series_index(v) + i);
        if (is_float_type(type)) {
            char text[FLOAT_FORMAT_MAX];
            double d = read_float(p, unit);
            // Four-byte floats and percents have their own format kinds. Percent values are
            // multiplied by 100 before formatting, so a stored 0.5 is formatted from 50.
            int kind = type == T_FLOAT ? (unit == 4 ? FLOAT_KIND_VECTOR32 : FLOAT_KIND_FLOAT)
                                       : (unit == 4 ? FLOAT_KIND_PERCENT32 : FLOAT_KIND_PERCENT);
            size_t len = float_format(type == T_PERCENT ? d * 100 : d, kind, text);
            limit = append_ascii_limit(out, text, len, limit);
        } else if (type == T_CHAR) {
            // Char elements go through char!'s own form or mold on a temporary stack cell, which
            // is dropped after each element.
            Cell* c = stack_push();
            set_char(c, uint32_t(read_int(p, unit, type)));
            if (mold) limit = action_required<Act::mold>(T_CHAR)(c, out, false, false, false, arg, limit, 0);
            else limit = action_required<Act::form>(T_CHAR)(c, out, arg, limit);
            stack_drop_to(c);
        } else {
            char text[16];
            // Integer elements are truncated to 32 bits before formatting.
            size_t len = integer_to_text(int32_t(read_int(p, unit, type)), text);
            limit = append_ascii_limit(out, text, len, limit);
        }
    }
    return limit;
}

}  // namespace

// /only leaves out the outer "make vector! [" and its closing bracket. For a 16-bit integer vector
// holding 1 and 2, the type word, 16 and [1 2] go inside the outer brackets; a default 32-bit one
// gets just its elements.
static int32_t vector_mold(const Cell* value, Cell* out, bool only, bool, bool, const Cell* arg, int32_t limit,
                           int32_t) {
    TypeId type = vector_element_type(value);
    uint32_t unit = unit_of(value);
    // An empty vector is always spelled out, because empty literal values would lose its type and
    // width.
    bool spelled = vector_length(value) == 0 || unit != default_unit(type);
    if (!only) limit = append_cstr_limit(out, "make vector! [", limit);
    if (spelled) {
        std::string head = std::string(type_word(type)) + " " + std::to_string(unit * 8) + " [";
        limit = append_ascii_limit(out, head.data(), head.size(), limit);
    }
    limit = append_elements(value, out, true, arg, limit);
    if (spelled) limit = append_cstr_limit(out, "]", limit);
    if (!only) limit = append_cstr_limit(out, "]", limit);
    return limit;
}

// Form writes only the elements, with no brackets and no type.
static int32_t vector_form(const Cell* value, Cell* out, const Cell* arg, int32_t limit) {
    return append_elements(value, out, false, arg, limit);
}

// ---------------------------------------------------------------- registration

template <> void register_type<T_VECTOR>() {
    // to, swap and trim have no handlers. Path access and take use the generic series handlers.
    // Each math slot routes to vector_math with its own op.
    register_datatype(T_VECTOR, {
        .make = vector_make, .to = nullptr, .form = vector_form, .mold = vector_mold,
        .eval_path = series_eval_path_by_index, .compare = vector_compare, .add = math_slot<vector_math, OP_ADD>,
        .divide = math_slot<vector_math, OP_DIV>, .multiply = math_slot<vector_math, OP_MUL>,
        .remainder = math_slot<vector_math, OP_REM>,
        .subtract = math_slot<vector_math, OP_SUB>, .and_t = math_slot<vector_math, OP_AND>,
        .or_t = math_slot<vector_math, OP_OR>, .xor_t = math_slot<vector_math, OP_XOR>,
        .append = vector_append, .change = vector_change, .find = vector_find, .insert = vector_insert,
        .select = vector_select, .sort = vector_sort, .swap = nullptr, .take = series_take_element,
        .trim = nullptr
    });
}

}  // namespace tev
