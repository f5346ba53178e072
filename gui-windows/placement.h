// Placing a new top-level window: its pixel rectangle from its logical
// offset and size at the DPI of the monitor that will hold it. The monitor's
// DPI is asked through a function, so the host tests give a fake one.
#pragma once
#include <cstdint>
#include <functional>

namespace tev::gui_windows {

struct PixelRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

struct Placement {
    PixelRect rect;
    int32_t dpi = 96;       // the DPI the rectangle was computed with
    int rounds = 0;         // rectangles computed
    bool dpi_changed = false;
};

// DPI of the monitor that holds most of a pixel rectangle.
using MonitorDpiFn = std::function<int32_t(const PixelRect&)>;

// At most four rounds: compute the rectangle at the DPI, ask the monitor's
// DPI, again while it differs.
Placement place_window(double x, double y, double width, double height, int32_t start_dpi,
                       const MonitorDpiFn& monitor_dpi);

}  // namespace tev::gui_windows
