// The GUI's faces' change handlers short-cut in C++ for the changes that only
// move ownership and mark a facet, and scrollers' (view/face_changes.cpp).
#pragma once

#include "runtime/cell.h"

namespace tev::view {

// Takes face!'s and scroller!'s handlers as they are now as the ones the shortcuts stand in
// for, and installs the shortcuts in the object layer. Called once the GUI's
// prototypes are made (again after a remake: faces made before keep the old
// handlers, which then run as written).
void register_face_handlers();

// When `fn` is the platform's own update-view routine, brings the face's view
// up to date as a call of it would (its errors naming update-view) and
// answers true; else does nothing. Saves a facet assignment the evaluator's
// call machinery. Defined with the routine (view/platform_routines.cpp).
bool update_view_directly(const Cell* fn, const Cell* face);

}  // namespace tev::view
