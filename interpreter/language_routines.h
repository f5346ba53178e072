// The language's and the evaluator's own routines (quit-return, shift-right,
// stack-size?, tracing?, ...), the fields of system/state they answer, and the
// type predicates (integer?, any-string?, ...).
#pragma once
#include <span>
#include "interpreter/routine_entries.h"

namespace tev {

// Bound to their global words.
std::span<const RoutineDef> language_routines();
// Set at their paths once the system object exists.
std::span<const RoutineDef> language_field_routines();
// Makes one routine per datatype and typeset predicate and binds it.
void type_predicates_bind();

}  // namespace tev
