// The natives over files, processes, the environment, checksums and compression,
// which io/ defines and hands to the natives table at start-up.
#pragma once
#include "interpreter/natives.h"

namespace tev {

#define IO_NATIVE(id, word, entry, spec) void entry(NativeCall& call);
#include "io/io_natives.def"
#undef IO_NATIVE

// Gives every native of io_natives.def its row of the natives table.
void io_natives_init();

}  // namespace tev
