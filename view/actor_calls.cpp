#include "view/actor_calls.h"
#include "datatypes/callable.h"
#include "datatypes/object.h"
#include "interpreter/guarded_call.h"
#include "interpreter/interpreter.h"
#include "runtime/autoload.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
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
    const Cell* view = object_field(system, view_symbol);
    if (!view || !cell_is(view, T_OBJECT)) return false;
    const Cell* debug = object_field(view, debug_symbol);
    if (!debug) return false;
    *out = *debug;
    return true;
}

// Whether `actor face event` would call the actor with those two values, as
// they are, and nothing else: two evaluated arguments that take their types.
bool called_plainly(const Cell* actor, const Cell* face, const Cell* event) {
    const Cell* entries = node_buffer(callable_spec_cache(actor))->cells();
    if (!(entries->header & CALL_PLAN_SIMPLE) || spec_cache_plain_count(entries) != 2) return false;
    return (typeset_cell_mask(entries + 1) >> cell_type(face) & 1) &&
           (typeset_cell_mask(entries + 2) >> cell_type(event) & 1);
}

}  // namespace

void run_actor_star(NativeCall& c, int32_t) {
    static const int32_t actors_symbol = symbol_from_cstring("actors");
    static const Cell actor_word = word_from_cstring("actor");
    Cell* face = c.args;
    Cell* event = c.args + 1;
    Cell* name = c.args + 2;
    Cell* actors = object_field(face, actors_symbol);
    Cell* actor = actors && cell_is(actors, T_OBJECT) ? object_field(actors, word_symbol(name)) : nullptr;
    if (!actor || !cell_is(actor, T_FUNCTION)) {
        set_unset(c.args);
        return;
    }
    Cell* held = stack_push_copy(actor);
    Cell* debug = stack_push();
    bool plain = view_debug_field(debug) && !is_truthy(debug) && called_plainly(held, face, event);
    if (!plain) {
        call_gui("run-actor", c.args, 3, c.args);
        return;
    }
    Cell* ended = stack_push();
    // Under what `run-actor` puts around the call: a try/all, the console's catch.
    if (!call_guarded(held, c.args, 2, &actor_word, true, ended)) call_gui("unsafe-ending", ended, 1, c.args);
    else *c.args = *ended;
}

}  // namespace tev::view
