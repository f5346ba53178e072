// The back end in use and the loop counters every back end shares.
#include "view/backend.h"
#include "runtime/check.h"

namespace tev::view {

namespace {
const Backend* selected = nullptr;
LoopCounters counters;
}  // namespace

void select_backend(const Backend* b) {
    selected = b;
    counters = LoopCounters{};
}

const Backend& backend() {
    TEV_ASSERT(selected);
    return *selected;
}

bool backend_selected() { return selected != nullptr; }

LoopCounters& loop_counters() { return counters; }

}  // namespace tev::view
