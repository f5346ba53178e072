// The event path: a live event handed to `system/view/awake` under a try-all frame.
#include <cstring>
#include "datatypes/block.h"
#include "datatypes/event.h"
#include "datatypes/object.h"
#include "interpreter/interpreter.h"
#include "runtime/symbols.h"
#include "view/backend.h"
#include "view/view_access.h"

namespace tev::view {

namespace {

bool is_word_spelled(const Cell* v, const char* spelling) {
    return cell_is(v, T_WORD) && symbol_spelled(word_symbol(v), spelling);
}

}  // namespace

namespace {

// Evaluates `code` inside a try-all frame: an error stays the last error and
// any other exit ends here. True when the result is the word `stop`.
bool eval_trying_all(Cell* code) {
    Cell* saved_eval = stack_push_copy(current_evaluation());
    Cell* inner = vstack.top;
    uint32_t depth = frame_depth();
    frame_push(FRAME_TRY_ALL, 0, 0, 0);
    uint32_t thrown = 0;
    bool stop = false;
    if (Cell* r = eval_block_trying(code, &thrown)) {
        // try/all stops every exit a handler left pending.
        if (pending_exit) {
            pending_exit = 0;
            set_unset(exit_value());
        } else {
            stop = is_word_spelled(r, "stop");
        }
    } else {
        if (thrown != THROW_ERROR) set_unset(exit_value());
        pending_exit = 0;
    }
    frames_unwind_to(depth);
    vstack.top = inner;
    *current_evaluation() = *saved_eval;
    return stop;
}

}  // namespace

bool dispatch_event(uint32_t type, uint32_t record, uint32_t bits) {
    LoopCounters& loops = loop_counters();
    int32_t depth_before = loops.depth;
    Cell* mark = vstack.top;
    Cell* awake = stack_push();
    if (!view_object_field("awake", awake) || !cell_is(awake, T_FUNCTION)) {
        vstack.top = mark;
        return true;
    }
    Cell* code = block_push_new(2);
    block_append(code, awake);
    Cell event;
    event_make_live(&event, type, record, bits);
    block_append(code, &event);
    bool stop = eval_trying_all(code);
    vstack.top = mark;
    loops.after_dispatch(depth_before);
    return !stop;
}

void call_platform_member(const char* name) {
    Cell* mark = vstack.top;
    Cell* platform = stack_push();
    const Cell* fn = view_object_field("platform", platform) && cell_is(platform, T_OBJECT)
                         ? object_field_named(platform, name)
                         : nullptr;
    if (fn && cell_is(fn, T_FUNCTION)) {
        Cell* f = stack_push_copy(fn);
        Cell* code = block_push_new(1);
        block_append(code, f);
        eval_trying_all(code);
    }
    vstack.top = mark;
}

}  // namespace tev::view
