// Engine code running language code under the frames `try/all` and the
// console's `catch/name ... 'console` put around it, ending it as they would.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace tev {

// Runs `code` as `try/all [code]` would, or, with `console_catch`, as
// `try/all [catch/name [code] 'console]`: a block is evaluated; a function is
// called with `count` evaluated `args`, its frame named by `name` (a word)
// when given. True with the value in *out when the code ended normally; false
// with the try's value in *out otherwise: the error, the value of the exit it
// stopped, or the console's throw that the catch took.
bool call_guarded(const Cell* code, const Cell* args, uint32_t count, const Cell* name, bool console_catch, Cell* out);

// call_guarded for engine code: `run(context)` runs under the same frames and
// returns its value's cell, or returns with an exit pending, which ends the
// run as that exit would end language code there.
bool run_guarded_native(Cell* (*run)(void* context), void* context, bool console_catch, Cell* out);

}  // namespace tev
