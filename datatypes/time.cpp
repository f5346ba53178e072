// time!: signed seconds in a double, shown as h:mm:ss; a child of float! that keeps its arithmetic, comparison and random.
//
// Components: the sign applies to the whole time. hour is the signed whole
// hours, minute the minutes of the magnitude (never negative), second the
// signed seconds within the minute.
#include <cmath>
#include <cstring>
#include "datatypes/evaluation_hooks.h"
#include "datatypes/registry.h"
#include "datatypes/scalar.h"
#include "datatypes/string.h"
#include "datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/float_format.h"
#include "runtime/memory.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"

namespace tev {

// Stores the seconds without a range check. Callers that can produce large values test
// time_out_of_range_q first, as make, path setting and round do.
Cell* time_push(double seconds) {
    Cell* c = stack_push();
    set_float(c, seconds, T_TIME);
    return c;
}

namespace {

// A remainder within the minute that is smaller than this prints as "00" rather than going through
// float_format.
constexpr double SECONDS_SHOWN_AS_ZERO = 0.000001;

// Whole hours of a magnitude as a 32-bit number; beyond that is an overflow.
int32_t checked_hours(double hours) {
    // The range test comes before the cast, because converting an out-of-range double to int32_t
    // is undefined.
    if (integer_out_of_range_q(hours)) raise_error(err::math::overflow);
    return int32_t(hours);
}

// Every field holds a magnitude and only sign carries the direction. For example, -3725.5 splits
// into sign -1, hours 1, minutes 2 and seconds 5.5.
struct TimeParts {
    double sign;      // -1 or 1
    double hours;     // of the magnitude, whole
    double minutes;   // of the magnitude, whole, 0..59
    double seconds;   // of the magnitude, 0 <= s < 60
};

TimeParts split_time(double x) {
    double a = std::fabs(x);
    return {x < 0 ? -1.0 : 1.0, std::floor(a / 3600.0), std::floor(std::fmod(a, 3600.0) / 60.0), std::fmod(a, 60.0)};
}

// This is the inverse of split_time: join_time(-1, 1, 2, 5.5) gives -3725.5. Minutes are not
// range-checked, so minutes of 75 simply add 4500 seconds.
double join_time(double sign, double hours, double minutes, double seconds) {
    return sign * (hours * 3600.0 + minutes * 60.0 + seconds);
}

}  // namespace

bool time_out_of_range_q(double seconds) {
    // This is 2^31 hours in seconds. Below it, the whole hours of the magnitude fit an int32_t for
    // checked_hours.
    constexpr double limit = 2147483648.0 * 3600.0;
    return !(std::fabs(seconds) < limit);  // NaN compares false
}

// The text is the sign, the unpadded hours, two-digit minutes, and seconds with at least two
// integer digits. For example, 3725.5 gives "1:02:05.5" when float_format writes "5.5".
int32_t time_append_hms(double seconds, Cell* out, int32_t limit) {
    // Infinity and NaN cannot be split into hours, so they are refused before any text is built.
    if (float_inf_or_nan_q(seconds)) raise_error(err::math::overflow);
    char text[64];
    size_t n = 0;
    // The sign is written once for the whole time. Everything after it is computed from the
    // magnitude a.
    if (seconds < 0) text[n++] = '-';
    double a = std::fabs(seconds);
    // Byte 0 is kept free so that a leading '0' can be put in front without moving the formatted
    // digits.
    char second_text[FLOAT_FORMAT_MAX + 1];
    double s = std::fmod(a, 60.0);
    if (s < SECONDS_SHOWN_AS_ZERO) {
        std::strcpy(second_text, "00");
    } else {
        size_t len = float_format(s, FLOAT_KIND_SECONDS, second_text + 1);
        if (std::strcmp(second_text + 1, "60") == 0) {
            // Six digits rounded up to a whole minute: carry it instead of showing ":60".
            a = a - s + 60.0;
            std::strcpy(second_text, "00");
        } else if (len == 1 || second_text[2] == '.') {
            second_text[0] = '0';
        } else {
            // Two integer digits already fill the width, so the text moves back over the free
            // byte. The len + 1 bytes include the terminator.
            std::memmove(second_text, second_text + 1, len + 1);
        }
    }
    // Hours and minutes are taken from a after any carry, so a carried minute can roll over into
    // the hour. For example, 3599.9999999 would print as "1:00:00".
    n += integer_to_text(checked_hours(std::floor(a / 3600.0)), text + n);
    // The value is always 0..59, so the two digit characters below cover it.
    int minutes = int(std::floor(std::fmod(a, 3600.0) / 60.0));
    text[n++] = ':';
    text[n++] = char('0' + minutes / 10);
    text[n++] = char('0' + minutes % 10);
    text[n++] = ':';
    size_t sl = std::strlen(second_text);
    std::memcpy(text + n, second_text, sl);
    n += sl;
    return append_ascii_limit(out, text, n, limit);
}

// Only the first value in the text is scanned. Failure means the scan found nothing or an error,
// and callers must still check the type of what was loaded into out.
bool scan_one_value(const Cell* text, Cell* out) {
    uint32_t consumed = 0;
    TypeId type = load_hooks.scan_first(out, text, &consumed);
    if (type == T_NONE_ID || type == T_ERROR) return false;
    load_hooks.load_first(out, text);
    return true;
}

namespace {

// not-related naming the action by its word, as the refused pairing does.
[[noreturn]] void raise_not_related(const char* action, TypeId t) {
    // The word and the datatype are built in value-stack cells under a StackScope before being
    // passed to raise_error as the error's two arguments.
    StackScope scope;
    Cell* word = stack_push();
    *word = word_from_cstring(action);
    Cell* type = stack_push();
    set_datatype(type, t);
    raise_error(err::script::not_related, word, type);
}

// This serves both make and to. Numbers are taken as seconds. A block holds up to three of hours,
// minutes and seconds, where only the seconds may be a float, and [-1 2 5.5] gives -3725.5. An
// empty block gives 0. A string must scan to a time!.
void time_make(ActionFrame& f) {
    Cell* result = f.args;
    const Cell* spec = f.args + 1;
    TypeId st = cell_type(spec);
    double seconds = 0.0;
    switch (st) {
        case T_TIME: *result = *spec; return;
        case T_INTEGER: seconds = get_integer(spec); break;
        case T_FLOAT:
        case T_PERCENT: seconds = get_float(spec); break;
        case T_BLOCK:
        case T_PAREN:
        case T_HASH: {
            SeriesBuffer* b = node_buffer(series_node(spec));
            uint32_t at = series_index(spec), count = b->count();
            // n counts the elements from the series index to the tail. It is 0 when the index is
            // past the tail.
            uint32_t n = count > at ? count - at : 0;
            if (n > 3) return frame_raise_type(f, err::script::bad_to_arg, T_TIME, spec);
            double parts[3] = {0, 0, 0};
            for (uint32_t i = 0; i < n; ++i) {
                const Cell* c = b->cells() + at + i;
                if (cell_is(c, T_INTEGER)) parts[i] = get_integer(c);
                else if (i == 2 && cell_is(c, T_FLOAT)) parts[i] = get_float(c);
                else return frame_raise_type(f, err::script::bad_to_arg, T_TIME, spec);
            }
            // Minutes and seconds only need to be non-negative. Minutes above 59 are accepted and
            // simply add up: [1 90] gives 9000 seconds.
            if (parts[1] < 0 || parts[2] < 0) return frame_raise_type(f, err::script::bad_to_arg, T_TIME, spec);
            // Only the hours choose the sign, and that sign applies to the whole time.
            double sign = parts[0] < 0 ? -1.0 : 1.0;
            seconds = join_time(sign, std::fabs(parts[0]), parts[1], parts[2]);
            break;
        }
        default:
            // A failed scan can leave result partly written, but the error is raised before
            // anything reads it.
            if (!type_is_string(st) || !scan_one_value(spec, result) || !cell_is(result, T_TIME))
                frame_raise_type(f, err::script::bad_to_arg, T_TIME, spec);
            return;
    }
    // Refused here, not by whoever next prints or saves it.
    if (time_out_of_range_q(seconds)) return frame_raise(f, err::math::overflow);
    set_float(result, seconds, T_TIME);
}

// Form and mold both produce the same h:mm:ss text and ignore their extra arguments.
int32_t time_form(const Cell* value, Cell* out, const Cell*, int32_t limit) {
    return time_append_hms(get_float(value), out, limit);
}
int32_t time_mold(const Cell* value, Cell* out, bool, bool, bool, const Cell*, int32_t limit, int32_t) {
    return time_append_hms(get_float(value), out, limit);
}

// 1 hour, 2 minute, 3 second; 0 for anything else. Words match in any case.
int component_of(const Cell* element) {
    // Integer selectors are accepted only in the range 1..3. Every other integer maps to 0.
    if (cell_is(element, T_INTEGER)) {
        int32_t n = get_integer(element);
        return n >= 1 && n <= 3 ? n : 0;
    }
    if (!type_is_word(cell_type(element))) return 0;
    // The three symbols are resolved once, on the first call. Both sides go through
    // symbol_resolve_alias, so an alias of a name matches that name.
    static const int32_t names[3] = {symbol_resolve_alias(symbol_from_cstring("hour")),
                                     symbol_resolve_alias(symbol_from_cstring("minute")),
                                     symbol_resolve_alias(symbol_from_cstring("second"))};
    int32_t symbol = symbol_resolve_alias(word_symbol(element));
    for (int i = 0; i < 3; ++i)
        if (names[i] == symbol) return i + 1;
    return 0;
}

// Hour is truncated toward zero and second keeps its sign, while minute comes from the magnitude.
// For -3725.5 these give -1, 2 and -5.5. The second of infinity or NaN is allowed and comes out as
// NaN from fmod.
void time_component(double x, int n, Cell* out) {
    if (float_inf_or_nan_q(x) && n != 3) raise_error(err::math::overflow);
    if (n == 1) set_integer(out, checked_hours(std::trunc(x / 3600.0)));
    else if (n == 2) set_integer(out, int32_t(split_time(x).minutes));
    else set_float(out, std::fmod(x, 60.0));
}

// The new seconds after setting a component; the other components read the
// same afterwards, and reading the one set gives back the value set.
double time_with_component(double x, int n, const Cell* value) {
    // Examples on -3725.5: setting the hour to 3 gives 10925.5. Setting the second to -10 gives
    // -3730. Setting the minute to 75 joins 4500 seconds of minutes without any carry check.
    TimeParts p = split_time(x);
    if (n == 1 || n == 2) {
        // Hours and minutes accept integers only. The second also accepts a float.
        if (!cell_is(value, T_INTEGER)) raise_error(err::script::invalid_arg, value);
        double v = get_integer(value);
        if (n == 2) return join_time(p.sign, p.hours, v, p.seconds);
        // A value of zero keeps the current sign, so setting the hour to 0 on -3725.5 gives
        // -125.5.
        double sign = v < 0 ? -1.0 : v > 0 ? 1.0 : p.sign;
        return join_time(sign, std::fabs(v), p.minutes, p.seconds);
    }
    double v;
    if (cell_is(value, T_INTEGER)) v = get_integer(value);
    else if (cell_is(value, T_FLOAT)) v = get_float(value);
    else raise_error(err::script::invalid_arg, value);
    double sign = v < 0 ? -1.0 : v > 0 ? 1.0 : p.sign;
    return join_time(sign, p.hours, p.minutes, std::fabs(v));
}

void time_eval_path(PathStep& step) {
    int n = component_of(step.element);
    // An unknown selector raises invalid_path, passing none when the step has no path.
    if (!n) {
        Cell none;
        set_none(&none);
        raise_error(err::script::invalid_path, step.path ? step.path : &none, step.element);
    }
    double x = get_float(step.parent);
    if (!step.set) {
        time_component(x, n, step.result);
        return;
    }
    double changed = time_with_component(x, n, step.set);
    // The range check comes before put_float, so the parent is left unchanged when the change
    // overflows.
    if (time_out_of_range_q(changed)) raise_error(err::math::overflow);
    put_float(step.parent, changed);
    *step.result = *step.set;
}

void time_pick(ActionFrame& f) {
    const Cell* index = f.args + 1;
    int n = component_of(index);
    // A word that names no component raises cannot_use. Any other selector, such as the integer 4,
    // raises out_of_range.
    if (!n && type_is_word(cell_type(index))) raise_error(err::script::cannot_use, index, f.args);
    if (!n) raise_error(err::script::out_of_range, index);
    time_component(get_float(f.args), n, f.args);
}

void time_subtract(ActionFrame& f) {
    // Subtracting a date from a time is refused with not-related naming subtract. Every other
    // pairing goes on to float_mixed_math.
    if (cell_is(f.args + 1, T_DATE)) raise_not_related("subtract", T_TIME);
    float_mixed_math(f, OP_SUB);
}
void time_multiply(ActionFrame& f) {
    // A time multiplied by a time is refused. A time multiplied by a number is handled as float
    // arithmetic.
    if (cell_is(f.args + 1, T_TIME)) raise_not_related("multiply", T_TIME);
    float_mixed_math(f, OP_MUL);
}

// Whole seconds within the minute, a microsecond forgiven either way.
bool time_odd_second(double x) {
    // Worked example: 59.9999995 becomes 60.0000005, whose remainder truncates to 0, so it counts
    // as even. Likewise -3.9999995 becomes -4.0000005, which truncates to -4.
    double y = x >= 0 ? x + 0.000001 : x - 0.000001;
    double w = std::trunc(std::fmod(y, 60.0));
    // Values that fail integer_out_of_range_q are reported as not odd and never reach the cast.
    if (integer_out_of_range_q(w)) return false;
    return (int32_t(w) & 1) != 0;
}
void time_even_q(ActionFrame& f) { set_logic(f.args, !time_odd_second(get_float(f.args))); }
void time_odd_q(ActionFrame& f) { set_logic(f.args, time_odd_second(get_float(f.args))); }

void time_round(ActionFrame& f) {
    // Rounding a time to a money! step is refused with not-related.
    if (f.has(ROUND_TO) && cell_is(f.ref_arg(ROUND_TO), T_MONEY)) raise_with_call_word_type(err::script::not_related, T_MONEY);
    // The value is retagged as float! so that float_round_action does the rounding. Its result may
    // come back as an integer, which is why both cases are read below.
    cell_set_type(f.args, T_FLOAT);
    float_round_action(f);
    double seconds = cell_is(f.args, T_INTEGER) ? double(get_integer(f.args)) : get_float(f.args);
    // The rounded value is range-checked before it is tagged as time! again.
    if (time_out_of_range_q(seconds)) raise_error(err::math::overflow);
    set_float(f.args, seconds, T_TIME);
}

}  // namespace

template <> void register_type<T_TIME>() {
    // Make and to share time_make. Add and divide go straight to float_mixed_math, while subtract
    // and multiply first refuse their unrelated pairings.
    register_datatype(T_TIME, {
        .make = time_make, .to = time_make, .form = time_form, .mold = time_mold,
        .eval_path = time_eval_path, .add = math_slot<float_mixed_math, OP_ADD>, .divide = math_slot<float_mixed_math, OP_DIV>,
        .multiply = time_multiply,
        .power = nullptr, .round = time_round, .subtract = time_subtract, .even_q = time_even_q,
        .odd_q = time_odd_q, .pick = time_pick
    });
}

}  // namespace tev
