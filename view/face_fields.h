// The positions of the fields of face!, font!, para! and scroller!, by which a
// back end reads those objects (generated from gui/faces.tev), and their check.
#pragma once
#include "face_fields_generated.h"

namespace tev::view {

// True when every prototype holds its fields at the generated positions;
// else *wrong names the first prototype that does not.
bool prototype_fields_hold(const char** wrong);
// Start-up's check: a mismatch ends the process as a failed assertion.
void check_prototype_fields();

}  // namespace tev::view
