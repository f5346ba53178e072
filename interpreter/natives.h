// Natives: their index table and the calling protocol they share with action
// stack entries (arguments from the arguments base on, refinements as in
// ActionFrame, the result left in the first cell).
#pragma once
#include <cstdint>
#include <string>
#include "datatypes/callable.h"
#include "datatypes/dispatch.h"
#include "datatypes/registry.h"
#include "runtime/cell.h"
#include "runtime/value_stack.h"

namespace tev {

// A native takes the frame an action takes (same refinement encoding).
using NativeCall = ActionFrame;
using NativeFn = ActionFn;

// Native indexes (1-based, as native! values carry them), in the table's order.
enum NativeIndex : uint32_t {
    NATIVE_NONE_ = 0,
#define NATIVE(id, word, entry, spec) NATIVE_##id,
#define LAYER_NATIVE(id) NATIVE_##id,
#include "interpreter/natives.def"
#undef LAYER_NATIVE
#undef NATIVE
    NATIVE_END_
};
constexpr int NATIVE_COUNT = int(NATIVE_END_) - 1;
// The evaluator's operator fast path maps these seven onto its own codes in this order.
static_assert(NATIVE_GREATER_OR_EQUAL_Q - NATIVE_EQUAL_Q == 6 && NATIVE_NOT_EQUAL_Q == NATIVE_EQUAL_Q + 1 &&
              NATIVE_STRICT_EQUAL_Q == NATIVE_EQUAL_Q + 2 && NATIVE_LESSER_Q == NATIVE_EQUAL_Q + 3 &&
              NATIVE_GREATER_Q == NATIVE_EQUAL_Q + 4 && NATIVE_LESSER_OR_EQUAL_Q == NATIVE_EQUAL_Q + 5);
// The conditionals the evaluator runs itself, first in the table.
static_assert(NATIVE_IF == 1 && NATIVE_UNLESS == 2 && NATIVE_EITHER == 3 && NATIVE_ANY == 4 && NATIVE_ALL == 5);

// Every native's entry; each family (natives_*.cpp, parse, the lexer)
// defines its own.
#define NATIVE(id, word, entry, spec) void entry(NativeCall& call);
#define LAYER_NATIVE(id)
#include "interpreter/natives.def"
#undef LAYER_NATIVE
#undef NATIVE

// The frame below `depth` that an exit goes to: the nearest of kind `kind`,
// or with `flag` among its flags when flag is not 0; -1 when there is none or
// a `try/all` lies between, which the exit may not pass.
// Inline: the evaluator asks it on every `return` it makes itself.
inline int64_t exit_frame_below(uint32_t depth, uint8_t kind, uint8_t flag) {
    for (uint32_t k = depth; k-- > 0;) {
        const CallFrame* f = frame_at(k);
        if (f->kind == FRAME_TRY_ALL) return -1;
        if (flag ? (f->flags & flag) != 0 : f->kind == kind) return k;
    }
    return -1;
}

// A native's definition: its word, its spec in source form, its entry.
struct NativeDef {
    const char* name;
    const char* spec;
    NativeFn fn;
};

// Row i holds native index i + 1.
extern NativeDef native_defs[NATIVE_COUNT];
inline bool is_native_index(uint32_t index) { return index >= 1 && index <= uint32_t(NATIVE_COUNT); }
inline NativeFn native_entry(uint32_t index) { return native_defs[index - 1].fn; }
// A higher layer's native (a LAYER_NATIVE row of natives.def) gets its word,
// spec and entry from that layer at start-up, before natives_init binds them.
inline void set_layer_native(NativeIndex index, const NativeDef& def) { native_defs[index - 1] = def; }
// Slot s (1..62) of the action-entry table; slot 8 and 0 are empty.
extern NativeFn action_entry_table[ACTION_COUNT + 1];

// Raises internal/not-done naming the call: a native (or a case of one) that
// has no implementation yet.
[[noreturn]] void raise_not_available(NativeCall& call);

// Start-up: fills the tables and binds every native and action word globally.
void natives_init();
void actions_init();
void actions_bind_words();
void ops_init();
// The evaluator's start-up after the symbol table and global context: the
// interpreter state, actions, natives, operators and the error catalogue.
void evaluator_init();


// Where print and prin send their text (standard output unless a console installs one).
using PrintHook = void (*)(const std::string& text, bool new_line);
void set_print_hook(PrintHook hook);
// `wait` once the GUI's event loop exists: runs the loop for that many
// seconds (none or less: one pass over what is pending), so windows stay
// alive and input made meanwhile reaches them. The view layer installs it;
// before, `wait` sleeps.
using WaitHook = void (*)(double seconds);
void set_wait_hook(WaitHook hook);

// True when the last output of print/prin came from print (it ended the line).
extern bool print_ended_line;

// ------------------------------------------------------------------ helpers for natives

// Results.
inline void result_unset(NativeCall& c) { set_unset(c.args); }
inline void result_none(NativeCall& c) { set_none(c.args); }
// How many times `loop` and `repeat` run for their count (an integer! or float!).
int64_t loop_count(const Cell* v);
inline void result_logic(NativeCall& c, bool b) { set_logic(c.args, b); }

}  // namespace tev
