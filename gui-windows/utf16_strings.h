// string! values as the system's UTF-16 and back, for the units that still
// take and make values (the views' controls).
#pragma once
#include <string>
#include "runtime/cell.h"

namespace tev::gui_windows {

// The text of a string! or file! (from its index) as UTF-16; line feeds
// become CR LF when `crlf` (the edit controls' line end).
std::u16string utf16_of(const Cell* text, bool crlf = false);
// UTF-16 text (unpaired surrogates kept as code points) into a new string! in *out.
void utf16_to_string(const std::u16string& text, Cell* out);

}  // namespace tev::gui_windows
