// The GUI console's terminal: a pasted line that more lines follow, and a
// short whole printed line, each stored in one call.
#pragma once
#include <cstdint>
#include "interpreter/natives.h"

namespace tev::view {

// `enter-pasted-line*`: see terminal_paste.cpp.
void enter_pasted_line_star(NativeCall& c, int32_t);
// `add-printed-line*`: see terminal_paste.cpp.
void add_printed_line_star(NativeCall& c, int32_t);

}  // namespace tev::view
