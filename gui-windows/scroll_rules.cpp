// Scroll bar and slider arithmetic.
#include "gui-windows/scroll_rules.h"
#include <algorithm>

namespace tev::gui_windows {

ScrollStep scroll_step(int code, int32_t min, int32_t max, int32_t position, int32_t track, double line_ratio,
                       double page_ratio) {
    ScrollStep s;
    // The range is taken in double so that max - min cannot overflow 32 bits.
    double range = double(max) - double(min);
    double p = position;
    switch (code) {
    case 0: p -= range * line_ratio; break;
    case 1: p += range * line_ratio; break;
    case 2: p -= range * page_ratio; break;
    case 3: p += range * page_ratio; break;
    case 5: p = track; break;
    default: break;
    }
    // The upper bound is max(min, max), so a range with max below min clamps to min rather than
    // handing std::clamp bounds the wrong way round; for example, min 0, max 100, position 95,
    // page down at 0.1 gives 105 and then 100.
    p = std::clamp(p, double(min), double(std::max(min, max)));
    s.position = int32_t(p);
    return s;
}

ScrollRatios scroll_ratios(int32_t min, int32_t max, int32_t position, int32_t page) {
    ScrollRatios r;
    double range = double(max) - double(min);
    // An empty or inverted range leaves both ratios 0.
    if (range <= 0) return r;
    r.data = (double(position) - min) / range;
    r.selected = page / range;
    return r;
}

}  // namespace tev::gui_windows
