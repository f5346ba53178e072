#pragma once
#include "runtime/memory.h"

namespace tev {

// Node-frame evacuation switched for one test, then as it was.
struct EvacuationSetting {
    explicit EvacuationSetting(bool on) : was_(gc_node_evacuation) { gc_node_evacuation = on; }
    ~EvacuationSetting() { gc_node_evacuation = was_; }
    bool was_;
};

}  // namespace tev
