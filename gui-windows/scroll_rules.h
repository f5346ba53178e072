// Scroll bar and slider arithmetic of the window procedure. Portable.
#pragma once
#include <cstdint>

namespace tev::gui_windows {

struct ScrollStep {
    int32_t position = 0;
    bool event = true;
};
// The new position for scroll code `code` (0/1 line up/down, 2/3 page
// up/down, 5 thumb tracking at `track`): line steps are range × `line_ratio`,
// page steps range × `page_ratio`; clamped to the range.
ScrollStep scroll_step(int code, int32_t min, int32_t max, int32_t position, int32_t track, double line_ratio,
                       double page_ratio);

struct ScrollRatios {
    double data = 0.0;      // (position - min) / (max - min)
    double selected = 0.0;  // page / (max - min)
};
// 0.0 for an empty range rather than a division by zero.
ScrollRatios scroll_ratios(int32_t min, int32_t max, int32_t position, int32_t page);

}  // namespace tev::gui_windows
