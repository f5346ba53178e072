#include "view/face_walk.h"
#include "datatypes/block.h"
#include "interpreter/guarded_call.h"
#include "interpreter/interpreter.h"
#include "interpreter/loop_rows.h"
#include "interpreter/trace.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "view/face_model.h"

namespace tev::view {

namespace {

// The words of `walk-faces` the loop reads and sets, as cells of its running
// frame (the value stack does not move, so they stay put for the whole walk).
struct WalkFrame {
    Cell* face;
    Cell* f;
    Cell* body;
};

// walk-pane* runs in the frame of the function that called it: that
// function's words must be there.
WalkFrame walk_frame(const Cell* body) {
    static const int32_t names[3] = {symbol_from_cstring("face"), symbol_from_cstring("f"), symbol_from_cstring("body")};
    Cell* slots[3];
    NodeRef ctx = running_function.context;
    for (int k = 0; k < 3; ++k) {
        int32_t at = ctx == NO_RUNNING_FUNCTION ? -1 : context_find_symbol(ctx, names[k], false);
        if (at < 0) raise_error(err::script::invalid_arg, body);
        slots[k] = running_function.values + at;
    }
    return {slots[0], slots[1], slots[2]};
}

// `try block` run for its effect: an error ends the block and is dropped,
// as the native drops it; false when another exit is pending.
bool run_trying(const Cell* block) {
    Cell* mark = vstack.top;
    Cell dropped;
    eval_block_tried(block, false, &dropped);
    vstack.top = mark;
    return !pending_exit;
}

// The expression of the loop's body at `index`, as the loop would evaluate
// it there: break and continue end at the loop, other exits go on.
BodyOutcome run_expression(const Cell* body, uint32_t index, Cell* result) {
    uint32_t depth = frame_depth();
    Cell* mark = vstack.top;
    try {
        eval_next(body, index);
        if (!pending_exit) {
            *result = *mark;
            vstack.top = mark;
            return BODY_NEXT;
        }
    } catch (const LanguageThrow& t) {
        exit_from_exception(t);
        frames_unwind_to(depth);
    }
    vstack.top = mark;
    return loop_body_exit(result);
}

// The parts of the composed body: `face: f` (2 cells), EXEC (2 cells, or 4
// after `if do spec`) and STEP (3 cells), in the order post? gives.
constexpr uint32_t SET_FACE_CELLS = 2, STEP_CELLS = 3;

struct PaneWalk {
    WalkFrame w;
    const Cell* body;  // the composed body (a copy of its cell, kept alive by the call)
    Cell* result;      // the loop's value, as foreach keeps one
    uint32_t exec_at, step_at;
    bool plain_try;    // EXEC is `try body`

    BodyOutcome exec() {
        if (plain_try && cell_is(w.body, T_BLOCK)) return run_trying(w.body) ? BODY_NEXT : loop_body_exit(result);
        return run_expression(body, exec_at, result);
    }

    // A face whose pane a path reads as none or false has no children to walk.
    BodyOutcome step() {
        if (cell_is(w.f, T_OBJECT)) {
            const Cell* pane = plain_facet(w.f, FACE_PANE);
            if (pane && !is_truthy(pane)) return BODY_NEXT;
        }
        return run_expression(body, step_at, result);
    }

    BodyOutcome visit(bool post) {
        if (post) {
            BodyOutcome o = step();
            if (o != BODY_NEXT) return o;
            *w.face = *w.f;
            return exec();
        }
        *w.face = *w.f;
        BodyOutcome o = exec();
        if (o != BODY_NEXT) return o;
        return step();
    }
};

// The frame break and continue end at, as foreach's; popped however the walk ends.
struct WalkLoopFrame {
    uint32_t depth = frame_depth();
    WalkLoopFrame() { loop_frame_push(); }
    ~WalkLoopFrame() {
        if (frame_depth() > depth) frames_unwind_to(depth);
    }
};

// A plain word only (`try:` is no call of try), spelled so without interning,
// which could allocate while v points into the body's buffer.
bool is_word(const Cell* v, const char* spelling) { return cell_is(v, T_WORD) && word_spelled(v, spelling); }

}  // namespace

void walk_pane_star(NativeCall& c, int32_t) {
    Cell* pane = c.args;
    bool post = is_truthy(c.args + 1);
    Cell* outer = c.args + 2;  // [if object? :f [...]]
    if (block_length(outer) != 4 || !cell_is(block_at(outer, 0), T_WORD) || !cell_is(block_at(outer, 3), T_BLOCK))
        raise_error(err::script::invalid_arg, outer);
    // Copies of cells of `outer`, which keeps their series alive: the value
    // stack above the arguments is laid out as foreach's, for a trace's frames.
    const Cell if_word = *block_at(outer, 0);
    const Cell body = *block_at(outer, 3);
    uint32_t length = block_length(&body);
    if (length != SET_FACE_CELLS + STEP_CELLS + 2 && length != SET_FACE_CELLS + STEP_CELLS + 4)
        raise_error(err::script::invalid_arg, outer);
    PaneWalk walk{walk_frame(outer), &body, stack_push(), 0, 0, false};
    uint32_t exec_at = post ? STEP_CELLS + SET_FACE_CELLS : SET_FACE_CELLS;
    walk.plain_try = length == SET_FACE_CELLS + STEP_CELLS + 2 && is_word(block_at(&body, exec_at), "try") &&
                     is_word(block_at(&body, exec_at + 1), "body");
    walk.exec_at = series_index(&body) + exec_at;
    walk.step_at = series_index(&body) + (post ? 0 : length - STEP_CELLS);
    WalkLoopFrame loop;
    Cell* value = stack_push();
    // By position, the pane read again for each face: a body may change it.
    for (uint32_t i = series_index(pane);;) {
        vstack.top = value + 1;
        SeriesBuffer* b = node_buffer(series_node(pane));
        if (i >= b->cell_count()) break;
        *value = b->cells()[i++];
        *walk.w.f = *value;
        BodyOutcome o = BODY_NEXT;
        if (trace_switch) {
            // A trace is shown every step of the body, as foreach would run it.
            o = run_loop_body(outer, walk.result);
        } else if (cell_is(value, T_OBJECT)) {
            // Under the frame the `if` of the body would push, so that an
            // error's frame depth and a kept call trace read as they did.
            uint32_t depth = frame_depth();
            frame_push(FRAME_NATIVE, FRAME_INTERPRETED, uint32_t(word_symbol(&if_word)), word_context(&if_word));
            o = walk.visit(post);
            frames_unwind_to(depth);
        }
        if (o == BODY_BREAK) break;
        if (o == BODY_LEAVE) return;
    }
    set_unset(c.args);
}

}  // namespace tev::view
