// Start-up's steps for the routines each layer lists (routine_entries.h):
// binding them before the library's first section, and setting the system
// object's routine fields once it exists.
//
// A routine! keeps its entry as a number (cells hold no pointers): the index
// of its row in the routine table, and a second number the entry reads (the
// datatype id or typeset word slot of a predicate).
#pragma once
#include <cstdint>
#include "interpreter/routine_entries.h"
#include "runtime/cell.h"

namespace tev {

// Phase 6, before the library's first section: every layer's global routines
// and the predicates made and bound to their words.
void startup_routines_bind();
// After each section: once the system object exists, its routine fields,
// system/words and the error catalogue are filled in.
void startup_system_fill(uint32_t section);

}  // namespace tev
