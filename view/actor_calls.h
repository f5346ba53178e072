// Running a face's actor for an event: the call every level of a dispatch
// makes, done at native cost when the actor is an ordinary one.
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

}  // namespace tev::view
