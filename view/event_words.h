// The words and numbers a back end reads from a scroll bar's or a wheel's
// message for a live event's `key` and `picked`: one table for every back
// end, so the headless platform and a native one answer alike.
#pragma once
#include <cstdint>

namespace tev::view {

// The `key` of a `scroll` event for scroll code `code` (0 line up, 1 line
// down, 2 page up, 3 page down, 5 thumb tracking; any other code ends the
// scroll): up, down, page-up, page-down, track, end, or for a horizontal bar
// left, right, page-left, page-right, track, end.
const char* scroll_key_word(uint32_t code, bool horizontal);

// The `picked` of a `wheel` event: the signed delta of the message in
// notches of 120. A delta past ±24000 has wrapped in 16 bits with the
// system's 30720 and is brought back first.
double wheel_notches(double delta);

}  // namespace tev::view
