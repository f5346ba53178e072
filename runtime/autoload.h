// Definitions made on first use.
//
// Start-up may leave a part of the library unevaluated (the GUI engine costs a
// plain script a tenth of its start-up and most scripts never open a window).
// Its words then read as unset; every place that reads a word and finds it
// unset asks `autoload` first, which evaluates the part that defines the
// symbol and answers true, so the reader looks again and sees the value as if
// it had been made at start-up.
#pragma once
#include <cstdint>

namespace tev {

// True while some definitions wait: the readers' test of an unset value costs
// nothing more than this flag otherwise.
extern bool autoload_pending;
// Filled by start-up: makes what defines the symbol, answers true when it did.
extern bool (*autoload_hook)(int32_t symbol);

inline bool autoload(int32_t symbol) { return autoload_pending && autoload_hook && autoload_hook(symbol); }

}  // namespace tev
