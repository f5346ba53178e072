// The host console's bridges to the terminal: a line of input, the terminal's
// size kept in system/console/size, the text console's title, and where
// error reports go.
#pragma once
#include <cstdint>
#include "interpreter/natives.h"

namespace tev {

// ask question /hide: the typed line (on a terminal with line editing, history
// and completion), or none at the end of input. Ctrl+C halts code waiting for
// the line; at the console's own prompt it gives the line ended by Escape.
void console_ask(NativeCall& call, int32_t);
// system/console/report-error text: the text of an error report and a line
// end, where the platform shows errors (standard error on the host).
void console_report_error(NativeCall& call, int32_t);
// system/console/init str: the title; false when the system refuses it.
void console_set_title(NativeCall& call, int32_t);
// Stores the terminal's size (80x24 without a terminal) in system/console/size
// when the console object exists.
void console_refresh_size();

}  // namespace tev
