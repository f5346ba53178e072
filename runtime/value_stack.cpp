// The value stack and the frame stack: fixed arrays outside the collector's frames.
#include "runtime/value_stack.h"
#include <cstdlib>
#include "runtime/errors.h"
#include "runtime/fatal.h"
#include "runtime/memory.h"

namespace tev {

ValueStack vstack;
FrameStack fstack;
RunningFunction running_function;

// Cells past the end that only the error reporting an overflow uses.
constexpr size_t OVERFLOW_ROOM = 32;

#if TEV_CHECKS
// Every cell below the top must have been written since it was last above it:
// one that was only uncovered (the top raised over it) holds whatever an
// earlier call left there, nodes the collector may have freed since. With the
// checks on, each collection fills the cells above the top with a pattern no
// value has, and the next one refuses to find it below the top, wherever the
// old contents would have looked sound or not.
constexpr uint32_t NEVER_WRITTEN = 0xFFu | 0x5A5A5A00u;
static bool never_written(const Cell* c) {
    return c->header == NEVER_WRITTEN && c->w1 == NEVER_WRITTEN && c->w2 == NEVER_WRITTEN && c->w3 == NEVER_WRITTEN;
}
static void check_stack_written() {
    for (const Cell* c = vstack.begin; c < vstack.top; ++c)
        if (never_written(c)) check_failed("a value-stack cell below the top was never written", __FILE__, __LINE__);
}
// Fills upward from the top until a run of cells that hold the pattern still:
// above the highest top since the last collection nothing was written.
static void fill_above_top() {
    constexpr int FILLED_RUN = 64;
    int run = 0;
    for (Cell* c = vstack.top; c < vstack.end && run < FILLED_RUN; ++c) {
        if (never_written(c)) {
            ++run;
            continue;
        }
        run = 0;
        *c = Cell{NEVER_WRITTEN, NEVER_WRITTEN, NEVER_WRITTEN, NEVER_WRITTEN};
    }
}
#endif

// A context that nodes' moving renumbers, unless it is no context.
static void mark_running_context(NodeRef* context) {
    if (*context != NO_RUNNING_FUNCTION) gc_mark_node_ref(context);
}

static void mark_stacks() {
#if TEV_CHECKS
    check_stack_written();
    fill_above_top();
#endif
    gc_mark_cells(vstack.begin, size_t(vstack.top - vstack.begin));
    for (uint32_t i = 0; i < fstack.top; ++i) {
        CallFrame& f = fstack.begin[i];
        gc_mark_node_ref(&f.word_context);
        gc_mark_node_ref(&f.function_context);
        if (f.function_context) mark_running_context(&f.saved_running_context);
    }
    mark_running_context(&running_function.context);
}

void stack_fill_above_top() {
#if TEV_CHECKS
    fill_above_top();
#endif
}

void value_stack_init() {
    if (vstack.begin) return;
    NodeRef node = alloc_series_malloc(VALUE_STACK_CELLS + OVERFLOW_ROOM, sizeof(Cell));
    vstack.begin = node_buffer(node)->cells();
    vstack.end = vstack.begin + VALUE_STACK_CELLS;
    vstack.base = vstack.top = vstack.begin;
    fstack.begin = static_cast<CallFrame*>(std::calloc(FRAME_STACK_RECORDS, sizeof(CallFrame)));
    if (!fstack.begin) report_runtime_error(RT_OUT_OF_MEMORY, TEV_CALLER_ADDRESS());
    fstack.top = 0;
    gc_add_mark_hook(mark_stacks);
}

// The error that reports the overflow is built in the room past the end.
// Lowering the top to make room instead would drop the caller's top values:
// the collections that building the error runs would neither mark nor
// renumber them, and a catcher that restores its mark above them would find
// them overwritten or naming freed buffers.
void raise_stack_overflow() {
    struct Room {
        Cell* end = vstack.end;
        Room() { vstack.end = vstack.begin + VALUE_STACK_CELLS + OVERFLOW_ROOM; }
        ~Room() { vstack.end = end; }
    } room;
    raise_error(err::internal::stack_overflow);
}

void stack_pop(size_t n) {
    size_t depth = stack_depth();
    TEV_ASSERT(n <= depth);  // popping more than was pushed: a caller lost count
    vstack.top = vstack.begin + (n > depth ? 0 : depth - n);
}

// ------------------------------------------------------------------ frames

void frame_pop_drop() {
    TEV_ASSERT(fstack.top > 0);
    const CallFrame& f = fstack.begin[--fstack.top];
    frame_restore_function(f);
    vstack.top = vstack.begin + f.base;
    vstack.base = vstack.begin + f.saved_base;
}

void frames_unwind_to(uint32_t depth) {
    while (fstack.top > depth) {
        const CallFrame& f = fstack.begin[--fstack.top];
        frame_restore_function(f);
        vstack.base = vstack.begin + f.saved_base;
    }
}

}  // namespace tev
