// The GUI's faces' change handlers short-cut in C++ for the changes that only
// move ownership and mark a facet, and scrollers' (view/face_changes.cpp).
#pragma once

namespace tev::view {

// Takes face!'s and scroller!'s handlers as they are now as the ones the shortcuts stand in
// for, and installs the shortcuts in the object layer. Called once the GUI's
// prototypes are made (again after a remake: faces made before keep the old
// handlers, which then run as written).
void register_face_handlers();

}  // namespace tev::view
