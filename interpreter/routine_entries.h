// The routine! entry table: a routine keeps its entry as a number (cells hold
// no pointers), the index of its C++ function here. The layers above start-up
// fill the table; the evaluator only calls through it.
#pragma once
#include <cstdint>
#include <span>
#include "interpreter/natives.h"
#include "runtime/cell.h"

namespace tev {

using RoutineFn = void (*)(NativeCall& call, int32_t second);

// The code of an entry, adding it to the table on first use.
int32_t routine_entry_code(RoutineFn fn);

// Calls a routine! whose arguments are in place from call.args.
void routine_invoke(const Cell* routine, NativeCall& call);

// A routine a layer contributes: each layer lists its own in a table of these
// (a word, or a path into the system object such as system/state/GC/active?),
// and start-up binds the tables in turn.
struct RoutineDef {
    const char* name;
    const char* spec;  // source text
    RoutineFn fn;
};

// The routine! for an entry (the second number as the entry reads it), pushed on the stack.
Cell* routine_make(const char* spec_text, RoutineFn fn, int32_t second = 0);
// Binds each routine of the table to its global word, in order.
void routines_bind(std::span<const RoutineDef> routines);
// Sets each routine of the table at its path of the system object, in order.
void routines_set_paths(std::span<const RoutineDef> routines);
// Sets the value at a path written as text (system/state/GC/active?).
void set_path_from_text(const char* path_text, const Cell* value);

// The word a routine's error names: the routine's own frame is the innermost
// while it runs, so a call made from a word names it, and a call made as a
// value (apply) names the nearest caller that has one.
void routine_call_word(Cell* out);
// Raises expect-arg naming the routine, a datatype and the argument.
[[noreturn]] void routine_expect_arg(TypeId named, const char* arg);

}  // namespace tev
