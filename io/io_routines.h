// io/'s routines: get-current-dir, set-current-dir, create-dir, exists?,
// os-info, read-clipboard, write-clipboard, and the codecs of system/codecs
// (png, jpeg, bmp, gif, tiff, tevbin).
#pragma once
#include <span>
#include "interpreter/routine_entries.h"

namespace tev {

// Bound to their global words.
std::span<const RoutineDef> io_routines();
// Set at their paths once the system object exists.
std::span<const RoutineDef> io_field_routines();

}  // namespace tev
