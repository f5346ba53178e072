// Scroll and wheel words of live events: see event_words.h.
#include "view/event_words.h"

namespace tev::view {

// Codes 0 to 3 index the table for the bar's direction; 5 gives track, and 4 or any code from 6 up
// gives end.
const char* scroll_key_word(uint32_t code, bool horizontal) {
    static const char* const vertical[] = {"up", "down", "page-up", "page-down"};
    static const char* const across[] = {"left", "right", "page-left", "page-right"};
    if (code < 4) return horizontal ? across[code] : vertical[code];
    return code == 5 ? "track" : "end";
}

double wheel_notches(double delta) {
    // For example, a delta of 30600 becomes -120, which is -1 notch.
    if (delta < -24000) delta += 30720;
    else if (delta > 24000) delta -= 30720;
    return delta / 120.0;
}

}  // namespace tev::view
