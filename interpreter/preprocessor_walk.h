// The preprocessor's fast paths (holds-type*, fetch-next*): walks over code
// that read cells only, for the library's preprocessor to skip what holds no
// directive and to find where an expression ends without evaluating it.
#pragma once
#include <span>
#include "interpreter/routine_entries.h"

namespace tev {

// Bound to their global words.
std::span<const RoutineDef> preprocessor_routines();

}  // namespace tev
