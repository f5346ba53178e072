// The evaluator as the datatypes reach it: making an object or an error runs
// its spec block, a function copy guards the machine stack, a mold or compare
// may call a user function. The datatypes sit below the evaluator, so they
// call it only through these entries, which the evaluator fills in when it
// starts; none of them is on a hot evaluation path.
#pragma once
#include <cstddef>
#include <cstdint>
#include "runtime/cell.h"

namespace tev {

struct EvaluationHooks {
    // Evaluates a block; the result is on the value stack.
    Cell* (*eval_block)(const Cell* block) = nullptr;
    // Calls a function value with `count` argument cells; the result is on the value stack.
    Cell* (*call_with_args)(const Cell* fn, const Cell* args, uint32_t count) = nullptr;
    // As call_with_args, for a change handler (it runs on each set of a
    // watched field): the handler in *fnslot and its arguments above it, on
    // the value stack, so that the common call's frame sits on them. A break,
    // return or throw the handler leaves pending is raised (raise_pending_exit).
    Cell* (*call_handler)(Cell* fnslot, uint32_t count) = nullptr;
    // The value cell of a bound word; raises when it has none.
    Cell* (*word_value)(const Cell* word) = nullptr;
    // The value being evaluated, the position errors report as `near`.
    Cell* (*current_evaluation)() = nullptr;
    // The word that names the innermost named call, or none.
    void (*current_call_word)(Cell* out) = nullptr;
    // Turns a break, return or throw the last evaluation left pending into an
    // exception, for callers that cannot return early.
    void (*raise_pending_exit)() = nullptr;
    // Raises a stack overflow when the machine stack runs low.
    void (*check_machine_stack)() = nullptr;
    // True while a trace reports each evaluation step: code that would stand in
    // for the evaluator must then let it run.
    const bool* tracing = nullptr;
};
extern EvaluationHooks evaluation_hooks;

// The lexer as the datatypes reach it: block!, money!, time! and word! read
// text as source when made from it. The lexer sits a layer above (loader/),
// so start-up fills these in.
struct LoadHooks {
    // The values the text (from its index) holds, as a block in *out (rooted);
    // raises the syntax errors.
    void (*load_block)(Cell* out, const Cell* text) = nullptr;
    // Scans the first value the text holds without making it: its type
    // (T_NONE_ID at the end, T_ERROR on bad syntax); *consumed the input units read.
    TypeId (*scan_first)(Cell* out, const Cell* text, uint32_t* consumed) = nullptr;
    // The first value the text holds, made as the lexer loads it, in *out (rooted).
    void (*load_first)(Cell* out, const Cell* text) = nullptr;
    // The first value UTF-8 text holds, as the lexer loads it; false when it
    // holds none or is not valid syntax.
    bool (*first_value_utf8)(Cell* out, const uint8_t* text, size_t length) = nullptr;
};
extern LoadHooks load_hooks;

}  // namespace tev
