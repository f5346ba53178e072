// The profiler's bookkeeping at each trace event: the calls counted per name,
// their durations added up, and the stack of the calls still open.
#pragma once
#include <span>
#include "interpreter/routine_entries.h"

namespace tev {

// profile-step*: one event of the library's profiler handler, done on its own
// data (see the routine's spec); an anonymous function is named by the
// library's function given last. Bound to its global word.
std::span<const RoutineDef> profiler_routines();

}  // namespace tev
