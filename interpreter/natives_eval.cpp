// Evaluation, function-making and binding natives: do, reduce, compose, apply, get,
// set, unset, value?, context?, bind, in, func, function, does, has, construct, extend.
#include <cstring>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/callable.h"
#include "datatypes/dispatch.h"
#include "datatypes/map.h"
#include "datatypes/object.h"
#include "datatypes/word.h"
#include "interpreter/interpreter.h"
#include "interpreter/natives.h"
#include "interpreter/trace.h"
#include "runtime/context_table.h"
#include "runtime/cycle_guard.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"

namespace tev {

// ================================================================== do

// Turns source text into a block: the lexer sits above this unit, so the
// script runner installs it at start-up.
static TranscodeFn transcode_hook = nullptr;
void set_transcode_hook(TranscodeFn fn) { transcode_hook = fn; }

static void do_value(NativeCall& c);

// /trace runs the evaluation under a trace callback, unless a trace run is
// already under way (then it is ignored).
void native_do(NativeCall& c) {
    // When there is no /trace, or trace_start declines to start, the value is evaluated with no
    // trace callback and no trace_stop is needed.
    if (!c.has(3) || !trace_start(c.ref_arg(3))) {
        do_value(c);
        return;
    }
    // The handler stops the trace on a raised error and rethrows it. The normal path below stops
    // it too, including after a pending exit, so a trace started here is ended on both ways out.
    try {
        do_value(c);
    } catch (...) {
        trace_stop();
        throw;
    }
    trace_stop();
}

// /expand: the library's preprocessor rewrites the block in place first, with
// the build configuration as its job, as the preprocessor's own entry does.
static void expand_block(const Cell* block) {
    int32_t expand_sym = symbol_from_cstring("expand");
    int32_t build_sym = symbol_from_cstring("build");
    int32_t config_sym = symbol_from_cstring("config");
    Cell pre_word = word_from_cstring("preprocessor");
    Cell system_word = word_from_cstring("system");
    Cell* pre = word_value_cell(&pre_word);
    // The rewriter is the expand field of the object held by the word preprocessor; any other
    // shape, or a field that is not a function!, raises not_done.
    Cell* fn = cell_is(pre, T_OBJECT) ? object_field(pre, expand_sym) : nullptr;
    if (!fn || !cell_is(fn, T_FUNCTION)) raise_error(err::internal::not_done);
    // The call frame is laid out as function, block, job, so call_with_args gets the function cell
    // and its two arguments just above it.
    Cell* args = stack_push_copy(fn);
    stack_push_copy(block);
    Cell* job = stack_push();
    set_none(job);
    Cell* system = word_value_cell(&system_word);
    Cell* build = cell_is(system, T_OBJECT) ? object_field(system, build_sym) : nullptr;
    Cell* config = build && cell_is(build, T_OBJECT) ? object_field(build, config_sym) : nullptr;
    // The job stays none unless system/build/config resolves through two objects to an object; the
    // call's result is dropped, since the block is rewritten in place.
    if (config && cell_is(config, T_OBJECT)) *job = *config;
    call_with_args(args, args + 1, 2);
}

static void do_value(NativeCall& c) {
    Cell* value = c.args;
    if (c.has(2)) {
        // /next: evaluate one expression and move the position word past it.
        Cell* word = c.ref_arg(2);
        if (!type_is_list(cell_type(value))) raise_error(err::script::invalid_arg, value);
        uint32_t count = node_buffer(series_node(value))->count();
        // A position past the tail is read as the tail, for example index 7 in a block of 5 starts
        // at 5.
        uint32_t index = series_index(value) > count ? count : series_index(value);
        // The stack top is saved because the expression's value is read back from this cell once
        // eval_next returns.
        Cell* mark = vstack.top;
        uint32_t next = eval_next(value, index);
        // With an exit pending, the native returns without setting its result, so the exit carries
        // on outward.
        if (pending_exit) return;
        // The position word gets a copy of the series moved to the index after the expression; the
        // argument itself is not moved.
        Cell position = *value;
        series_set_index(&position, next);
        word_assign(word, &position);
        *c.args = *mark;
        return;
    }
    switch (cell_type(value)) {
    case T_BLOCK: case T_PAREN: case T_HASH: {
        if (c.has(0)) {
            expand_block(value);
            if (pending_exit) return;
            // The argument cell is read again after the preprocessor call, which rewrote the block
            // in place.
            value = c.args;
        }
        Cell block = *value;
        uint32_t count = node_buffer(series_node(&block))->count();
        // The clamp is done on a local copy, so the caller's series keeps its index.
        if (series_index(&block) > count) series_set_index(&block, count);
        Cell* r = eval_block(&block);
        if (pending_exit) return;
        *c.args = *r;
        return;
    }
    case T_STRING: {
        // Evaluating source text needs the lexer hook installed through set_transcode_hook;
        // without it this raises not_done.
        if (!transcode_hook) raise_error(err::internal::not_done);
        Cell* block = stack_push();
        // The transcoded block is put in a pushed stack cell, so it stays rooted while it is
        // evaluated.
        transcode_hook(value, block);
        Cell* r = eval_block(block);
        if (pending_exit) return;
        *c.args = *r;
        return;
    }
    case T_ERROR:
        native_raise_value(c, value);
        return;
    case T_FILE: case T_URL: {
        // Scripts run through the library's do-file, which keeps the header,
        // the script object and the current directory.
        Cell runner_word = word_from_cstring("do-file");
        // The frame is do-file's value followed by its three arguments: the file or URL, none, and
        // the /args value or none.
        Cell* args = stack_push();
        *args = *word_value_cell(&runner_word);
        if (!cell_is(args, T_FUNCTION)) raise_error(err::internal::not_done);
        stack_push_copy(value);
        set_none(stack_push());
        if (c.has(1)) stack_push_copy(c.ref_arg(1));
        else set_none(stack_push());
        Cell* r = call_with_args(args, args + 1, 3);
        if (pending_exit) return;
        *c.args = *r;
        return;
    }
    default: {
        // Any other value is evaluated as one value, for example a word gives its value.
        Cell* r = eval_value(value);
        if (pending_exit) return;
        *c.args = *r;
    }
    }
}

// ================================================================== reduce, compose

// Inserts the values of `block` at out's position (appended when out is at its
// tail); returns out moved past them, or out as it was when appended.
static void insert_into(Cell* out, const Cell* values, bool only_one) {
    Cell args[2];
    args[0] = *out;
    args[1] = *values;
    // Only the second refinement slot depends on only_one. Every call in this unit passes false,
    // so a block is inserted as its values, not as one block.
    int8_t refs[3] = {-1, int8_t(only_one ? 0 : -1), -1};
    Cell* r = action_call(Act::insert, args, 2, refs, 3);
    *out = *r;
}

void native_reduce(NativeCall& c) {
    Cell* value = c.args;
    TypeId t = cell_type(value);
    // Function-like values are returned as they are: the argument cell is already the result.
    if (t == T_NATIVE || t == T_ACTION || t == T_OP || t == T_FUNCTION || t == T_ROUTINE) return;
    if (t != T_BLOCK && t != T_PAREN) {
        Cell* r = eval_value(value);
        if (pending_exit) return;
        if (c.has(0)) {
            Cell* out = c.ref_arg(0);
            // With /into, the single result is wrapped in a one-cell block, so that insert_into
            // adds it as one value.
            Cell* one = block_push_cells(r, 1);
            insert_into(out, one, false);
            *c.args = *out;
        } else {
            *c.args = *r;
        }
        return;
    }
    Cell* result = reduce_block(value, false);
    // When reduce_block gives no block, the native returns without writing a result.
    if (!result) return;
    if (c.has(0)) {
        Cell* out = c.ref_arg(0);
        insert_into(out, result, false);
        *c.args = *out;
        return;
    }
    *c.args = *result;
}

// The blocks a compose/deep walk is inside, innermost first. Only this walk's
// own chain tells a block that contains itself: the shared cycle guard would
// also hold the blocks while their parens run, so a recursive function that
// composes its own body, or a mold or compare of the block from a paren,
// would see a cycle where there is none.
struct ComposeLevel {
    // Pointer to this level's block, which lives on the value stack.
    const Cell* block;  // on the value stack, kept current by the collector
    const ComposeLevel* outer;
    // 1 for the outermost call, one more for each nested block.
    uint32_t depth;
};

static void compose_block(const Cell* src_in, bool deep, bool only, Cell* out, const ComposeLevel* outer) {
    // The source is copied onto the value stack, so it stays rooted and current across paren
    // evaluation.
    Cell* src = stack_push_copy(src_in);
    // Only the blocks of this walk are compared, by node, so a block nested inside itself raises
    // no_cycle instead of recursing without end.
    for (const ComposeLevel* l = outer; l; l = l->outer)
        if (series_node(l->block) == series_node(src)) raise_error(err::internal::no_cycle);
    ComposeLevel level{src, outer, outer ? outer->depth + 1 : 1};
    // The depth is capped at CYCLE_STACK_SIZE: a walk nested that many levels raises too_deep.
    if (level.depth >= CYCLE_STACK_SIZE) raise_error(err::internal::too_deep);
    uint32_t n = block_length(src);
    for (uint32_t k = 0; k < n; ++k) {
        // The element is copied out, because evaluating a paren may reallocate the block's buffer.
        Cell v = *block_at(src, k);
        if (cell_is(&v, T_PAREN)) {
            Cell* mark = vstack.top;
            Cell* r = eval_block(&v);
            if (pending_exit) return;
            // An unset result adds nothing. A block result is spliced in value by value unless
            // /only is given.
            if (cell_is(r, T_UNSET)) { vstack.top = mark; continue; }
            if (cell_is(r, T_BLOCK) && !only) {
                uint32_t m = block_length(r);
                for (uint32_t j = 0; j < m; ++j) {
                    Cell e = *block_at(r, j);
                    block_append(out, &e);
                }
            } else {
                block_append(out, r);
            }
            vstack.top = mark;
        } else if (deep && cell_is(&v, T_BLOCK)) {
            // The inner result block is pushed before the recursion fills it. After it is
            // appended, the stack is cut back to it, since out now holds it.
            Cell* inner = block_push_new(block_length(&v));
            compose_block(&v, deep, only, inner, &level);
            if (pending_exit) return;
            block_append(out, inner);
            vstack.top = inner;
        } else {
            block_append(out, &v);
        }
        // The length is read again because a paren may grow or shrink the block being walked.
        n = block_length(src);
    }
    vstack.top = src;
}

void native_compose(NativeCall& c) {
    Cell* value = c.args;
    if (!cell_is(value, T_BLOCK)) return;  // anything else composes to itself
    Cell* result = block_push_new(block_length(value));
    // Refinement 0 is /deep and 1 is /only; refinement 2, /into, is handled below.
    compose_block(value, c.has(0), c.has(1), result, nullptr);
    if (pending_exit) return;
    if (c.has(2)) {
        Cell* out = c.ref_arg(2);
        insert_into(out, result, false);
        *c.args = *out;
        return;
    }
    *c.args = *result;
}

// ================================================================== apply

void native_apply(NativeCall& c) {
    Cell* target = c.args;
    Cell* fn = stack_push();
    Cell* word = nullptr;
    Cell* refinements = nullptr;
    if (cell_is(target, T_WORD)) {
        *fn = *word_value_cell(target);
        word = target;
    } else if (cell_is(target, T_PATH)) {
        Cell first = *block_at(target, 0);
        word = stack_push_copy(&first);
        *fn = *word_value_cell(word);
        refinements = stack_push_copy(target);
        refinements->header = T_BLOCK;
        series_set_index(refinements, series_index(refinements) + 1);
    } else {
        *fn = *target;
    }
    TypeId t = cell_type(fn);
    if (t != T_FUNCTION && t != T_ACTION && t != T_NATIVE && t != T_ROUTINE && t != T_OP)
        raise_error(err::script::invalid_arg, fn);
    // An op! is retyped to its source type, so its two arguments are taken in prefix order from
    // the argument block.
    if (t == T_OP) fn->header = op_source_type(fn);  // called as a prefix function
    bool all = c.has(0), safer = c.has(1);
    Cell* reduced;
    if (!all) {
        // The argument values, reduced.
        reduced = reduce_block(c.args + 1, true);
        if (!reduced) return;
    } else {
        // /all: every spec argument in order, each value evaluated when its turn
        // comes; a refinement takes a flag, then its arguments: with /safer an
        // inactive refinement's arguments are skipped without being evaluated.
        NodeRef cache = callable_spec_cache(fn);
        Cell* args = block_push_new(8);
        refinements = block_push_new(4);
        Cell* source = c.args + 1;
        uint32_t i = series_index(source);
        uint32_t entries = node_buffer(cache)->count();
        bool on = true;
        for (uint32_t e = 1; e < entries; ++e) {
            Cell entry = node_buffer(cache)->cells()[e];
            if (cell_is(&entry, T_INTEGER)) break;
            bool is_refinement = cell_is(&entry, T_REFINEMENT);
            bool more = i < node_buffer(series_node(source))->count();
            // Under /safer, an argument of an off refinement skips one source cell without
            // evaluating it.
            if (!is_refinement && !on && safer) {
                if (more) ++i;
                continue;
            }
            Cell* v = stack_push();
            if (more) {
                // The stack is cut back to v, so eval_next leaves the next expression's value in
                // v.
                vstack.top = v;
                i = eval_next(source, i);
                if (pending_exit) return;
            } else if (is_refinement) {
                set_logic(v, false);
            } else {
                set_none(v);
            }
            if (is_refinement) {
                // A refinement's truth decides whether the arguments after it are passed. For spec
                // [a /b c] and source [1 false 3], a gets 1, /b is off, and 3 is still evaluated
                // but not passed unless /safer skips it.
                on = is_truthy(v);
                if (on) {
                    Cell r = word_from_symbol(word_symbol(&entry));
                    r.header = T_REFINEMENT;
                    block_append(refinements, &r);
                }
            } else if (on) {
                block_append(args, v);
            }
            vstack.top = v;
        }
        // Values past the spec are still reduced, for their effects.
        while (i < node_buffer(series_node(source))->count()) {
            Cell* mark = vstack.top;
            i = eval_next(source, i);
            if (pending_exit) return;
            vstack.top = mark;
        }
        reduced = args;
    }
    Cell* r = call_quoted(fn, word, reduced, refinements);
    if (pending_exit) return;
    *c.args = *r;
}

// ================================================================== get, set

void native_get(NativeCall& c) {
    Cell* w = c.args;
    TypeId t = cell_type(w);
    // An object gives the block of its field values.
    if (t == T_OBJECT) {
        Cell* values = object_values_block(w);
        *c.args = *values;
        return;
    }
    if (t == T_PATH || t == T_GET_PATH || t == T_SET_PATH || t == T_LIT_PATH) {
        *c.args = *path_get(w);
        return;
    }
    Cell v = *word_value_cell(w);
    // An unset word raises no_value unless refinement 0 (/any) is given.
    if (cell_is(&v, T_UNSET) && !c.has(0)) raise_error(err::script::no_value, w);
    *c.args = v;
}

void native_set(NativeCall& c) {
    Cell* target = c.args;
    Cell* value = c.args + 1;
    // Refinements 0, 2 and 3 are /any, /only and /some.
    bool any = c.has(0), only = c.has(2), some = c.has(3);
    TypeId t = cell_type(target);
    if (cell_is(value, T_UNSET) && !any) raise_error(err::script::need_value, target);
    if (t == T_OBJECT) {
        object_set_words(target, value, any, only, some);
    } else if (t == T_BLOCK) {
        uint32_t n = block_length(target);
        // All elements are checked before any assignment, so a bad element raises with none of the
        // words changed.
        for (uint32_t k = 0; k < n; ++k) {
            TypeId et = cell_type(block_at(target, k));
            if (!type_is_word(et) || et == T_REFINEMENT || et == T_ISSUE)
                raise_error(err::script::invalid_arg, block_at(target, k));
        }
        // A block value is spread over the words. For example, set [a b c] [1 2] gives a 1, b 2
        // and c none, and with /some c keeps its old value.
        bool spread = cell_is(value, T_BLOCK) && !only;
        Cell* v = stack_push();
        for (uint32_t k = 0; k < n; ++k) {
            Cell w = *block_at(target, k);
            if (spread) {
                if (k < block_length(value)) *v = *block_at(value, k);
                else set_none(v);
            } else {
                *v = *value;
            }
            if (cell_is(v, T_UNSET) && !any) raise_error(err::script::need_value, &w);
            if (some && cell_is(v, T_NONE)) continue;
            word_assign(&w, v);
        }
    } else if (t == T_PATH || t == T_SET_PATH || t == T_GET_PATH || t == T_LIT_PATH) {
        path_set(target, value);
    } else {
        word_assign(target, value);
    }
    *c.args = *value;
}

void native_unset(NativeCall& c) {
    Cell u;
    set_unset(&u);
    Cell* target = c.args;
    if (cell_is(target, T_WORD)) {
        word_assign(target, &u);
    } else {
        uint32_t n = block_length(target);
        for (uint32_t k = 0; k < n; ++k) {
            Cell w = *block_at(target, k);
            // In a block, only word! elements are unset; other elements are passed over.
            if (cell_is(&w, T_WORD)) word_assign(&w, &u);
        }
    }
    result_unset(c);
}

void native_value_q(NativeCall& c) {
    Cell* v = c.args;
    // A value that is not a word counts as having a value.
    if (!type_is_word(cell_type(v))) { result_logic(c, true); return; }
    Cell* value = word_value_cell(v);
    result_logic(c, !cell_is(value, T_UNSET));
}

void native_context_q(NativeCall& c) {
    NodeRef ctx = word_context(c.args);
    if (!ctx) { result_none(c); return; }
    Cell self = *context_self(ctx);
    // Only object, function and error contexts are reported; any other owner, or an unbound word,
    // gives none.
    if (cell_is(&self, T_OBJECT) || cell_is(&self, T_FUNCTION) || cell_is(&self, T_ERROR)) *c.args = self;
    else result_none(c);
}

// ================================================================== bind, in

static NodeRef context_of_target(const Cell* target) {
    TypeId t = cell_type(target);
    if (t == T_FUNCTION || t == T_OBJECT || t == T_ERROR || t == T_PORT) return value_context(target);
    if (type_is_word(t)) {
        // An unbound word has no context to lend and raises not_defined.
        if (!word_context(target)) raise_error(err::script::not_defined, target);
        return word_context(target);
    }
    raise_error(err::script::invalid_arg, target);
}

void native_bind(NativeCall& c) {
    Cell* target = c.args;
    Cell* ctx_value = c.args + 1;
    NodeRef ctx = context_of_target(ctx_value);
    // The self flag for context_bind_block is set only when the context comes from an object.
    bool self_flag = cell_is(ctx_value, T_OBJECT);
    if (cell_is(target, T_BLOCK)) {
        // With refinement 0 (/copy), a deep copy is bound and replaces the target cell, so the
        // caller's block is left unbound and the copy is the result.
        if (c.has(0)) {
            Cell* copy = stack_push();
            block_copy_deep(target, copy);
            *target = *copy;
        }
        context_bind_block(target, ctx, self_flag);
        return;
    }
    context_bind_word(ctx, target);
}

void native_in(NativeCall& c) {
    NodeRef ctx = context_of_target(c.args);
    Cell w = c.args[1];
    // The word is bound on a copy. A negative answer means the context has no such word, and the
    // result is none.
    if (context_bind_word(ctx, &w) < 0) { result_none(c); return; }
    *c.args = w;
}

// ================================================================== function makers

static void make_function(NativeCall& c, Cell* spec, Cell* body) {
    // Spec and body positions past their tails are moved to the tail before the spec is checked.
    uint32_t count = node_buffer(series_node(spec))->count();
    if (series_index(spec) > count) series_set_index(spec, count);
    count = node_buffer(series_node(body))->count();
    if (series_index(body) > count) series_set_index(body, count);
    // The flags found while validating the spec are handed to function_push with the spec and the
    // body.
    uint32_t flags = function_validate_spec(spec);
    Cell* fn = function_push(spec, body, flags);
    *c.args = *fn;
}

void native_func(NativeCall& c) { make_function(c, c.args, c.args + 1); }

void native_function(NativeCall& c) {
    // The spec is copied first, so collecting the body's locals into it leaves the caller's spec
    // block as it was.
    Cell* spec = block_push_cells(block_head(c.args), block_length(c.args));
    function_collect_locals(spec, c.args + 1);
    make_function(c, spec, c.args + 1);
}

void native_does(NativeCall& c) {
    // A does function has an empty spec, with room for one cell.
    Cell* spec = block_push_new(1);
    make_function(c, spec, c.args);
}

void native_has(NativeCall& c) {
    // The spec becomes /local followed by the given words, so every word listed is a local of the
    // new function.
    Cell* spec = block_push_new(block_length(c.args) + 1);
    Cell local = word_from_symbol(symbol_from_cstring("local"));
    local.header = T_REFINEMENT;
    block_append(spec, &local);
    uint32_t n = block_length(c.args);
    for (uint32_t k = 0; k < n; ++k) {
        Cell v = *block_at(c.args, k);
        block_append(spec, &v);
    }
    make_function(c, spec, c.args + 1);
}

// ================================================================== objects

void native_construct(NativeCall& c) {
    // The prototype comes from refinement 0. The flag of refinement 1 is passed through to
    // object_construct.
    Cell* proto = c.has(0) ? c.ref_arg(0) : nullptr;
    Cell* obj = object_construct(c.args, proto, c.has(1));
    *c.args = *obj;
}

// A map takes the pairs of the spec; objects cannot grow.
void native_extend(NativeCall& c) {
    // Only a map can be extended; any other target raises not_done.
    if (!cell_is(c.args, T_MAP)) raise_error(err::internal::not_done);
    // A map spec is first converted through the to action with block! as its type, so map_extend
    // receives pairs in a block.
    if (cell_is(c.args + 1, T_MAP)) {
        Cell args[2];
        set_datatype(&args[0], T_BLOCK);
        args[1] = c.args[1];
        c.args[1] = *action_call(Act::to, args, 2);
    }
    map_extend(c.args, c.args + 1, c.has(0));
}


}  // namespace tev
