// The host console's routines: a line of input (ask, on a terminal with line
// editing, history and completion), writing to standard output, and the
// console object's own: its title (system/console/init), where error reports
// go (system/console/report-error) and the terminal's size, kept in
// system/console/size.
#pragma once
#include <span>
#include "interpreter/routine_entries.h"

namespace tev {

// write-stdout and ask, bound to their global words.
std::span<const RoutineDef> console_routines();
// After each library section: once the system object holds the console's,
// its routine fields and its first size are filled in (once).
void console_system_fill();

}  // namespace tev
