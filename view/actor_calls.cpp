#include "view/actor_calls.h"
#include "datatypes/block.h"
#include "datatypes/callable.h"
#include "datatypes/dispatch.h"
#include "datatypes/event.h"
#include "datatypes/object.h"
#include "datatypes/typeset.h"
#include "interpreter/guarded_call.h"
#include "interpreter/interpreter.h"
#include "interpreter/loop_rows.h"
#include "runtime/autoload.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "view/face_model.h"
#include "view/view_access.h"

namespace tev::view {

namespace {

// The GUI context's function of this name, into *out; false when it has none.
bool gui_function(const char* name, Cell* out) {
    Cell ctx_word = word_from_cstring("gui-ctx");
    Cell* ctx = word_get_value(&ctx_word);
    if (!ctx || !cell_is(ctx, T_OBJECT)) return false;
    Cell* f = object_field_named(ctx, name);
    if (!f || !cell_is(f, T_FUNCTION)) return false;
    *out = *f;
    return true;
}

// Calls the GUI's function `name` with `count` arguments; its result goes to *out.
void call_gui(const char* name, const Cell* args, uint32_t count, Cell* out) {
    Cell* fn = stack_push();
    if (!gui_function(name, fn)) {
        Cell word = word_from_cstring(name);
        raise_error(err::script::no_value, &word);
    }
    Cell* r = call_with_args(fn, args, count);
    if (pending_exit) exit_as_exception();
    *out = *r;
}

// Calls the function a global word of this name holds, as the GUI's code
// calling it by that word would.
void call_native_named(const char* name, const Cell* args, uint32_t count, Cell* out) {
    Cell word = word_from_cstring(name);
    Cell* fn = stack_push();
    if (Cell* v = word_get_value(&word)) *fn = *v;
    Cell* r = call_with_args(fn, args, count, &word);
    if (pending_exit) exit_as_exception();
    *out = *r;
}

// object_field with the slot found last time tried first: a word at its
// slot spelled exactly so is the field a search by any case would find.
const Cell* object_field_hinted(const Cell* object, int32_t symbol, uint32_t* hint) {
    NodeRef ctx = object_context(object);
    if (context_word_count(ctx) <= *hint || word_symbol(context_word_at(ctx, *hint)) != symbol) {
        int32_t slot = context_find_symbol(ctx, symbol, true);
        if (slot < 0) return nullptr;
        *hint = uint32_t(slot);
    }
    return context_values(ctx) + *hint;
}

// `system/view/debug?` into *out, read on every run of an actor: by symbols
// found once rather than by name. False when there is no such field (or the
// GUI engine is still to be made, which view_object_field takes care of).
bool view_debug_field(Cell* out) {
    if (autoload_pending) return view_object_field("debug?", out);
    static const Cell system_word = word_from_cstring("system");
    static const int32_t view_symbol = symbol_from_cstring("view");
    static const int32_t debug_symbol = symbol_from_cstring("debug?");
    const Cell* system = word_value_plain(&system_word);
    if (!system || !cell_is(system, T_OBJECT)) return false;
    static uint32_t view_slot = 0, debug_slot = 0;
    const Cell* view = object_field_hinted(system, view_symbol, &view_slot);
    if (!view || !cell_is(view, T_OBJECT)) return false;
    const Cell* debug = object_field_hinted(view, debug_symbol, &debug_slot);
    if (!debug) return false;
    *out = *debug;
    return true;
}

// Whether `actor face event` would call the actor with those two values, as
// they are, and nothing else: two evaluated arguments that take their types.
bool called_plainly(const Cell* actor, const Cell* face, const Cell* event) {
    const Cell* entries = node_buffer(callable_spec_cache(actor))->cells();
    if (!(entries->header & CALL_PLAN_SIMPLE) || spec_cache_plain_count(entries) != 2) return false;
    return typeset_has_type(entries + 1, cell_type(face)) && typeset_has_type(entries + 2, cell_type(event));
}

}  // namespace

namespace {

// Runs the actor `name` of the face for the event, as `run-actor` does: the
// three are consecutive cells of the value stack; the answer goes to *out.
void run_actor(Cell* args, Cell* out) {
    static const Cell actor_word = word_from_cstring("actor");
    Cell* face = args;
    Cell* event = args + 1;
    Cell* name = args + 2;
    Cell* actors = face_field(face, FACE_ACTORS);
    Cell* actor = actors && cell_is(actors, T_OBJECT) ? object_field(actors, word_symbol(name)) : nullptr;
    if (!actor || !cell_is(actor, T_FUNCTION)) {
        set_unset(out);
        return;
    }
    Cell* held = stack_push_copy(actor);
    Cell* debug = stack_push();
    bool plain = view_debug_field(debug) && !is_truthy(debug) && called_plainly(held, face, event);
    if (!plain) {
        call_gui("run-actor", args, 3, out);
        return;
    }
    Cell* ended = stack_push();
    // Under what `run-actor` puts around the call: a try/all, the console's catch.
    if (!call_guarded(held, args, 2, &actor_word, true, ended)) call_gui("unsafe-ending", ended, 1, out);
    else *out = *ended;
}

}  // namespace

void run_actor_star(NativeCall& c, int32_t) { run_actor(c.args, c.args); }

// ------------------------------------------------------------------ bubbling

namespace {

// Whether `find [done continue] :answer` finds something, by find's own
// rules: a datatype or a typeset finds by type, a list as a sequence, any
// other value as find compares it.
bool ends_bubbling(const Cell* answer) {
    static const Cell ends[2] = {word_from_cstring("done"), word_from_cstring("continue")};
    if (cell_is(answer, T_DATATYPE)) return get_datatype(answer) == T_WORD;
    if (cell_is(answer, T_TYPESET)) return typeset_has_type(answer, T_WORD);
    if (type_is_list(cell_type(answer))) {
        uint32_t n = block_length(answer);
        const Cell* seq = block_head(answer);
        for (uint32_t at = 0; at + n <= 2; ++at) {
            uint32_t k = 0;
            while (k < n && compare_cells(ends + at + k, seq + k, CMP_FIND) == 0) ++k;
            if (k == n) return true;
        }
        return false;
    }
    // Only a word finds a word; most answers are none.
    if (!type_is_word(cell_type(answer))) return false;
    return compare_cells(ends, answer, CMP_FIND) == 0 || compare_cells(ends + 1, answer, CMP_FIND) == 0;
}

// compare_values(a, b, CMP_STRICT_EQUAL), by the symbols when a is a word
// (word! strictly equals only a word! of the same spelling): the test each
// level of the walk makes twice.
bool strictly_equal(const Cell* a, const Cell* b) {
    if (cell_is(a, T_WORD)) return cell_is(b, T_WORD) && word_symbol(a) == word_symbol(b);
    return compare_values(a, b, CMP_STRICT_EQUAL);
}

// `select names type` into *out, for the actor's name of an event type: by
// the native itself, as the event's type changes only on a rare path.
void select_actor_name(const Cell* names, const Cell* type, Cell* out) {
    Cell* args = stack_push_copy(names);
    stack_push_copy(type);
    call_native_named("select", args, 2, out);
    vstack.top = args;
}

}  // namespace

void run_parent_actors_star(NativeCall& c, int32_t) {
    static const Cell stop_word = word_from_cstring("stop");
    Cell* call = stack_push_copy(c.args);  // face, event, name: run-actor's arguments
    stack_push_copy(c.args + 1);
    stack_push();
    Cell* face = call;
    Cell* answer = c.args + 2;
    Cell* type = c.args + 3;
    Cell* name = c.args + 4;
    Cell* names = c.args + 5;
    Cell* now = stack_push();
    Cell* level = vstack.top;
    bool stop = false;
    for (;;) {
        const Cell* parent = face_field(face, FACE_PARENT);
        if (!parent || !cell_is(parent, T_OBJECT) || ends_bubbling(answer)) break;
        *face = *parent;
        event_field(call + 1, EVFIELD_TYPE, now);
        // An actor that changed the event's type sends it on as the new type.
        if (!strictly_equal(type, now)) {
            *type = *now;
            select_actor_name(names, type, name);
        }
        if (!is_truthy(name)) set_unset(answer);
        else if (cell_is(name, T_WORD)) {
            call[2] = *name;
            run_actor(call, answer);
        } else {
            // run-actor* refuses it, as it would from the language.
            call[2] = *name;
            call_native_named("run-actor*", call, 3, answer);
        }
        if (strictly_equal(&stop_word, answer)) stop = true;
        vstack.top = level;
    }
    set_logic(c.args, stop);
}

// ------------------------------------------------------------------ event functions

namespace {

// The loop over the global event functions, run by run_event_funcs_star
// under one try/all and console catch: the list, the face and the event
// are consecutive cells of the value stack; the event cell takes each
// event a function answers. Its value: the event when every function passed
// it on (or one left the loop by break), any other answer as it is.
Cell* walk_event_funcs(void* context) {
    static const Cell handler_word = word_from_cstring("handler");
    static const Cell false_value = [] {
        Cell f;
        set_logic(&f, false);
        return f;
    }();
    Cell* handlers = static_cast<Cell*>(context);
    Cell* face = handlers + 1;
    Cell* event = handlers + 2;
    // The answer of the last function that ran: the Tev loop's test still
    // holds it for a function taking a third argument.
    Cell* answer = stack_push();
    set_none(answer);
    Cell* handler = stack_push();
    Cell* level = vstack.top;
    loop_frame_push();  // a function's break or continue ends here, as in a foreach
    bool list = type_is_list(cell_type(handlers));
    uint32_t pos = list ? series_index(handlers) : 0;
    while (!list || pos < node_buffer(series_node(handlers))->cell_count()) {
        if (list && pos + 1 < node_buffer(series_node(handlers))->cell_count())
            *handler = node_buffer(series_node(handlers))->cells()[pos + 1];
        else
            set_none(handler);
        if (!cell_is(handler, T_FUNCTION) || !called_plainly(handler, face, event)) {
            // The Tev loop takes the rest of the list from this function on
            // (or all of a value that is no list, which it refuses as foreach would).
            Cell* args = stack_push_copy(handlers);
            if (list) series_set_index(args, pos);
            stack_push_copy(face);
            stack_push_copy(event);
            stack_push_copy(answer);
            call_gui("run-event-funcs", args, 4, answer);
            return answer;
        }
        pos += 2;
        Cell* r = call_with_args(handler, face, 2, &handler_word);
        if (pending_exit) {
            if (pending_exit == THROW_CONTINUE) {
                pending_exit = 0;
                vstack.top = level;
                continue;
            }
            if (pending_exit != THROW_BREAK) return r;
            pending_exit = 0;
            set_unset(exit_value());
            break;
        }
        *answer = *r;
        vstack.top = level;
        if (cell_is(answer, T_EVENT)) *event = *answer;
        else if (!cell_is(answer, T_NONE) && !compare_values(&false_value, answer, CMP_EQUAL)) return answer;
    }
    return event;
}

}  // namespace

void run_event_funcs_star(NativeCall& c, int32_t) {
    Cell* out = stack_push();
    if (run_guarded_native(walk_event_funcs, c.args, true, out)) *c.args = *out;
    else call_gui("unsafe-ending", out, 1, c.args);
}

}  // namespace tev::view
