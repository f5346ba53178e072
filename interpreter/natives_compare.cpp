// Comparison, logic, type and set-operation natives.
#include <cstring>
#include "datatypes/bitset.h"
#include "datatypes/block.h"
#include "datatypes/callable.h"
#include "datatypes/date.h"
#include "datatypes/dispatch.h"
#include "datatypes/pair.h"
#include "datatypes/point_common.h"
#include "datatypes/scalar.h"
#include "datatypes/string.h"
#include "datatypes/typeset.h"
#include "datatypes/word.h"
#include "interpreter/interpreter.h"
#include "interpreter/natives.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"

namespace tev {

// ================================================================== comparison

// Two integers compare inline; everything else goes through the types' comparison.
template <int Op> static void compare_native(NativeCall& c) {
    // The logic result overwrites the first argument's cell, which is the call's result. Two
    // integers compare here directly, and every other pair of types goes through compare_values.
    const Cell* a = c.args;
    const Cell* b = c.args + 1;
    if (cell_is(a, T_INTEGER) && cell_is(b, T_INTEGER)) {
        int32_t x = get_integer(a), y = get_integer(b);
        bool r;
        // Op is a template constant, so each instantiation keeps only its own branch.
        switch (Op) {
        // For two integers, equal and strict-equal give the same answer.
        case CMP_EQUAL: case CMP_STRICT_EQUAL: r = x == y; break;
        case CMP_NOT_EQUAL: r = x != y; break;
        case CMP_LESSER: r = x < y; break;
        case CMP_LESSER_EQUAL: r = x <= y; break;
        case CMP_GREATER: r = x > y; break;
        // Reached only by CMP_GREATER_EQUAL, the one comparison the cases above leave out.
        default: r = x >= y; break;
        }
        set_logic(c.args, r);
        return;
    }
    // Mixed types, such as an integer against a float, are decided by compare_values for the given
    // Op.
    bool r = compare_values(a, b, Op);
    set_logic(c.args, r);
}

// Identity: the same number bits, the same series at the same index, the same context.
static bool same_values(const Cell* a, const Cell* b) {
    TypeId t = cell_type(a);
    // Values of different types are never the same, even when equal? would call them equal.
    if (t != cell_type(b)) return false;
    switch (t) {
    case T_NONE: case T_UNSET: return true;
    case T_DATATYPE: return get_datatype(a) == get_datatype(b);
    case T_LOGIC: return get_logic(a) == get_logic(b);
    case T_OBJECT: return object_context(a) == object_context(b);
    case T_CHAR: case T_INTEGER: return get_char_or_integer(a) == get_char_or_integer(b);
    // Two bitsets are the same only when they share one node; their indexes are not compared.
    case T_BITSET: return series_node(a) == series_node(b);
    // The number's bits, not its value: 0.0 and -0.0 are not the same.
    case T_FLOAT: case T_PERCENT: case T_TIME: return cell_word(a, 2) == cell_word(b, 2) && cell_word(a, 3) == cell_word(b, 3);
    case T_PAIR: return pair_x(a) == pair_x(b) && pair_y(a) == pair_y(b);
    // Tuples have no identity of their own, so a strict-equal dispatch decides them, while money
    // uses the CMP_SAME dispatch.
    case T_TUPLE: return compare_dispatch(a, b, CMP_STRICT_EQUAL) == 0;
    case T_MONEY: return compare_dispatch(a, b, CMP_SAME) == 0;
    // Natives and actions must match on both the native index and the spec node.
    case T_NATIVE: case T_ACTION: return native_index(a) == native_index(b) && callable_spec_node(a) == callable_spec_node(b);
    case T_POINT2D: return point_coord_bits(a, 0) == point_coord_bits(b, 0) && point_coord_bits(a, 1) == point_coord_bits(b, 1);
    case T_OP: return callable_spec_node(a) == callable_spec_node(b) && callable_more(a) == callable_more(b);
    default:
        // A series and the same series at another index differ: a block and the result of next on
        // that block share a node but not an index.
        if (type_is_series(t)) return series_node(a) == series_node(b) && series_index(a) == series_index(b);
        return cell_payload_equal(a, b);
    }
}

void native_equal_q(NativeCall& c) { compare_native<CMP_EQUAL>(c); }
void native_not_equal_q(NativeCall& c) { compare_native<CMP_NOT_EQUAL>(c); }
void native_strict_equal_q(NativeCall& c) { compare_native<CMP_STRICT_EQUAL>(c); }
void native_lesser_q(NativeCall& c) { compare_native<CMP_LESSER>(c); }
void native_greater_q(NativeCall& c) { compare_native<CMP_GREATER>(c); }
void native_lesser_or_equal_q(NativeCall& c) { compare_native<CMP_LESSER_EQUAL>(c); }
void native_greater_or_equal_q(NativeCall& c) { compare_native<CMP_GREATER_EQUAL>(c); }

// Identity, not value: two separate blocks with equal contents are not the same.
void native_same_q(NativeCall& c) { set_logic(c.args, same_values(c.args, c.args + 1)); }

void native_not(NativeCall& c) { set_logic(c.args, !is_truthy(c.args)); }

void native_type_q(NativeCall& c) {
    TypeId t = cell_type(c.args);
    // With the refinement, the type comes back as a word rather than a datatype, and "unset!"
    // stands in for a type with no entry in type_names.
    if (c.has(0)) {
        *c.args = word_from_cstring(type_names[t].name ? type_names[t].name : "unset!");
        return;
    }
    set_datatype(c.args, t);
}

// ================================================================== set operations

static void set_operation(NativeCall& c, SetOp code, bool unique) {
    Cell* set1 = c.args;
    TypeId t1 = cell_type(set1);
    // unique takes a single set, so the check that two operand types agree is skipped.
    if (!unique) {
        TypeId t2 = cell_type(c.args + 1);
        // Block and hash may be mixed freely; any other type must match the second operand
        // exactly.
        bool blocks = t1 == T_BLOCK || t1 == T_HASH;
        bool ok = blocks ? (t2 == T_BLOCK || t2 == T_HASH) : t2 == t1;
        if (!ok) {
            Cell a, b;
            set_datatype(&a, t1);
            set_datatype(&b, t2);
            raise_error(err::script::expect_val, &a, &b);
        }
    }
    bool case_sensitive = c.has(0);
    int32_t skip = 1;
    if (Cell* size = c.ref_arg(1)) {
        // A skip size below 1 is rejected, so a size of 0 raises out_of_range here.
        skip = get_integer(size);
        if (skip < 1) raise_error(err::script::out_of_range, size);
    }
    // The engines read two operands side by side.
    Cell* operands = stack_push_copy(c.args);
    // unique pushes its one set twice, so each engine still reads a pair of operands.
    stack_push_copy(unique ? c.args : c.args + 1);
    switch (t1) {
    case T_BLOCK: case T_HASH: {
        // The block engine returns its result in a separate cell, while the other engines
        // overwrite the first operand.
        Cell* r = block_set_op(operands, case_sensitive, skip, code);
        *c.args = *r;
        return;
    }
    case T_STRING:
        string_set_op(operands, case_sensitive, skip, code);
        *c.args = *operands;
        return;
    case T_TYPESET:
        typeset_set_operation(operands, code);
        *c.args = *operands;
        return;
    case T_BITSET: {
        ActionFrame f{operands, T_BITSET, {}};
        // Filling refs with -1 marks every refinement of the bitset action frame as absent.
        std::memset(f.refs, -1, sizeof f.refs);
        bitset_set_op(f, code);
        *c.args = *operands;
        return;
    }
    case T_DATE:
        // Dates support difference only; every other set operation falls through to the argument
        // error.
        if (code == SET_DIFFERENCE) {
            date_difference(operands, operands + 1);
            *c.args = *operands;
            return;
        }
        [[fallthrough]];
    default: {
        Cell w, type, arg;
        current_call_word(&w);
        set_datatype(&type, t1);
        // The error names the argument "set" for unique and "set1" for the two-set operations.
        arg = word_from_cstring(unique ? "set" : "set1");
        raise_error(err::script::expect_arg, &w, &type, &arg);
    }
    }
}

void native_union(NativeCall& c) { set_operation(c, SET_UNION, false); }
void native_intersect(NativeCall& c) { set_operation(c, SET_INTERSECT, false); }
void native_unique(NativeCall& c) { set_operation(c, SET_UNIQUE, true); }
void native_difference(NativeCall& c) { set_operation(c, SET_DIFFERENCE, false); }
void native_exclude(NativeCall& c) { set_operation(c, SET_EXCLUDE, false); }

void native_complement_q(NativeCall& c) {
    // Only a bitset can be complemented, so any other type raises an argument error naming "bits".
    if (!cell_is(c.args, T_BITSET)) raise_with_call_word_type(err::script::expect_arg, cell_type(c.args), "bits");
    set_logic(c.args, bitset_complemented(c.args));
}


}  // namespace tev
