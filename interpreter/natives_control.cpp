// Control natives: conditionals, loops, switch and case, try and catch, and the
// non-local exits break, continue, return, exit and throw.
//
// A non-local exit is checked where it is raised: `break` looks for a loop frame,
// `return` for a function frame, `throw` for a catch frame, none of them crossing a
// try/all frame, so the error for a missing target names the call that raised it
// and leaves the stacks as they were. The exit itself then travels as a pending
// code (see interpreter.h).
#include <cmath>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/dispatch.h"
#include "datatypes/error.h"
#include "datatypes/image.h"
#include "datatypes/map.h"
#include "datatypes/string.h"
#include "datatypes/vector.h"
#include "datatypes/word.h"
#include "interpreter/guarded_call.h"
#include "interpreter/interpreter.h"
#include "interpreter/loop_rows.h"
#include "interpreter/natives.h"
#include "interpreter/trace.h"
#include "os/os.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"

namespace tev {

// ================================================================== block evaluation

// Evaluates a block; copies its value into *result. False when an error or
// exit is pending (the stack top then back where it was): the native then
// returns at once. An error in the block goes on to the native's caller as
// one the native raised would (frame_raise_made), back to the evaluation
// loop without unwinding the machine stack when the loop called it; an exit
// becomes pending, as try leaves one.
static bool do_into(const NativeCall& c, const Cell* block, Cell* result) {
    Cell* mark = vstack.top;
    uint32_t thrown = 0;
    Cell* r = eval_block_trying(block, &thrown);
    vstack.top = mark;
    if (r && !pending_exit) {
        *result = *r;
        return true;
    }
    if (r) return false;
    if (thrown == THROW_ERROR) frame_raise_made(c);
    else pending_exit = thrown;
    return false;
}

// A loop marks a loop frame for the time of its iterations.
struct LoopFrame {
    uint32_t depth;
    LoopFrame() : depth(frame_depth()) { loop_frame_push(); }
    explicit LoopFrame(bool) : depth(frame_depth()) {}  // the frame pushed later, by a loop's row
    ~LoopFrame() { if (frame_depth() > depth) frames_unwind_to(depth); }
};

// ================================================================== conditionals

// The branch taken, evaluated in its argument's cell (see eval_block_at),
// its value the call's.
static void branch_into_result(NativeCall& c, Cell* branch) {
    Cell* r = eval_block_at(branch);
    if (!pending_exit) *c.args = *r;
    vstack.top = c.args + 1;
}

void native_if(NativeCall& c) {
    if (!is_truthy(c.args)) { result_none(c); return; }
    branch_into_result(c, c.args + 1);
}

void native_unless(NativeCall& c) {
    if (is_truthy(c.args)) { result_none(c); return; }
    branch_into_result(c, c.args + 1);
}

void native_either(NativeCall& c) {
    branch_into_result(c, is_truthy_strict(c.args) ? c.args + 1 : c.args + 2);
}

void native_any(NativeCall& c) {
    Cell* block = c.args;
    uint32_t i = series_index(block);
    for (;;) {
        if (i >= node_buffer(series_node(block))->count()) break;
        Cell* mark = vstack.top;
        i = eval_next(block, i);
        if (pending_exit) return;
        if (is_truthy(mark)) {
            *c.args = *mark;
            vstack.top = c.args + 1;
            return;
        }
        vstack.top = mark;
    }
    result_none(c);
}

void native_all(NativeCall& c) {
    Cell* block = c.args;
    uint32_t i = series_index(block);
    uint32_t count = node_buffer(series_node(block))->count();
    if (i >= count) { result_none(c); return; }
    Cell* last = stack_push();
    for (;;) {
        if (i >= node_buffer(series_node(block))->count()) break;
        Cell* mark = vstack.top;
        i = eval_next(block, i);
        if (pending_exit) return;
        if (!is_truthy(mark)) { result_none(c); return; }
        *last = *mark;
        vstack.top = mark;
    }
    *c.args = *last;
}

// ================================================================== loops

// A loop count: integers as they are, floats truncated toward zero; NaN and
// values beyond 32 bits are out of range.
int64_t loop_count(const Cell* v) {
    if (cell_is(v, T_INTEGER)) return get_integer(v);
    double d = get_float(v);
    if (!(d > -2147483649.0 && d < 2147483648.0)) raise_error(err::script::out_of_range, v);
    return int64_t(d);
}

// A loop's native: its row's rules (see loop_rows.h), each run of the body
// through run_loop_body. The frame guard only unwinds: the row pushes the
// loop frame where its cells want it.
template <class Row> static void run_loop_native(NativeCall& c) {
    Cell* base = c.args;
    LoopRun r;
    LoopFrame loop{false};
    if (!Row::begin(base, r)) return;
    for (;;) {
        if constexpr (Row::condition) {
            Cell* mark = vstack.top;
            Cell* go = eval_block_catching(base);
            if (!go) {
                if (loop_condition_broken()) raise_error(err::throw_::while_cond);
                return;
            }
            bool truthy = is_truthy_strict(go);
            vstack.top = mark;
            if (!truthy) break;
        }
        if (!Row::next(base, r)) break;
        BodyOutcome o = run_loop_body(base + Row::body, r.result);
        if (o == BODY_BREAK) break;
        if (o == BODY_LEAVE) return;
        if (Row::after(r, o == BODY_CONTINUE)) break;
    }
    Row::finish(base, r);
}

using Rows = LoopRows<word_assign>;

void native_while(NativeCall& c) { run_loop_native<Rows::While>(c); }
void native_until(NativeCall& c) { run_loop_native<Rows::Until>(c); }
void native_loop(NativeCall& c) { run_loop_native<Rows::Loop>(c); }
void native_repeat(NativeCall& c) { run_loop_native<Rows::Repeat>(c); }
void native_forever(NativeCall& c) { run_loop_native<Rows::Forever>(c); }

// ------------------------------------------------------------------ series walking

static uint32_t series_count(const Cell* s) {
    if (cell_is(s, T_IMAGE)) return image_pixel_count(s);
    SeriesBuffer* b = node_buffer(series_node(s));
    return b->count();
}

// Value k (from the head) of a walked series, into *out (none past the tail).
static void series_pick(const Cell* s, uint32_t k, Cell* out) {
    if (k >= series_count(s)) { set_none(out); return; }
    TypeId t = cell_type(s);
    if (type_is_list(t)) { *out = node_buffer(series_node(s))->cells()[k]; return; }
    if (type_is_string(t)) {
        Cell at = *s;
        series_set_index(&at, 0);
        set_char(out, string_char_at(&at, k));
        return;
    }
    if (t == T_BINARY) { set_integer(out, node_buffer(series_node(s))->head_ptr()[k]); return; }
    if (t == T_IMAGE) { image_pixel_at(s, k, out); return; }
    if (t == T_VECTOR) {
        SeriesBuffer* b = node_buffer(series_node(s));
        vector_read_element(b->head_ptr() + size_t(k) * b->unit(), b->unit(), vector_element_type(s), out);
        return;
    }
    raise_error(err::internal::not_done);
}

static bool walkable(TypeId t) { return type_is_list(t) || type_is_string(t) || t == T_BINARY || t == T_VECTOR; }

// Sets the loop words from position `pos`; returns how many values a step takes.
static uint32_t set_loop_words(const Cell* words, const Cell* series, uint32_t pos) {
    Cell* value = stack_push();
    uint32_t step;
    if (cell_is(words, T_BLOCK)) {
        step = block_length(words);
        for (uint32_t k = 0; k < step; ++k) {
            Cell w = *block_at(words, k);
            if (!type_is_word(cell_type(&w)) || cell_is(&w, T_REFINEMENT) || cell_is(&w, T_ISSUE))
                raise_error(err::script::invalid_arg, words);
            series_pick(series, pos + k, value);
            word_assign(&w, value);
        }
    } else {
        step = 1;
        series_pick(series, pos, value);
        word_assign(words, value);
    }
    vstack.top = value;
    return step;
}

void native_foreach(NativeCall& c) {
    Cell* words = c.args;
    Cell* series = c.args + 1;
    Cell* body = c.args + 2;
    if (cell_is(series, T_MAP)) {
        // A map is walked entry cell by entry cell: two words take one key and its value.
        if (!cell_is(words, T_BLOCK)) raise_error(err::script::invalid_arg, words);
        if (block_length(words) == 0) raise_error(err::script::invalid_arg, words);
        Cell* result = stack_push();
        LoopFrame loop;
        uint32_t position = 0;
        while (map_foreach_next(series, words, &position, word_assign)) {
            BodyOutcome o = run_loop_body(body, result);
            if (o == BODY_BREAK) break;
            if (o == BODY_LEAVE) return;
        }
        *c.args = *result;
        return;
    }
    if (Rows::Foreach::applies(c.args)) {
        run_loop_native<Rows::Foreach>(c);
        return;
    }
    if (!walkable(cell_type(series)) && !cell_is(series, T_IMAGE)) raise_no_action(cell_type(series), int(Act::pick));
    if (cell_is(words, T_BLOCK) && block_length(words) == 0) raise_error(err::script::invalid_arg, words);
    Cell* result = stack_push();
    LoopFrame loop;
    uint32_t pos = series_index(series);
    stack_push();  // where the one-word walk keeps its value
    while (pos < series_count(series)) {
        pos += set_loop_words(words, series, pos);
        BodyOutcome o = run_loop_body(body, result);
        if (o == BODY_BREAK) break;
        if (o == BODY_LEAVE) return;
    }
    *c.args = *result;
}

void native_forall(NativeCall& c) {
    Cell* word = c.args;
    Cell* body = c.args + 1;
    Cell* start = stack_push_copy(word_value_cell(word));
    TypeId t = cell_type(start);
    if (!walkable(t) && t != T_IMAGE) {
        Cell w, type, arg;
        current_call_word(&w);
        set_datatype(&type, t);
        arg = word_from_cstring("word");
        raise_error(err::script::expect_arg, &w, &type, &arg);
    }
    Cell* result = stack_push();
    Cell* pos = stack_push_copy(start);
    LoopFrame loop;
    while (series_index(pos) < series_count(pos)) {
        BodyOutcome o = run_loop_body(body, result);
        if (o == BODY_LEAVE) return;
        if (o == BODY_BREAK) { *c.args = *result; return; }
        *pos = *word_value_cell(word);
        if (!type_is_series(cell_type(pos)) || series_node(pos) != series_node(start))
            raise_error(err::script::bad_loop_series, pos);
        series_set_index(pos, series_index(pos) + 1);
        word_assign(word, pos);
    }
    word_assign(word, start);
    *c.args = *result;
}

void native_remove_each(NativeCall& c) {
    Cell* words = c.args;
    Cell* data = c.args + 1;
    Cell* body = c.args + 2;
    if (!walkable(cell_type(data))) raise_no_action(cell_type(data), int(Act::remove));
    if (cell_is(words, T_BLOCK) && block_length(words) == 0) raise_error(err::script::invalid_arg, words);
    Cell* result = stack_push();
    Cell* at = stack_push_copy(data);
    LoopFrame loop;
    while (series_index(at) < series_count(at)) {
        uint32_t pos = series_index(at);
        uint32_t step = set_loop_words(words, at, pos);
        BodyOutcome o = run_loop_body(body, result);
        if (o == BODY_BREAK) break;
        if (o == BODY_LEAVE) return;
        if (is_truthy(result)) {
            uint32_t count = series_count(at);
            uint32_t n = pos + step > count ? count - pos : step;
            // Through the remove action, so that an owner hears of the change.
            Cell args[2];
            args[0] = *at;
            set_integer(&args[1], int32_t(n));
            int8_t refs[2] = {1, -1};
            action_call(Act::remove, args, 2, refs, 2);
            vstack.top = at + 1;
        } else {
            series_set_index(at, pos + step);
        }
    }
    *c.args = *data;
}

// ================================================================== switch, case

// The first case equal to the value (n when none is). A word, the usual
// value, is equal only to a word of another kind than issue! with its
// spelling up to aliases, as word! compares: the symbols are compared here
// without a dispatch for each case.
static uint32_t switch_match(const Cell* value, const Cell* cases, uint32_t n) {
    if (cell_is(value, T_WORD)) {
        int32_t symbol = symbol_resolve_alias(word_symbol(value));
        for (uint32_t k = 0; k < n; ++k) {
            const Cell* v = block_at(cases, k);
            if (type_is_word(cell_type(v)) && !cell_is(v, T_ISSUE) && symbol_resolve_alias(word_symbol(v)) == symbol)
                return k;
        }
        return n;
    }
    for (uint32_t k = 0; k < n; ++k) {
        Cell v = *block_at(cases, k);
        if (compare_values(value, &v, CMP_EQUAL)) return k;
    }
    return n;
}

void native_switch(NativeCall& c) {
    Cell* value = c.args;
    Cell* cases = c.args + 1;
    uint32_t n = block_length(cases);
    if (uint32_t k = switch_match(value, cases, n); k < n) {
        for (uint32_t j = k + 1; j < n; ++j) {
            Cell b = *block_at(cases, j);
            if (cell_is(&b, T_BLOCK)) {
                do_into(c, &b, c.args);
                return;
            }
        }
        result_none(c);
        return;
    }
    if (c.has(0)) {
        Cell b = *c.ref_arg(0);
        do_into(c, &b, c.args);
        return;
    }
    result_none(c);
}

void native_case(NativeCall& c) {
    bool all = c.has(0);
    Cell* cases = stack_push_copy(c.args);
    Cell* result = stack_push();
    bool found = false;
    uint32_t i = series_index(cases);
    if (i >= series_count(cases)) { result_none(c); return; }
    while (i < series_count(cases)) {
        if (all) found = false;
        Cell* mark = vstack.top;
        i = eval_next(cases, i);
        if (pending_exit) return;
        if (i >= series_count(cases)) {
            Cell w;
            w = word_from_cstring("case");
            raise_error(err::script::need_value, &w);
        }
        bool truthy = is_truthy_strict(mark);
        vstack.top = mark;
        if (!truthy) { ++i; continue; }
        Cell next = node_buffer(series_node(cases))->cells()[i];
        if (cell_is(&next, T_BLOCK)) {
            if (!do_into(c, &next, result)) return;
            ++i;
        } else {
            i = eval_next(cases, i);
            if (pending_exit) return;
            *result = *mark;
            vstack.top = mark;
        }
        found = true;
        if (!all) break;
    }
    if (!found) set_none(result);
    *c.args = *result;
}

// ================================================================== try, catch

// try/keep: the error's stack field becomes the block of the calls that were
// active where it was raised (at the level system/state/stack-trace asks for,
// function calls alone by default). The frame records above the current top
// are still intact: the walk reads them before anything pushes a frame again.
static void capture_error_stack(Cell* error) {
    Cell* marker = error_field(error, ERR_FIELD_STACK);
    if (!cell_is(marker, T_INTEGER)) return;
    uint32_t end = uint32_t(get_integer(marker));
    if (end > FRAME_STACK_RECORDS) return;
    int32_t level = error_trace_level();
    Cell* calls = block_push_new(20);
    error_collect_trace(level > 0 ? level : 1, calls, end);
    *error_field(error, ERR_FIELD_STACK) = *calls;
    vstack.top = calls;
}

void native_try(NativeCall& c) {
    Cell body = c.args[0];
    uint32_t thrown = eval_block_tried(&body, c.has(0), c.args);
    if (thrown == THROW_ERROR && c.has(1) && cell_is(c.args, T_ERROR)) capture_error_stack(c.args);
    vstack.top = c.args + 1;
}

// True when a catch frame lies below the top without a try/all frame between.

static bool catch_name_matches(const Cell* names, const Cell* thrown) {
    if (!cell_is(thrown, T_WORD)) return false;
    int32_t s = symbol_resolve_alias(word_symbol(thrown));
    if (cell_is(names, T_BLOCK)) {
        uint32_t n = block_length(names);
        for (uint32_t k = 0; k < n; ++k)
            if (symbol_resolve_alias(word_symbol(block_at(names, k))) == s) return true;
        return false;
    }
    return symbol_resolve_alias(word_symbol(names)) == s;
}

// The console stops its halt requests with a catch of this name around user
// code: a throw it would not take must still fail where it was thrown, as it
// does with no console around it.
static bool is_console_name(const Cell* names) {
    static const int32_t console = symbol_from_cstring("console");  // interned once: every guarded call asks
    return cell_is(names, T_WORD) && symbol_resolve_alias(word_symbol(names)) == symbol_resolve_alias(console);
}

// Whether a catch below frame `from` would take a throw of this name (null: none).
static bool catch_frame_below(uint32_t from, const Cell* name) {
    bool console_named = name && is_console_name(name);
    for (uint32_t k = from; k-- > 0;) {
        const CallFrame* f = frame_at(k);
        if (f->kind == FRAME_TRY_ALL) return false;
        if (f->kind != FRAME_CATCH) continue;
        if ((f->flags & FRAME_CONSOLE_ONLY) && !console_named) continue;
        return true;
    }
    return false;
}

static bool console_catch_present() {
    for (uint32_t k = frame_depth(); k-- > 0;) {
        const CallFrame* f = frame_at(k);
        if (f->kind == FRAME_CATCH && (f->flags & FRAME_CONSOLE_ONLY)) return true;
    }
    return false;
}

void halt_on_interrupt() {
    if (!console_catch_present()) return;
    os::take_interrupt();
    Cell request = word_from_cstring("halt-request");
    Cell name = word_from_cstring("console");
    // A try/all between here and the console stops it, as it stops halt.
    if (!catch_frame_below(frame_depth(), &name)) raise_error(err::throw_::throw_, &request);
    *exit_value() = request;
    *exit_name() = name;
    pending_exit = THROW_THROW;
    exit_as_exception();
}

// The code a catch or a guarded call runs: a block, or a function with its
// arguments.
struct GuardedCode {
    const Cell* code;
    const Cell* args;
    uint32_t count;
    const Cell* name;
};

[[gnu::always_inline]] static inline Cell* run_guarded_code(const GuardedCode& g) {
    if (cell_is(g.code, T_FUNCTION)) return call_with_args(g.code, g.args, g.count, g.name);
    return eval_block(g.code);
}

// Engine code run as guarded code: it returns its value's cell, or any cell
// with an exit pending.
struct GuardedNative {
    Cell* (*run)(void* context);
    void* context;
};

[[gnu::always_inline]] static inline Cell* run_guarded_code(const GuardedNative& g) { return g.run(g.context); }

enum CatchEnd { CATCH_VALUE, CATCH_TAKEN, CATCH_EXIT };

// Runs the code under a catch frame of `names` (null: every name): its value,
// or the thrown value the catch took, in *out. CATCH_EXIT: an exit other than
// a throw goes on, pending. A throw neither this catch nor one under frame
// `below` takes fails where it was thrown. Inlined: catch runs often, and
// its own call is most of what a caught throw costs.
template <class Code>
[[gnu::always_inline]] static inline CatchEnd catch_run(const Code& g, const Cell* names, uint32_t below, Cell* out) {
    uint32_t depth = frame_depth();
    bool console = names && is_console_name(names);
    frame_push(FRAME_CATCH, console ? FRAME_CONSOLE_ONLY : 0, 0, 0);
    // A Ctrl+C that came while no console catch was there stops this code.
    if (console && os::interrupt_pending()) interp_request_interrupt();
    Cell* r = nullptr;
    try {
        r = run_guarded_code(g);
    } catch (const LanguageThrow& t) {
        exit_from_exception(t);
    }
    frames_unwind_to(depth);
    if (!pending_exit) {
        *out = *r;
        return CATCH_VALUE;
    }
    if (pending_exit != THROW_THROW) return CATCH_EXIT;
    if (!names || catch_name_matches(names, exit_name())) {
        pending_exit = 0;
        *out = *exit_value();
        set_unset(exit_value());
        set_none(exit_name());
        trace_event(TRACE_CATCH, nullptr, -1, out, nullptr);
        return CATCH_TAKEN;
    }
    if (!catch_frame_below(below, exit_name())) {
        pending_exit = 0;
        Cell v = *exit_value();
        raise_error(err::throw_::throw_, &v);
    }
    return CATCH_EXIT;
}

void native_catch(NativeCall& c) {
    Cell body = c.args[0];
    const Cell* names = c.has(0) ? c.ref_arg(0) : nullptr;
    if (names && cell_is(names, T_BLOCK)) {
        uint32_t n = block_length(names);
        for (uint32_t k = 0; k < n; ++k)
            if (!cell_is(block_at(names, k), T_WORD)) {
                Cell w;
                w = word_from_cstring("name");
                raise_error(err::script::invalid_refine_arg, &w, names);
            }
    }
    Cell* mark = vstack.top;
    // The native's own frame is the top one: other catches lie under it.
    if (catch_run(GuardedCode{&body, nullptr, 0, nullptr}, names, frame_depth() - 1, c.args) == CATCH_EXIT) {
        vstack.top = mark;
        return;
    }
    vstack.top = c.args + 1;
}

template <class Code> static bool run_guarded(const Code& g, bool console_catch, Cell* out) {
    static const Cell console = word_from_cstring("console");
    Cell* saved_eval = stack_push_copy(current_evaluation());
    Cell* mark = vstack.top;
    uint32_t depth = frame_depth();
    frame_push(FRAME_TRY_ALL, 0, 0, 0);
    bool done = false;
    try {
        if (console_catch) {
            // No catch lies under the try frame: a throw of another name fails.
            CatchEnd end = catch_run(g, &console, frame_depth(), out);
            done = end == CATCH_VALUE;
            if (end == CATCH_EXIT) try_all_value(pending_exit, out);
        } else if (Cell* r = run_guarded_code(g); !pending_exit) {
            *out = *r;
            done = true;
        } else {
            try_all_value(pending_exit, out);
        }
    } catch (const LanguageThrow& t) {
        try_all_value(t.code, out);
    }
    frames_unwind_to(depth);
    vstack.top = mark;
    *current_evaluation() = *saved_eval;
    return done;
}

bool call_guarded(const Cell* code, const Cell* args, uint32_t count, const Cell* name, bool console_catch, Cell* out) {
    return run_guarded(GuardedCode{code, args, count, name}, console_catch, out);
}

bool run_guarded_native(Cell* (*run)(void* context), void* context, bool console_catch, Cell* out) {
    return run_guarded(GuardedNative{run, context}, console_catch, out);
}

// ================================================================== exits

// The frame below the native's own one where an exit of `kind` lands, or -1 when
// a try/all frame or the bottom comes first.
// The frame an exit native's exit goes to, from below the native's own frame.
static int64_t find_exit_frame(uint8_t kind, uint8_t flag) { return exit_frame_below(frame_depth() - 1, kind, flag); }

void native_break(NativeCall& c) {
    if (find_exit_frame(FRAME_LOOP, 0) < 0) return frame_raise(c, err::throw_::break_);
    if (c.has(0)) *exit_value() = *c.ref_arg(0);
    else set_unset(exit_value());
    pending_exit = THROW_BREAK;
}

void native_continue(NativeCall& c) {
    if (find_exit_frame(FRAME_LOOP, 0) < 0) return frame_raise(c, err::throw_::continue_);
    set_unset(exit_value());
    pending_exit = THROW_CONTINUE;
}

void native_return(NativeCall& c) {
    if (find_exit_frame(0, FRAME_IN_FUNCTION) < 0) return frame_raise(c, err::throw_::return_);
    *exit_value() = c.args[0];
    pending_exit = THROW_RETURN;
}

void native_exit(NativeCall& c) {
    if (find_exit_frame(0, FRAME_IN_FUNCTION) < 0) return frame_raise(c, err::throw_::return_);
    set_unset(exit_value());
    pending_exit = THROW_EXIT;
}

void native_throw(NativeCall& c) {
    if (!catch_frame_below(frame_depth() - 1, c.ref_arg(0))) {
        Cell v = c.args[0];
        return frame_raise(c, err::throw_::throw_, &v);
    }
    trace_event(TRACE_THROW, nullptr, -1, c.args, c.ref_arg(0));
    *exit_value() = c.args[0];
    if (c.has(0)) *exit_name() = *c.ref_arg(0);
    else set_unset(exit_name());
    pending_exit = THROW_THROW;
}


}  // namespace tev
