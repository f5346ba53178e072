// The language's and the evaluator's own routines: small bridges from the
// library to one runtime service each, the type predicates and the fields of
// system/state they answer. Start-up binds these tables with the other layers'.
#include "interpreter/language_routines.h"
#include <cstring>
#include <string>
#include "datatypes/block.h"
#include "datatypes/callable.h"
#include "datatypes/series.h"
#include "datatypes/tuple.h"
#include "datatypes/word.h"
#include "interpreter/interpreter.h"
#include "interpreter/natives.h"
#include "interpreter/trace.h"
#include "loader/lexer.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/fatal.h"
#include "runtime/float_format.h"
#include "runtime/memory.h"
#include "runtime/value_stack.h"

namespace tev {

namespace {

void quit_return(NativeCall& c, int32_t) { release_and_exit(get_integer(c.args)); }

void set_quiet(NativeCall& c, int32_t) {
    Cell* word = c.args;
    TypeId t = cell_type(word);
    if (t != T_WORD && t != T_SET_WORD && t != T_GET_WORD && t != T_LIT_WORD) routine_expect_arg(cell_type(word), "word");
    word_set_value_in(word, c.args + 1, word_context(word), false);
    c.args[0] = c.args[1];
}

void set_slot_quiet(NativeCall& c, int32_t) {
    Cell* series = c.args;
    TypeId t = cell_type(series);
    if (t != T_BLOCK && t != T_PAREN && t != T_PATH && t != T_LIT_PATH && t != T_SET_PATH && t != T_GET_PATH)
        routine_expect_arg(T_BLOCK, "series");
    if (block_length(series) > 0) *block_head(series) = c.args[1];
    set_unset(c.args);
}

// The shift native's three operations; counts past the width give the fill.
void shift_right(NativeCall& c, int32_t) {
    int32_t data = get_integer(c.args), bits = get_integer(c.args + 1);
    if (bits < 0) bits = 0;
    set_integer(c.args, bits >= 32 ? (data < 0 ? -1 : 0) : data >> bits);
}
void shift_left(NativeCall& c, int32_t) {
    uint32_t data = uint32_t(get_integer(c.args));
    int32_t bits = get_integer(c.args + 1);
    if (bits < 0) bits = 0;
    set_integer(c.args, bits >= 32 ? 0 : int32_t(data << bits));
}
void shift_logical(NativeCall& c, int32_t) {
    uint32_t data = uint32_t(get_integer(c.args));
    int32_t bits = get_integer(c.args + 1);
    if (bits < 0) bits = 0;
    set_integer(c.args, bits >= 32 ? 0 : int32_t(data >> bits));
}

void last_lf_q(NativeCall& c, int32_t) { set_logic(c.args, print_ended_line); }

// The first negative argument raises invalid-arg with it.
void check_not_negative(NativeCall& c, int count) {
    for (int k = 0; k < count; ++k)
        if (get_integer(c.args + k) < 0) raise_error(err::script::invalid_arg, c.args + k);
}

void as_color(NativeCall& c, int32_t) {
    check_not_negative(c, 3);
    uint32_t v[3] = {uint32_t(get_integer(c.args)) % 256, uint32_t(get_integer(c.args + 1)) % 256,
                     uint32_t(get_integer(c.args + 2)) % 256};
    tuple_from_components(c.args, 3, v);
}

// a OR b << 8 OR c << 16 OR d << 24, its bytes first to last.
void as_ipv4(NativeCall& c, int32_t) {
    check_not_negative(c, 4);
    uint32_t packed = uint32_t(get_integer(c.args)) | uint32_t(get_integer(c.args + 1)) << 8 |
                      uint32_t(get_integer(c.args + 2)) << 16 | uint32_t(get_integer(c.args + 3)) << 24;
    uint32_t v[4] = {packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF, packed >> 24};
    tuple_from_components(c.args, 4, v);
}

// UTF-8 sequences from start's position up to pos's index, both in start's buffer.
void count_chars(NativeCall& c, int32_t) {
    SeriesBuffer* b = node_buffer(series_node(c.args));
    uint32_t size = b->tail - b->head;
    uint32_t from = series_index(c.args), to = series_index(c.args + 1);
    if (to > size) to = size;
    const uint8_t* p = b->head_ptr() + from;
    const uint8_t* end = b->head_ptr() + to;
    int32_t n = 0;
    while (p < end) {
        uint8_t lead = *p;
        p += lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        ++n;
    }
    set_integer(c.args, n);
}

void stack_size_q(NativeCall& c, int32_t) { set_integer(c.args, int32_t(vstack.top - vstack.begin)); }

void pick_stack(NativeCall& c, int32_t) {
    int32_t idx = get_integer(c.args);
    int32_t size = int32_t(vstack.top - vstack.begin);
    if (idx > 0 && idx < size) c.args[0] = vstack.begin[idx - 1];
    else set_none(c.args);
}

// The caller's arguments base: the one in force before this call's frame.
void frame_index_q(NativeCall& c, int32_t) {
    const CallFrame* f = frame_top();
    set_integer(c.args, f ? int32_t(f->saved_base) : 0);
}

void collect_calls(NativeCall& c, int32_t) {
    StackScope scope;
    Cell* blk = stack_push_copy(c.args);
    uint32_t depth = frame_depth();
    for (uint32_t i = depth; i-- > 1;) {  // the bottom-most frame is left out
        CallFrame f = *frame_at(i);
        if (!f.symbol) continue;
        Cell* w = stack_push();
        word_from_symbol_in(w, f.symbol, f.function_context ? f.function_context : f.word_context);
        block_append(blk, w);
        Cell index;
        set_integer(&index, int32_t(f.base));
        block_append(blk, &index);
        stack_pop(1);
    }
    set_unset(c.args);
}

void tracing_q(NativeCall& c, int32_t) { set_logic(c.args, trace_active()); }

// Only interpreted code records its evaluation position (library code leaves
// it alone so that errors point at the user's code): a recorded position means
// interpreted code is under way below the caller.
void interpreted_q(NativeCall& c, int32_t) { set_logic(c.args, cell_is(current_evaluation(), T_BLOCK)); }

// Pauses (false) or resumes (true) the events of the trace run under way;
// outside a run tracing stays off.
void trace_switch_routine(NativeCall& c, int32_t) {
    trace_set_switch(get_logic(c.args));
    set_unset(c.args);
}

void float_pretty_switch(NativeCall& c, int32_t) {
    float_pretty = is_truthy(c.args);
    set_unset(c.args);
}

void gc_active_q(NativeCall& c, int32_t) { set_logic(c.args, collector_enabled); }
void gc_series_cycles(NativeCall& c, int32_t) { set_integer(c.args, int32_t(gc_cycle_count())); }
void gc_nodes_cycles(NativeCall& c, int32_t) { set_integer(c.args, int32_t(memory_stats().node_compactions)); }

// A single-type predicate: one comparison of the datatype id.
void is_type(NativeCall& c, int32_t type) { set_logic(c.args, cell_type(c.args) == TypeId(type)); }

// A typeset predicate: one bit test in the current value of its word (the
// global slot given); rebinding the word changes the answer.
void in_typeset(NativeCall& c, int32_t slot) {
    const Cell* ts = context_slot_address_raw(global_context(), uint32_t(slot));
    uint32_t t = cell_type(c.args);
    const uint8_t* bits = cell_payload(ts);
    set_logic(c.args, (bits[t >> 3] & (0x80 >> (t & 7))) != 0);
}

const RoutineDef global_routines[] = {
    {"quit-return", R"~("Stops evaluation and exits the program with a given status" status [integer!] "Process termination value to return")~", quit_return},
    {"set-quiet", R"~("Set an object's field to a value without triggering eventual object's events" word [any-type!] value [any-type!] return: [any-type!])~", set_quiet},
    {"set-slot-quiet", R"~("Set a value in series without triggering eventual owner's events" series [any-type!] value [any-type!])~", set_slot_quiet},
    {"shift-right", R"~("Shift bits to the right" data [integer!] bits [integer!])~", shift_right},
    {"shift-left", R"~("Shift bits to the left" data [integer!] bits [integer!])~", shift_left},
    {"shift-logical", R"~("Shift bits to the right (unsigned)" data [integer!] bits [integer!])~", shift_logical},
    {"last-lf?", R"~("Internal Use Only" return: [logic!])~", last_lf_q},
    {"as-color", R"~("Combine R, G and B values into a tuple" r [integer!] g [integer!] b [integer!])~", as_color},
    {"as-ipv4", R"~("Combine a, b, c and d values into a tuple" a [integer!] b [integer!] c [integer!] d [integer!])~", as_ipv4},
    {"as-rgba", R"~("Combine R, G, B and A color components into a tuple" r [integer!] g [integer!] b [integer!] a [integer!])~", as_ipv4},
    {"count-chars", R"~("Count UTF-8 encoded characters between two positions in a binary series" start [binary!] pos [binary!] return: [integer!])~", count_chars},
    {"stack-size?", R"~(return: [integer!])~", stack_size_q},
    {"pick-stack", R"~(idx [integer!])~", pick_stack},
    {"frame-index?", R"~(return: [integer!])~", frame_index_q},
    {"collect-calls", R"~(blk [block!])~", collect_calls},
    {"tracing?", R"~(return: [logic!])~", tracing_q},
    {"trace-switch", R"~("Internal Use Only" on? [logic!])~", trace_switch_routine},
    {"float-pretty-switch", R"~("Internal Use Only" on? [logic!])~", float_pretty_switch},
};

const RoutineDef field_routines[] = {
    {"system/state/interpreted?", R"~("Return TRUE if called from the interpreter" return: [logic!])~", interpreted_q},
    {"system/state/GC/active?", "return: [logic!]", gc_active_q},
    {"system/state/GC/series-cycles", "return: [integer!]", gc_series_cycles},
    {"system/state/GC/nodes-cycles", "return: [integer!]", gc_nodes_cycles},
};

struct Predicate { const char* name; TypeId type; };
const Predicate single_predicates[] = {
    {"bitset?", T_BITSET}, {"binary?", T_BINARY}, {"block?", T_BLOCK}, {"char?", T_CHAR},
    {"email?", T_EMAIL}, {"file?", T_FILE}, {"float?", T_FLOAT}, {"get-path?", T_GET_PATH},
    {"get-word?", T_GET_WORD}, {"hash?", T_HASH}, {"integer?", T_INTEGER}, {"issue?", T_ISSUE},
    {"lit-path?", T_LIT_PATH}, {"lit-word?", T_LIT_WORD}, {"logic?", T_LOGIC}, {"map?", T_MAP},
    {"none?", T_NONE}, {"pair?", T_PAIR}, {"paren?", T_PAREN}, {"path?", T_PATH},
    {"percent?", T_PERCENT}, {"refinement?", T_REFINEMENT}, {"set-path?", T_SET_PATH},
    {"set-word?", T_SET_WORD}, {"string?", T_STRING}, {"tag?", T_TAG}, {"time?", T_TIME},
    {"typeset?", T_TYPESET}, {"tuple?", T_TUPLE}, {"unset?", T_UNSET}, {"url?", T_URL},
    {"word?", T_WORD}, {"image?", T_IMAGE}, {"date?", T_DATE}, {"money?", T_MONEY}, {"ref?", T_REF},
    {"point2D?", T_POINT2D}, {"point3D?", T_POINT3D}, {"handle?", T_HANDLE}, {"error?", T_ERROR},
    {"action?", T_ACTION}, {"native?", T_NATIVE}, {"datatype?", T_DATATYPE}, {"function?", T_FUNCTION},
    {"object?", T_OBJECT}, {"op?", T_OP}, {"routine?", T_ROUTINE}, {"vector?", T_VECTOR},
};
const char* const typeset_predicates[] = {
    "any-list", "any-block", "any-function", "any-object", "any-path", "any-string", "any-word",
    "series", "number", "immediate", "scalar", "all-word", "any-point", "planar",
};

}  // namespace

std::span<const RoutineDef> language_routines() { return global_routines; }
std::span<const RoutineDef> language_field_routines() { return field_routines; }

void type_predicates_bind() {
    StackScope scope;
    // One spec text for every single-type predicate, lexed once: each takes a
    // deep copy, its own (a spec is handed out as it is, and may be changed).
    const char* single_spec = R"~("Returns true if the value is this type" value [any-type!] return: [logic!])~";
    Cell* lexed = stack_push();
    transcode_utf8(lexed, reinterpret_cast<const uint8_t*>(single_spec), std::strlen(single_spec));
    int32_t is_type_code = routine_entry_code(is_type);
    for (const Predicate& p : single_predicates) {
        StackScope each;
        Cell* spec = stack_push();
        block_copy_deep(lexed, spec);
        Cell* fn = routine_push(spec, nullptr, is_type_code, int32_t(p.type), false);
        Cell* w = stack_push();
        *w = word_from_cstring(p.name);
        word_assign(w, fn);
    }
    for (const char* base : typeset_predicates) {
        std::string spec = std::string("\"Returns true if the value is any type of ") + base +
                           "\" value [any-type!] return: [logic!]";
        Cell word = word_from_cstring((std::string(base) + "!").c_str());
        Cell* fn = routine_make(spec.c_str(), in_typeset, word_index(&word));
        Cell* w = stack_push();
        *w = word_from_cstring((std::string(base) + "?").c_str());
        word_assign(w, fn);
    }
}

}  // namespace tev
