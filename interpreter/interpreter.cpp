// The interpreter: block evaluation, calls with argument fetching, infix operators and paths.
//
// A block is walked by (node, index): its buffer may move whenever something
// allocates, so the buffer is re-read after every step and values taken from it
// are copied first. The block being walked stays reachable through its cell on
// the value stack (a copy, or the argument of a native that is done with it),
// which then takes its value.
#include "interpreter/interpreter.h"
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/callable.h"
#include "datatypes/evaluation_hooks.h"
#include "datatypes/event.h"
#include "datatypes/map.h"
#include "datatypes/object.h"
#include "datatypes/registry.h"
#include "datatypes/word.h"
#include "interpreter/loop_rows.h"
#include "interpreter/natives.h"
#include "interpreter/routine_entries.h"
#include "interpreter/trace.h"
#include "os/os.h"
#include "runtime/autoload.h"
#include "runtime/context_table.h"
#include "runtime/error_prepare.h"
#include "runtime/fatal.h"
#include "runtime/memory.h"
#include "runtime/symbols.h"
#include "runtime/type_list.h"

namespace tev {

PendingEvents pending_events{};
PendingExit pending_exit;
static Cell exit_cells[2];
static Cell current_eval_cell;
static uintptr_t machine_stack_origin = 0;  // where evaluation started on the machine stack
// Evaluation below this address raises stack-overflow (the stack grows down on
// every target we build for).
// Atomic because Ctrl+C moves it from a signal handler (see interp_request_interrupt).
static std::atomic<uintptr_t> machine_stack_limit{0};
static std::atomic<bool> interrupt_armed{false};
#ifdef _WIN32
static size_t machine_stack_budget = 700 * 1024;
#else
static size_t machine_stack_budget = 6 * 1024 * 1024;
#endif

static void machine_stack_limit_update() {
    uintptr_t origin = machine_stack_origin;
    machine_stack_limit.store(origin > machine_stack_budget ? origin - machine_stack_budget : 0, std::memory_order_relaxed);
}

Cell* exit_value() { return &exit_cells[0]; }
Cell* exit_name() { return &exit_cells[1]; }
Cell* current_evaluation() { return &current_eval_cell; }

void exit_as_exception() {
    uint32_t code = pending_exit;
    pending_exit = 0;
    runtime_throw(code);
}

void exit_from_exception(const LanguageThrow& t) {
    if (t.code == THROW_ERROR) throw t;
    pending_exit = t.code;
}

static void kstack_mark();
static Cell* call_handler_in_place(Cell* fnslot, uint32_t count);
static void interrupt_take();

static void raise_pending_exit() {
    if (pending_exit) exit_as_exception();
}

void interp_init() {
    static bool rooted = false;
    evaluation_hooks.eval_block = eval_block;
    evaluation_hooks.call_with_args = [](const Cell* fn, const Cell* args, uint32_t count) {
        return call_with_args(fn, args, count);
    };
    evaluation_hooks.call_handler = call_handler_in_place;
    evaluation_hooks.word_value = word_value_cell;
    evaluation_hooks.current_evaluation = current_evaluation;
    evaluation_hooks.current_call_word = current_call_word;
    evaluation_hooks.check_machine_stack = interp_check_machine_stack;
    evaluation_hooks.raise_pending_exit = raise_pending_exit;
    evaluation_hooks.tracing = &trace_switch;
    if (const char* which = std::getenv("TEV_EVALUATOR")) interp_set_stepping(std::strcmp(which, "step") == 0);
    machine_stack_origin = uintptr_t(__builtin_frame_address(0));
    machine_stack_limit_update();
    set_unset(&current_eval_cell);
    set_unset(&exit_cells[0]);
    set_none(&exit_cells[1]);
    if (!rooted) {
        rooted = true;
        gc_add_root(&current_eval_cell);
        gc_add_root(&exit_cells[0]);
        gc_add_root(&exit_cells[1]);
        gc_add_mark_hook(kstack_mark);
    }
    pending_exit = 0;
}

void interp_set_stepping(bool on) { pending_events.on.step = on; }
bool interp_stepping() { return pending_events.on.step != 0; }

size_t interp_machine_stack_budget() { return machine_stack_budget; }

void interp_set_machine_stack_budget(size_t bytes) {
    machine_stack_budget = bytes;
    if (machine_stack_origin) machine_stack_limit_update();
}

// Both the stack overflow and a pending Ctrl+C come here, off the hot path.
[[gnu::noinline]] static void machine_stack_limit_reached(uintptr_t here) {
    if (interrupt_armed.exchange(false, std::memory_order_relaxed)) {
        machine_stack_limit_update();
        if (os::interrupt_pending()) halt_on_interrupt();
        if (here >= machine_stack_limit.load(std::memory_order_relaxed)) return;
    }
    raise_error(err::internal::stack_overflow);
}

void interp_check_machine_stack() {
    uintptr_t here = uintptr_t(__builtin_frame_address(0));
    if (here < machine_stack_limit.load(std::memory_order_relaxed)) machine_stack_limit_reached(here);
}

// The limit moves out of every frame's reach: the next block to run takes
// the slow path of the stack check, so the evaluator tests nothing more per
// step for the sake of Ctrl+C. Only lock-free stores: this runs in a signal handler.
void interp_request_interrupt() {
    interrupt_armed.store(true, std::memory_order_relaxed);
    machine_stack_limit.store(UINTPTR_MAX, std::memory_order_relaxed);
    __atomic_store_n(&pending_events.on.halt, uint8_t(1), __ATOMIC_RELAXED);
}

// The evaluation loop's side of Ctrl+C: C++ code that evaluates meets it at
// its next block through the stack limit, the loop at its next step through
// the halt event. Whichever comes first takes it.
[[gnu::noinline]] static void interrupt_take() {
    __atomic_store_n(&pending_events.on.halt, uint8_t(0), __ATOMIC_RELAXED);
    if (!interrupt_armed.exchange(false, std::memory_order_relaxed)) return;
    machine_stack_limit_update();
    if (os::interrupt_pending()) halt_on_interrupt();
}

bool is_truthy_strict(const Cell* v) {
    if (cell_is(v, T_UNSET)) raise_error(err::script::no_return);
    return is_truthy(v);
}

// ================================================================== words

// Where a context's cell and values are, remembered by context node while no
// buffer has moved (see buffer_epoch): a word lookup then follows a short chain
// of reads instead of two node resolutions. The values of a context that keeps
// them on the value stack move with every call, so for those the context cell
// is read each time; any other context's values only change by
// growing, which moves buffers.
struct alignas(32) ContextCacheEntry {
    uint64_t epoch = 0;
    // Never 0, so that an unbound word always misses; an entry starts out
    // naming a node that cannot exist.
    NodeRef context = ~NodeRef(0);
    uint32_t header = 0;          // the context cell's header
    union {
        Cell* values_cells = nullptr;  // not on the stack: its values (nullptr when none)
        const Cell* context_cell;      // on the stack: the context cell, whose values word says where they are
    };
    Cell* words_cells = nullptr;  // an object's words (their slot-set flags), else nullptr
};
static_assert(sizeof(ContextCacheEntry) == 32, "an entry is found by a shift, in both widths");
static ContextCacheEntry context_cache[64];

// Most words a script reads name natives, operators and its own globals: the
// global context's values, held apart (see held_global_values), answer them
// with one test of the context, without finding an entry or asking where its
// values live.

// The entry of ctx filled afresh; nullptr for an unbound word's context (0).
[[gnu::noinline]] static const ContextCacheEntry* context_cache_fill(NodeRef ctx) {
    if (!ctx) return nullptr;
    ContextCacheEntry& e = context_cache[ctx & 63];
    const Cell* cc = node_buffer(ctx)->cells();
    e.epoch = buffer_epoch;
    e.context = ctx;
    e.header = cc->header;
    if (cc->header & CTX_ON_STACK) {
        e.context_cell = cc;
        e.words_cells = nullptr;
        return &e;
    }
    e.values_cells = context_values(ctx);
    uint32_t kind = (cc->header & CTX_KIND_MASK) >> CTX_KIND_SHIFT;
    if (kind == CTX_KIND_GLOBAL && e.values_cells && ctx == global_context())
        held_global_values = {ctx, e.values_cells};
    bool object = kind == CTX_KIND_OBJECT;
    e.words_cells = e.values_cells && object ? context_word_at(ctx, 0) : nullptr;
    return &e;
}

// word_slot for a word of any context but the global one and the running
// function's: found through the context cache.
template <bool plain> __attribute__((always_inline)) static inline Cell* word_slot_cached(const Cell* word) {
    NodeRef ctx = word_context(word);
    uint32_t index = uint32_t(word_index(word));
    const ContextCacheEntry* e = &context_cache[ctx & 63];
    if (__builtin_expect(e->context != ctx || e->epoch != buffer_epoch, 0)) {
        e = context_cache_fill(ctx);
        if (!e) return nullptr;
    }
    if (index == uint32_t(WORD_NO_INDEX)) return nullptr;
    if (e->header & CTX_ON_STACK) {
        uint32_t values = context_cell_values(e->context_cell);
        return values ? vstack.begin + (values - 1) + index : nullptr;
    }
    if (plain && e->words_cells) {
        if (object_handlers(node_buffer(ctx)->cells() + 1)) return nullptr;
        context_mark_changed(ctx, index);
    }
    return e->values_cells ? e->values_cells + index : nullptr;
}

// An assignment's lookup past those two tests: out of line, so that an
// object field's marks do not weigh on every set-word of the loop.
[[gnu::noinline]] static Cell* word_slot_plain_cached(const Cell* word) { return word_slot_cached<true>(word); }

// The value cell of a bound word, or nullptr when its context has no values
// (a function context whose call is not running) or the word is unbound. For
// an assignment (`plain`), also nullptr for a field of an object with change
// handlers: they need the full assignment. A field of any other object is
// marked as set, as the full assignment marks it, its value to be stored next.
// The global context's words and the running function's, most of what code
// reads and sets, take one test each before the cache.
template <bool plain> __attribute__((always_inline)) static inline Cell* word_slot(const Cell* word) {
    NodeRef ctx = word_context(word);
    uint32_t index = uint32_t(word_index(word));
    if (ctx == held_global_values.context && index != uint32_t(WORD_NO_INDEX))
        return held_global_values.values + index;
    if (ctx == running_function.context && index != uint32_t(WORD_NO_INDEX)) {
        TEV_ASSERT(context_values_word(ctx) == stack_index_of(running_function.values) + 1);
        return running_function.values + index;
    }
    if constexpr (plain) return word_slot_plain_cached(word);
    else return word_slot_cached<false>(word);
}

// Inline at every use (as integer_op_inline): left to itself, the compiler
// kept a call of it on the loop's path of an operator after a paren.
__attribute__((always_inline)) static inline Cell* word_value_fast(const Cell* word) {
    return word_slot<false>(word);
}
// The value cell of a word whose assignment needs no more than a copy.
__attribute__((always_inline)) static inline Cell* word_slot_plain(const Cell* word) { return word_slot<true>(word); }

// Whether a word that has no value cell has no value at all: unbound, or
// bound to a function's context whose call is not running. Self and
// unresolved words are left to the checked lookup.
static inline bool word_unreadable(const Cell* word) {
    return !word_context(word) || word_index(word) != WORD_NO_INDEX;
}

// The checked lookup, for words that are not simply bound (raises as the context layer does).
[[gnu::noinline]] static Cell* word_value_slow(const Cell* word) {
    if (word_unreadable(word)) raise_error(err::script::not_defined, word);
    return word_get_value(word);  // self and unresolved words: the checked lookup
}

static inline Cell* word_value_checked(const Cell* word) {
    if (Cell* v = word_value_fast(word)) return v;
    return word_value_slow(word);
}

// An unset word that a part made on first use defines: that part is made and
// the word read again.
[[gnu::noinline]] static Cell* word_value_loaded(const Cell* word, Cell* unset) {
    if (!autoload(word_symbol(word))) return unset;
    return word_value_checked(word);
}

static inline Cell* word_value_defined(const Cell* word) {
    Cell* v = word_value_checked(word);
    if (__builtin_expect(cell_is(v, T_UNSET) && autoload_pending, 0)) return word_value_loaded(word, v);
    return v;
}

Cell* word_value_cell(const Cell* word) { return word_value_defined(word); }
const Cell* word_value_plain(const Cell* word) { return word_value_fast(word); }

// An assignment that is more than a copy into the word's slot: the context
// layer's, which raises, runs change handlers and keeps protections.
[[gnu::noinline]] static void word_assign_full(const Cell* word, const Cell* value) {
    NodeRef ctx = word_context(word);
    if (!ctx) raise_error(err::script::not_defined, word);
    Cell w = *word;
    word_set_value(&w, value);
}

// word_assign where the evaluator sets words: the plain case inline.
__attribute__((always_inline)) static inline void word_assign_inline(const Cell* word, const Cell* value) {
    if (Cell* slot = word_slot_plain(word)) {
        Cell v = *value;
        *slot = v;
        return;
    }
    word_assign_full(word, value);
}

void word_assign(const Cell* word, const Cell* value) { word_assign_inline(word, value); }

void word_from_symbol_in(Cell* out, uint32_t symbol, NodeRef context) {
    *out = context ? word_lookup_in_context(context, int32_t(symbol)) : word_from_symbol(int32_t(symbol));
}

// ================================================================== calls

// The word that names a call, in error reports and traces.
void current_call_word(Cell* out) {
    for (uint32_t i = frame_depth(); i-- > 0;) {
        const CallFrame* f = frame_at(i);
        if (f->symbol) {
            word_from_symbol_in(out, f->symbol, f->word_context);
            return;
        }
    }
    set_none(out);
}

// Raise with the call word as arg1 (the innermost call when `word` is null).
[[noreturn]] static void raise_with_call_word(ErrCode code, const Cell* word, const Cell* a2,
                                              const Cell* a3) {
    Cell w;
    if (word) w = *word;
    else current_call_word(&w);
    raise_error(code, &w, a2, a3);
}

// Byte k of a typeset's 12 bytes (words 1-3 as stored), bit 7 first. Every
// type id is below 64, so its byte lies in words 1 and 2, which read together
// as one little-endian 64-bit number hold type t at bit t ^ 7 (the bit order
// within each byte reversed): one shift where every argument check used to
// pick a word and a byte.
static_assert(std::endian::native == std::endian::little, "typeset bytes are read from words");
static_assert(T_MAX_ID < 64, "a type's typeset bit lies in words 1 and 2");
static inline bool typeset_has(const Cell* ts, TypeId t) {
    uint64_t low = uint64_t(ts->w1) | uint64_t(ts->w2) << 32;
    return (low >> (uint32_t(t) ^ 7)) & 1;
}

[[noreturn]] static void raise_arg_type(const Cell* entry, const Cell* value, const Cell* fn_word);

static inline bool arg_type_ok(const Cell* entry, const Cell* value) { return typeset_has(entry, cell_type(value)); }

static inline void check_arg_type(const Cell* entry, const Cell* value, const Cell* fn_word) {
    if (!arg_type_ok(entry, value)) raise_arg_type(entry, value, fn_word);
}

// expect_arg's second and third arguments: the value's type and the argument's word.
static void arg_type_parts(const Cell* entry, const Cell* value, Cell* type, Cell* arg) {
    set_datatype(type, cell_type(value));
    word_from_symbol_in(arg, uint32_t(spec_cache_arg_symbol(entry)), 0);
}

static void raise_arg_type(const Cell* entry, const Cell* value, const Cell* fn_word) {
    Cell type, arg;
    arg_type_parts(entry, value, &type, &arg);
    raise_with_call_word(err::script::expect_arg, fn_word, &type, &arg);
}

// b: blk's buffer as it is now (the caller has resolved it since its last allocation).
static uint32_t eval_expr(const Cell* blk, SeriesBuffer* b, uint32_t i, bool no_infix);
static Cell* path_simple_callable(const Cell* path_in, Cell* word);
static inline uint32_t eval_infix(const Cell* blk, uint32_t i, uint32_t start, Cell* out);

// Where a call's refinements come from: the path elements after the function.
struct PathRefs {
    const Cell* path;   // on the stack
    uint32_t first;     // index of the first refinement element
};

// Symbol (alias-resolved) of a path element naming a refinement.
static uint32_t refinement_symbol(const Cell* element) {
    Cell e = *element;
    if (cell_is(&e, T_GET_WORD)) e = *word_value_checked(&e);
    if (!cell_is(&e, T_REFINEMENT) && !cell_is(&e, T_WORD)) raise_error(err::script::bad_refine, element);
    return uint32_t(symbol_resolve_alias(word_symbol(&e)));
}

// A value that evaluates to itself (or a word holding such a value), pushed
// without a full expression step; false for anything else. Only while no trace
// runs, since a step reports events.
// Types that evaluate to themselves: 1; words: 2.
static constexpr struct SimpleTypes {
    uint8_t kind[256] = {};
    constexpr SimpleTypes() {
        for (TypeId t : {T_INTEGER, T_FLOAT, T_STRING, T_BLOCK, T_CHAR, T_NONE, T_LOGIC, T_DATATYPE, T_PERCENT,
                         T_FILE, T_URL, T_TIME, T_PAIR, T_TUPLE})
            kind[t] = 1;
        kind[T_WORD] = 2;
    }
} simple_types;
// Word values that a word does not simply give: unset raises, callables call.
static constexpr uint64_t NOT_SIMPLE_VALUES = (1ull << T_UNSET) | (1ull << T_NATIVE) | (1ull << T_ACTION) |
                                               (1ull << T_FUNCTION) | (1ull << T_ROUTINE) | (1ull << T_OP);
static_assert(T_MAX_ID < 64);

// The value a simple cell gives (itself, or a word's plain value), read in
// place; nullptr for any other.
__attribute__((always_inline)) static inline const Cell* simple_value(const Cell* v) {
    switch (simple_types.kind[cell_type(v)]) {
    case 1: return v;
    case 2: {
        const Cell* value = word_value_fast(v);
        if (!value || ((NOT_SIMPLE_VALUES >> cell_type(value)) & 1)) return nullptr;
        return value;
    }
    default: return nullptr;
    }
}

// simple_value pushed; false, nothing pushed, for any other cell. (Written
// out rather than over simple_value: the loop's steps come out shorter.)
__attribute__((always_inline)) static inline bool push_simple(const Cell* v) {
    switch (simple_types.kind[cell_type(v)]) {
    case 1:
        stack_push_copy(v);
        return true;
    case 2: {
        const Cell* value = word_value_fast(v);
        if (!value || ((NOT_SIMPLE_VALUES >> cell_type(value)) & 1)) return false;
        stack_push_copy(value);
        return true;
    }
    default:
        return false;
    }
}

// Fetches one argument described by `entry` (an argument cell of the cached spec)
// and pushes it. Returns the new block index.
static inline uint32_t fetch_arg(const Cell* blk, uint32_t i, const Cell* entry, const Cell* fn_word,
                                 bool right_of_op, bool quoted) {
    uint32_t kind = (entry->header >> CACHE_KIND_SHIFT) & 3;
    SeriesBuffer* b = node_buffer(series_node(blk));
    if (i >= b->cell_count()) {
        if (typeset_has(entry, T_UNSET)) { stack_push(); return i; }
        Cell arg;
        word_from_symbol_in(&arg, uint32_t(spec_cache_arg_symbol(entry)), 0);
        raise_with_call_word(err::script::no_arg, fn_word, &arg, nullptr);
    }
    if (kind == ARG_EVALUATED && !quoted) {
        Cell* at = vstack.top;
        if (!trace_switch && push_simple(b->cells() + i)) {
            // A simple value then operators: the operators are looked up once, here.
            if (!right_of_op) {
                i = eval_infix(blk, i + 1, i, at);
                if (pending_exit) return i;
            } else {
                ++i;
            }
            check_arg_type(entry, at, fn_word);
            return i;
        }
        i = eval_expr(blk, b, i, right_of_op);
        if (pending_exit) return i;
        check_arg_type(entry, at, fn_word);
        return i;
    }
    Cell* at = stack_push_copy(node_buffer(series_node(blk))->cells() + i);
    check_arg_type(entry, at, fn_word);
    return i + 1;
}

// How the loop opens a refined call whose refinements it knows (see
// loop_exact_open): its record's pos and flag.
struct RefinedPlan {
    uint32_t pos;
    uint8_t flag;
};

// A callable's spec cache (its argument entries), remembered by the callable's
// node while no buffer moves: a call then skips resolving two nodes in a chain.
// The natives and actions are made one after another at start-up, their nodes
// a few apart: with 64 entries, two of them as common as `append` and `copy`
// took one entry and put each other out at every call.
struct SpecCacheEntry {
    uint64_t epoch;
    const Cell* entries;     // the spec cache block's cells
    NodeRef more;            // the callable's node (word 3)
    uint32_t count;
    // The refinement that a call `word/refinement` last named (-1: none
    // since the entry was filled) and the plan of that call, so that the
    // next such call finds it with one compare where it would walk the
    // entries.
    int32_t refined_symbol;
    RefinedPlan refined;
};
constexpr uint32_t SPEC_CACHE_ENTRIES = 256;
static SpecCacheEntry spec_cache_entries[SPEC_CACHE_ENTRIES];

static inline SpecCacheEntry& spec_cache_entry(const Cell* fn) {
    return spec_cache_entries[callable_more(fn) & (SPEC_CACHE_ENTRIES - 1)];
}

[[gnu::noinline]] static SpecCacheEntry& spec_cache_fill(const Cell* fn) {
    SpecCacheEntry& e = spec_cache_entry(fn);
    SeriesBuffer* b = node_buffer(callable_spec_cache(fn));
    e.epoch = buffer_epoch;
    e.more = callable_more(fn);
    e.entries = b->cells();
    e.count = b->cell_count();
    e.refined_symbol = -1;
    return e;
}

// The entry of fn, current: the refinement it remembers may be set.
static inline SpecCacheEntry& spec_cache_current(const Cell* fn) {
    SpecCacheEntry& e = spec_cache_entry(fn);
    if (__builtin_expect(e.more != callable_more(fn) || e.epoch != buffer_epoch, 0)) return spec_cache_fill(fn);
    return e;
}

static inline const SpecCacheEntry& spec_cache_of(const Cell* fn) { return spec_cache_current(fn); }

static inline const Cell* spec_entries_of(const Cell* fn) { return spec_cache_of(fn).entries; }

// A caller that wants an argument's final value (call_with_args_reading): read
// when the function whose frame is at `depth` ends its body.
struct ArgCapture {
    Cell* out = nullptr;
    uint32_t depth = 0;
    uint32_t index = 0;
};
static ArgCapture arg_capture;

static inline Cell* eval_block_inline(const Cell* block);
static Cell* loop_eval_block(Cell* slot);

// A function's value once its body ended with *r: into *base, a return's or
// exit's value instead when one ended it. False when another exit is pending
// (the caller unwinds).
static inline bool function_result(Cell* base, const Cell* r) {
    if (__builtin_expect(pending_exit != 0, 0)) {
        if (pending_exit != THROW_RETURN && pending_exit != THROW_EXIT) return false;
        if (pending_exit == THROW_RETURN) *base = exit_cells[0];
        else set_unset(base);
        pending_exit = 0;
        set_unset(&exit_cells[0]);
        return true;
    }
    *base = *r;
    return true;
}

// Runs a function whose arguments (and refinement and local slots) are pushed
// from `base`, its frame on top; leaves the result in *base. False when an exit
// other than return or exit is pending (the caller unwinds). A caller that
// knows no trace runs (`may_trace` false) has it without the trace's steps.
template <bool may_trace>
__attribute__((always_inline)) static inline bool run_function_as(const Cell* fn_in, Cell* base, const Cell* blk,
                                                                  uint32_t i, const Cell* word) {
    Cell fn = *fn_in;
    Cell body = *function_body(&fn);
    frame_enter_function(function_context(&fn));
    uint32_t depth = frame_depth();
    Cell* mark = vstack.top;
    Cell* r;
    bool traced = may_trace && trace_active();
    bool was_on = trace_switch;
    // Only a function that switches tracing puts the switch back: `trace false`
    // run inside a plain function must outlive its call.
    bool switches = traced && (fn.header & (FUNCTION_NO_TRACE | FUNCTION_TRACE));
    if (traced) {
        trace_event(TRACE_CALL, blk, int32_t(i), &fn, word);
        if (fn.header & FUNCTION_NO_TRACE) trace_set_switch(false);
        else if (fn.header & FUNCTION_TRACE) trace_set_switch(true);
        trace_event(TRACE_PROLOG, &body, 0, &fn, word);
    }
    try {
        r = eval_block_inline(&body);
    } catch (const LanguageThrow& t) {
        if (switches) trace_set_switch(was_on);
        exit_from_exception(t);
        frames_unwind_to(depth);
        vstack.top = mark;
        r = stack_push();
    }
    if (__builtin_expect(arg_capture.out != nullptr, 0) && arg_capture.depth == depth)
        *arg_capture.out = base[arg_capture.index];
    if (traced) trace_event(TRACE_EPILOG, &body, 0, &fn, word);
    if (switches) trace_set_switch(was_on);
    return function_result(base, r);
}

static bool run_function(const Cell* fn_in, Cell* base, const Cell* blk, uint32_t i, const Cell* word) {
    return run_function_as<true>(fn_in, base, blk, i, word);
}

// Fetches plain arguments k to `plain` of the call whose frame is on top (its
// callable in *fnslot, just below the frame) and checks their types. Returns
// the block index after them; stops early when an exit is pending. b and
// entries are kept current.
__attribute__((always_inline)) static inline uint32_t fetch_plain_args(const Cell* blk, SeriesBuffer*& b, uint32_t i,
                                                                       const Cell* fnslot, const Cell* word,
                                                                       const Cell*& entries, uint32_t k, uint32_t plain) {
    uint64_t epoch = buffer_epoch;
    for (; k <= plain; ++k) {
        Cell* at = vstack.top;
        if (i >= b->cell_count()) {
            Cell entry = spec_entries_of(fnslot)[k];
            if (!typeset_has(&entry, T_UNSET)) {
                Cell arg;
                word_from_symbol_in(&arg, uint32_t(spec_cache_arg_symbol(&entry)), 0);
                raise_with_call_word(err::script::no_arg, word, &arg, nullptr);
            }
            stack_push();
            continue;
        }
        if (!trace_switch && push_simple(b->cells() + i)) i = eval_infix(blk, i + 1, i, at);
        else i = eval_expr(blk, b, i, false);
        if (__builtin_expect(pending_exit != 0, 0)) return i;
        if (__builtin_expect(epoch != buffer_epoch, 0)) {  // the argument may have moved them
            entries = spec_entries_of(fnslot);
            b = node_buffer(series_node(blk));
            epoch = buffer_epoch;
        }
        check_arg_type(entries + k, at, word);
    }
    return i;
}

// Pushes what a simple call of a function pushes after its arguments (see
// CALL_PLAN_SIMPLE): a false for each refinement and the /local slot, a none
// for each of their words.
__attribute__((always_inline)) static inline void push_call_plan_tail(const Cell* entries) {
    uint32_t tail = (entries->header >> CALL_PLAN_TAIL_SHIFT) & 63;
    if (!tail) return;
    uint32_t falses = spec_cache_tail_falses(entries);
    if (vstack.top + tail + 1 >= vstack.end) raise_stack_overflow();
    for (uint32_t k = 0; k < tail; ++k, falses >>= 1) {
        if (falses & 1) set_logic(vstack.top++, false);
        else set_none(vstack.top++);
    }
}

// The end of every call finds the frames and the value stack as the call
// left them for its callee: the callee popped each frame it pushed, so the
// call's own frame (at `depth`) is on top with its arguments base, and
// nothing below that base was taken.
static inline void check_call_balance(uint32_t depth, const Cell* base) {
    TEV_ASSERT(frame_depth() == depth && vstack.base == base && vstack.top >= base);
}

// A native's, action's or routine's frame over the arguments from base, every
// refinement off.
static inline NativeCall native_call_over(Cell* base) {
    NativeCall call;
    call.args = base;
    std::memset(call.refs, -1, sizeof call.refs);
    return call;
}

// The frame of the native that the loop calls with its call frame at `depth`
// (any call it makes has a deeper one), over the arguments from base, every
// refinement off. Not on the machine stack: the loop's function would then
// have to clean it up when an error passes, which costs a second unwind.
static NativeCall native_calls[FRAME_STACK_RECORDS + 1];
static inline NativeCall& native_call_at(uint32_t depth, Cell* base) {
    NativeCall& call = native_calls[depth];
    call.args = base;
    std::memset(call.refs, -1, sizeof call.refs);
    return call;
}

// An error raised in a native the loop called itself reaches the loop as
// this pending code, which never travels further: the loop takes it right
// after the call (loop_native_failed) and leaves as for its own errors.
void native_raise_prepared(const NativeCall& c) {
    if (&c < native_calls || &c > native_calls + FRAME_STACK_RECORDS) throw LanguageThrow{THROW_ERROR};
    pending_exit = THROW_ERROR;
}

void native_raise_value(const NativeCall& c, const Cell* error) {
    error_value_prepare(error);
    native_raise_prepared(c);
}

// Runs a native, action or routine (`ft`: its type, an operator's source type)
// on the frame given. The one place the interpreter enters C++ code for a call.
// The result slot is the frame's first cell; a callable without arguments
// would find it at the top, not yet written, and one that keeps it (top =
// args + 1) before it allocates would have the collector mark whatever an
// earlier call left there. So that slot is always pushed, unset, first.
__attribute__((always_inline)) static inline void invoke_native(TypeId ft, const Cell* fn, NativeCall& call) {
    if (vstack.top == call.args) [[unlikely]] stack_push();
    if (ft == T_NATIVE) native_entry(native_index(fn))(call);
    else if (ft == T_ACTION) action_entry_table[native_index(fn)](call);
    else if (ft == T_ROUTINE) routine_invoke(fn, call);
    else report_runtime_error(RT_NO_SWITCH_MATCH, TEV_CALLER_ADDRESS());  // callers pass only these types
}

// Ends a call made from a word: its result replaces the callable's cell below the frame.
static inline void call_done(Cell* fnslot, const Cell* base, uint32_t depth) {
    check_call_balance(depth, base);
    frame_pop_keep();
    *fnslot = *base;
    vstack.top = fnslot + 1;
}

// Ends a call that an exit leaves: a placeholder result, the callers stop at the exit.
static inline void call_left(Cell* fnslot, const Cell* base, uint32_t depth) {
    check_call_balance(depth, base);
    frame_pop_drop();
    vstack.top = fnslot;
    stack_push();
}

// The common call, from a word naming a callable whose plain arguments are all
// evaluated, without refinements, while no trace runs: the arguments are
// fetched and the refinement and local slots filled as the spec cache's first
// cell describes, without walking the spec. Pushes the result.
static uint32_t call_plain(const Cell* blk, SeriesBuffer* b, uint32_t i, const Cell* fn_in, const Cell* word_in,
                           const Cell* entries) {
    Cell* fnslot = stack_push_copy(fn_in);  // keeps spec and body alive
    Cell word = *word_in;
    TypeId ft = cell_type(fnslot);
    bool is_function = ft == T_FUNCTION;
    frame_push(is_function ? FRAME_FUNCTION : FRAME_NATIVE,
               uint8_t(FRAME_INTERPRETED | (is_function ? FRAME_IN_FUNCTION : 0)), uint32_t(word_symbol(&word)), word_context(&word));
    Cell* base = vstack.base;
    uint32_t depth = frame_depth();
    uint32_t plain = spec_cache_plain_count(entries);
    i = fetch_plain_args(blk, b, i, fnslot, &word, entries, 1, plain);
    if (__builtin_expect(pending_exit != 0, 0)) goto unwind_pending;
    if (is_function) {
        push_call_plan_tail(entries);  // kept current by fetch_plain_args
        if (!run_function(fnslot, base, blk, i, &word)) goto unwind_pending;
    } else {
        NativeCall call = native_call_over(base);
        invoke_native(ft, fnslot, call);
        if (__builtin_expect(pending_exit != 0, 0)) goto unwind_pending;
        TEV_CHECK_CELL(base);
    }
    call_done(fnslot, base, depth);
    return i;

unwind_pending:
    call_left(fnslot, base, depth);
    return i;
}

// ================================================================== conditionals

// True when cell k of a block is a word naming an operator: a block just
// before it is that operator's left operand, not an argument of its own.
static inline bool operator_at(SeriesBuffer* b, uint32_t k) {
    if (k >= b->cell_count()) return false;
    const Cell* c = b->cells() + k;
    if (!cell_is(c, T_WORD)) return false;
    const Cell* v = word_value_fast(c);
    return v && cell_is(v, T_OP);
}

// A branch of one value that gives itself, or a word's plain value, is not
// entered as a block: nothing between its start and end could raise, call or
// look at the position, so its result is all it would show.
__attribute__((always_inline)) static inline bool push_simple_branch(const Cell* branch) {
    SeriesBuffer* b = node_buffer(series_node(branch));
    uint32_t i = series_index(branch);
    return i + 1 == b->cell_count() && push_simple(b->cells() + i);
}

// The value of such a branch, read in place; nullptr for any other.
__attribute__((always_inline)) static inline const Cell* simple_branch_value(const Cell* branch) {
    SeriesBuffer* b = node_buffer(series_node(branch));
    uint32_t i = series_index(branch);
    return i + 1 == b->cell_count() ? simple_value(b->cells() + i) : nullptr;
}

// The branch a conditional takes, evaluated where the native would evaluate
// it (see eval_block_at).
static inline Cell* eval_branch(Cell* branch) {
    if (push_simple_branch(branch)) return vstack.top - 1;
    return loop_eval_block(branch);
}

// How many literal blocks follow at i for a conditional (`either` two, `if`
// and `unless` one) that it can take as they stand; 0 when they are not
// literal blocks or an operator follows them.
static inline uint32_t literal_branch_count(SeriesBuffer* b, uint32_t i, uint32_t native) {
    uint32_t blocks = native == NATIVE_EITHER ? 2 : 1;
    const Cell* next = b->cells() + i;
    if (i + blocks > b->cell_count() || !cell_is(next, T_BLOCK) || (blocks == 2 && !cell_is(next + 1, T_BLOCK)) ||
        operator_at(b, i + blocks))
        return 0;
    return blocks;
}

// The literal branch (0: the first, 1: the second) a conditional takes on
// the condition at base, or -1 for none, base then none (the call's value).
// never_unset: the caller knows the condition is set, so `either` has
// nothing to raise.
template <bool never_unset = false> static inline int literal_branch_taken(uint32_t native, Cell* base) {
    if (native == NATIVE_EITHER) {
        if constexpr (never_unset) {
            TEV_ASSERT(!cell_is(base, T_UNSET));
            return is_truthy(base) ? 0 : 1;
        }
        else return is_truthy_strict(base) ? 0 : 1;
    }
    if (is_truthy(base) == (native == NATIVE_IF)) return 0;
    set_none(base);
    return -1;
}

// Pushes the literal branches at `next` as the native's arguments (the one
// taken is evaluated in its cell, as the native evaluates it): the first.
static inline Cell* push_literal_branches(const Cell* next, uint32_t blocks) {
    Cell* branch = stack_push_copy(next);
    if (blocks == 2) stack_push_copy(next + 1);
    return branch;
}

// push_literal_branches, then the decision on the condition at base: the
// branch to run, or nullptr with none as the call's value.
static inline Cell* take_literal_branch(const Cell* next, uint32_t blocks, uint32_t native, Cell* base) {
    Cell* branch = push_literal_branches(next, blocks);
    int taken = literal_branch_taken(native, base);
    return taken < 0 ? nullptr : branch + taken;
}

// `if`, `unless` and `either` given literal blocks, and `any` and `all` given a
// literal block (none of them followed by an operator), run here instead of
// through their natives: the caller has checked that the word still holds the
// native and that no trace runs. The call keeps the native's frame (same kind,
// word and depth, the callable and arguments where the native would have
// them), so an error inside names the same call, and each block is evaluated
// as the native evaluates it. A branch given by an expression goes through the
// native, its condition already fetched.
static uint32_t call_conditional(const Cell* blk, SeriesBuffer* b, uint32_t i, const Cell* fn_in,
                                 const Cell* word_in, const Cell* entries) {
    Cell* fnslot = stack_push_copy(fn_in);
    Cell word = *word_in;
    frame_push(FRAME_NATIVE, FRAME_INTERPRETED, uint32_t(word_symbol(&word)), word_context(&word));
    Cell* base = vstack.base;
    uint32_t depth = frame_depth();
    uint32_t native = native_index(fnslot);
    i = fetch_plain_args(blk, b, i, fnslot, &word, entries, 1, 1);
    if (__builtin_expect(pending_exit != 0, 0)) goto unwind_pending;
    {
        uint32_t blocks = literal_branch_count(b, i, native);
        if (!blocks) {
            i = fetch_plain_args(blk, b, i, fnslot, &word, entries, 2, spec_cache_plain_count(entries));
            if (__builtin_expect(pending_exit != 0, 0)) goto unwind_pending;
            NativeCall call = native_call_over(base);
            invoke_native(T_NATIVE, fnslot, call);
            if (__builtin_expect(pending_exit != 0, 0)) goto unwind_pending;
            TEV_CHECK_CELL(base);
        } else {
            Cell* branch = take_literal_branch(b->cells() + i, blocks, native, base);
            i += blocks;
            if (branch) {
                Cell* r = eval_branch(branch);
                if (__builtin_expect(pending_exit != 0, 0)) goto unwind_pending;
                *base = *r;
            }
        }
    }
    call_done(fnslot, base, depth);
    return i;

unwind_pending:
    call_left(fnslot, base, depth);
    return i;
}

static bool short_path_step(const Cell* path_in, const Cell* set_value, bool pend);

__attribute__((always_inline)) static inline bool is_callable_type(TypeId t) {
    return t == T_NATIVE || t == T_ACTION || t == T_FUNCTION || t == T_ROUTINE;
}

// The key a path element gives: itself, or a get-word's value. False for a
// paren (evaluated code) or a get-word without a value.
static inline bool short_path_key(const Cell* element, Cell* key) {
    *key = *element;
    if (cell_is(key, T_GET_WORD)) {
        const Cell* kv = word_value_fast(key);
        if (!kv) return false;
        *key = *kv;
    } else if (cell_is(key, T_PAREN)) {
        return false;
    }
    return !cell_is(key, T_UNSET);
}

// A `word/key` path's word (in *first) and the value it holds; nullptr for a
// path of any other shape or a word without a value.
__attribute__((always_inline)) static inline const Cell* word_key_path_holder(const Cell* path, const Cell** first) {
    SeriesBuffer* pb = node_buffer(series_node(path));
    uint32_t head = series_index(path);
    if (head + 2 != pb->cell_count()) return nullptr;
    *first = pb->cells() + head;
    return cell_is(*first, T_WORD) ? word_value_fast(*first) : nullptr;
}

// What `word/key` or `word/:key` reads from a map or an object's field when
// the read can neither raise, allocate nor call (nothing held moves); else
// nullptr, and the path is left to the full step.
static const Cell* path_read_quiet(const Cell* path, const Cell* none) {
    const Cell* first;
    const Cell* holder = word_key_path_holder(path, &first);
    if (!holder) return nullptr;
    Cell key;
    if (!short_path_key(first + 1, &key)) return nullptr;
    const Cell* v;
    if (cell_is(holder, T_MAP)) {
        if (!map_path_value_quiet(holder, &key, &v)) return nullptr;
        if (!v) return none;
    } else if (cell_is(holder, T_OBJECT)) {
        v = object_path_field(holder, &key, false);
        if (!v || cell_is(v, T_UNSET)) return nullptr;
    } else {
        return nullptr;
    }
    return is_callable_type(cell_type(v)) ? nullptr : v;
}

// The value of `any` (all false) or `all` over a block of such reads and of
// values that give themselves or a word's plain value, none followed by an
// operator: nothing in it can raise, call, allocate or look at the position,
// so its value is all the native's run would show, and no frame is needed.
// False, having changed nothing, for any other block.
static bool any_all_quiet(const Cell* block, bool all, Cell* out) {
    SeriesBuffer* cb = node_buffer(series_node(block));
    Cell none;
    set_none(&none);
    const Cell* last = &none;
    for (uint32_t k = series_index(block), n = cb->cell_count(); k < n; ++k) {
        const Cell* c = cb->cells() + k;
        const Cell* v = c;
        switch (simple_types.kind[cell_type(c)]) {
        case 1: break;
        case 2:
            v = word_value_fast(c);
            if (!v || ((NOT_SIMPLE_VALUES >> cell_type(v)) & 1)) return false;
            break;
        default:
            if (!cell_is(c, T_PATH) || !(v = path_read_quiet(c, &none))) return false;
        }
        if (operator_at(cb, k + 1)) return false;
        if (is_truthy(v) != all) {
            *out = all ? none : *v;
            return true;
        }
        last = v;
    }
    *out = all ? *last : none;
    return true;
}

// `any` and `all` over a literal block (see call_conditional): each expression
// in turn, the position of errors at it, as the natives go.
static uint32_t call_any_all_framed(const Cell* blk, SeriesBuffer* b, uint32_t i, const Cell* fn_in,
                                    const Cell* word_in);
static uint32_t call_any_all(const Cell* blk, SeriesBuffer* b, uint32_t i, const Cell* fn_in, const Cell* word_in) {
    // The result where the native's would be: its room is tested as the
    // callable's would be, before any frame.
    if (Cell r; any_all_quiet(b->cells() + i, native_index(fn_in) == NATIVE_ALL, &r)) {
        stack_push_copy(&r);
        return i + 1;
    }
    return call_any_all_framed(blk, b, i, fn_in, word_in);
}

[[gnu::noinline]] static uint32_t call_any_all_framed(const Cell* blk, SeriesBuffer* b, uint32_t i, const Cell* fn_in,
                                                      const Cell* word_in) {
    Cell* fnslot = stack_push_copy(fn_in);
    Cell word = *word_in;
    frame_push(FRAME_NATIVE, FRAME_INTERPRETED, uint32_t(word_symbol(&word)), word_context(&word));
    Cell* base = vstack.base;
    uint32_t depth = frame_depth();
    bool all = native_index(fnslot) == NATIVE_ALL;
    // The block, the caller's position, the value so far and, for `all`, one
    // cell more, which the native holds while it runs (a trace started inside
    // sees the stack as it would be there): room for them all at once, where
    // pushing them one by one would have run out.
    if (vstack.top + 3 + all >= vstack.end) raise_stack_overflow();
    Cell* conds = vstack.top;
    conds[0] = b->cells()[i];
    ++i;
    Cell* saved = conds + 1;
    *saved = current_eval_cell;
    Cell* last = conds + 2;
    set_none(last);
    if (all) set_unset(last + 1);
    Cell* mark = last + 1 + all;
    vstack.top = mark;
    SeriesBuffer* cb = node_buffer(series_node(conds));
    bool library = (cb->flags & SER_LIBRARY_FLAG) != 0;
    Cell position = *conds;  // what current_eval_cell says at each expression
    position.header = T_BLOCK;
    uint32_t k = series_index(conds);
    while (k < cb->cell_count()) {
        if (!library) {
            series_set_index(&position, k);
            current_eval_cell = position;
        }
        // A path read that short_path_step does whole (no operator after it)
        // skips the expression's dispatch.
        if (Cell path = cb->cells()[k]; cell_is(&path, T_PATH) && !trace_switch && !operator_at(cb, k + 1) &&
                                        short_path_step(&path, nullptr, false))
            ++k;
        else
            k = eval_expr(conds, cb, k, false);
        current_eval_cell = *saved;
        if (__builtin_expect(pending_exit != 0, 0)) goto unwind_pending;
        // any: the first truthy value; all: the last value, none at the first falsy one.
        if (is_truthy(mark) != all) {
            if (all) set_none(last);
            else *last = *mark;
            break;
        }
        if (all) *last = *mark;
        vstack.top = mark;
        cb = node_buffer(series_node(conds));
    }
    *base = *last;
    call_done(fnslot, base, depth);
    return i;

unwind_pending:
    call_left(fnslot, base, depth);
    return i;
}

// Calls a callable value. Its arguments come from the block after index i (the
// first from `infix_left` for an operator). Pushes the result (or, infix, leaves
// it in *infix_left) and returns the index after the last argument.
static uint32_t call_callable(const Cell* blk, uint32_t i, const Cell* fn_in, const Cell* word,
                              const PathRefs* refs_from, Cell* infix_left, bool quoted = false) {
    Cell fn = *fn_in;
    TypeId ft = cell_type(&fn);
    if (ft == T_OP) ft = op_source_type(&fn);
    Cell* fnslot = nullptr;
    if (!infix_left) fnslot = stack_push_copy(&fn);  // keeps spec and body alive

    bool is_function = ft == T_FUNCTION;
    uint8_t kind = is_function ? FRAME_FUNCTION : FRAME_NATIVE;
    uint8_t flags = FRAME_INTERPRETED | (is_function ? FRAME_IN_FUNCTION : 0);
    uint32_t sym = word ? uint32_t(word_symbol(word)) : 0;
    NodeRef wctx = word ? word_context(word) : 0;
    if (infix_left) {
        vstack.top = infix_left;  // the left operand becomes the first argument
        frame_push(kind, flags, sym, wctx);
        vstack.top = infix_left + 1;
    } else {
        frame_push(kind, flags, sym, wctx);
    }
    Cell* base = vstack.base;
    uint32_t depth = frame_depth();
    if (trace_switch) {
        // The call is reported by its word; a function called as a value has none.
        Cell name = word ? *word : word_from_cstring("anonymous");
        trace_event(TRACE_OPEN, blk, int32_t(i), &name, nullptr);
    }

    NativeCall call;  // a native's: a function takes its refinements as arguments
    if (!is_function) call = native_call_over(base);

    // Refinements named by the path, alias-resolved, in path order.
    uint32_t used[MAX_CALL_REFINEMENTS];
    uint32_t used_count = 0;
    if (refs_from) {
        uint32_t n = block_length(refs_from->path);
        for (uint32_t k = refs_from->first; k < n; ++k) {
            if (used_count == MAX_CALL_REFINEMENTS) raise_error(err::script::bad_refines);
            used[used_count++] = refinement_symbol(block_at(refs_from->path, k));
        }
    }

    const Cell* wordp = word;
    // The spec cache is read again through the callable after each argument.
    const Cell* holder = fnslot ? fnslot : &fn;
    const SpecCacheEntry& view = spec_cache_of(holder);
    const Cell* spec_entries = view.entries;
    uint64_t cache_epoch = buffer_epoch;
    // The entries as they are after an argument's fetch, which may have moved them.
    auto entries_now = [&] {
        if (cache_epoch != buffer_epoch) {
            spec_entries = spec_entries_of(holder);
            cache_epoch = buffer_epoch;
        }
        return spec_entries;
    };
    uint32_t entries = view.count;
    uint32_t e = 1;
    uint32_t args_done = infix_left ? 1 : 0;
    // Plain arguments.
    for (; e < entries; ++e) {
        Cell entry = spec_entries[e];
        if (!cell_is(&entry, T_TYPESET)) break;
        if (args_done) { --args_done; check_arg_type(&entry, infix_left, wordp); continue; }
        i = fetch_arg(blk, i, &entry, wordp, infix_left != nullptr, quoted);
        if (pending_exit) goto unwind_pending;
        entries_now();
    }
    // Refinements. A native called without any takes nothing more: its
    // refinements stay off and their arguments are not on the stack.
    if (!is_function && used_count == 0) e = entries;
    {
        uint32_t matched = 0;
        for (; e < entries; ++e) {
            // A native has nothing to push for the refinements after the last one used.
            if (!is_function && matched == used_count) break;
            Cell entry = entries_now()[e];
            if (cell_is(&entry, T_INTEGER)) {  // /local and its words
                if (is_function) {
                    uint32_t n = spec_cache_local_count(&entry);
                    if (n) set_logic(stack_push(), false);
                    for (uint32_t k = 1; k < n; ++k) set_none(stack_push());
                }
                break;
            }
            // T_REFINEMENT
            bool on = false;
            if (used_count) {
                uint32_t rs = uint32_t(symbol_resolve_alias(word_symbol(&entry)));
                for (uint32_t k = 0; k < used_count; ++k)
                    if (used[k] == rs) { on = true; ++matched; break; }
            }
            uint32_t ordinal = spec_cache_refinement_ordinal(&entry);
            if (is_function) set_logic(stack_push(), on);
            else if (on) call.refs[ordinal] = 0;
            // The refinement's own arguments follow it.
            bool first = true;
            while (e + 1 < entries) {
                Cell a = entries_now()[e + 1];
                if (!cell_is(&a, T_TYPESET)) break;
                ++e;
                if (on) {
                    if (!is_function && first) call.refs[ordinal] = int8_t(vstack.top - base);
                    i = fetch_arg(blk, i, &a, wordp, false, quoted);
                    if (pending_exit) goto unwind_pending;
                } else if (is_function) {
                    set_none(stack_push());
                }
                first = false;
            }
        }
        if (matched < used_count) {
            // A refinement the callee does not have.
            Cell w, r;
            if (word) w = *word; else current_call_word(&w);
            for (uint32_t k = 0; k < used_count; ++k) {
                bool found = false;
                for (uint32_t x = 1; x < entries; ++x) {
                    const Cell* en = entries_now() + x;
                    if (cell_is(en, T_REFINEMENT) && uint32_t(symbol_resolve_alias(word_symbol(en))) == used[k]) found = true;
                }
                if (!found) {
                    word_from_symbol_in(&r, used[k], 0);
                    cell_set_type(&r, T_REFINEMENT);
                    raise_error(err::script::no_refine, &w, &r);
                }
            }
        }
    }

    // Run. A function reports its call itself, once its frame is entered.
    if (!is_function && trace_switch) trace_event(TRACE_CALL, blk, int32_t(i), &fn, word);
    if (is_function) {
        if (!run_function(holder, base, blk, i, word)) goto unwind_pending;
    } else {
        invoke_native(ft, holder, call);
        if (pending_exit) goto unwind_pending;
        TEV_CHECK_CELL(base);
    }
    check_call_balance(depth, base);
    frame_pop_keep();
    if (trace_switch) trace_event(TRACE_RETURN, blk, int32_t(i), base, word);
    if (fnslot) {
        *fnslot = *base;
        vstack.top = fnslot + 1;
    }
    return i;

unwind_pending:
    check_call_balance(depth, base);
    frame_pop_drop();
    if (fnslot) vstack.top = fnslot;
    stack_push();  // a placeholder result; callers stop at the pending exit
    return i;
}

// ================================================================== paths

// The walk's own errors, and those its path actions leave pending
// (path_raise), go back to the walk's caller as a pending error: the
// evaluation loop takes it as its own (loop_native_failed), eval_path throws it.
[[gnu::cold, gnu::noinline]] static bool path_fail(ErrCode code, const Cell* a1 = nullptr, const Cell* a2 = nullptr) {
    error_prepare(code, a1, a2);
    pending_exit = THROW_ERROR;
    return false;
}

// A set that changed its parent's own cell (a time's minute, a pair's x: values
// held whole in the cell) changed a copy: store it back into the value that
// held it, and so on up while each holder's cell changes too, ending at the
// path's word. The walk keeps every parent and element on the stack:
// path+2k is element k, path+2k+1 the value it produced (path+1 the word's).
static void path_store_back(Cell* path, uint32_t k, const Cell* first_word) {
    for (uint32_t j = k - 1; j > 0; --j) {
        Cell* holder = path + 2 * j - 1;
        Cell before = *holder;
        Cell* scratch = stack_push();
        PathStep step{holder, path + 2 * j, path + 2 * j + 1, path, scratch, int32_t(j), false, true};
        action_required<Act::eval_path>(cell_type(holder))(step);
        vstack.top = scratch;
        if (std::memcmp(holder, &before, sizeof(Cell)) == 0) return;
    }
    word_assign(first_word, path + 1);
}

// Where a path's walk stops at a callable that the path calls (see path_walk).
struct PathCall {
    Cell fn;         // the callable
    Cell word;       // the path element naming it: a word, else none
    uint32_t first;  // the element its refinements begin at (the path's length: none)
};

// Walks the path, get-path or set-path whose copy is at the top, at `path`
// (set_value on the stack, below it, for a set-path's last element), as the
// path actions of the values on the way go. Its value then replaces the copy
// (false); or, where a path reaches a callable it calls, the walk stops: true,
// *call filled, the copy kept with the top just above it. A paren that leaves
// an exit pending: false, the stack as it stands. Nothing here evaluates an
// expression, so that the evaluation loop and the expression step share it.
[[gnu::noinline]] static bool path_walk(Cell* path, const Cell* set_value, PathCall* call) {
    TypeId pt = cell_type(path);
    SeriesBuffer* pb = node_buffer(series_node(path));
    uint32_t head = series_index(path), count = pb->cell_count();
    uint32_t n = head < count ? count - head : 0;
    if (n == 0) return path_fail(err::script::empty_path, path);
    Cell first = pb->cells()[head];
    if (!cell_is(&first, T_WORD)) return path_fail(err::script::word_first, path);
    const Cell* named = word_value_defined(&first);
    if (cell_is(named, T_UNSET)) return path_fail(err::script::unset_path, path, &first);
    if (is_callable_type(cell_type(named))) {
        if (pt == T_GET_PATH) return path_fail(err::script::invalid_path_get, path);
        if (pt == T_SET_PATH) return path_fail(err::script::invalid_path_set, path);
        *call = PathCall{*named, first, 1};
        return true;
    }
    Cell* parent = stack_push_copy(named);
    for (uint32_t k = 1; k < n; ++k) {
        SeriesBuffer* eb = node_buffer(series_node(path));
        if (head + k >= eb->cell_count()) break;  // a paren shortened the path
        Cell* element = stack_push_copy(eb->cells() + head + k);
        if (cell_is(element, T_GET_WORD)) *element = *word_value_checked(element);
        else if (cell_is(element, T_PAREN)) {
            Cell* r = eval_block(element);
            if (pending_exit) return false;
            *element = *r;
            vstack.top = element + 1;
        }
        if (cell_is(element, T_UNSET)) return path_fail(err::script::invalid_path, path, element);
        TypeId t = cell_type(parent);
        EvalPathFn fn = action_or_skip<Act::eval_path>(t);
        if (!fn) {
            Cell type;
            set_datatype(&type, t);
            return path_fail(err::script::bad_path_type2, element, &type);
        }
        Cell* result = stack_push();
        bool last = k + 1 == n;
        bool setting = last && set_value;
        Cell before = *parent;
        PathStep step{parent, element, setting ? const_cast<Cell*>(set_value) : nullptr,
                      path, result, int32_t(k), last, true, true};
        fn(step);
        if (step.failed) {
            pending_exit = THROW_ERROR;
            return false;
        }
        if (setting && std::memcmp(parent, &before, sizeof(Cell)) != 0) path_store_back(path, k, &first);
        parent = result;
        vstack.top = parent + 1;
        // A callable met on the way is called, the elements after it its
        // refinements; one at the end is called without any.
        if (pt == T_PATH && is_callable_type(cell_type(parent))) {
            Cell w = *block_at(path, k);
            *call = PathCall{*parent, w, k + 1};
            if (!cell_is(&w, T_WORD)) set_none(&call->word);
            vstack.top = path + 1;
            return true;
        }
    }
    Cell r = *parent;
    if (set_value) r = *set_value;
    *path = r;
    vstack.top = path + 1;
    return false;
}

// Refinements that a refined call uses: a bit by ordinal, their slots' bits
// from the arguments' base in a simple call's plan, and whether one takes
// arguments (see refinement_use).
struct RefinementUse {
    uint32_t used;
    uint32_t slots;
    bool takes_args;
};

// The refinements of a call that exact_refined_callee found.
struct ExactRefinements {
    const Cell* word;     // the path's word, and
    const Cell* entries;  // the callee's spec cache, both valid until the next allocation
    RefinementUse use;
};

// The refinement spelled `symbol` among the entries of a callee whose plain
// arguments (plain of them) are all evaluated, as an exact refined call
// uses it; false when it has none of that spelling.
static inline bool refinement_use(const SpecCacheEntry& spec, uint32_t plain, int32_t symbol, RefinementUse* use) {
    const Cell* entries = spec.entries;
    uint32_t at = plain + 1;
    while (at < spec.count && !(cell_is(entries + at, T_REFINEMENT) && word_symbol(entries + at) == symbol)) ++at;
    // A simple call's slots are one for each entry up to the /local
    // entry, which comes last: the refinement's is its entry's.
    if (at == spec.count || at > 32) return false;
    *use = RefinementUse{1u << spec_cache_refinement_ordinal(entries + at), 1u << (at - 1),
                         at + 1 < spec.count && cell_is(entries + at + 1, T_TYPESET)};
    return true;
}

// The callable that a path `word/refinement...` calls when its word names
// one whose plain arguments are all evaluated and each further element is a
// word or refinement spelled as one of its refinements, while no trace runs;
// nullptr for any other path. Both evaluators make that call with its
// refinements read before anything allocates and no copy of the path kept,
// so that their stacks stay alike (a stack overflow is raised in the same
// call). The callable is valid until the next allocation.
__attribute__((always_inline)) static inline const Cell* exact_refined_callee(const Cell* path,
                                                                               ExactRefinements* exact) {
    if (!cell_is(path, T_PATH) || trace_switch) return nullptr;
    SeriesBuffer* pb = node_buffer(series_node(path));
    uint32_t head = series_index(path), count = pb->cell_count();
    if (head + 2 > count || count - head > uint32_t(MAX_CALL_REFINEMENTS) + 1) return nullptr;
    const Cell* first = pb->cells() + head;
    if (!cell_is(first, T_WORD)) return nullptr;
    const Cell* fn = word_value_fast(first);
    if (!fn || !is_callable_type(cell_type(fn))) return nullptr;
    const SpecCacheEntry& spec = spec_cache_of(fn);
    const Cell* entries = spec.entries;
    if (!(entries->header & CALL_PLAN_SIMPLE)) return nullptr;
    uint32_t plain = spec_cache_plain_count(entries);
    RefinementUse all{0, 0, false};
    for (const Cell* element = first + 1; element < pb->cells() + count; ++element) {
        if (!cell_is(element, T_WORD) && !cell_is(element, T_REFINEMENT)) return nullptr;
        RefinementUse one;
        if (!refinement_use(spec, plain, word_symbol(element), &one)) return nullptr;
        all.used |= one.used;
        all.slots |= one.slots;
        all.takes_args |= one.takes_args;
    }
    *exact = ExactRefinements{first, entries, all};
    return fn;
}

// Evaluates a path, get-path or set-path (`set_value` on the stack for the
// last); pushes the result and returns the block index after the path (and its
// arguments when it calls a function).
static uint32_t eval_path(const Cell* blk, uint32_t i, const Cell* path_in, const Cell* set_value) {
    ExactRefinements exact;
    if (const Cell* callee = set_value ? nullptr : exact_refined_callee(path_in, &exact)) {
        Cell path = *path_in, fn = *callee, word = *exact.word;
        PathRefs refs{&path, 1};
        return call_callable(blk, i, &fn, &word, &refs, nullptr);
    }
    Cell* path = stack_push_copy(path_in);  // rooted for the whole walk
    PathCall call;
    if (!path_walk(path, set_value, &call)) {
        if (pending_exit == THROW_ERROR) {
            pending_exit = 0;
            throw LanguageThrow{THROW_ERROR};
        }
        return i;
    }
    // The call's own copy of the callable keeps it: only the path stays below.
    PathRefs refs{path, call.first};
    i = call_callable(blk, i, &call.fn, cell_is(&call.word, T_WORD) ? &call.word : nullptr, &refs, nullptr);
    Cell r = *stack_top();
    vstack.top = path;
    stack_push_copy(&r);
    return i;
}

// One step of a path's action, with the stack as eval_path would hold it
// (path, parent, key, result), so the action sees the same step. False,
// having changed nothing, for a read that finds a function a path would call.
// `pend`: an error the action raises is left pending (see path_fail), the
// step then done.
static bool path_step_by_action(const Cell* first, const Cell* parent_in, const Cell* key, const Cell* path_in,
                                const Cell* set_value, int32_t position = 1, bool pend = false) {
    Cell word = *first;
    Cell* path = stack_push_copy(path_in);
    Cell* parent = stack_push_copy(parent_in);
    Cell* element = stack_push_copy(key);
    Cell* result = stack_push();
    Cell before = *parent;
    PathStep step{parent, element, const_cast<Cell*>(set_value), path, result, position, true, true, pend};
    action_required<Act::eval_path>(cell_type(parent))(step);
    if (step.failed) {
        vstack.top = path;
        pending_exit = THROW_ERROR;
        return true;
    }
    if (set_value) {
        if (std::memcmp(parent, &before, sizeof(Cell)) != 0) word_assign(&word, parent);
        *result = *set_value;
    } else if (cell_is(path, T_PATH) && is_callable_type(cell_type(result))) {
        vstack.top = path;
        return false;
    }
    *path = *result;
    vstack.top = path + 1;
    return true;
}

// A field that object_path_field found for a set: the value stored and pushed.
static inline bool object_field_store(Cell* field, const Cell* set_value) {
    Cell v = *set_value;
    *field = v;
    stack_push_copy(&v);
    return true;
}

// Set when object_field_read met a function that the path then calls: a hint
// (never trusted, so never wrong to leave set) that path_simple_callable may
// find a call, sparing paths that cannot be one, such as `f/refinement`, its walk.
static bool short_path_met_callable = false;

// A field that object_path_field found for a read (nullptr: none), pushed;
// false, having changed nothing, for none, an unset field and a function
// that a path would call.
static inline bool object_field_read(const Cell* field, const Cell* path_in) {
    if (!field || cell_is(field, T_UNSET)) return false;
    if (cell_is(path_in, T_PATH) && is_callable_type(cell_type(field))) {
        short_path_met_callable = true;
        return false;
    }
    Cell r = *field;
    stack_push_copy(&r);
    return true;
}

// A field read or stored in place when that is all the object's action would
// do. Any other set goes through the action, which runs the change handlers
// or raises as it does for the walk; any other read is left to the walk,
// which raises its errors and calls a function field.
static bool object_path_step(const Cell* first, const Cell* obj, const Cell* key, const Cell* path_in,
                             const Cell* set_value, bool pend) {
    Cell* field = object_path_field(obj, key, set_value != nullptr);
    if (set_value)
        return field ? object_field_store(field, set_value)
                     : path_step_by_action(first, obj, key, path_in, set_value, 1, pend);
    return object_field_read(field, path_in);
}

// A map's value stored as the map's path action would store it, the map cell
// stored back through the path's word only when the store changed it.
static bool map_path_put_held(const Cell* first, const Cell* map, const Cell* key, const Cell* set_value);
static inline bool map_path_set(const Cell* first, const Cell* map, const Cell* key, const Cell* set_value) {
    if (map_path_put_recalled(map, key, set_value)) {
        stack_push_copy(set_value);
        return true;
    }
    return map_path_put_held(first, map, key, set_value);
}

// map_path_set past the recall: the store by the map's own put.
static bool map_path_put_held(const Cell* first, const Cell* map, const Cell* key, const Cell* set_value) {
    Cell word = *first;  // in the path's buffer, which the store may move
    Cell* parent = stack_push_copy(map);
    Cell* element = stack_push_copy(key);
    map_path_put(parent, element, set_value);
    if (std::memcmp(parent, map, sizeof(Cell)) != 0) word_assign(&word, parent);
    *parent = *set_value;
    vstack.top = parent + 1;
    return true;
}

// A map's value read, or stored, as the map's path action would: no step
// record. False, having changed nothing, for a read that finds a function a
// path would call.
__attribute__((always_inline)) static inline bool map_path_step(const Cell* first, const Cell* map, const Cell* key,
                                                                const Cell* path_in, const Cell* set_value) {
    if (set_value) return map_path_set(first, map, key, set_value);
    const Cell* v = map_path_value(map, key);
    if (v && cell_is(path_in, T_PATH) && is_callable_type(cell_type(v))) return false;
    Cell r;
    if (v) r = *v;
    else set_none(&r);
    stack_push_copy(&r);
    return true;
}

// short_path_step's `word/field/.../key` (three elements or more): through
// objects' fields, then the last key's step, an object's field read or set,
// or a read by any other value's action.
[[gnu::noinline]] static bool nested_path_step(const Cell* path_in, const Cell* set_value) {
    SeriesBuffer* pb = node_buffer(series_node(path_in));
    const Cell* first = pb->cells() + series_index(path_in);
    const Cell* last = pb->cells() + pb->cell_count() - 1;
    if (!cell_is(first, T_WORD)) return false;
    const Cell* holder = word_value_fast(first);
    if (!holder) return false;
    Cell key;
    // The objects on the way to the last key: read, nothing allocates.
    for (const Cell* element = first + 1; element < last; ++element) {
        if (!cell_is(holder, T_OBJECT) || !short_path_key(element, &key)) return false;
        holder = object_path_field(holder, &key, false);
        if (!holder || cell_is(holder, T_UNSET)) return false;
    }
    if (!short_path_key(last, &key)) return false;
    if (cell_is(holder, T_OBJECT)) {
        Cell* field = object_path_field(holder, &key, set_value != nullptr);
        // The path action would store a changed parent back through the
        // path's word, which holds an outer object here: eval_path's to do.
        if (set_value) return field && object_field_store(field, set_value);
        return object_field_read(field, path_in);
    }
    // A set through another value's action may change that value, which then
    // goes back into its field: eval_path's to do. A function on the way is
    // called by the walk, and a value without a path action is its error.
    if (set_value || is_callable_type(cell_type(holder)) || !action_or_skip<Act::eval_path>(cell_type(holder)))
        return false;
    Cell parent = *holder;
    return path_step_by_action(first, &parent, &key, path_in, nullptr, int32_t(last - first));
}

// `event/field`, read as the event's path action reads it, pushed. False,
// having changed nothing, for any key but a word naming a field: the walk
// raises the error.
[[gnu::noinline]] static bool event_path_read(const Cell* event, const Cell* key) {
    if (!cell_is(key, T_WORD)) return false;
    int n = event_field_of_key(key);
    if (!n) return false;
    Cell e = *event;
    event_field(&e, n, stack_push());
    return true;
}

__attribute__((always_inline)) static inline bool short_path_from(const Cell* first, const Cell* holder,
                                                                  const Cell* path_in, const Cell* set_value,
                                                                  bool pend);

// `word/key` and `word/:key` over a map! or an object!, read or set, and
// `word/field/.../key` through objects' fields to an object's: the commonest
// paths of table-driven and object code, taken as the steps of the values'
// path actions without the general walk. False, having changed nothing, for
// anything else: eval_path then does the whole job. Only while no trace runs.
// `pend`: an error of a set is left pending (the evaluation loop's sets).
static bool short_path_step(const Cell* path_in, const Cell* set_value, bool pend = false) {
    SeriesBuffer* pb = node_buffer(series_node(path_in));
    uint32_t head = series_index(path_in);
    if (head + 2 != pb->cell_count()) return head + 2 < pb->cell_count() && nested_path_step(path_in, set_value);
    const Cell* first = pb->cells() + head;
    if (!cell_is(first, T_WORD)) return false;
    const Cell* holder = word_value_fast(first);
    return holder && short_path_from(first, holder, path_in, set_value, pend);
}

// short_path_step's `word/key` past its word `first`, which names holder.
__attribute__((always_inline)) static inline bool short_path_from(const Cell* first, const Cell* holder,
                                                                  const Cell* path_in, const Cell* set_value,
                                                                  bool pend) {
    if (!cell_is(holder, T_MAP) && !cell_is(holder, T_OBJECT))
        return !set_value && cell_is(holder, T_EVENT) && event_path_read(holder, first + 1);
    // short_path_key written out: through the pointer, the commonest path costs
    // some ten instructions more.
    Cell key = first[1];
    if (cell_is(&key, T_GET_WORD)) {
        const Cell* kv = word_value_fast(&key);
        if (!kv) return false;
        key = *kv;
    } else if (cell_is(&key, T_PAREN)) {
        return false;
    }
    if (cell_is(&key, T_UNSET)) return false;
    Cell parent = *holder;
    if (cell_is(&parent, T_OBJECT)) return object_path_step(first, &parent, &key, path_in, set_value, pend);
    return map_path_step(first, &parent, &key, path_in, set_value);
}

// short_path_from for the loop, which looked up the path's word itself.
[[gnu::noinline]] static bool short_path_held(const Cell* first, const Cell* holder, const Cell* path_in) {
    return short_path_from(first, holder, path_in, nullptr, false);
}

// ================================================================== operator fast paths

// FAST_DIV last: float_op_inline takes only the kinds up to FAST_MUL.
enum FastOp { FAST_NONE = 0, FAST_ADD, FAST_SUB, FAST_MUL, FAST_EQ, FAST_NE, FAST_STRICT_EQ, FAST_LT,
              FAST_GT, FAST_LE, FAST_GE, FAST_DIV };

// Operators made from add, subtract, multiply and the comparison natives, and
// divide with an integer on its left (null: never divide). Division is done
// inline only with a simple right operand, where skipping its call frame
// changes nothing: an error in a right operand that runs reports the call.
static inline int op_fast_kind(const Cell* op, const Cell* left) {
    TypeId from = op_source_type(op);
    if (from == T_ACTION) {
        switch (Act(native_index(op))) {
        case Act::add: return FAST_ADD;
        case Act::subtract: return FAST_SUB;
        case Act::multiply: return FAST_MUL;
        case Act::divide: return left && cell_is(left, T_INTEGER) ? FAST_DIV : FAST_NONE;
        default: return FAST_NONE;
        }
    }
    if (from == T_NATIVE && native_index(op) >= NATIVE_EQUAL_Q && native_index(op) <= NATIVE_GREATER_OR_EQUAL_Q)
        return FAST_EQ + int(native_index(op) - NATIVE_EQUAL_Q);
    return FAST_NONE;
}

// Two integers: the result into *left, false when the arithmetic overflows
// (the datatype then decides what the result is).
__attribute__((always_inline)) static inline bool integer_op_inline(int kind, Cell* left, const Cell* right) {
    int32_t a = get_integer(left), b = get_integer(right), r;
    switch (kind) {
    case FAST_ADD: if (__builtin_add_overflow(a, b, &r)) return false; set_integer(left, r); return true;
    case FAST_SUB: if (__builtin_sub_overflow(a, b, &r)) return false; set_integer(left, r); return true;
    case FAST_MUL: if (__builtin_mul_overflow(a, b, &r)) return false; set_integer(left, r); return true;
    case FAST_EQ: case FAST_STRICT_EQ: set_logic(left, a == b); return true;
    case FAST_NE: set_logic(left, a != b); return true;
    case FAST_LT: set_logic(left, a < b); return true;
    case FAST_GT: set_logic(left, a > b); return true;
    case FAST_LE: set_logic(left, a <= b); return true;
    case FAST_GE: set_logic(left, a >= b); return true;
    case FAST_DIV:
        // A zero divisor and the one quotient out of range are the datatype's errors.
        if (b == 0 || (a == INT32_MIN && b == -1)) return false;
        if (a % b != 0) set_float(left, double(a) / double(b));
        else set_integer(left, a / b);
        return true;
    }
    return false;
}

// Arithmetic on integer! and float! operands giving a float!, as the datatypes
// compute it (an integer result out of range becomes a float too); false for
// anything else.
static inline bool float_op_inline(int kind, Cell* left, const Cell* right) {
    if (kind > FAST_MUL) return false;
    TypeId lt = cell_type(left), rt = cell_type(right);
    if ((lt != T_INTEGER && lt != T_FLOAT) || (rt != T_INTEGER && rt != T_FLOAT)) return false;
    double a = lt == T_INTEGER ? double(get_integer(left)) : get_float(left);
    double b = rt == T_INTEGER ? double(get_integer(right)) : get_float(right);
    set_float(left, kind == FAST_ADD ? a + b : kind == FAST_SUB ? a - b : a * b);
    return true;
}

// Calls an operator whose two operands are already at left and left + 1.
static void call_op_with_operands(const Cell* op, const Cell* word, Cell* left) {
    Cell fn = *op;
    TypeId ft = op_source_type(&fn);
    vstack.top = left;
    frame_push(FRAME_NATIVE, FRAME_INTERPRETED, uint32_t(word_symbol(word)), word_context(word));
    uint32_t depth = frame_depth();
    vstack.top = left + 2;
    const Cell* spec_entries = spec_entries_of(&fn);
    Cell first = spec_entries[1], second = spec_entries[2];
    check_arg_type(&first, left, word);
    check_arg_type(&second, left + 1, word);
    NativeCall call = native_call_over(left);
    invoke_native(ft, &fn, call);
    TEV_CHECK_CELL(left);
    check_call_balance(depth, left);
    frame_pop_keep();
}

// ================================================================== expressions

static uint32_t eval_expr(const Cell* blk, SeriesBuffer* b, uint32_t i, bool no_infix) {
    // The block's node is read from its (rooted) cell after anything that may
    // allocate: the collector keeps that cell current.
    Cell* out = vstack.top;
    Cell val = b->cells()[i];
    uint32_t start = i;
    ++i;
    if (trace_switch) {
        trace_event(TRACE_FETCH, blk, int32_t(start), &val, nullptr);
        b = node_buffer(series_node(blk));  // the callback may have moved it
    }
    bool called = false;
    Cell* vc;
    switch (cell_type(&val)) {
    case T_WORD: {
        vc = word_value_fast(&val);
        if (!vc) vc = word_value_slow(&val);
        if (__builtin_expect(cell_is(vc, T_UNSET) && autoload_pending, 0)) {
            vc = word_value_loaded(&val, vc);
            b = node_buffer(series_node(blk));  // the definitions allocated
        }
        switch (cell_type(vc)) {
        case T_UNSET: raise_error(err::script::no_value, &val);
        case T_NATIVE: case T_ACTION: case T_FUNCTION: case T_ROUTINE: {
        // ---- a call of the callable at vc, named by the word val
        call_value:
            const Cell* entries = spec_entries_of(vc);
            if (!trace_running && (entries->header & CALL_PLAN_SIMPLE)) {
                // call_plain keeps one call site, where it is inlined.
                if (cell_is(vc, T_NATIVE) && native_index(vc) < NATIVE_ANY)
                    i = call_conditional(blk, b, i, vc, &val, entries);
                else if (cell_is(vc, T_NATIVE) && native_index(vc) <= NATIVE_ALL && i < b->cell_count() &&
                         cell_is(b->cells() + i, T_BLOCK) && !operator_at(b, i + 1))
                    i = call_any_all(blk, b, i, vc, &val);
                else
                    i = call_plain(blk, b, i, vc, &val, entries);
                if (pending_exit) return i;
                called = true;
                break;
            }
            Cell fn = *vc;
            i = call_callable(blk, i, &fn, &val, nullptr, nullptr);
            if (pending_exit) return i;
            called = true;
            break;
        }
        case T_OP: raise_error(err::script::no_op_arg);
        default: stack_push_copy(vc);
        }
        break;
    }
    case T_SET_WORD: {
        // The word's context stays reachable through the block being evaluated.
        if (i >= b->cell_count()) raise_error(err::script::need_value, &val);
        if (!trace_switch && push_simple(b->cells() + i)) i = eval_infix(blk, i + 1, i, out);
        else i = eval_expr(blk, b, i, false);
        if (pending_exit) return i;
        if (cell_is(out, T_UNSET)) raise_error(err::script::need_value, &val);
        if (trace_switch) trace_event(TRACE_SET, blk, int32_t(start), out, &val);
        word_assign_inline(&val, out);
        vstack.top = out + 1;
        break;
    }
    case T_LIT_WORD:
        val.header = T_WORD;
        stack_push_copy(&val);
        break;
    case T_GET_WORD:
        stack_push_copy(word_value_defined(&val));
        break;
    case T_PAREN:
        eval_block(&val);
        if (pending_exit) return i;
        break;
    case T_PATH: case T_GET_PATH: {
        if (!trace_switch && short_path_step(&val, nullptr)) break;
        Cell word;
        if (short_path_met_callable && !trace_running) {
            short_path_met_callable = false;
            if ((vc = path_simple_callable(&val, &word))) {
                val = word;
                goto call_value;
            }
        }
        i = eval_path(blk, i, &val, nullptr);
        if (pending_exit) return i;
        break;
    }
    case T_LIT_PATH:
        val.header = T_PATH;
        stack_push_copy(&val);
        break;
    case T_SET_PATH: {
        if (i >= b->cell_count()) raise_error(err::script::need_value, &val);
        Cell* slot = stack_push_copy(&val);
        if (!trace_switch && push_simple(b->cells() + i)) i = eval_infix(blk, i + 1, i, slot + 1);
        else i = eval_expr(blk, b, i, false);
        if (pending_exit) return i;
        Cell* v = slot + 1;
        if (cell_is(v, T_UNSET)) raise_error(err::script::need_value, slot);
        if (trace_switch || !short_path_step(slot, v)) eval_path(blk, i, slot, v);
        *out = *v;
        vstack.top = out + 1;
        break;
    }
    case T_NATIVE: case T_ACTION: case T_FUNCTION: case T_ROUTINE:
        i = call_callable(blk, i, &val, nullptr, nullptr, nullptr);
        if (pending_exit) return i;
        break;
    case T_OP:
        raise_error(err::internal::not_done);
    default:
        stack_push_copy(&val);
    }
    if (trace_switch && !called) trace_event(TRACE_PUSH, blk, int32_t(start), out, nullptr);
    if (no_infix) return i;
    return eval_infix(blk, i, start, out);
}

// Applies the operators from i on to the value at out (the expression began at
// start). Operators apply strictly from left to right.
__attribute__((always_inline)) static inline uint32_t eval_infix(const Cell* blk, uint32_t i, uint32_t start, Cell* out) {
    for (;;) {
        SeriesBuffer* b = node_buffer(series_node(blk));
        if (i >= b->cell_count()) break;
        const Cell* next = b->cells() + i;
        if (!cell_is(next, T_WORD)) break;
        Cell* opv = word_value_fast(next);
        if (!opv || !cell_is(opv, T_OP)) break;
        Cell op = *opv, opword = *next;
        vstack.top = out + 1;
        if (trace_switch) trace_event(TRACE_FETCH, blk, int32_t(i), &opword, nullptr);
        int fast = trace_switch ? 0 : op_fast_kind(&op, nullptr);
        if (fast && i + 1 < b->cell_count()) {
            // The right operand first (no infix: operators group left to right);
            // two integers are then done here, anything else through the call.
            Cell* right = vstack.top;
            uint32_t j;
            if (push_simple(b->cells() + i + 1)) j = i + 2;
            else {
                j = eval_expr(blk, b, i + 1, true);
                if (pending_exit) return j;
            }
            if (!(cell_is(out, T_INTEGER) && cell_is(right, T_INTEGER) && integer_op_inline(fast, out, right)) &&
                !float_op_inline(fast, out, right))
                call_op_with_operands(&op, &opword, out);
            vstack.top = out + 1;
            i = j;
            continue;
        }
        i = call_callable(blk, i + 1, &op, &opword, nullptr, out);
        if (pending_exit) return i;
    }
    if (trace_switch) trace_event(TRACE_EXPR, blk, int32_t(start), out, nullptr);
    return i;
}

// Pushes a copy of a block (or paren), to be evaluated in that cell.
__attribute__((always_inline)) static inline Cell* block_cell_push(const Cell* block) {
    Cell blockv = *block;  // block may be the cell about to be overwritten
    if (vstack.top + 1 >= vstack.end) raise_stack_overflow();
    Cell* slot = vstack.top;
    *slot = blockv;
    vstack.top = slot + 1;
    return slot;
}

// Whether the block in *slot is empty at its index: its unset value then
// replaces it. Otherwise its buffer.
__attribute__((always_inline)) static inline const SeriesBuffer* block_at_slot(Cell* slot) {
    const SeriesBuffer* b = node_buffer(series_node(slot));
    if (series_index(slot) < b->cell_count()) return b;
    set_unset(slot);
    return nullptr;
}

// ================================================================== the evaluation loop

// The evaluator: one loop over an explicit stack of continuation records, so
// that a Tev call pushes records and frames instead of C++ frames. Every
// expression runs in it (paths walked by path_walk, calls through paths and
// calls whose arguments are quoted or many opened by loop_call_open) except
// `any` and `all`, and every step while a trace run is under way: those it
// hands to the expression step (eval_expr), which reports the trace's
// events; natives that evaluate code come back in through eval_block. The
// step alone, every expression handed to it (interp_set_stepping), leaves the
// same values, frames and positions as the loop's own ways: the differential
// tests compare the two.

// What a record waits for; each resumes when the value it asked for has been
// pushed. The block a record reads from is a cell on the value stack (`blk`);
// records that wait on another block (a paren, a body, a branch) keep the
// index to go on from, the others take it from the expression just done.
// The kinds up to K_FOREACH walk their block in the record itself (`slot`,
// `pos`): a block opened for a paren, a body, a branch or a loop's run costs
// no record of its own.
enum ContKind : uint8_t {
    K_BLOCK,     // the rest of a block, its value to the record below
    K_EXPR,      // a paren's value, then the operators after it
    K_BODY,      // a function's body, its call to end
    K_HANDED,    // the body of a call loop_call_open opened, its value to the path's or callable's cell
    K_BRANCH,    // the branch a conditional took, its call to end
    K_OP_PAREN,  // a K_OP_FAST whose right operand is a paren, walked in it
    // The loops, as their natives run them: each run of the body a step of
    // this loop, its row's state in `run` (see loop_rows.h); break and continue end here.
    K_LOOP,      // a run of `loop`'s body, the next run or its call to end
    K_REPEAT,    // a run of `repeat`'s body, as K_LOOP, the counter set before each
    K_FOREVER,   // a run of `forever`'s body
    K_UNTIL,     // a run of `until`'s body, its value the condition
    K_WHILE,     // a run of `while`'s body, the condition next
    K_WHILE_COND,  // `while`'s condition, the body next while it is truthy
    K_FOREACH,   // a run of `foreach`'s body (one word over a list), as K_LOOP
    K_SET,       // the value of a set-word, to assign, then the operators after it
    K_SET_PATH,  // the value of a set-path, to store, then the operators after it
    K_ARGS,      // the next plain argument of a call (conditional: the condition; refined: the next argument)
    K_OP_FAST,   // the right operand of an operator done inline
    K_OP_CALL,   // the right operand of an operator called as a native
};
constexpr bool kind_is_loop(uint8_t kind) { return kind >= K_LOOP && kind <= K_FOREACH; }
constexpr bool kind_is_body(uint8_t kind) { return kind == K_BODY || kind == K_HANDED; }

struct Cont {
    ContKind kind;
    uint8_t flag;        // CONT_* bits; K_OP_FAST: the operator's code
    Cell* blk;           // the block read (its cell on the value stack, which never moves)
    uint32_t i;          // where to go on (see ContKind)
    Cell* out;           // the expression's value (a call's callable, then its value)
    uint32_t start;      // where the expression began
    uint32_t arg;        // K_ARGS: the next argument's spec entry; K_OP_PAREN: the operator's code
    uint32_t depth;      // calls: the frame depth of the call
    uint32_t limit;      // K_ARGS: the last argument to fetch
    Cell* slot;          // block kinds: the block walked (its cell, then its value)
    uint32_t pos;        // block kinds: its next expression; refined K_ARGS: the refinements used
    Cell saved;          // block kinds: the evaluation position to put back when the block ends
    Cell word;           // the call or set word, an operator's word
    union {
        Cell op;         // K_OP_*: the operator's value
        struct {         // K_ARGS, K_BODY: the callee's spec cache while no buffer has moved
            const Cell* entries;
            uint64_t epoch;
        } spec;
        LoopRun run;     // loops: their rows' state (K_HANDED: only where its value goes)
    };
};

// The spec cache entries of the call on top, read again only after a buffer moved.
static inline const Cell* call_entries(Cont* k, const Cell* fnslot) {
    if (__builtin_expect(k->spec.epoch != buffer_epoch, 0)) {
        k->spec.entries = spec_entries_of(fnslot);
        k->spec.epoch = buffer_epoch;
    }
    return k->spec.entries;
}

// No operators may follow the expression (an operator's right operand); the
// call is a conditional's; a refined call's slots after its plain arguments
// are filled by plan (see loop_refined_open).
// The call's arguments after the leading evaluated ones are fetched in spec
// order (see loop_call_open); it names a refinement its callee lacks (the
// symbol in `saved`); its value goes to the path's cell below its callable.
constexpr uint8_t CONT_NO_INFIX = 1, CONT_CONDITIONAL = 2, CONT_PLAN = 8, CONT_REFINED = 16,
                  CONT_BAD_REFINE = 32, CONT_PATH_VALUE = 64;

// The records: kstack up to kend (one past the record on top), room up to
// klimit. The loop finds the record on top at kend - 1 with one load.
static Cont* kstack = nullptr;
static Cont* kend = nullptr;
static Cont* klimit = nullptr;
// Each record sits over at least one value cell or frame, or a value of the
// block being read; this bounds them well before memory does.
constexpr uint32_t KSTACK_MAX = 16 * VALUE_STACK_CELLS;

static inline uint32_t kdepth() { return uint32_t(kend - kstack); }

[[gnu::noinline]] static void kstack_grow() {
    uint32_t cap = uint32_t(klimit - kstack), depth = kdepth();
    if (cap >= KSTACK_MAX) raise_stack_overflow();
    cap = cap ? cap * 2 : 1024;
    Cont* fresh = static_cast<Cont*>(std::realloc(kstack, size_t(cap) * sizeof(Cont)));
    if (!fresh) raise_stack_overflow();
    kstack = fresh;
    kend = fresh + depth;
    klimit = fresh + cap;
}

// The cells the records keep (their words, an operator, a saved position)
// name nodes that node evacuation may renumber; the records are C++ heap
// storage, which the collector does not read, so they are marked here and
// rewritten with it. A saved position may name a block nothing else holds
// (an error caught deep inside left it there). A block's and a paren's
// record keeps no word.
static void kstack_mark() {
    for (Cont* at = kstack; at < kend; ++at) {
        Cont& k = *at;
        if (k.kind <= K_FOREACH) gc_mark_cell(&k.saved);
        if (k.kind == K_BLOCK || k.kind == K_EXPR) continue;
        gc_mark_cell(&k.word);
        if (k.kind == K_OP_FAST || k.kind == K_OP_CALL || k.kind == K_OP_PAREN) gc_mark_cell(&k.op);
    }
}

__attribute__((always_inline)) static inline Cont* kpush(ContKind kind, const Cell* blk) {
    if (__builtin_expect(kend == klimit, 0)) kstack_grow();
    Cont* k = kend++;
    k->kind = kind;
    k->flag = 0;
    k->blk = const_cast<Cell*>(blk);
    return k;
}

// The block a record walks, at slot.
__attribute__((always_inline)) static inline void loop_walk_in(Cont* k, const Cell* slot) {
    k->slot = const_cast<Cell*>(slot);
    k->pos = series_index(slot);
}

// Begins the block in *slot, a cell of the value stack, for the record k (on
// top), in that one cell (rooted while it runs, then its value), the top just
// above it, the position to put back at its end kept in the record (the
// caller has saved it there already: the collector reads it from a block
// record). The loop uses no machine stack for it, so it checks none: Ctrl+C
// reaches the loop through the pending events.
// False for a block empty at its index, whose unset value is then in the
// slot. The trace's event comes last: its callback runs code, which may move
// the records and buffers.
__attribute__((always_inline)) static inline bool loop_open_block_at(Cont* k, Cell* slot) {
    k->slot = slot;
    vstack.top = slot + 1;
    const SeriesBuffer* b = block_at_slot(slot);
    if (!b) return false;
    loop_walk_in(k, slot);
    trace_event(TRACE_ENTER, slot, int32_t(series_index(slot)), nullptr, nullptr);
    return true;
}

// loop_open_block_at for a copy of a block pushed for it; the position is
// saved first, before the overflow's error allocates.
__attribute__((always_inline)) static inline bool loop_open_block(Cont* k, const Cell* block) {
    k->saved = current_eval_cell;
    return loop_open_block_at(k, block_cell_push(block));
}

static bool loop_run(uint32_t entry, bool stepping);

// Begins a call whose arguments the loop fetches: a copy of the callable
// (it keeps spec and body alive), the call's frame named by `word`, and a
// K_ARGS record on top that fetches arguments 1 to `limit` (entries: the
// callable's spec cache, current).
__attribute__((always_inline)) static inline Cont* call_args_open(const Cell* blk, const Cell* callable,
                                                                  const Cell* word, const Cell* entries,
                                                                  uint32_t start, uint32_t limit, uint8_t flag) {
    Cell w = *word;
    Cell* fnslot = stack_push_copy(callable);
    bool is_function = cell_is(fnslot, T_FUNCTION);
    frame_push(is_function ? FRAME_FUNCTION : FRAME_NATIVE,
               uint8_t(FRAME_INTERPRETED | (is_function ? FRAME_IN_FUNCTION : 0)), uint32_t(word_symbol(&w)),
               word_context(&w));
    Cont* k = kpush(K_ARGS, blk);
    k->out = fnslot;
    k->start = start;
    k->depth = frame_depth();
    k->arg = 1;
    k->spec.entries = entries;  // nothing since has allocated
    k->spec.epoch = buffer_epoch;
    k->limit = limit;
    k->flag = flag;
    k->word = w;
    return k;
}

// The symbol of the refinement that a path element names, matched against
// the callee's spec cache: its entry, or 0 when the callee has none of that
// name. The same spelling needs no resolving of aliases.
static uint32_t refinement_entry(const Cell* element, const Cell* entries, uint32_t count, uint32_t* symbol) {
    int32_t spelled = cell_is(element, T_WORD) ? word_symbol(element) : int32_t(refinement_symbol(element));
    int32_t sym = 0;
    for (uint32_t e = 1; e < count; ++e) {
        if (!cell_is(entries + e, T_REFINEMENT)) continue;
        int32_t r = word_symbol(entries + e);
        if (r == spelled) return e;
        if (!sym) sym = symbol_resolve_alias(spelled);
        if (symbol_resolve_alias(r) == sym) return e;
    }
    *symbol = uint32_t(sym ? sym : symbol_resolve_alias(spelled));
    return 0;
}

// A call whose arguments the loop fetches as call_callable fetches them: the
// callable fn, named by `word` (nullptr: by none), with the refinements that
// the elements of the path from `first` on name (path: its copy on the stack,
// where the call's value goes; nullptr: no path, the value in the callable's
// cell). A K_ARGS record fetches the leading evaluated arguments, then
// refined_call_next the others in spec order, `pos` the refinements used (a
// bit by ordinal). A refinement the callee lacks is raised once every
// argument is fetched, as call_callable raises it.
[[gnu::noinline]] static Cont* loop_call_open(const Cell* blk, uint32_t i, const Cell* fn, const Cell* word,
                                             const Cell* path, uint32_t first, uint32_t start, bool no_infix) {
    const SpecCacheEntry& spec = spec_cache_of(fn);
    const Cell* entries = spec.entries;
    uint32_t count = spec.count, plain = 0;
    // A simple plan says every plain argument is evaluated: no walk to count them.
    if (entries->header & CALL_PLAN_SIMPLE) plain = spec_cache_plain_count(entries);
    else
        while (plain + 1 < count && cell_is(entries + plain + 1, T_TYPESET) &&
               ((entries[plain + 1].header >> CACHE_KIND_SHIFT) & 3) == ARG_EVALUATED)
            ++plain;
    Cell w;
    if (word) w = *word;
    else set_none(&w);  // the frame then names no word
    Cont* k = call_args_open(blk, fn, &w, entries, start, plain,
                             uint8_t(CONT_REFINED | (path ? CONT_PATH_VALUE : 0) | (no_infix ? CONT_NO_INFIX : 0)));
    if (!word) current_call_word(&k->word);  // errors name the caller's word, as call_callable's do
    if (!cell_is(k->out, T_FUNCTION)) native_call_at(k->depth, k->out + 1);
    k->pos = 0;
    k->i = i;
    if (!path) return k;
    // Nothing from here on allocates: the path's cells and the entries stay put.
    SeriesBuffer* pb = node_buffer(series_node(path));
    uint32_t head = series_index(path), length = pb->cell_count(), n = length > head ? length - head : 0, bad = 0;
    const Cell* elements = pb->cells() + head;
    for (uint32_t e = first; e < n; ++e) {
        if (e - first == uint32_t(MAX_CALL_REFINEMENTS)) raise_error(err::script::bad_refines);
        uint32_t symbol = 0;
        uint32_t at = refinement_entry(elements + e, entries, count, &symbol);
        if (at) k->pos |= 1u << spec_cache_refinement_ordinal(entries + at);
        else if (!bad) bad = symbol;
    }
    if (bad) {
        k->flag |= CONT_BAD_REFINE;
        set_integer(&k->saved, int32_t(bad));
    }
    return k;
}

// The plan of the commonest refined call (see exact_refined_callee), of
// a function when is_function, whose refinements are `use`. When no
// refinement used takes arguments the slots go by plan: a function's are a
// simple call's but for the slots made true, pos holding RefinementUse::slots
// (CONT_PLAN alone, see step_plan_body); a native's refinements used are on,
// pos holding RefinementUse::used (CONT_REFINED too, see refined_plan_run).
// Otherwise pos holds the refinements used as loop_call_open leaves them.
static inline RefinedPlan refined_plan(bool is_function, const RefinementUse& use) {
    if (use.takes_args) return RefinedPlan{use.used, CONT_REFINED};
    return is_function ? RefinedPlan{use.slots, CONT_PLAN} : RefinedPlan{use.used, uint8_t(CONT_REFINED | CONT_PLAN)};
}

// The commonest refined call of fn in blk, named by `word`, opened by its
// plan as a word's call, its value in the callable's cell (entries: fn's spec
// cache, current).
__attribute__((always_inline)) static inline Cont* loop_exact_open(const Cell* blk, const Cell* fn, const Cell* word,
                                                                   const Cell* entries, RefinedPlan plan,
                                                                   uint32_t start, bool no_infix) {
    Cont* k = call_args_open(blk, fn, word, entries, start, spec_cache_plain_count(entries),
                             uint8_t(plan.flag | (no_infix ? CONT_NO_INFIX : 0)));
    if (!cell_is(fn, T_FUNCTION)) native_call_at(k->depth, k->out + 1);
    k->pos = plan.pos;
    return k;
}

// The commonest refined call, `word/refinement` where the word is a global
// one naming fn (see loop_short_path), opened by loop_exact_open, its plan
// found through the spec cache's memory of the last one such a call made.
// nullptr, nothing done, where exact_refined_callee would refuse the path
// (in blk). Its arguments follow the path, as a word's call's follow the word.
[[gnu::noinline]] static Cont* loop_refined_pair(const Cell* blk, const Cell* word, const Cell* fn, uint32_t start,
                                                bool no_infix) {
    const Cell* element = word + 1;
    if (trace_switch || (!cell_is(element, T_WORD) && !cell_is(element, T_REFINEMENT))) return nullptr;
    SpecCacheEntry& spec = spec_cache_current(fn);
    const Cell* entries = spec.entries;
    int32_t symbol = word_symbol(element);
    if (spec.refined_symbol != symbol) {
        RefinementUse use;
        if (!(entries->header & CALL_PLAN_SIMPLE) ||
            !refinement_use(spec, spec_cache_plain_count(entries), symbol, &use))
            return nullptr;
        spec.refined = refined_plan(cell_is(fn, T_FUNCTION), use);
        spec.refined_symbol = symbol;
    }
    return loop_exact_open(blk, fn, word, entries, spec.refined, start, no_infix);
}

// An argument of the call on top (its K_ARGS record k) that its spec entry
// takes as it stands: the block's next value, unset at the block's end where
// the entry admits it, pushed and checked as fetch_arg pushes and checks it.
static void take_literal_arg(Cont* k, const Cell* entry) {
    SeriesBuffer* b = node_buffer(series_node(k->blk));
    if (k->i >= b->cell_count()) {
        if (!typeset_has(entry, T_UNSET)) {
            Cell arg, w = k->word;
            word_from_symbol_in(&arg, uint32_t(spec_cache_arg_symbol(entry)), 0);
            raise_with_call_word(err::script::no_arg, &w, &arg, nullptr);
        }
        stack_push();
        return;
    }
    Cell* at = stack_push_copy(b->cells() + k->i);
    ++k->i;
    Cell w = k->word;
    check_arg_type(entry, at, &w);
}

// What a refined call does next (see refined_call_next).
enum RefinedNext { REFINED_FETCH, REFINED_BODY, REFINED_EMPTY_BODY, REFINED_DONE, REFINED_FAILED };

static RefinedNext refined_call_run(Cont* k);

// A native's refined call whose refinements go by plan (see
// loop_refined_open), its plain arguments fetched: its refinements used
// on, then the call.
static RefinedNext refined_plan_run(Cont* k) {
    NativeCall& call = native_calls[k->depth];
    for (uint32_t used = k->pos; used; used &= used - 1) call.refs[std::countr_zero(used)] = 0;
    return refined_call_run(k);
}

// The slots of the refined call on top (its K_ARGS record k) from its entry
// k->arg on, the one after the last argument fetched, filled as call_callable
// fills them: a function's refinement a logic, the arguments of one not used
// a none each, its /local slots; a native's refinement used the position of
// its arguments. Then, at the next argument to fetch, REFINED_FETCH, k->arg
// and k->limit at its entry. Or, every slot filled, the call: a function's
// body opened on k, now a K_HANDED record whose value goes down to the path's
// cell (REFINED_BODY; REFINED_EMPTY_BODY when the body is empty, its value
// pushed); a native run and its call ended, its value (an exit's placeholder)
// in the path's cell, k popped (REFINED_DONE). Both leave the value where
// eval_path leaves it. REFINED_FAILED: the native raised its error back to
// the loop (native_raise_value), k popped, its frame left standing.
[[gnu::noinline]] static RefinedNext refined_call_next(Cont* k) {
    if (k->flag & CONT_PLAN) return refined_plan_run(k);
    Cell* fnslot = k->out;
    Cell* base = fnslot + 1;
    bool is_function = cell_is(fnslot, T_FUNCTION);
    const SpecCacheEntry& spec = spec_cache_of(fnslot);
    const Cell* entries = spec.entries;
    // The arguments right after one fetched are its refinement's too.
    bool fetching = true;
    for (uint32_t e = k->arg; e < spec.count; ++e) {
        const Cell* entry = entries + e;
        if (cell_is(entry, T_TYPESET)) {
            if (!fetching) {
                if (is_function) set_none(stack_push());
                continue;
            }
            if (((entry->header >> CACHE_KIND_SHIFT) & 3) != ARG_EVALUATED) {
                take_literal_arg(k, entry);
                continue;
            }
            // This argument and the evaluated ones right after it.
            uint32_t last = e;
            while (last + 1 < spec.count && cell_is(entries + last + 1, T_TYPESET) &&
                   ((entries[last + 1].header >> CACHE_KIND_SHIFT) & 3) == ARG_EVALUATED)
                ++last;
            k->arg = e;
            k->limit = last;
            return REFINED_FETCH;
        }
        if (cell_is(entry, T_INTEGER)) {  // /local and its words
            if (!is_function) break;
            uint32_t n = spec_cache_local_count(entry);
            if (n) set_logic(stack_push(), false);
            for (uint32_t l = 1; l < n; ++l) set_none(stack_push());
            break;
        }
        uint32_t ordinal = spec_cache_refinement_ordinal(entry);
        fetching = (k->pos >> ordinal) & 1;
        if (is_function) set_logic(stack_push(), fetching);
        else if (fetching) {
            bool takes_args = e + 1 < spec.count && cell_is(entries + e + 1, T_TYPESET);
            native_calls[k->depth].refs[ordinal] = int8_t(takes_args ? vstack.top - base : 0);
        }
    }
    if (k->flag & CONT_BAD_REFINE) {
        Cell w = k->word, r;
        word_from_symbol_in(&r, uint32_t(get_integer(&k->saved)), 0);
        cell_set_type(&r, T_REFINEMENT);
        raise_error(err::script::no_refine, &w, &r);
    }
    return refined_call_run(k);
}

// The refined call on top (its K_ARGS record k), every slot filled, made
// (see refined_call_next).
static RefinedNext refined_call_run(Cont* k) {
    Cell* fnslot = k->out;
    Cell* base = fnslot + 1;
    Cell* out = k->flag & CONT_PATH_VALUE ? fnslot - 1 : fnslot;
    if (cell_is(fnslot, T_FUNCTION)) {
        // A value in the callable's cell ends the call as a word's call ends.
        k->kind = K_BODY;
        if (out != fnslot) {
            k->kind = K_HANDED;
            k->run.result = out;
        }
        frame_enter_function(function_context(fnslot));
        Cell body = *function_body(fnslot);
        if (!loop_open_block(k, &body)) return REFINED_EMPTY_BODY;
        return REFINED_BODY;
    }
    uint32_t depth = k->depth;
    invoke_native(cell_type(fnslot), fnslot, native_calls[depth]);
    --kend;
    if (pending_exit) {
        if (pending_exit == THROW_ERROR) return REFINED_FAILED;
        call_left(fnslot, base, depth);
    } else {
        TEV_CHECK_CELL(base);
        call_done(fnslot, base, depth);
    }
    *out = *fnslot;
    vstack.top = out + 1;
    return REFINED_DONE;
}

// Opens the block in *slot for a run of the loop that C++ code begins, which
// may be deep on the machine stack: the stack is checked first (Ctrl+C moves
// its limit out of reach too). False for a block empty at its index, whose
// unset value is then in the slot (the record popped).
static inline bool loop_begin(Cell* slot) {
    interp_check_machine_stack();
    Cont* k = kpush(K_BLOCK, slot);
    k->saved = current_eval_cell;
    if (loop_open_block_at(k, slot)) return true;
    --kend;
    return false;
}

// An error (or any exception but an exit) leaves the records of the runs it
// passes behind: each run cuts its own on the way out.
struct LoopRecords {
    uint32_t entry;
    ~LoopRecords() { kend = kstack + entry; }
};

// An exit that arrives as an exception at a run of the loop begun at `entry`:
// the innermost function body or loop of the run takes it, as run_function's
// catch takes it (true: the loop goes on from that record). False when
// none of the run's records does, the records cut.
static bool loop_exit_taken(uint32_t entry, const LanguageExit& t) {
    uint32_t k = kdepth();
    while (k > entry && !kind_is_body(kstack[k - 1].kind) && !kind_is_loop(kstack[k - 1].kind)) --k;
    kend = kstack + k;
    if (k == entry) return false;
    Cont& at = kstack[k - 1];
    exit_from_exception(t);
    vstack.top = at.slot;
    if (kind_is_body(at.kind)) {
        frames_unwind_to(at.depth);
        stack_push();
    } else {
        frames_unwind_to(at.depth + 1);  // the loop's own frame stays
    }
    return true;
}

// The one entry from C++: evaluates the block in *slot in that cell (see
// eval_block_at). An exit other than an error that arrives as an exception
// from C++ code inside a function body becomes pending at that body, as
// run_function's catch makes it. While a trace runs the loop walks the block
// and hands each expression to the expression step, which reports its events.
// `trying`: the run also catches what leaves the block, error or exit, as
// eval_block_trying does (nullptr then, the code in *thrown): the error finds
// its handler in the loop's first frame, without unwinding one frame more.
// Otherwise an error passes, its handler never matching (NotCaught is never thrown).
template <bool trying> static Cell* loop_eval_block_run(Cell* slot, uint32_t* thrown) {
    struct NotCaught {};
    using Caught = std::conditional_t<trying, LanguageThrow, NotCaught>;
    uint32_t entry = kdepth();
    LoopRecords records{entry};
    if (!loop_begin(slot)) return slot;
    bool stepping = true;
    for (;;) {
        try {
            if (loop_run(entry, stepping)) return slot;
            // An error the loop raised itself (see loop_error): its records
            // are cut (LoopRecords) and the error taken here when trying,
            // thrown on from here otherwise.
            if constexpr (trying) {
                *thrown = THROW_ERROR;
                return nullptr;
            }
            throw LanguageThrow{THROW_ERROR};
        } catch (const LanguageExit& t) {
            if (!loop_exit_taken(entry, t)) {
                if constexpr (!trying) throw;
                *thrown = t.code;
                return nullptr;
            }
        } catch (const Caught& t) {
            if constexpr (trying) *thrown = t.code;
            return nullptr;
        }
        stepping = false;
    }
}

static Cell* loop_eval_block(Cell* slot) { return loop_eval_block_run<false>(slot, nullptr); }

// Ends the handed call on top, its body done (its value at the record's
// slot), as call_callable and eval_path end it: the callable's cell takes the
// function's value, or a placeholder when an exit leaves it, and that moves
// down to the expression's cell. The record is popped.
[[gnu::noinline]] static void handed_body_close(Cont* k) {
    Cell* fnslot = k->out;
    Cell* base = fnslot + 1;
    Cell* out = k->run.result;
    uint32_t depth = k->depth;
    if (__builtin_expect(arg_capture.out != nullptr, 0) && arg_capture.depth == depth)
        *arg_capture.out = base[arg_capture.index];
    bool done = function_result(base, k->slot);
    --kend;
    if (done) call_done(fnslot, base, depth);
    else call_left(fnslot, base, depth);
    *out = *fnslot;
    vstack.top = out + 1;
}

// Whether cell k of the block names an operator that the loop runs itself:
// a native or action of two evaluated arguments.
static inline bool op_runs_in_loop(const Cell* op) {
    TypeId from = op_source_type(op);
    if (from != T_NATIVE && from != T_ACTION) return false;
    const Cell* entries = spec_entries_of(op);
    return (entries->header & CALL_PLAN_SIMPLE) && spec_cache_plain_count(entries) == 2;
}

// The loop's labels (see loop_run): each step answers the next.
enum Step : uint8_t {
    S_BLOCK_STEP,     // the next expression of the block walked by the record on top
    S_BLOCK_HELD,     // the same, that record and its block in the registers
    S_EXPR,           // one expression at blk[i]
    S_STEP_ALONE,     // an expression the expression step evaluates whole
    S_INFIX,          // the operators after the value at out
    S_INFIX_HELD,     // the same, the block's buffer current in the registers
    S_NEXT_ARG,       // the next plain argument of the call on top
    S_RUN_CALL,       // every argument fetched: the call on top
    S_REFINED_SLOTS,  // a refined call's slots after the arguments fetched
    S_CALL_FINISH,    // the call on top done
    S_RESUME,         // a value pushed for the record on top
    S_RESUME_OTHER,   // the same for a record that waits on an expression
    S_BLOCK_ENDED,    // the block walked by the record on top done
    S_DONE,           // the run's block done
    S_FAILED,         // an error made for the run's entry to take
};

// Errors the loop raises itself leave it without unwinding the C++ stack,
// which costs far more than the rest of a caught error: the error is made as
// raise_error makes it, and loop_run returns false to its entry, which cuts
// the run's records as an exception leaving the run cuts them, then hands the
// error to its try or throws it on from there.
[[gnu::cold, gnu::noinline]] static Step loop_error(ErrCode code, const Cell* a1 = nullptr,
                                                    const Cell* a2 = nullptr, const Cell* a3 = nullptr) {
    error_prepare(code, a1, a2, a3);
    return S_FAILED;
}

// The loop's side of native_raise_value: the error is made, its code taken
// off, and the loop leaves as loop_error leaves (the native's frame still
// stands, as a throw from the native leaves it).
[[gnu::cold, gnu::noinline]] static Step loop_native_failed() {
    pending_exit = 0;
    return S_FAILED;
}

[[gnu::cold, gnu::noinline]] static Step loop_arg_type_error(const Cell* spec_entry,
                                                             const Cell* value, const Cell* fn_word) {
    Cell word = *fn_word, type, arg;
    arg_type_parts(spec_entry, value, &type, &arg);
    return loop_error(err::script::expect_arg, &word, &type, &arg);
}

// An argument the block ends before: unset where its spec entry admits it,
// else the call's missing-argument error.
[[gnu::cold, gnu::noinline]] static void loop_missing_arg(const Cell* entry_at, const Cell* fn_word) {
    Cell entry = *entry_at, w = *fn_word;
    if (!typeset_has(&entry, T_UNSET)) {
        Cell arg;
        word_from_symbol_in(&arg, uint32_t(spec_cache_arg_symbol(&entry)), 0);
        raise_with_call_word(err::script::no_arg, &w, &arg, nullptr);
    }
    stack_push();
}

// An integer divided by integer zero, which the division's native raises in
// its frame: raised in the same frame here, as call_op_with_operands makes it.
static inline bool integer_zero_divide(int fast, const Cell* left, const Cell* right) {
    return fast == FAST_DIV && cell_is(left, T_INTEGER) && cell_is(right, T_INTEGER) && get_integer(right) == 0;
}

[[gnu::cold, gnu::noinline]] static Step loop_zero_divide(Cell* left, const Cell* opword) {
    vstack.top = left;
    frame_push(FRAME_NATIVE, FRAME_INTERPRETED, uint32_t(word_symbol(opword)), word_context(opword));
    vstack.top = left + 2;
    return loop_error(err::math::zero_divide);
}

// An operator's right operand `any [...]` or `all [...]` at blk[at] (b its
// buffer), which the loop would hand to the expression step anyway: handed
// here, without the records the loop opens around it. Returns the index
// past it, its value pushed (an exit perhaps pending), or 0 for any other
// operand, nothing pushed.
[[gnu::noinline]] static uint32_t push_any_all(const Cell* blk, SeriesBuffer* b, uint32_t at) {
    const Cell* v = b->cells() + at;
    if (!cell_is(v, T_WORD) || at + 1 >= b->cell_count() || !cell_is(v + 1, T_BLOCK) || operator_at(b, at + 2) ||
        events_pending() != 0)
        return 0;
    const Cell* fn = word_value_fast(v);
    if (!fn || !cell_is(fn, T_NATIVE) || native_index(fn) < NATIVE_ANY || native_index(fn) > NATIVE_ALL) return 0;
    Cell word = *v;
    return call_any_all(blk, b, at + 1, fn, &word);
}

// The operators after a value just pushed at `out` (the block read up to i),
// done here while each is an operator done inline with a simple right operand
// (or an `any` or `all` over a literal block): true with *i past them when the
// expression ended, false (the value and i as far as they went) when the next
// operator needs the loop's own steps or an exit is pending. Nothing here may
// report an event: the caller has seen no pending events, and the operators
// after an `any` or `all` that started a trace are left to the loop. b is the
// block's buffer, current since nothing allocated, and kept current: only an
// operator's native call or an `any` or `all` may move it.
__attribute__((always_inline)) static inline bool infix_inline(const Cell* blk, SeriesBuffer*& b, uint32_t* i,
                                                               Cell* out) {
    // The block's length and cells stay as read until an operator's call.
    uint32_t count = b->cell_count();
    const Cell* cells = b->cells();
    for (;;) {
        uint32_t at = *i;
        if (at >= count) return true;
        const Cell* next = cells + at;
        if (!cell_is(next, T_WORD)) return true;
        Cell* opv = word_value_fast(next);
        if (!opv || !cell_is(opv, T_OP)) return true;
        int fast = op_fast_kind(opv, out);
        if (!fast || at + 1 >= count) return false;
        Cell* right = out + 1;
        vstack.top = right;
        uint32_t after = at + 2;
        Cell held[2];  // the operator and its word, where its right operand may move them
        if (!push_simple(next + 1)) {
            // Division raises its zero divide in its own frame, opened before
            // its right operand runs: the loop's steps do that.
            if (fast == FAST_DIV) return false;
            held[0] = *opv;
            held[1] = *next;
            if (!(after = push_any_all(blk, b, at + 1))) return false;
            b = node_buffer(series_node(blk));
            count = b->cell_count();
            cells = b->cells();
            opv = held;
            next = held + 1;
            if (pending_exit) {
                *i = after;
                return false;
            }
        }
        if (!(cell_is(out, T_INTEGER) && cell_is(right, T_INTEGER) && integer_op_inline(fast, out, right)) &&
            !float_op_inline(fast, out, right)) {
            if (integer_zero_divide(fast, out, right)) {
                vstack.top = out + 1;
                return false;
            }
            Cell op = *opv, opword = *next;
            call_op_with_operands(&op, &opword, out);
            b = node_buffer(series_node(blk));
            count = b->cell_count();
            cells = b->cells();
        }
        vstack.top = out + 1;
        *i = after;
        if (after != at + 2 && events_pending() != 0) return false;
    }
}

// The callable that a path `word/field/.../name` names through objects'
// fields, when a word naming it would make the call the loop makes itself:
// no refinement follows it, its arguments are all evaluated. *word is then
// the path's last word, which names the call as eval_path's call names it.
// nullptr for any other path, which the expression step takes.
[[gnu::noinline]] static Cell* path_simple_callable(const Cell* path_in, Cell* word) {
    SeriesBuffer* pb = node_buffer(series_node(path_in));
    uint32_t head = series_index(path_in), count = pb->cell_count();
    if (head + 2 > count) return nullptr;
    const Cell* first = pb->cells() + head;
    const Cell* last = pb->cells() + count - 1;
    if (!cell_is(first, T_WORD) || !cell_is(last, T_WORD)) return nullptr;
    Cell* holder = word_value_fast(first);
    Cell key;
    for (const Cell* element = first + 1; element <= last; ++element) {
        if (!holder || !cell_is(holder, T_OBJECT) || !short_path_key(element, &key)) return nullptr;
        holder = object_path_field(holder, &key, false);
    }
    if (!holder || !is_callable_type(cell_type(holder)) || !(spec_entries_of(holder)->header & CALL_PLAN_SIMPLE))
        return nullptr;
    *word = *last;
    return holder;
}

// The loop's registers: the record on top, the block and position of the
// expression under way, the cell its value goes to, where it began, whether
// operators may follow, the block's buffer where a step hands it on current
// (always at S_BLOCK_HELD and S_EXPR: an expression begins without resolving
// its block's node again).
struct Regs {
    Cont* k;
    Cell* blk;
    uint32_t i;
    Cell* out;
    uint32_t start;
    bool no_infix;
    SeriesBuffer* b;
    uint32_t entry;  // the records below this run's
};

// Each step is written inline into the loop, so that its answer is a jump.
#define TEV_STEP [[gnu::always_inline]] static inline

// The value's expression after a record's: its cell, start and operators.
TEV_STEP void take_expression(Regs& R, const Cont* k) {
    R.out = k->out;
    R.start = k->start;
    R.no_infix = k->flag & CONT_NO_INFIX;
}

// The next expression of the block walked by the record k on top, its
// block blk, buffer b and position i in the registers. Library code leaves
// the position where the user's code was: its buffer's flag, set before
// any of it runs, is read here, where the buffer is at hand anyway.
TEV_STEP Step step_block_held(Regs& R) {
    TEV_ASSERT(R.b == node_buffer(series_node(R.blk)));
    vstack.top = R.blk + 1;
    if (!(R.b->flags & SER_LIBRARY_FLAG)) {
        Cell position = *R.blk;
        position.header = T_BLOCK;
        series_set_index(&position, R.i);
        current_eval_cell = position;
    }
    R.no_infix = false;
    return S_EXPR;
}

// loop_open_block_at for a step: the block's buffer, just resolved, goes on
// in the registers to its first expression, unless a trace's callback ran
// (it may have moved the buffer and the records), which leaves it to step_block.
TEV_STEP Step step_open_block_at(Regs& R, Cont* k, Cell* slot) {
    k->slot = slot;
    vstack.top = slot + 1;
    R.k = k;
    const SeriesBuffer* b = block_at_slot(slot);
    if (!b) return S_BLOCK_ENDED;
    loop_walk_in(k, slot);
    if (__builtin_expect(trace_switch != 0, 0) && (trace_mask & TRACE_ENTER)) {
        trace_event_slow(TRACE_ENTER, slot, int32_t(series_index(slot)), nullptr, nullptr);
        return S_BLOCK_STEP;
    }
    R.blk = slot;
    R.i = k->pos;
    R.b = const_cast<SeriesBuffer*>(b);
    return S_BLOCK_HELD;
}

// loop_open_block for a step (see step_open_block_at).
TEV_STEP Step step_open_block(Regs& R, Cont* k, const Cell* block) {
    k->saved = current_eval_cell;
    return step_open_block_at(R, k, block_cell_push(block));
}

// The next expression of the block walked by the record on top.
TEV_STEP Step step_block(Regs& R) {
    R.k = kend - 1;
    R.blk = R.k->slot;
    R.i = R.k->pos;
    R.b = node_buffer(series_node(R.blk));
    return S_BLOCK_HELD;
}

// The next argument of the call on top, its block's buffer resolved again
// after code that may have moved it (S_NEXT_ARG takes it current, as a call
// opened by step_call_value leaves it).
TEV_STEP Step step_next_arg_resolved(Regs& R) {
    R.b = node_buffer(series_node(R.blk));
    return S_NEXT_ARG;
}

// A call of fn at blk[i] (a callable named by `word`, none: nullptr), its
// refinements from the path's element `first` on (path: its copy at out),
// opened by loop_call_open: its arguments next.
TEV_STEP Step step_call_open(Regs& R, const Cell* fn, const Cell* word, const Cell* path, uint32_t first) {
    R.k = loop_call_open(R.blk, R.i + 1, fn, word, path, first, R.start, R.no_infix);
    R.i = R.k->i;
    return step_next_arg_resolved(R);
}

// `return` of a simple value with no operator after it (blk[at], b its
// buffer): the exit made here as its native makes it, without the native's
// frame and record, which nothing could see: fetching such a value raises
// nothing, runs no code and reports no event. Its call's placeholder pushed,
// as for a call an exit left. False, nothing pushed, when the loop calls the
// native: any other argument, or no function to return from (the native
// raises that in its own frame).
[[gnu::noinline]] static bool loop_return(SeriesBuffer* b, uint32_t at) {
    if (at >= b->cell_count() || operator_at(b, at + 1)) return false;
    // The native's own search, from below where its frame would be.
    if (exit_frame_below(frame_depth(), 0, FRAME_IN_FUNCTION) < 0) return false;
    Cell* out = vstack.top;
    if (!push_simple(b->cells() + at)) return false;
    *exit_value() = *out;
    pending_exit = THROW_RETURN;
    set_unset(out);
    return true;
}

// A conditional's condition at cells[at] (count cells in all) when it is a
// simple value whose operators (if any) are all done inline: its value at
// cond, and the index past it; 0 for any other. Its right operands pass
// through cond + 1, above the top. Nothing it does can raise, call,
// allocate, move the top or report an event, so it runs before the
// conditional's frame is pushed, which nothing could see. The caller has
// made room for its two cells, and keeps the block's cells and count at
// hand: stores through the stack's cells could otherwise stand for its
// buffer's bounds, which would be read again after each.
static inline uint32_t quiet_condition(const Cell* cells, uint32_t count, uint32_t at, Cell* cond) {
    const Cell* first = at < count ? simple_value(cells + at) : nullptr;
    if (!first) return 0;
    *cond = *first;
    Cell* right = cond + 1;
    const Cell* end = cells + count;
    const Cell* next = cells + at + 1;
    for (; next < end; next += 2) {
        if (!cell_is(next, T_WORD)) break;
        const Cell* opv = word_value_fast(next);
        if (!opv || !cell_is(opv, T_OP)) break;
        int fast = op_fast_kind(opv, cond);
        const Cell* operand = fast && next + 1 < end ? simple_value(next + 1) : nullptr;
        if (!operand) return 0;
        *right = *operand;
        if (!(cell_is(cond, T_INTEGER) && cell_is(right, T_INTEGER) && integer_op_inline(fast, cond, right)) &&
            !float_op_inline(fast, cond, right))
            return 0;
    }
    return uint32_t(next - cells);
}

// Whether a conditional's arguments at cells[at] may be a quiet condition
// of one value or one operation then a literal block, told by their types
// alone: most that are not fail here, without the words' lookups.
static inline bool quiet_shape(const Cell* cells, uint32_t count, uint32_t at) {
    if (at + 2 > count) return false;
    const Cell* c = cells + at;
    if (!simple_types.kind[cell_type(c)]) return false;
    if (cell_is(c + 1, T_BLOCK)) return true;
    return at + 4 <= count && cell_is(c + 1, T_WORD) && cell_is(c + 3, T_BLOCK);
}

// `if`, `unless` or `either` (native; fn its value, named by the word at
// blk[at - 1], b the block's buffer), when its condition is quiet (see
// quiet_condition) and its branches literal blocks: decided without the
// native's frame, its callable's cell at the top. A branch taken that gives
// a simple value, or none taken, runs nothing either: the call's value is
// then in that cell, the top just above it. Any other branch taken runs in
// the native's frame, begun as run_conditional begins it: the callable,
// condition and branches pushed as the native's call has them, the frame
// over the condition, and the call's record walking the branch (start and
// no_infix its expression's). Returns the step next (S_RESUME, or
// S_BLOCK_STEP, S_BLOCK_ENDED for a branch empty at its index) in the high
// word and the index past the branches in the low one; 0 for any other
// call, nothing pushed. One call from the loop for all of it: the branch's
// record needs nothing the loop's registers hold but what is passed here.
[[gnu::noinline]] static uint64_t quiet_conditional(const Cell* blk, SeriesBuffer* b, uint32_t at, const Cell* fn,
                                                    uint32_t start, bool no_infix) {
    // Room for the callable, the condition and its right operand, the
    // branches and a simple branch's value, so that an overflow is raised by
    // the native's own call; the pushes below need no check of their own.
    Cell* out = vstack.top;
    const Cell* cells = b->cells();
    uint32_t count = b->cell_count();
    if (vstack.end - out <= 8 || !quiet_shape(cells, count, at)) return 0;
    Cell* cond = out + 1;
    uint32_t after = quiet_condition(cells, count, at, cond);
    if (!after) return 0;
    TEV_ASSERT(arg_type_ok(spec_entries_of(fn) + 1, cond));
    uint32_t native = native_index(fn);
    uint32_t blocks = literal_branch_count(b, after, native);
    if (!blocks) return 0;
    const Cell* next = cells + after;
    // Decided before the branches are pushed: a quiet condition is never
    // unset, so the decision raises nothing, and a branch of a simple value
    // needs them nowhere.
    int taken = literal_branch_taken<true>(native, cond);
    after += blocks;
    constexpr uint64_t RESUME = uint64_t(S_RESUME) << 32;
    if (taken < 0) {
        *out = *cond;
        vstack.top = out + 1;
        return RESUME | after;
    }
    if (const Cell* value = simple_branch_value(next + taken)) {
        *out = *value;
        vstack.top = out + 1;
        return RESUME | after;
    }
    const Cell* v = cells + at - 1;  // nothing has allocated
    *out = *fn;
    Cell* branch = out + 2 + taken;
    out[2] = next[0];
    if (blocks == 2) out[3] = next[1];
    vstack.top = out + 1;
    frame_push(FRAME_NATIVE, FRAME_INTERPRETED, uint32_t(word_symbol(v)), word_context(v));
    vstack.top = out + 2 + blocks;
    Cont* k = kpush(K_BRANCH, blk);
    k->out = out;
    k->start = start;
    k->depth = frame_depth();
    k->flag = no_infix ? CONT_NO_INFIX : 0;
    k->word = *v;
    k->i = after;
    k->saved = current_eval_cell;
    Step step = loop_open_block_at(k, branch) ? S_BLOCK_STEP : S_BLOCK_ENDED;
    return uint64_t(step) << 32 | after;
}

// A call of the callable at vc named by the word at v (blk[i] its name),
// its arguments fetched by the loop.
TEV_STEP Step step_call_value(Regs& R, const Cell* v, const Cell* vc) {
    const Cell* entries = spec_entries_of(vc);
    // `foreach` and `repeat` take their first argument as it stands, the
    // others as a simple call does.
    bool quoted_first = false;
    if (!(entries->header & CALL_PLAN_SIMPLE)) {
        if (!cell_is(vc, T_NATIVE) || (native_index(vc) != NATIVE_FOREACH && native_index(vc) != NATIVE_REPEAT) ||
            R.i + 1 >= R.b->cell_count())
            return step_call_open(R, vc, v, nullptr, 0);
        quoted_first = true;
    }
    bool conditional = false;
    if (cell_is(vc, T_NATIVE)) {
        uint32_t native = native_index(vc);
        // The conditionals, then `any` and `all`: one test for the others.
        static_assert(NATIVE_ANY < NATIVE_ALL);
        if (native <= NATIVE_ALL) {
            // The expression step runs `any` and `all` over a literal
            // block in its own frame, where its one call of them is inlined.
            if (native >= NATIVE_ANY) return S_STEP_ALONE;
            conditional = true;
        } else if (native == NATIVE_RETURN && loop_return(R.b, R.i + 1)) {
            R.i += 2;
            return S_RESUME;
        }
    }
    Cont* k = R.k = call_args_open(R.blk, vc, v, entries, R.start,
                                   conditional ? 1 : spec_cache_plain_count(entries),
                                   uint8_t((conditional ? CONT_CONDITIONAL : 0) | (R.no_infix ? CONT_NO_INFIX : 0)));
    ++R.i;
    if (quoted_first) {
        Cell* first = stack_push_copy(R.b->cells() + R.i);  // nothing has allocated
        if (!arg_type_ok(entries + 1, first)) return loop_arg_type_error(entries + 1, first, &k->word);
        ++R.i;
        k->arg = 2;
    }
    return S_NEXT_ARG;
}

// A word's value, or a call it names.
TEV_STEP Step step_word(Regs& R, const Cell* v) {
    Cell* vc = word_value_fast(v);
    if (__builtin_expect(!vc, 0)) {
        if (word_unreadable(v)) {
            Cell w = *v;
            return loop_error(err::script::not_defined, &w);
        }
        vc = word_get_value(v);
    }
    for (;;) {
        switch (cell_type(vc)) {
        case T_UNSET: {
            Cell w = *v;
            if (autoload_pending) {
                // A definition made on first use: making it runs code, which
                // may move the block; the word is then read again.
                vc = word_value_loaded(&w, vc);
                R.b = node_buffer(series_node(R.blk));
                v = R.b->cells() + R.i;
                if (!cell_is(vc, T_UNSET)) continue;
            }
            return loop_error(err::script::no_value, &w);
        }
        case T_OP: return loop_error(err::script::no_op_arg);
        case T_NATIVE:
            // A conditional decided without its frame where nothing could
            // see it; it needs no spec, its condition taking any type.
            if (native_index(vc) < NATIVE_ANY) {
                TEV_ASSERT(R.out == vstack.top);  // where its value goes
                if (uint64_t done = quiet_conditional(R.blk, R.b, R.i + 1, vc, R.start, R.no_infix)) {
                    // No operator follows the branches (literal_branch_count).
                    R.i = uint32_t(done);
                    R.k = kend - 1;
                    return Step(done >> 32);
                }
            }
            [[fallthrough]];
        case T_ACTION: case T_FUNCTION: case T_ROUTINE: return step_call_value(R, v, vc);
        default:
            stack_push_copy(vc);
            ++R.i;
            return S_INFIX_HELD;
        }
    }
}

// A set-word: a simple value with operators done inline assigned here, any
// other value through a K_SET record.
TEV_STEP Step step_set_word(Regs& R, const Cell* v) {
    Cell w = *v;
    if (R.i + 1 >= R.b->cell_count()) return loop_error(err::script::need_value, &w);
    uint8_t flag = R.no_infix ? CONT_NO_INFIX : 0;
    ++R.i;
    bool simple = push_simple(v + 1);
    if (simple) {
        ++R.i;
        if (infix_inline(R.blk, R.b, &R.i, R.out)) {
            if (cell_is(R.out, T_UNSET)) return loop_error(err::script::need_value, &w);
            vstack.top = R.out + 1;
            // A plain slot's assignment runs no code; any other may move the block.
            if (Cell* slot = word_slot_plain(&w)) {
                *slot = *R.out;
                return S_INFIX_HELD;
            }
            word_assign_full(&w, R.out);
            return S_INFIX;
        }
        if (pending_exit) return S_RESUME;
    }
    Cont* k = R.k = kpush(K_SET, R.blk);
    k->word = w;
    k->out = R.out;
    k->start = R.start;
    k->flag = flag;
    R.no_infix = false;
    if (!simple) return S_EXPR;
    ++R.start;  // the value's expression, its operators under way
    return S_INFIX;
}

// A paren, its block walked by a K_EXPR record, or by the record of the
// operator whose right operand it is.
TEV_STEP Step step_paren(Regs& R, const Cell* v) {
    Cell paren = *v;
    Cont* top = kend - 1;
    if (top->kind == K_OP_FAST) {
        TEV_ASSERT(top->out + 1 == R.out);
        top->kind = K_OP_PAREN;
        top->arg = top->flag;
        top->i = R.i + 1;
        R.k = top;
        return step_open_block(R, top, &paren);
    }
    Cont* e = kpush(K_EXPR, R.blk);
    e->out = R.out;
    e->start = R.start;
    e->i = R.i + 1;
    e->flag = R.no_infix ? CONT_NO_INFIX : 0;
    return step_open_block(R, e, &paren);
}

// A path or get-path at blk[i] that no shortcut took, walked for the loop:
// its value pushed (nullptr, an exit a paren left pending perhaps), or the
// call it makes opened (its record). tried: exact_refined_callee would
// refuse the path (loop_refined_pair has, or it is a get-path).
[[gnu::noinline]] static Cont* loop_path(const Cell* blk, uint32_t i, const Cell* path_in, bool tried,
                                        uint32_t start, bool no_infix) {
    ExactRefinements exact;
    if (!tried)
        if (const Cell* fn = exact_refined_callee(path_in, &exact)) {
            RefinedPlan plan = refined_plan(cell_is(fn, T_FUNCTION), exact.use);
            Cont* k = loop_exact_open(blk, fn, exact.word, exact.entries, plan, start, no_infix);
            k->i = i + 1;
            return k;
        }
    Cell* path = stack_push_copy(path_in);
    // The commonest, a word naming a callable first: its refinements follow,
    // nothing to walk.
    SeriesBuffer* pb = node_buffer(series_node(path));
    const Cell* first = pb->cells() + series_index(path);
    if (series_index(path) < pb->cell_count() && cell_is(path, T_PATH) && cell_is(first, T_WORD)) {
        const Cell* fn = word_value_fast(first);
        if (fn && is_callable_type(cell_type(fn))) return loop_call_open(blk, i + 1, fn, first, path, 1, start, no_infix);
    }
    PathCall call;
    if (!path_walk(path, nullptr, &call)) return nullptr;
    return loop_call_open(blk, i + 1, &call.fn, cell_is(&call.word, T_WORD) ? &call.word : nullptr, path,
                          call.first, start, no_infix);
}

// short_path_step for the loop's path step, a two-element path's word
// looked up here when it is a global one, the commonest: false, *word that
// word when it names a callable, for a call `word/refinement`, which the
// short path would only refuse.
TEV_STEP bool loop_short_path(const Cell* path, const Cell** word) {
    SeriesBuffer* pb = node_buffer(series_node(path));
    uint32_t head = series_index(path);
    const Cell* first = pb->cells() + head;
    if (head + 2 == pb->cell_count() && cell_is(first, T_WORD) && word_context(first) == held_global_values.context &&
        word_index(first) != WORD_NO_INDEX) {
        const Cell* held = held_global_values.values + word_index(first);
        if (is_callable_type(cell_type(held))) {
            *word = first;
            return false;
        }
        return short_path_held(first, held, path);
    }
    return short_path_step(path, nullptr);
}

// A path: a short one read here, a call through objects' fields as a
// word's call, any other walked by loop_path.
TEV_STEP Step step_path(Regs& R, const Cell* v) {
    Cell path = *v;
    const Cell* word = nullptr;
    if (loop_short_path(&path, &word)) {
        ++R.i;
        return S_INFIX;
    }
    if (word && cell_is(&path, T_PATH))
        if (Cont* k = loop_refined_pair(R.blk, word, held_global_values.values + word_index(word), R.start,
                                        R.no_infix)) {
            // Nothing has allocated: the block's buffer is current, as a word's call leaves it.
            R.k = k;
            ++R.i;
            return S_NEXT_ARG;
        }
    if (short_path_met_callable) {
        short_path_met_callable = false;
        Cell path_word;  // the word a path calls through objects' fields
        if (Cell* vc = path_simple_callable(&path, &path_word)) return step_call_value(R, &path_word, vc);
    }
    Cont* k = loop_path(R.blk, R.i, &path, word != nullptr, R.start, R.no_infix);
    if (!k) {
        ++R.i;
        if (pending_exit == THROW_ERROR) return loop_native_failed();
        return pending_exit ? S_RESUME : S_INFIX;
    }
    R.k = k;
    R.i = k->i;
    return step_next_arg_resolved(R);
}

// A set-path's expression value: the value stored (at out + 1) in place of
// the path's copy (at out).
static inline void set_path_value(Cell* out) {
    *out = out[1];
    vstack.top = out + 1;
}

// `word/field: value` over an object (its word first, holder its value)
// but a plain store into a field met before: the field found through the
// word table, else the object's change handlers run, else its action
// raises, as the walk would.
[[gnu::noinline]] static void set_path_object(Cell* out, const Cell* first, const Cell* holder) {
    const Cell* key = first + 1;
    // Nothing allocates between finding the field and the store.
    if (Cell* field = object_path_field(holder, key, true)) {
        *field = out[1];
    } else if (!object_path_set_watched(holder, key, out + 1)) {
        Cell obj = *holder, k = *key;
        path_step_by_action(first, &obj, &k, out, out + 1, 1, true);
    }
    set_path_value(out);
}

// `word/field: value` over an object with change handlers, the field found
// (slot of the object's context ctx): stored, and the handlers run.
[[gnu::noinline]] static void set_path_watched(Cell* out, NodeRef ctx, uint32_t slot) {
    object_field_set_watched(ctx, slot, out + 1);
    set_path_value(out);
}

// set_path_store's set-paths but `word/field: value` over an object and
// `word/:key: value` over a map: a short one done by short_path_step, any
// other by the walk.
[[gnu::noinline]] static void set_path_walk(Cell* out) {
    Cell* value = out + 1;
    // A trace reports the path's steps: the walk does them.
    if (trace_switch || !short_path_step(out, value, true)) {
        Cell* path = stack_push_copy(out);
        PathCall none;
        path_walk(path, value, &none);  // a set-path calls nothing
    }
    set_path_value(out);
}

// `word/:key: value` over a map (its word first, holder its value), done
// as short_path_step does it without its general tests.
[[gnu::noinline]] static void set_path_map(Cell* out, const Cell* first, const Cell* holder) {
    const Cell* kv = word_value_fast(first + 1);
    if (!kv || cell_is(kv, T_UNSET)) return set_path_walk(out);
    // The key the value's read found stores in place, nothing allocated.
    if (!map_path_put_recalled(holder, kv, out + 1)) {
        Cell map = *holder, k = *kv;
        map_path_put_held(first, &map, &k, out + 1);
    }
    set_path_value(out);
}

// set_path_store's set-paths past a global word's object or map, told apart
// here as there.
[[gnu::noinline]] static void set_path_general(Cell* out) {
    const Cell* first;
    if (const Cell* holder = trace_switch ? nullptr : word_key_path_holder(out, &first)) {
        const Cell* key = first + 1;
        // Other keys of an object (a get-word, a paren) are short_path_step's.
        if (cell_is(holder, T_OBJECT) && cell_is(key, T_WORD)) return set_path_object(out, first, holder);
        if (cell_is(holder, T_MAP) && cell_is(key, T_GET_WORD)) return set_path_map(out, first, holder);
    }
    set_path_walk(out);
}

// A set-path's value is at out + 1, its copy at out: stored through the
// path, then the expression's value. The commonest, `word/field: value`
// over an object that a global word holds, its field met before on an
// object without change handlers, is stored here without a call.
[[gnu::noinline]] static void set_path_store(Cell* out) {
    SeriesBuffer* pb = node_buffer(series_node(out));
    uint32_t head = series_index(out);
    const Cell* first = pb->cells() + head;
    if (trace_switch || head + 2 != pb->cell_count() || !cell_is(first, T_WORD) ||
        word_context(first) != held_global_values.context || word_index(first) == WORD_NO_INDEX)
        return set_path_general(out);
    const Cell* holder = held_global_values.values + word_index(first);
    if (!cell_is(holder, T_OBJECT) || !cell_is(first + 1, T_WORD)) {
        if (cell_is(holder, T_MAP) && cell_is(first + 1, T_GET_WORD)) return set_path_map(out, first, holder);
        return set_path_general(out);
    }
    NodeRef ctx = object_context(holder);
    int32_t symbol = word_symbol(first + 1);
    const PathFieldEntry& e = path_field_entry(ctx, symbol);
    if (!path_field_hit(e, ctx, symbol)) return set_path_object(out, first, holder);
    if (object_handlers(e.context_cell + 1)) return set_path_watched(out, ctx, e.slot);
    if (!e.changed_bit) return set_path_object(out, first, holder);
    e.context_cell->w3 |= e.changed_bit;
    Cell value = out[1];
    *e.cell() = value;
    *out = value;
    vstack.top = out + 1;
}

TEV_STEP Step step_set_path_done(Regs& R) {
    if (cell_is(R.out + 1, T_UNSET)) return loop_error(err::script::need_value, R.out);
    set_path_store(R.out);
    if (pending_exit == THROW_ERROR) return loop_native_failed();
    return pending_exit ? S_RESUME : S_INFIX;
}

// A set-path: its value evaluated by the loop (a simple value with its
// operators inline, any other through a K_SET_PATH record), then stored.
TEV_STEP Step step_set_path(Regs& R, const Cell* v) {
    if (R.i + 1 >= R.b->cell_count()) {
        Cell path = *v;
        return loop_error(err::script::need_value, &path);
    }
    stack_push_copy(v);  // at out
    Cell* value = vstack.top;
    ++R.i;
    bool simple = push_simple(R.b->cells() + R.i);
    if (simple) {
        ++R.i;
        if (infix_inline(R.blk, R.b, &R.i, value)) return step_set_path_done(R);
        if (pending_exit) return S_RESUME;
    }
    Cont* k = R.k = kpush(K_SET_PATH, R.blk);
    set_none(&k->word);
    k->out = R.out;
    k->start = R.start;
    k->flag = R.no_infix ? CONT_NO_INFIX : 0;
    R.out = value;
    R.start = R.start + 1;  // the value's expression
    R.no_infix = false;
    return simple ? S_INFIX : S_EXPR;
}

// A lit-word or lit-path: the same value as a word or path (its header
// flags not kept).
TEV_STEP Step step_push_as(Regs& R, const Cell* v, TypeId type) {
    Cell c = *v;
    c.header = type;
    stack_push_copy(&c);
    ++R.i;
    return S_INFIX_HELD;
}

// One expression at blk[i], its value pushed at the top.
TEV_STEP Step step_expr(Regs& R) {
    TEV_ASSERT(R.b == node_buffer(series_node(R.blk)));
    R.out = vstack.top;
    R.start = R.i;
    // The step's one test of the pending events (an exit is never pending here).
    if (__builtin_expect(events_pending() != 0, 0)) {
        if (pending_events.on.halt) interrupt_take();
        if (pending_events.on.trace | pending_events.on.step) return S_STEP_ALONE;
    }
    const Cell* v = R.b->cells() + R.i;
    switch (cell_type(v)) {
    case T_WORD: return step_word(R, v);
    case T_SET_WORD: return step_set_word(R, v);
    case T_LIT_WORD: return step_push_as(R, v, T_WORD);
    case T_GET_WORD: {
        Cell w = *v;
        stack_push_copy(word_value_defined(&w));
        ++R.i;
        return S_INFIX;
    }
    case T_PAREN: return step_paren(R, v);
    case T_PATH: case T_GET_PATH: return step_path(R, v);
    case T_SET_PATH: return step_set_path(R, v);
    case T_LIT_PATH: return step_push_as(R, v, T_PATH);
    case T_OP: return loop_error(err::internal::not_done);
    case T_NATIVE: case T_ACTION: case T_FUNCTION: case T_ROUTINE: {
        Cell fn = *v;
        return step_call_open(R, &fn, nullptr, nullptr, 0);
    }
    default:
        stack_push_copy(v);
        ++R.i;
        return S_INFIX_HELD;
    }
}

// An expression the expression step evaluates whole (operators included
// unless no_infix): every expression while a trace runs or the loop only
// steps, and `any` and `all` (b current).
TEV_STEP Step step_alone(Regs& R) {
    R.i = eval_expr(R.blk, R.b, R.i, R.no_infix);
    return S_RESUME;
}

// An operator called as a native of two evaluated arguments, as
// call_callable calls it: its frame over the left operand, that operand
// checked before the right one is fetched.
TEV_STEP Step step_op_call(Regs& R, const Cell* op, const Cell* opword) {
    Cell* out = R.out;
    vstack.top = out;
    frame_push(FRAME_NATIVE, FRAME_INTERPRETED, uint32_t(word_symbol(opword)), word_context(opword));
    vstack.top = out + 1;
    {
        Cell first = spec_entries_of(op)[1];
        if (!arg_type_ok(&first, out)) return loop_arg_type_error(&first, out, opword);
    }
    Cont* k = R.k = kpush(K_OP_CALL, R.blk);
    k->out = out;
    k->start = R.start;
    k->depth = frame_depth();
    k->op = *op;
    k->word = *opword;
    ++R.i;
    R.b = node_buffer(series_node(R.blk));
    if (R.i >= R.b->cell_count()) {
        loop_missing_arg(spec_entries_of(op) + 2, opword);
        return S_RESUME;
    }
    if (push_simple(R.b->cells() + R.i)) {
        ++R.i;
        return S_RESUME;
    }
    R.no_infix = true;
    return S_EXPR;
}

// The primary value is at out: the operators after it, left to right (R.b
// current: see loop_run).
TEV_STEP Step step_infix(Regs& R) {
    if (R.no_infix) return S_RESUME;
    TEV_ASSERT(R.b == node_buffer(series_node(R.blk)));
    SeriesBuffer* b = R.b;
    uint32_t i = R.i;
    Cell* out = R.out;
    if (i >= b->cell_count()) return S_RESUME;
    const Cell* next = b->cells() + i;
    if (!cell_is(next, T_WORD)) return S_RESUME;
    Cell* opv = word_value_fast(next);
    if (!opv || !cell_is(opv, T_OP)) return S_RESUME;
    Cell op = *opv, opword = *next;
    vstack.top = out + 1;
    if (__builtin_expect(events_pending() != 0, 0) && trace_switch) {
        R.i = eval_infix(R.blk, i, R.start, out);
        return S_RESUME;
    }
    int fast = op_fast_kind(&op, out);
    if (fast && i + 1 < b->cell_count()) {
        Cell* right = vstack.top;
        if (push_simple(b->cells() + i + 1)) {
            if (!(cell_is(out, T_INTEGER) && cell_is(right, T_INTEGER) && integer_op_inline(fast, out, right)) &&
                !float_op_inline(fast, out, right)) {
                if (integer_zero_divide(fast, out, right)) return loop_zero_divide(out, &opword);
                call_op_with_operands(&op, &opword, out);
            }
            vstack.top = out + 1;
            R.i = i + 2;
            return S_INFIX;
        }
        if (fast != FAST_DIV) {
            Cont* k = R.k = kpush(K_OP_FAST, R.blk);
            k->out = out;
            k->start = R.start;
            k->flag = uint8_t(fast);
            k->op = op;
            k->word = opword;
            R.i = i + 1;
            R.no_infix = true;
            return S_EXPR;
        }
    }
    if (!op_runs_in_loop(&op)) {
        R.i = call_callable(R.blk, i + 1, &op, &opword, nullptr, out);
        if (pending_exit) return S_RESUME;
        return S_INFIX;
    }
    return step_op_call(R, &op, &opword);
}

// The next plain argument of the call on top (R.b current).
TEV_STEP Step step_next_arg(Regs& R) {
    Cont* k = R.k = kend - 1;
    Cell* fnslot = k->out;
    TEV_ASSERT(R.b == node_buffer(series_node(R.blk)));
    SeriesBuffer* b = R.b;
    // Each simple argument with its operators done inline: b stays current.
    for (;; ++k->arg) {
        if (k->arg > k->limit) return S_RUN_CALL;
        if (R.i >= b->cell_count()) {
            loop_missing_arg(call_entries(k, fnslot) + k->arg, &k->word);
            continue;
        }
        R.out = vstack.top;
        R.start = R.i;
        R.no_infix = false;
        // A call may have started a trace since the step began.
        if (__builtin_expect(events_pending() != 0, 0) || !push_simple(b->cells() + R.i)) {
            R.b = b;
            return S_EXPR;
        }
        ++R.i;
        if (!infix_inline(R.blk, b, &R.i, R.out)) {
            R.b = b;
            return pending_exit ? S_RESUME : S_INFIX;
        }
        const Cell* entry_at = call_entries(k, fnslot) + k->arg;
        if (!arg_type_ok(entry_at, R.out)) return loop_arg_type_error(entry_at, R.out, &k->word);
    }
}

// The loops (see loop_rows.h), as their natives run them, each run of the
// body a block walked by the loop's record from its argument's cell.
using Rows = LoopRows<word_assign_inline>;

// The loop on top ends (finished: its row's value, else an exit left it).
TEV_STEP Step loop_end(Regs& R, bool finished) {
    Cont* k = R.k;
    if (finished) {
        Cell* base = k->out + 1;
        switch (k->kind) {
        case K_LOOP: Rows::Loop::finish(base, k->run); break;
        case K_REPEAT: Rows::Repeat::finish(base, k->run); break;
        case K_FOREVER: Rows::Forever::finish(base, k->run); break;
        case K_UNTIL: Rows::Until::finish(base, k->run); break;
        case K_FOREACH: Rows::Foreach::finish(base, k->run); break;
        default: Rows::While::finish(base, k->run); break;
        }
    }
    frames_unwind_to(k->depth);
    R.i = k->i;
    return S_CALL_FINISH;
}

// The next run of the loop on top: its condition's block, or, its row
// going on, its body's.
template <class Row> TEV_STEP Step loop_next(Regs& R) {
    Cont* k = R.k;
    Cell* base = k->out + 1;
    if constexpr (Row::condition) {
        k->kind = K_WHILE_COND;
        return step_open_block(R, k, base);
    } else {
        if (!Row::next(base, k->run)) return loop_end(R, true);
        // A run of an empty body takes no step, where the events are tested:
        // Ctrl+C must still stop `forever []`.
        if (__builtin_expect(events_pending() != 0, 0) && pending_events.on.halt) interrupt_take();
        return step_open_block(R, k, base + Row::body);
    }
}

// The call record k of a loop's native becomes the loop's record, a block
// record from now on, though its body opens later (after the counter or the
// word is set, which may run code), so its saved position is valid before.
template <class Row> TEV_STEP Step loop_start(Regs& R, ContKind kind) {
    Cont* k = R.k;
    k->i = R.i;
    if (!Row::begin(k->out + 1, k->run)) return S_CALL_FINISH;
    k->saved = current_eval_cell;
    k->kind = kind;
    return loop_next<Row>(R);
}

// After a run of the loop on top: the next, unless its row ends it.
template <class Row> TEV_STEP Step loop_after(Regs& R, bool continued) {
    if (Row::after(R.k->run, continued)) return loop_end(R, true);
    return loop_next<Row>(R);
}

// `while`'s condition is done: the body next while it is truthy. Break and
// continue are errors there, any other exit leaves the call.
TEV_STEP Step loop_condition_done(Regs& R) {
    Cont* k = R.k;
    Cell* mark = k->slot;
    vstack.top = mark;
    if (__builtin_expect(pending_exit != 0, 0)) {
        if (loop_condition_broken()) return loop_error(err::throw_::while_cond);
        return loop_end(R, false);
    }
    if (!is_truthy_strict(mark)) return loop_end(R, true);
    k->kind = K_WHILE;
    if (__builtin_expect(events_pending() != 0, 0) && pending_events.on.halt) interrupt_take();
    return step_open_block(R, k, k->out + 1 + Rows::While::body);
}

// A run of the loop on top is done: break and continue end here, any other
// exit leaves the loop's call; then its row says whether another run follows.
TEV_STEP Step loop_run_done(Regs& R) {
    Cont* k = R.k;
    Cell* mark = k->slot;
    vstack.top = mark;
    bool continued = false;
    if (__builtin_expect(pending_exit == 0, 1)) {
        *k->run.result = *mark;
    } else {
        BodyOutcome o = loop_body_exit(k->run.result);
        if (o == BODY_BREAK) return loop_end(R, true);
        if (o == BODY_LEAVE) return loop_end(R, false);
        continued = true;
    }
    switch (k->kind) {
    case K_LOOP: return loop_after<Rows::Loop>(R, continued);
    case K_REPEAT: return loop_after<Rows::Repeat>(R, continued);
    case K_FOREVER: return loop_after<Rows::Forever>(R, continued);
    case K_UNTIL: return loop_after<Rows::Until>(R, continued);
    case K_FOREACH: return loop_after<Rows::Foreach>(R, continued);
    default: return loop_after<Rows::While>(R, continued);
    }
}

// Every argument of a conditional's call fetched: a literal branch runs
// here, walked where the native walks it (in its argument's cell); any
// other through the native.
TEV_STEP Step run_conditional(Regs& R, Cell* base) {
    Cont* k = R.k;
    uint32_t native = native_index(k->out);
    R.b = node_buffer(series_node(R.blk));
    uint32_t blocks = literal_branch_count(R.b, R.i, native);
    if (!blocks) {
        k->flag &= ~CONT_CONDITIONAL;
        k->limit = spec_cache_plain_count(call_entries(k, k->out));
        return S_NEXT_ARG;
    }
    Cell* branch = take_literal_branch(R.b->cells() + R.i, blocks, native, base);
    R.i += blocks;
    if (!branch) return S_CALL_FINISH;
    if (push_simple_branch(branch)) {
        *base = *(vstack.top - 1);
        return S_CALL_FINISH;
    }
    k->kind = K_BRANCH;
    k->i = R.i;
    k->saved = current_eval_cell;
    return step_open_block_at(R, k, branch);
}

// The body of the function called by the record k on top, its slots filled.
TEV_STEP Step step_body_open(Regs& R, Cont* k) {
    Cell* fnslot = k->out;
    frame_enter_function(function_context(fnslot));
    Cell body = *function_body(fnslot);
    k->kind = K_BODY;
    k->i = R.i;
    return step_open_block(R, k, &body);
}

// A function's refined call whose slots go by plan (see loop_refined_open),
// its plain arguments fetched: the slots of its simple call, those of the
// refinements used made true, then its body.
TEV_STEP Step step_plan_body(Regs& R, Cont* k) {
    push_call_plan_tail(call_entries(k, k->out));
    Cell* base = k->out + 1;
    for (uint32_t trues = k->pos; trues; trues &= trues - 1) set_logic(base + std::countr_zero(trues), true);
    return step_body_open(R, k);
}

// Every argument fetched: run the call on top.
TEV_STEP Step step_run_call(Regs& R) {
    Cont* k = R.k;
    Cell* fnslot = k->out;
    Cell* base = fnslot + 1;
    if (k->flag & (CONT_CONDITIONAL | CONT_REFINED | CONT_PLAN)) {
        if (k->flag & CONT_REFINED) return S_REFINED_SLOTS;
        if (k->flag & CONT_CONDITIONAL) return run_conditional(R, base);
        return step_plan_body(R, k);
    }
    if (cell_is(fnslot, T_FUNCTION)) {
        push_call_plan_tail(call_entries(k, fnslot));
        return step_body_open(R, k);
    }
    if (cell_is(fnslot, T_NATIVE)) {
        switch (native_index(fnslot)) {
        case NATIVE_LOOP: return loop_start<Rows::Loop>(R, K_LOOP);
        case NATIVE_REPEAT: return loop_start<Rows::Repeat>(R, K_REPEAT);
        case NATIVE_FOREVER: return loop_start<Rows::Forever>(R, K_FOREVER);
        case NATIVE_UNTIL: return loop_start<Rows::Until>(R, K_UNTIL);
        case NATIVE_WHILE: return loop_start<Rows::While>(R, K_WHILE);
        case NATIVE_FOREACH:
            if (Rows::Foreach::applies(base)) return loop_start<Rows::Foreach>(R, K_FOREACH);
            break;
        default:
            break;
        }
    }
    k->i = R.i;
    NativeCall& call = native_call_at(k->depth, base);
    invoke_native(cell_type(fnslot), fnslot, call);
    if (!pending_exit) TEV_CHECK_CELL(base);
    return S_CALL_FINISH;
}

// A refined call's plain arguments, or one of its refinement's, are
// fetched: the slots after them up to the next argument, or the call.
TEV_STEP Step step_refined_slots(Regs& R) {
    Cont* k = R.k;
    R.start = k->start;
    R.no_infix = k->flag & CONT_NO_INFIX;
    k->i = R.i;
    RefinedNext next = refined_call_next(k);
    if (next == REFINED_FETCH) {
        R.i = k->i;  // past the arguments taken as they stand
        return step_next_arg_resolved(R);
    }
    if (next == REFINED_FAILED) return loop_native_failed();
    R.k = kend - 1;
    if (next == REFINED_BODY) return S_BLOCK_STEP;
    if (next == REFINED_EMPTY_BODY) return S_BLOCK_ENDED;
    R.out = vstack.top - 1;
    if (pending_exit) return S_RESUME;
    return S_INFIX;
}

// The call on top is done: its result replaces its callable; or an exit
// left it, a placeholder in its place.
TEV_STEP Step step_call_finish(Regs& R) {
    Cont* k = R.k = kend - 1;
    take_expression(R, k);
    uint32_t depth = k->depth;
    --kend;
    if (__builtin_expect(pending_exit != 0, 0)) {
        if (pending_exit == THROW_ERROR) return loop_native_failed();
        call_left(R.out, R.out + 1, depth);
        return S_RESUME;
    }
    call_done(R.out, R.out + 1, depth);
    return S_INFIX;
}

// A value is pushed for the record on top.
TEV_STEP Step step_resume(Regs& R) {
    Cont* k = R.k = kend - 1;
    // The block kinds come first (see ContKind): one test where a switch
    // would dispatch twice, here and where the block ends.
    static_assert(K_BLOCK == 0 && K_FOREACH < K_SET && K_FOREACH < K_ARGS && K_FOREACH < K_OP_FAST &&
                  K_FOREACH < K_OP_CALL);
    if (k->kind > K_FOREACH) {
        R.blk = k->blk;
        return S_RESUME_OTHER;
    }
    Cell* slot = k->slot;
    Cell* mark = slot + 1;
    SeriesBuffer* b = node_buffer(series_node(slot));
    if (__builtin_expect(!pending_exit, 1) && R.i < b->cell_count()) {
        k->pos = R.i;
        R.blk = slot;
        R.b = b;
        return S_BLOCK_HELD;
    }
    current_eval_cell = k->saved;
    trace_event(TRACE_EXIT, slot, int32_t(R.i), mark, nullptr);
    *slot = *mark;
    vstack.top = slot + 1;
    return S_BLOCK_ENDED;
}

// The block walked by the record on top is done, its value pushed.
TEV_STEP Step step_block_ended(Regs& R) {
    Cont* k = R.k;
    R.blk = k->blk;
    switch (k->kind) {
    case K_BLOCK:
        // The only block record is the one this run began with (a nested
        // evaluation runs a loop of its own): the run is done.
        TEV_ASSERT(kend - 1 == kstack + R.entry);
        --kend;
        return S_DONE;
    case K_EXPR:
        take_expression(R, k);
        R.i = k->i;
        --kend;
        if (pending_exit) return S_RESUME;
        return S_INFIX;
    case K_BODY: {
        Cell* base = k->out + 1;
        R.i = k->i;
        if (__builtin_expect(arg_capture.out != nullptr, 0) && arg_capture.depth == k->depth)
            *arg_capture.out = base[arg_capture.index];
        function_result(base, k->slot);
        return S_CALL_FINISH;
    }
    case K_HANDED:
        R.i = k->i;
        R.out = k->run.result;
        R.start = k->start;
        R.no_infix = k->flag & CONT_NO_INFIX;
        handed_body_close(k);
        if (pending_exit) return S_RESUME;
        return S_INFIX;
    case K_BRANCH:
        R.i = k->i;
        if (!pending_exit) *(k->out + 1) = *k->slot;
        return S_CALL_FINISH;
    case K_OP_PAREN:
        // The operation, as for an operand the expression step pushed.
        R.i = k->i;
        k->kind = K_OP_FAST;
        k->flag = uint8_t(k->arg);
        return S_RESUME_OTHER;
    case K_WHILE_COND: return loop_condition_done(R);
    default: return loop_run_done(R);
    }
}

// A value is pushed for a record that waits on an expression.
TEV_STEP Step step_resume_other(Regs& R) {
    Cont* k = R.k;
    switch (k->kind) {
    case K_SET: {
        take_expression(R, k);
        Cell w = k->word;
        --kend;
        if (pending_exit) return S_RESUME;
        if (cell_is(R.out, T_UNSET)) return loop_error(err::script::need_value, &w);
        if (trace_switch) trace_event(TRACE_SET, R.blk, int32_t(R.start), R.out, &w);
        word_assign_inline(&w, R.out);
        vstack.top = R.out + 1;
        return S_INFIX;
    }
    case K_SET_PATH:
        take_expression(R, k);
        --kend;
        if (pending_exit) return S_RESUME;
        return step_set_path_done(R);
    case K_ARGS: {
        if (__builtin_expect(pending_exit != 0, 0)) return S_CALL_FINISH;
        // The argument on top: a native's refinements' arguments follow
        // only those used, so its slot is not always its entry's.
        const Cell* entry_at = call_entries(k, k->out) + k->arg;
        if (!arg_type_ok(entry_at, vstack.top - 1)) return loop_arg_type_error(entry_at, vstack.top - 1, &k->word);
        ++k->arg;
        return step_next_arg_resolved(R);
    }
    case K_OP_FAST: {
        Cell* out = R.out = k->out;
        R.start = k->start;
        R.no_infix = false;
        int fast = k->flag;
        Cell op = k->op, opword = k->word;
        --kend;
        if (pending_exit) return S_RESUME;
        Cell* right = out + 1;
        if (!(cell_is(out, T_INTEGER) && cell_is(right, T_INTEGER) && integer_op_inline(fast, out, right)) &&
            !float_op_inline(fast, out, right))
            call_op_with_operands(&op, &opword, out);
        vstack.top = out + 1;
        return S_INFIX;
    }
    default: {  // K_OP_CALL
        Cell* out = R.out = k->out;
        R.start = k->start;
        R.no_infix = false;
        Cell op = k->op, opword = k->word;
        uint32_t depth = k->depth;
        --kend;
        if (!pending_exit) {
            const Cell* second = spec_entries_of(&op) + 2;
            if (!arg_type_ok(second, out + 1)) return loop_arg_type_error(second, out + 1, &opword);
            NativeCall& call = native_call_at(depth, out);
            invoke_native(op_source_type(&op), &op, call);
        }
        check_call_balance(depth, out);
        if (pending_exit) {
            if (pending_exit == THROW_ERROR) return loop_native_failed();
            frame_pop_drop();
            stack_push();
            return S_RESUME;
        }
        TEV_CHECK_CELL(out);
        frame_pop_keep();
        return S_INFIX;
    }
    }
}
#undef TEV_STEP

// The loop itself: true when the run's block is done, false when it left
// with an error made (see loop_error). stepping: the run's first block is
// just begun; otherwise an exit caught at a function's body or a loop's has
// left that body done (a function's value pushed) on top.
static bool loop_run(uint32_t entry, bool stepping) {
    // Each label's address by the step it runs, so that a step's answer is
    // one jump.
    static void* const at[] = {&&block_step, &&block_held, &&expr, &&step_alone, &&infix,
                               &&infix_held, &&next_arg, &&run_call, &&refined_slots, &&call_finish, &&resume,
                               &&resume_other, &&block_ended, &&done, &&failed};
    static_assert(std::size(at) == S_FAILED + 1);
    Regs R{};
    R.entry = entry;
    R.k = kend - 1;
#define TEV_NEXT(step) goto* at[step(R)]
    goto* at[stepping ? S_BLOCK_STEP : S_BLOCK_ENDED];
block_step: TEV_NEXT(step_block);
block_held: TEV_NEXT(step_block_held);
expr: TEV_NEXT(step_expr);
step_alone: TEV_NEXT(step_alone);
infix:
    R.b = node_buffer(series_node(R.blk));
infix_held:
    TEV_NEXT(step_infix);
next_arg: TEV_NEXT(step_next_arg);
run_call: TEV_NEXT(step_run_call);
refined_slots: TEV_NEXT(step_refined_slots);
call_finish: TEV_NEXT(step_call_finish);
resume: TEV_NEXT(step_resume);
resume_other: TEV_NEXT(step_resume_other);
block_ended: TEV_NEXT(step_block_ended);
done: return true;
failed: return false;
#undef TEV_NEXT
}

static inline Cell* eval_block_inline(const Cell* block) { return loop_eval_block(block_cell_push(block)); }

Cell* eval_block(const Cell* block) { return eval_block_inline(block); }

Cell* eval_block_at(Cell* slot) { return loop_eval_block(slot); }

// The catch point of a loop's block: see eval_block_catching.
__attribute__((always_inline)) static inline Cell* eval_block_catching_inline(const Cell* block) {
    uint32_t depth = frame_depth();
    Cell* mark = vstack.top;
    try {
        Cell* r = eval_block_inline(block);
        if (!pending_exit) return r;
    } catch (const LanguageThrow& t) {
        exit_from_exception(t);
        frames_unwind_to(depth);
    }
    vstack.top = mark;
    return nullptr;
}

Cell* eval_block_catching(const Cell* block) { return eval_block_catching_inline(block); }

Cell* eval_block_trying(const Cell* block, uint32_t* thrown) {
    return loop_eval_block_run<true>(block_cell_push(block), thrown);
}

BodyOutcome run_loop_body(const Cell* body, Cell* result) {
    Cell* mark = vstack.top;
    if (Cell* r = eval_block_catching_inline(body)) {
        *result = *r;
        vstack.top = mark;
        return BODY_NEXT;
    }
    return loop_body_exit(result);
}

// ================================================================== reduce

// Copies the values from i on that are their own results (they give themselves
// and no word follows, which could be an operator taking them as its operand)
// straight to the end of `result`, while it has room; returns the index of the
// first value not copied. Nothing here allocates.
static uint32_t reduce_plain_run(const Cell* block, Cell* result, uint32_t i, bool keep_new_lines) {
    SeriesBuffer* b = node_buffer(series_node(block));
    SeriesBuffer* out = node_buffer(series_node(result));
    const Cell* cells = b->cells();
    uint32_t count = b->cell_count(), room = out->room() / sizeof(Cell);
    uint32_t end = i;
    while (end < count && end - i < room && simple_types.kind[cell_type(cells + end)] == 1 &&
           (end + 1 == count || !cell_is(cells + end + 1, T_WORD)))
        ++end;
    Cell* to = reinterpret_cast<Cell*>(out->tail_ptr());
    for (uint32_t k = i; k < end; ++k, ++to) {
        *to = cells[k];
        if (!keep_new_lines) cell_clear_flag(to, FLAG_NEW_LINE);
    }
    out->tail += (end - i) * sizeof(Cell);
    return end;
}

Cell* reduce_block(const Cell* block, bool keep_new_lines) {
    Cell* result = block_push_new(block_length(block));
    uint32_t i = series_index(block);
    while (i < node_buffer(series_node(block))->count()) {
        if (!trace_switch) {
            i = reduce_plain_run(block, result, i, keep_new_lines);
            if (i >= node_buffer(series_node(block))->count()) break;
        }
        Cell* mark = vstack.top;
        // A value that gives itself (or a word's plain value) with no operator
        // after it is its own result: nothing could raise or look at the position.
        SeriesBuffer* b = node_buffer(series_node(block));
        if (!trace_switch && push_simple(b->cells() + i) && !operator_at(b, i + 1)) {
            ++i;
        } else {
            vstack.top = mark;
            i = eval_next(block, i);
            if (pending_exit) return nullptr;
        }
        if (!keep_new_lines) cell_clear_flag(mark, FLAG_NEW_LINE);
        block_append(result, mark);
        vstack.top = mark;
    }
    return result;
}

uint32_t eval_next(const Cell* block, uint32_t index) {
    Cell* slot = stack_push_copy(block);
    uint32_t count = node_buffer(series_node(slot))->cell_count();
    if (index >= count) {
        set_unset(slot);
        return count;
    }
    Cell* saved_eval = stack_push_copy(&current_eval_cell);
    if (!(node_buffer(series_node(slot))->flags & SER_LIBRARY_FLAG)) {
        current_eval_cell = *slot;
        current_eval_cell.header = T_BLOCK;
        series_set_index(&current_eval_cell, index);
    }
    Cell* mark = vstack.top;
    index = eval_expr(slot, node_buffer(series_node(slot)), index, false);
    current_eval_cell = *saved_eval;
    *slot = *mark;
    vstack.top = slot + 1;
    return index;
}

Cell* eval_value(const Cell* value) {
    // A one-value block makes the value an expression of its own.
    Cell* blk = block_push_cells(value, 1);
    Cell* r = eval_block(blk);
    *blk = *r;
    vstack.top = blk + 1;
    return blk;
}

Cell* path_get(const Cell* path_in) {
    Cell* blk = block_push_new(1);
    Cell path = *path_in;
    path.header = T_GET_PATH;
    eval_path(blk, 0, &path, nullptr);
    Cell r = *stack_top();
    vstack.top = blk;
    Cell* out = stack_push();
    *out = r;
    return out;
}

void path_set(const Cell* path_in, const Cell* value) {
    Cell* blk = block_push_new(1);
    Cell* v = stack_push_copy(value);
    Cell path = *path_in;
    path.header = T_SET_PATH;
    eval_path(blk, 0, &path, v);
    vstack.top = blk;
}

Cell* call_quoted(const Cell* fn, const Cell* word, const Cell* args, const Cell* refinements) {
    Cell f = *fn;
    Cell* blk = stack_push_copy(args);
    Cell* refs_block = refinements ? stack_push_copy(refinements) : nullptr;
    PathRefs refs{refs_block, 0};
    Cell w;
    if (word) w = *word;
    call_callable(blk, series_index(blk), &f, word ? &w : nullptr, refs_block ? &refs : nullptr, nullptr, true);
    Cell r = *stack_top();
    vstack.top = blk;
    Cell* out = stack_push();
    *out = r;
    return out;
}

Cell* call_with_args_reading(const Cell* fn, const Cell* args, uint32_t count, uint32_t arg, Cell* arg_after) {
    ArgCapture saved = arg_capture;
    // The callee's frame comes right above the current ones.
    arg_capture = ArgCapture{arg < count ? arg_after : nullptr, frame_depth() + 1, arg};
    try {
        Cell* r = call_with_args(fn, args, count);
        arg_capture = saved;
        return r;
    } catch (...) {
        arg_capture = saved;
        throw;
    }
}

// The return event of a call through a block of the values, the block made
// now in the place kept for it.
static void report_return_through_block(Cell* block_place, const Cell* args, uint32_t count, const Cell* result) {
    Cell* blk = block_push_cells(args, count);
    *block_place = *blk;
    vstack.top = blk;
    trace_event(TRACE_RETURN, block_place, int32_t(count), result, nullptr);
}

// The spec cache entries of fn when it is a function that a call on exactly
// `count` values runs as call_values_in_place does (one whose call plan is
// simple, while no event is reported), else nullptr.
static inline const Cell* callable_with_values(const Cell* fn, uint32_t count) {
    if (trace_switch || !cell_is(fn, T_FUNCTION)) return nullptr;
    const Cell* entries = spec_entries_of(fn);
    if (!(entries->header & CALL_PLAN_SIMPLE) || spec_cache_plain_count(entries) != count) return nullptr;
    return entries;
}

// The types of n values from base, as typeset bits.
template <size_t... k> static inline uint64_t types_seen(const Cell* base, std::index_sequence<k...>) {
    return ((1ull << cell_type(base + k)) | ...);
}

// The type checks of `count` argument values from base against the plain
// argument entries after entries[0]. A spec whose arguments all take any set
// value needs one test of the types seen: a change handler's usual spec (its
// two shapes counted without a loop).
static inline void check_plain_arg_types(const Cell* entries, const Cell* base, uint32_t count, const Cell* name) {
    if (entries->header & CALL_PLAN_DEFAULT_TYPES) {
        uint64_t seen;
        if (count == 7) seen = types_seen(base, std::make_index_sequence<7>());
        else if (count == 3) seen = types_seen(base, std::make_index_sequence<3>());
        else {
            seen = 0;
            for (uint32_t k = 0; k < count; ++k) seen |= 1ull << cell_type(base + k);
        }
        if (!(seen & ~TYPESET_DEFAULT)) return;
    }
    for (uint32_t k = 0; k < count; ++k) check_arg_type(entries + 1 + k, base + k, name);
}

// Calls the function in *fnslot, whose spec cache entries callable_with_values
// gave, on the `count` values above it, the top of the stack: they become its
// frame's arguments where they lie, checked unless `checked` is false, and
// the other slots are filled as a call through a block of the values would
// fill them. The result (a placeholder when an exit leaves the call: false
// then) replaces the function's cell, which becomes the top.
template <bool may_trace>
__attribute__((always_inline)) static inline bool call_values_in_place(Cell* fnslot, const Cell* entries, uint32_t count,
                                                                       const Cell* name, bool checked) {
    vstack.top = fnslot + 1;
    Cell* base = frame_push(FRAME_FUNCTION, FRAME_INTERPRETED | FRAME_IN_FUNCTION, name ? uint32_t(word_symbol(name)) : 0,
                            name ? word_context(name) : 0);
    vstack.top = base + count;
    uint32_t depth = frame_depth();
    if (checked) check_plain_arg_types(entries, base, count, name);
    push_call_plan_tail(entries);  // nothing above has allocated
    bool done = run_function_as<may_trace>(fnslot, base, nullptr, 0, nullptr);
    if (done) call_done(fnslot, base, depth);
    else call_left(fnslot, base, depth);
    return done;
}

// A trace callback's body may switch events back on: the stack it reports
// then has the block's cell below the call, as a call through the block has.
[[gnu::noinline]] static Cell* call_values_reporting(const Cell* fn, const Cell* args, uint32_t count, const Cell* name,
                                                     bool checked) {
    Cell* block_place = stack_push();
    Cell* fnslot = stack_push_copy(fn);
    for (uint32_t k = 0; k < count; ++k) stack_push_copy(args + k);
    // The pushes allocate nothing, so the entries are still current.
    if (call_values_in_place<true>(fnslot, spec_entries_of(fnslot), count, name, checked) && trace_switch) {
        vstack.top = fnslot + 2;  // the stack as the call's frame left it: its result above the function
        report_return_through_block(block_place, args, count, fnslot + 1);
    }
    *block_place = *fnslot;
    vstack.top = block_place + 1;
    return block_place;
}

// The common value call (a comparator, a handler, a callback): a function
// whose plain arguments are exactly the values given, while no event is
// reported, called without making the block of the values; nullptr, having
// done nothing, for any other call. fn and args may lie in a buffer that the
// call moves: the call holds its own copies.
static inline Cell* call_function_with_values(const Cell* fn, const Cell* args, uint32_t count, const Cell* name,
                                              bool checked = true) {
    const Cell* entries = callable_with_values(fn, count);
    if (!entries) return nullptr;
    if (__builtin_expect(trace_running, 0)) return call_values_reporting(fn, args, count, name, checked);
    Cell* fnslot = stack_push_copy(fn);
    for (uint32_t k = 0; k < count; ++k) stack_push_copy(args + k);
    call_values_in_place<false>(fnslot, entries, count, name, checked);
    return fnslot;
}

// A change handler's call: the handler in *fnslot, its arguments above it.
// The notifier cannot stop early, so an exit the handler leaves pending is
// raised here.
static Cell* call_handler_in_place(Cell* fnslot, uint32_t count) {
    const Cell* entries = callable_with_values(fnslot, count);
    if (!entries || trace_running) fnslot = call_with_args(fnslot, fnslot + 1, count);
    else call_values_in_place<false>(fnslot, entries, count, nullptr, true);
    raise_pending_exit();
    return fnslot;
}

Cell* call_with_args_unchecked(const Cell* fn, const Cell* args, uint32_t count) {
    if (Cell* r = call_function_with_values(fn, args, count, nullptr, false)) return r;
    return call_with_args(fn, args, count);
}

Cell* call_with_args(const Cell* fn, const Cell* args, uint32_t count, const Cell* name) {
    if (Cell* r = call_function_with_values(fn, args, count, name)) return r;
    // The arguments go in as values: a block holding the function and the
    // arguments, each argument fetched as it stands (no evaluation).
    Cell f = *fn;
    Cell* blk = block_push_new(count + 1);
    for (uint32_t k = 0; k < count; ++k) block_append(blk, &args[k]);
    Cell word;
    if (name) word = *name;
    call_callable(blk, 0, &f, name ? &word : nullptr, nullptr, nullptr, true);
    Cell r = *stack_top();
    vstack.top = blk;
    Cell* out = stack_push();
    *out = r;
    return out;
}

}  // namespace tev
