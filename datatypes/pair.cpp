// pair!: two 32-bit integers written 1x2; a component that leaves 32 bits turns the whole result into a point2D!.
#include <cmath>
#include "datatypes/block.h"
#include "datatypes/dispatch.h"
#include "datatypes/pair.h"
#include "datatypes/point2d.h"
#include "datatypes/point_common.h"
#include "datatypes/registry.h"
#include "datatypes/scalar.h"
#include "runtime/errors.h"
#include "runtime/float_format.h"
#include "runtime/random.h"
#include "runtime/value_stack.h"

namespace tev {

// Sets the type before the components and returns c, so a caller can build the pair in place and
// pass it straight on, as pair_push and pair_make_in do.
Cell* pair_make_cell(Cell* c, int32_t x, int32_t y) {
    cell_init(c, T_PAIR);
    pair_set_x(c, x);
    pair_set_y(c, y);
    return c;
}

Cell* pair_push(int32_t x, int32_t y) { return pair_make_cell(stack_push(), x, y); }

// The pair is built in a local cell and handed to block_append, so no value-stack slot is used.
void pair_make_in(Cell* block, int32_t x, int32_t y) {
    Cell pair;
    block_append(block, pair_make_cell(&pair, x, y));
}

namespace {

// A float used where the pair needs an integer: truncated toward zero.
int32_t pair_component_of_float(double d) {
    // NaN and infinity have no integer value, so they raise invalid-arg with the float as its
    // argument.
    if (float_inf_or_nan_q(d)) {
        Cell v;
        set_float(&v, d);
        raise_error(err::script::invalid_arg, &v);
    }
    // The range test runs on the truncated value, the same one the cast below produces, so the
    // cast is only reached with an in-range value.
    if (integer_out_of_range_q(std::trunc(d))) {
        Cell v;
        set_float(&v, d);
        raise_error(err::script::out_of_range, &v);
    }
    // The conversion truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    return int32_t(d);
}

// Component-wise integer arithmetic; false when a component left 32 bits
// (or an inexact divide asked for a fraction): the caller redoes it as points.
bool pair_integer_math(int32_t lx, int32_t ly, int32_t rx, int32_t ry, int op, Cell* result) {
    Cell x, y;
    set_integer(&x, 0);
    set_integer(&y, 0);
    // Each result cell starts as integer 0; if integer_do_math leaves a non-integer there, the
    // check below sends the whole pair to points. For example, 1x2 / 2 cannot stay integer in x,
    // so the result is the point (0.5, 1).
    integer_do_math(lx, rx, op, &x);
    integer_do_math(ly, ry, op, &y);
    if (!cell_is(&x, T_INTEGER) || !cell_is(&y, T_INTEGER)) return false;
    // The result is written only when both components succeed, so on failure the caller can redo
    // the math from its own copies of the components.
    pair_make_cell(result, get_integer(&x), get_integer(&y));
    return true;
}

// Both components are computed in double and stored as a point2D!, so the result changes type from
// pair!.
void pair_as_point_math(Cell* result, double lx, double ly, double rx, double ry, int op) {
    point2d_make_cell(result, float_math_op(lx, rx, op), float_math_op(ly, ry, op));
}

}  // namespace

void pair_do_math(ActionFrame& f, int op) {
    Cell* left = f.args;
    const Cell* right = f.args + 1;
    // The components are read first because the result is written over args[0], the left operand's
    // own cell.
    int32_t lx = pair_x(left), ly = pair_y(left);
    int32_t rx, ry;
    switch (cell_type(right)) {
        case T_PAIR: rx = pair_x(right); ry = pair_y(right); break;
        // An integer applies to both components: 2x3 * 4 gives 8x12.
        case T_INTEGER: rx = ry = get_integer(right); break;
        case T_FLOAT:
        case T_PERCENT: {
            double d = get_float(right);
            // Multiply and divide by a float go straight to a point with no truncation: 2x3 * 1.5
            // gives (3, 4.5). Multiply rejects infinity and NaN; divide rejects only NaN.
            if (op == OP_MUL || op == OP_DIV) {
                bool bad = op == OP_MUL ? float_inf_or_nan_q(d) : std::isnan(d);
                if (bad) raise_error(err::script::invalid_arg, right);
                pair_as_point_math(left, lx, ly, d, d, op);
                return;
            }
            // Every other op truncates the float first, so 2x3 + 1.9 works as 2x3 + 1 and gives
            // 3x4.
            rx = ry = pair_component_of_float(d);
            break;
        }
        case T_POINT2D:
            // A point operand always gives a point result.
            pair_as_point_math(left, lx, ly, point_coord(right, 0), point_coord(right, 1), op);
            return;
        default: raise_error_type(err::script::invalid_type, cell_type(right));
    }
    // Integer math is tried first; only when a component fails is the whole op redone in floating
    // point from the original components.
    if (!pair_integer_math(lx, ly, rx, ry, op, left)) pair_as_point_math(left, lx, ly, rx, ry, op);
}

// A number on the left of a pair: the number op each component.
void pair_math_scalar_left(ActionFrame& f, int op) {
    // The result goes into args[0], the number's cell, so 10 - 1x2 gives 9x8.
    Cell* left = f.args;
    const Cell* right = f.args + 1;
    int32_t rx = pair_x(right), ry = pair_y(right);
    if (cell_is(left, T_INTEGER)) {
        int32_t n = get_integer(left);
        if (!pair_integer_math(n, n, rx, ry, op, left)) pair_as_point_math(left, n, n, rx, ry, op);
        return;
    }
    // A left operand that is not an integer is read as a float.
    double d = get_float(left);
    // Same rule as pair_do_math: multiply and divide by a float give a point, and any other op
    // truncates the float.
    if (op == OP_MUL || op == OP_DIV) {
        bool bad = op == OP_MUL ? float_inf_or_nan_q(d) : std::isnan(d);
        if (bad) raise_error(err::script::invalid_arg, left);
        pair_as_point_math(left, d, d, rx, ry, op);
        return;
    }
    // 1.5 + 1x1 truncates to 1 and gives 2x2.
    int32_t n = pair_component_of_float(d);
    if (!pair_integer_math(n, n, rx, ry, op, left)) pair_as_point_math(left, n, n, rx, ry, op);
}

namespace {

void pair_make(ActionFrame& f) {
    double c[3];
    // A true return means the result is already settled (same-type copy, scanned string or raised
    // error). Otherwise c holds the coordinates: make pair! [1.9 2] gives 1x2, and make pair! 3
    // gives 3x3.
    if (coords_from_spec(f, T_PAIR, 2, c)) return;
    pair_make_cell(f.args, pair_component_of_float(c[0]), pair_component_of_float(c[1]));
}

void pair_random(ActionFrame& f) {
    Cell* v = f.args;
    // With the seed refinement the generator is seeded from x xor y (3x5 seeds 6) and the result
    // is unset.
    if (f.has(RANDOM_SEED)) {
        mt_seed(pair_x(v) ^ pair_y(v));
        set_unset(v);
        return;
    }
    bool secure = f.has(RANDOM_SECURE);
    int32_t x = pair_x(v), y = pair_y(v);
    // A zero component stays zero and random_int_range is not called for it.
    if (x) x = random_int_range(secure, x);
    if (y) y = random_int_range(secure, y);
    pair_make_cell(v, x, y);
}

int32_t pair_form(const Cell* value, Cell* out, const Cell*, int32_t limit) {
    // 26 bytes fits the longest text: two 11-character integers such as -2147483648 plus the 'x'
    // make 23.
    char text[26];
    size_t n = integer_to_text(pair_x(value), text);
    text[n++] = 'x';
    n += integer_to_text(pair_y(value), text + n);
    return append_ascii_limit(out, text, n, limit);
}
// Mold ignores its flags and the indent level and writes the same text as form.
int32_t pair_mold(const Cell* value, Cell* out, bool, bool, bool, const Cell* arg, int32_t limit, int32_t) {
    return pair_form(value, out, arg, limit);
}

int pair_compare(const Cell* a, const Cell* b, int op) {
    if (cell_is(b, T_POINT2D)) {
        // A pair is never strictly equal, the same as, or found as a point2D!. Other comparisons
        // convert the pair to a point and compare in single precision.
        if (op == CMP_STRICT_EQUAL || op == CMP_SAME || op == CMP_FIND) return 1;
        Cell p;
        point2d_make_cell(&p, pair_x(a), pair_y(a));
        return point_compare_cells(&p, b, op, 2);
    }
    if (!cell_is(b, T_PAIR)) return CMP_NOT_COMPARABLE;
    int32_t ax = pair_x(a), bx = pair_x(b);
    // The x components are compared first and y only breaks ties: 1x9 sorts before 2x0.
    if (ax != bx) return ax < bx ? -1 : 1;
    int32_t ay = pair_y(a), by = pair_y(b);
    return ay < by ? -1 : ay > by ? 1 : 0;
}

void pair_eval_path(PathStep& step) {
    int n = point_accessor(step.element, 2);
    if (!n) point_raise_bad_path(step);
    if (!step.set) {
        // Reading gives an integer; index 1 or the word x means x, and 2 or y means y.
        set_integer(step.result, n == 1 ? pair_x(step.parent) : pair_y(step.parent));
        return;
    }
    if (!cell_is(step.set, T_INTEGER)) raise_error_type(err::script::invalid_type, cell_type(step.set));
    // A set changes the parent pair in place and then copies the updated pair into the result;
    // only an integer is accepted.
    if (n == 1) pair_set_x(step.parent, get_integer(step.set));
    else pair_set_y(step.parent, get_integer(step.set));
    *step.result = *step.parent;
}

void pair_pick(ActionFrame& f) {
    // point_pick_accessor raises for anything but 1, 2, x or y, so n is always 1 or 2 here.
    int n = point_pick_accessor(f, 2);
    set_integer(f.args, n == 1 ? pair_x(f.args) : pair_y(f.args));
}

void pair_absolute(ActionFrame& f) {
    pair_make_cell(f.args, integer_abs(pair_x(f.args)), integer_abs(pair_y(f.args)));
}
void pair_negate(ActionFrame& f) {
    // Wraps at -2147483648 as the pair's negation always has.
    pair_make_cell(f.args, int32_t(0u - uint32_t(pair_x(f.args))), int32_t(0u - uint32_t(pair_y(f.args))));
}
// 1x2 gives 2x1.
void pair_reverse(ActionFrame& f) { pair_make_cell(f.args, pair_y(f.args), pair_x(f.args)); }

// Each component through integer!'s round, with the matching component of a
// pair or point scale.
void pair_round(ActionFrame& f) {
    Cell* v = f.args;
    // A money scale is refused before any cell is changed.
    Cell* scale = f.has(ROUND_TO) ? f.ref_arg(ROUND_TO) : nullptr;
    if (scale && cell_is(scale, T_MONEY)) raise_with_call_word_type(err::script::not_related, T_MONEY);
    // The value and scale cells are overwritten on each pass, so both are copied first and each
    // pass reads its component from the copies.
    const Cell saved_value = *v;
    const Cell saved_scale = scale ? *scale : Cell{};
    int32_t out[2];
    for (int i = 0; i < 2; ++i) {
        set_integer(v, i == 0 ? pair_x(&saved_value) : pair_y(&saved_value));
        // A pair scale supplies its matching integer component and a point scale its matching
        // coordinate. Any other scale, such as a plain integer or float, is used unchanged for
        // both components.
        if (scale && cell_is(&saved_scale, T_PAIR)) set_integer(scale, i == 0 ? pair_x(&saved_scale) : pair_y(&saved_scale));
        else if (scale && cell_is(&saved_scale, T_POINT2D)) set_float(scale, point_coord(&saved_scale, i));
        // integer!'s round can leave a float here, so the line below accepts either type and
        // truncates a float.
        action_required<Act::round>(T_INTEGER)(f);
        out[i] = cell_is(v, T_INTEGER) ? get_integer(v) : pair_component_of_float(get_float(v));
    }
    // The caller's scale cell is restored after it was rewritten for each component.
    if (scale) *scale = saved_scale;
    pair_make_cell(v, out[0], out[1]);
}


}  // namespace

// The arithmetic slots all go to pair_do_math with the op fixed per slot, so add, subtract,
// multiply, divide, remainder and the bit operations share one path to its integer-or-point
// result.
template <> void register_type<T_PAIR>() {
    register_datatype(T_PAIR, {
        .make = pair_make, .random = pair_random, .to = pair_make, .form = pair_form, .mold = pair_mold,
        .eval_path = pair_eval_path, .compare = pair_compare, .absolute = pair_absolute,
        .add = math_slot<pair_do_math, OP_ADD>,
        .divide = math_slot<pair_do_math, OP_DIV>, .multiply = math_slot<pair_do_math, OP_MUL>, .negate = pair_negate,
        .remainder = math_slot<pair_do_math, OP_REM>,
        .round = pair_round, .subtract = math_slot<pair_do_math, OP_SUB>, .and_t = math_slot<pair_do_math, OP_AND>,
        .or_t = math_slot<pair_do_math, OP_OR>,
        .xor_t = math_slot<pair_do_math, OP_XOR>, .pick = pair_pick, .reverse = pair_reverse
    });
}

}  // namespace tev
