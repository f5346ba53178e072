// The evaluator's entries for the datatypes, empty until the evaluator starts.
#include "datatypes/evaluation_hooks.h"

namespace tev {

EvaluationHooks evaluation_hooks;

}  // namespace tev
