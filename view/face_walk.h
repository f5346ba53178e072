// foreach-face's loop over a pane, done in the view layer: the loop, the body's
// `try` and the test for children at native cost, the language's own code
// wherever a face or the walk's words are not what they usually are.
#pragma once
#include <cstdint>
#include "interpreter/natives.h"

namespace tev::view {

// `walk-pane* pane post? body`, called from the GUI's `walk-faces`, whose
// frame it works in: `foreach f pane body`, where `body` is the one that
// function composes, `[if object? :f [face: f EXEC STEP]]` or, with
// `post?`, `[if object? :f [STEP face: f EXEC]]`, EXEC running the filter
// and the body (`try body`, `try [body face]`, or either after `if do
// spec`), STEP the walk into the children (`if f/pane [walk-below ...]`).
// The object test, `face: f`, `try body` and a STEP for a face without
// children run natively; any other part is evaluated where it stands in
// `body`, so that its errors read as they always did, and while a trace
// runs the whole body is, so that the trace sees every step.
void walk_pane_star(NativeCall& c, int32_t);

}  // namespace tev::view
