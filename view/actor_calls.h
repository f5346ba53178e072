// Running the global event functions and a face's actors for an event: the
// calls every dispatch makes, done at native cost when they are ordinary ones.
#pragma once
#include <cstdint>
#include "interpreter/natives.h"

namespace tev::view {

// `run-actor* face event name`: the GUI's `run-actor`, which looks the actor
// up in the face's actors and runs it as `do-safe` would. Whatever the native
// path does not take (the debug trace, an actor whose arguments the call
// would refuse or read otherwise, an actor that ends early) goes to the Tev
// functions of the GUI's context, so the answers, the printed errors and the
// halts are theirs.
void run_actor_star(NativeCall& c, int32_t);

// `run-parent-actors* face event answer type name names`: awake's walk up the
// parents of the face, whose own actor (`name`, found in `names` for the
// event's `type`) gave `answer`. Each parent's actor runs until one answers
// done or continue; an actor that changed the event's type has the new
// type's actor run from then on. True when any of them answered stop.
void run_parent_actors_star(NativeCall& c, int32_t);

// `run-event-funcs* handlers face event`: awake's loop over the global event
// functions (name and function pairs), under one safe frame as `do-safe`
// would run it. The event, or the one a function answered in its place, when
// every function passed it on; any other answer ends the loop and is the
// value; an error or a halt ends it as do-safe ends its code (printed,
// unset). A function it does not call plainly, and the rest of the list,
// go to the Tev loop `run-event-funcs`.
void run_event_funcs_star(NativeCall& c, int32_t);

}  // namespace tev::view
