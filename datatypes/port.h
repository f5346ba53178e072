// port!: what it needs of the evaluator, a layer above, to call its actor.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace tev {

// Filled at start-up, before the first port is made.
struct PortHooks {
    // Calls a function value with `count` argument cells, the call bearing the
    // word `name` (for what an error in it reports); the result is on the value stack.
    Cell* (*call_named)(const Cell* fn, const Cell* args, uint32_t count, const Cell* name) = nullptr;
    // Whether the last evaluation left a break, return, throw or exit pending.
    bool (*exit_pending)() = nullptr;
};
extern PortHooks port_hooks;

}  // namespace tev
