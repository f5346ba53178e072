// The view layer as start-up wires it: the GUI's routines and hooks.
//
// The platform routines of `system/view/platform` and the global routines
// `event?`, `send-event-os`, `find-flag?`, `view-init*`, `focus-candidate*`,
// `run-event-funcs*`, `run-actor*`, `run-parent-actors*` and `walk-pane*` are
// listed here; start-up only picks the back end (view/backend.h), binds the list
// and calls these at its phases.
#pragma once
#include <cstdint>
#include <span>
#include "interpreter/routine_entries.h"
#include "runtime/cell.h"
#include "view/backend.h"

namespace tev::view {

// After the evaluator starts: live event! fields read through the back end,
// and `wait` runs one pass of its loop.
void install_hooks();
// The global routines, bound to their words in phase 6, before the library's first section.
std::span<const RoutineDef> view_routines();
// After each boot section: once `system/view/platform` exists, its 28
// routines are filled in and its `init` runs (once).
void system_fill();
// True once the platform context was filled.
bool platform_filled();

// A made event's fields (`event` rooted) as the message a back end sends
// for it, to `window`, the native view of its face.
SentEvent sent_event_of(const Cell* event, uint32_t window);

}  // namespace tev::view
