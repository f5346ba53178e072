// The evaluator's and the lexer's entries for the datatypes, empty until start-up fills them.
#include "datatypes/evaluation_hooks.h"

namespace tev {

EvaluationHooks evaluation_hooks;
LoadHooks load_hooks;

}  // namespace tev
