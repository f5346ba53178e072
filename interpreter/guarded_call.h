// Engine code running language code under the frames `try/all` and the
// console's `catch/name ... 'console` put around it, ending it as they would.
#pragma once
#include <cstdint>
#include "interpreter/interpreter.h"
#include "runtime/cell.h"
#include "runtime/errors.h"
#include "runtime/value_stack.h"

namespace tev {

// try/all's value for an exit it stops: the error, or the exit's value.
inline void try_all_value(uint32_t code, Cell* out) {
    if (code == THROW_ERROR) {
        *out = *thrown_value();
        return;
    }
    pending_exit = 0;
    *out = *exit_value();
    set_unset(exit_value());
}

// `try block`, or `try/all block` with `all`: the block evaluated under a try
// frame, the frames back as they were after it. *out gets the try's value:
// the block's, the error, or under /all the value of any exit it stops. An
// exit plain try does not stop is left pending (*out untouched then). Answers
// the code of what was thrown out of the block (THROW_ERROR for an error,
// the evaluation state then restored), 0 when nothing was. Inline: caught
// throws and errors come through here at every `try`.
inline uint32_t eval_block_tried(const Cell* block, bool all, Cell* out) {
    uint32_t depth = frame_depth();
    Cell* saved_eval = stack_push_copy(current_evaluation());
    frame_push(all ? FRAME_TRY_ALL : FRAME_TRY, 0, 0, 0);
    uint32_t thrown = 0;
    Cell* r = eval_block_trying(block, &thrown);
    frames_unwind_to(depth);
    if (r) {
        if (!pending_exit) *out = *r;
        else if (all) try_all_value(pending_exit, out);
        return 0;
    }
    *current_evaluation() = *saved_eval;
    if (thrown == THROW_ERROR || all) try_all_value(thrown, out);
    else pending_exit = thrown;
    return thrown;
}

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
