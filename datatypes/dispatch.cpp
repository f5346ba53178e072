// Action dispatch: the actions' words and specs, the one error for a type
// without an action, the form, mold and comparison dispatchers and the generic
// action call C++ code makes.
#include "datatypes/dispatch.h"
#include <cstring>
#include <string>
#include "datatypes/evaluation_hooks.h"
#include "datatypes/string.h"
#include "datatypes/word.h"
#include "runtime/check.h"
#include "runtime/errors.h"
#include "runtime/fatal.h"
#include "runtime/value_stack.h"

namespace tev {

const char* const action_words[ACTION_COUNT + 1] = {
    nullptr, "make", "random", "reflect", "to", "form", "mold", nullptr, nullptr, nullptr,
    "absolute", "add", "divide", "multiply", "negate", "power", "remainder", "round", "subtract",
    "even?", "odd?", "and~", "complement", "or~", "xor~",
    "append", "at", "back", "change", "clear", "copy", "find", "head", "head?", "index?", "insert",
    "length?", "move", "next", "pick", "poke", "put", "remove", "reverse", "select", "sort", "skip",
    "swap", "tail", "tail?", "take", "trim",
    "create", "close", "delete", "modify", "open", "open?", "query", "read", "rename", "update", "write"};

#define FIND_REFS " /part \"Limit the length of the search\" length /only \"Treat a series search value as a single value\" /case \"Perform a case-sensitive search\" /same \"Use same? as comparator\" /any \"TBD: Use * and ? wildcards in string searches\" /with \"TBD: Use custom wildcards in place of * and ?\" wild /skip \"Treat the series as fixed size records\" size [integer!] /last \"Find the last occurrence of value, from the tail\" /reverse \"Find the last occurrence of value, from the current index\""
// Each action's spec: its description, its first argument's types (the
// datatypes whose row has the action, so that the spec check refuses what the
// dispatch would), the other arguments, each refinement's description.
const char* const action_specs[ACTION_COUNT + 1] = {
    nullptr,
    "\"Returns a new value made from a spec for that value's type\" type [any-type!] \"The datatype, an example or prototype value\" spec [any-type!] \"The specification of the new value\"",
    "\"Returns a random value of the same datatype; or shuffles series\" value [scalar! logic! block! paren! string! file! url! vector! binary!] \"Maximum value of result (modified when series)\" /seed \"Restart or randomize\" /secure \"Returns a cryptographically secure random number\" /only \"Pick a random value from a series\"",
    "\"Returns internal details about a value via reflection\" value [any-block! any-string! any-function! any-object! bitset! vector! map! binary!] field [word!] \"spec, body, words, etc. Each datatype defines its own reflectors\"",
    "\"Converts to a specified datatype\" type [any-type!] \"The datatype or example value\" spec [any-type!] \"The attributes of the new value\"",
    "\"Returns a user-friendly string representation of a value\" value [any-type!] /part \"Limit the length of the result\" limit [integer!]",
    "\"Returns a source format string representation of a value\" value [any-type!] /only \"Exclude outer brackets if value is a block\" /all \"Return value in loadable format\" /flat \"Exclude all indentation\" /part \"Limit the length of the result\" limit [integer!]",
    "parent element",
    "",
    "value1 value2 operator [integer!]",
    "\"Returns the non-negative value\" value [number! pair! point2D! point3D! char! time! money!]",
    "\"Returns the sum of the two values\" value1 [scalar! vector!] value2",
    "\"Returns the quotient of two values\" value1 [number! pair! point2D! point3D! char! vector! tuple! time! money!] value2 \"The divisor (denominator)\"",
    "\"Returns the product of two values\" value1 [number! pair! point2D! point3D! char! vector! tuple! time! money!] value2",
    "\"Returns the opposite (additive inverse) value\" number [number! pair! point2D! point3D! bitset! time! money!]",
    "\"Returns a number raised to a given power (exponent)\" number [number!] \"Base value\" exponent \"The power (index) to raise the base value by\"",
    "\"Returns what is left over when one value is divided by another\" value1 [number! pair! point2D! point3D! char! vector! tuple! time! money!] value2",
    "\"Returns the nearest integer. Halves round up (away from zero) by default\" n [number! pair! point2D! point3D! time! money!] /to \"Return the nearest multiple of the scale parameter\" scale \"Must be a non-zero value\" /even \"Halves round toward even results\" /down \"Round toward zero, ignoring discarded digits. (truncate)\" /half-down \"Halves round toward zero\" /floor \"Round in negative direction\" /ceiling \"Round in positive direction\" /half-ceiling \"Halves round in positive direction\"",
    "\"Returns the difference between two values\" value1 [scalar! vector!] value2",
    "\"Returns TRUE if the number is evenly divisible by 2\" number [number! char! time! money!]",
    "\"Returns TRUE if the number has a remainder when divided by 2\" number [number! char! time! money!]",
    "\"Returns the first value ANDed with the second\" value1 [logic! char! integer! bitset! typeset! vector! pair! tuple! binary!] value2",
    "\"Returns the opposite (complement) of a value\" value [logic! integer! bitset! typeset! tuple! binary!]",
    "\"Returns the first value ORed with the second\" value1 [logic! char! integer! bitset! typeset! vector! pair! tuple! binary!] value2",
    "\"Returns the first value exclusive ORed with the second\" value1 [logic! char! integer! bitset! typeset! vector! pair! tuple! binary!] value2",
    "\"Inserts value(s) at series tail; returns series head\" series [any-block! string! file! url! tag! email! bitset! vector! binary! port!] value [any-type!] /part \"Limit the number of values inserted\" length /only \"Insert block types as single values (overrides /part)\" /dup \"Duplicate the inserted values\" count [integer!]",
    "\"Returns a series at a given index\" series [series! port!] index",
    "\"Returns a series at the previous index\" series [series! port!]",
    "\"Changes a value in a series and returns the series after the change\" series [series! port!] \"Series at point to change (modified)\" value [any-type!] \"The new value\" /part \"Limits the amount to change to a given length or position\" range /only \"Changes a series as a series\" /dup \"Duplicates the change a specified number of times\" count [integer!]",
    "\"Removes series values from current index to tail; returns new tail\" series [any-block! any-string! none! bitset! vector! map! binary! port!]",
    "\"Returns a copy of a non-scalar value\" value [series! any-object! bitset! map!] /part \"Limit the length of the result\" length /deep \"Copy nested values\" /types \"Copy only specific types of non-scalar values\" kind",
    "\"Returns the series where a value is found, or NONE\" series [any-block! any-string! none! bitset! typeset! vector! map! binary! port!] value [any-type!] " FIND_REFS " /tail \"Return the tail of the match found, rather than the head\" /match \"Match at current index only and return tail of match\"",
    "\"Returns a series at its first index\" series [series! port!]",
    "\"Returns true if a series is at its first index\" series [series! port!] return: [logic!]",
    "\"Returns the current index of series relative to the head, or of word in a context\" series [series! any-word! port!] return: [integer!]",
    "\"Inserts value(s) at series index; returns series past the insertion\" series [any-block! any-string! bitset! vector! binary! port!] value [any-type!] /part \"Limit the number of values inserted\" length /only \"Insert block types as single values (overrides /part)\" /dup \"Duplicate the inserted values\" count [integer!]",
    "\"Returns the number of values in the series, from the current index to the tail\" series [series! none! bitset! tuple! map! port!] return: [integer! none!]",
    "\"Moves one or more elements from one series to another position or series\" origin [any-block! any-string! vector! binary! port!] target /part \"Limit the number of values moved\" length",
    "\"Returns a series at the next index\" series [series! port!]",
    "\"Returns the series value at a given index\" series [series! pair! point2D! point3D! bitset! tuple! time! date! money! event! port!] index",
    "\"Replaces the series value at a given index, and returns the new value\" series [series! bitset! port!] index value [any-type!]",
    "\"Replaces the value following a key, and returns the new value\" series [any-block! object! map! port!] key value [any-type!] /case \"Perform a case-sensitive search\"",
    "\"Returns the series at the same index after removing a value\" series [any-block! any-string! none! bitset! vector! map! binary! port!] /part \"Removes a number of values, or values up to the given series index\" length /key \"Removes a key in map\" key-arg",
    "\"Reverses the order of elements; returns at same position\" series [any-block! any-string! pair! point2D! point3D! vector! tuple! binary! port!] /part \"Limits to a given length or position\" length /skip \"Treat the series as fixed size records\" size [integer!]",
    "\"Find a value in a series and return the next value, or NONE\" series [any-block! any-string! any-object! none! vector! map! binary!] value [any-type!] " FIND_REFS "",
    "\"Sorts a series (modified); default sort order is ascending\" series [any-list! string! file! url! vector! binary! port!] /case \"Perform a case-sensitive sort\" /skip \"Treat the series as fixed size records\" size [integer!] /compare \"Comparator offset, block (TBD) or function\" comparator /part \"Sort only part of a series\" length /all \"Compare all fields (used with /skip)\" /reverse \"Reverse sort order\" /stable \"Stable sorting\"",
    "\"Returns the series relative to the current index\" series [series! port!] offset",
    "\"Swaps elements between two series or the same series\" series1 [any-block! any-string! binary! port!] series2",
    "\"Returns a series at the index after its last value\" series [series! port!]",
    "\"Returns true if a series is past its last value\" series [series! port!] return: [logic!]",
    "\"Removes and returns one or more elements\" series [any-block! any-string! none! vector! binary! port!] /part \"Specifies a length or end position\" length /deep \"Copy nested values\" /last \"Take it from the tail end\"",
    "\"Removes space from a string or NONE from a block\" series [block! hash! string! file! url! binary! port!] /head \"Removes only from the head\" /tail \"Removes only from the tail\" /auto \"Auto indents lines relative to first line\" /lines \"Removes all line breaks and extra spaces\" /all \"Removes all whitespace\" /with \"Same as /all, but removes characters in 'str'\" str",
    "\"Send port a create request\" port [port!]",
    "\"Closes a port\" port [port!]",
    "\"Deletes the specified file or empties the given port\" file [file! port!]",
    "\"Change mode or control for port or file\" target [series! bitset! object! port!] field value [any-type!] /case \"Perform a case-sensitive search\"",
    "\"Opens a port; makes a new port from a specification if necessary\" port [url! port!] /new \"Create new file - if it exists, deletes it\" /read \"Open for read access\" /write \"Open for write access\" /seek \"Optimize for random access\" /allow \"Specificies right access attributes\" access",
    "\"Returns TRUE if port is open\" port",
    "\"Returns information about a file or port\" target [file! port!]",
    "\"Reads from a file, URL, or other port\" source [file! url! port!] /part \"Partial read a given number of units (source relative)\" length /seek \"Read from a specific position (source relative)\" index /binary \"Preserves contents exactly\" /lines \"Convert to block of strings\" /info \"Return the request's information (http)\" /as \"Read with the specified encoding, default is 'UTF-8\" encoding",
    "\"Rename a file, port or network resource\" from [file! port!] to",
    "\"Updates external and internal states (normally after read/write)\" port [port!]",
    "\"Writes to a file, URL, or other port\" destination [file! url! port!] data [any-type!] /binary \"Preserves contents exactly\" /lines \"Write each value in a block as a separate line\" /info \"Return the request's information (http)\" /append \"Write data at end of file\" /part \"Partial write a given number of units\" length /seek \"Write at a specific position\" index /allow \"Specifies protection attributes\" access /as \"Write with the specified encoding, default is 'UTF-8\" encoding"};
#undef FIND_REFS

// ================================================================== the missing action

[[noreturn]] void raise_no_action(TypeId t, int slot) {
    Cell word, type, arg;
    evaluation_hooks.current_call_word(&word);
    set_datatype(&type, t);
    // The action's first argument word names what was refused.
    const char* spec = action_specs[slot] ? action_specs[slot] : "value";
    if (*spec == '"') {  // past the description
        spec = std::strchr(spec + 1, '"');
        spec = spec ? spec + 1 : "";
        while (*spec == ' ') ++spec;
    }
    const char* end = spec;
    while (*end && *end != ' ') ++end;
    std::string first(spec, size_t(end - spec));
    if (first.empty()) first = "value";
    arg = word_from_cstring(first.c_str());
    raise_error(err::script::expect_arg, &word, &type, &arg);
}

// ================================================================== dispatchers

// The output is the caller's text series, whatever its type: a series action
// forms its value straight into the file!, url!, tag! or email! it changes, so
// the cell must stay that very series. Only a fresh (unset) cell becomes a new
// string!; replacing anything else would swap a cell the caller still counts on.
static void text_output(Cell* out) {
    if (type_is_string(cell_type(out))) return;
    TEV_ASSERT(cell_is(out, T_UNSET));
    string_make(out, 16);
}

int32_t form_dispatch(const Cell* value, Cell* out, int32_t limit, const Cell* part) {
    text_output(out);
    return action_required<Act::form>(cell_type(value))(value, out, part, limit);
}

int32_t mold_dispatch(const Cell* value, Cell* out, bool only, bool all, bool flat, int32_t limit, int32_t indent,
                      const Cell* part) {
    text_output(out);
    return action_required<Act::mold>(cell_type(value))(value, out, only, all, flat, part, limit, indent);
}

int compare_dispatch(const Cell* a, const Cell* b, int op) {
    TypeId t = cell_type(a);
    if (t == T_LOGIC) {
        if (!cell_is(b, T_LOGIC)) return CMP_NOT_COMPARABLE;
        return int(get_logic(a)) - int(get_logic(b));
    }
    CompareFn fn = action_or_skip<Act::compare>(t);
    if (!fn) {
        // Types without a comparison are equal only to the very same cell.
        if (cell_type(b) != t) return CMP_NOT_COMPARABLE;
        return std::memcmp(a, b, sizeof(Cell)) == 0 ? 0 : CMP_NOT_COMPARABLE;
    }
    return fn(a, b, op);
}

bool compare_values(const Cell* a, const Cell* b, int op) {
    // Logic values have an order only for sorting (compare_dispatch); their
    // own comparison knows equality alone, so asking which is lesser is an error.
    int r = cell_is(a, T_LOGIC) ? action_required<Act::compare>(T_LOGIC)(a, b, op) : compare_dispatch(a, b, op);
    if (r == CMP_NOT_COMPARABLE) {
        switch (op) {
        case CMP_EQUAL: case CMP_STRICT_EQUAL: case CMP_SAME: case CMP_EQUAL_10: case CMP_EQUAL_11:
        case CMP_FIND:
            return false;
        case CMP_NOT_EQUAL: return true;
        default: raise_error(err::script::invalid_compare, a, b);
        }
    }
    switch (op) {
    case CMP_EQUAL: case CMP_STRICT_EQUAL: case CMP_SAME: case CMP_EQUAL_10: case CMP_EQUAL_11:
    case CMP_FIND:
        return r == 0;
    case CMP_NOT_EQUAL: return r != 0;
    case CMP_LESSER: return r < 0;
    case CMP_LESSER_EQUAL: return r <= 0;
    case CMP_GREATER: return r > 0;
    case CMP_GREATER_EQUAL: return r >= 0;
    // The sort codes belong to compare_dispatch alone: a caller asking for
    // them here is a fault of the runtime.
    default: report_runtime_error(RT_NO_SWITCH_MATCH, TEV_CALLER_ADDRESS());
    }
}

Cell* action_call(Act slot, const Cell* args, int nargs, const int8_t* refs, int nrefs) {
    TEV_ASSERT(nargs >= 1 && nrefs <= MAX_CALL_REFINEMENTS);
    TEV_ASSERT(slot != Act::form && slot != Act::mold && slot != Act::eval_path && slot != Act::set_path &&
               slot != Act::compare);
    Cell* base = stack_push();
    *base = args[0];
    for (int k = 1; k < nargs; ++k) stack_push_copy(&args[k]);
    ActionFrame f;
    f.args = base;
    f.type = action_dispatch_type(base, slot);
    std::memset(f.refs, -1, sizeof f.refs);
    if (nrefs > 0) std::memcpy(f.refs, refs, size_t(nrefs));
    ActionFn fn = reinterpret_cast<ActionFn>(action_table[f.type][int(slot) - 1]);
    if (!fn) raise_no_action(f.type, int(slot));
    fn(f);
    TEV_CHECK_CELL(base);
    vstack.top = base + 1;
    return base;
}

}  // namespace tev
