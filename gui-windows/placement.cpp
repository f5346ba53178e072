// Placing a new top-level window on the monitor whose DPI it is made for.
#include "gui-windows/placement.h"
#include "gui-windows/coords.h"

namespace tev::gui_windows {

Placement place_window(double x, double y, double width, double height, int32_t start_dpi,
                       const MonitorDpiFn& monitor_dpi) {
    Placement p;
    int32_t dpi = start_dpi > 0 ? start_dpi : 96;
    for (;;) {
        double scale = scale_of_dpi(dpi);
        p.rect = {to_pixels(x, scale), to_pixels(y, scale), to_pixels(width, scale), to_pixels(height, scale)};
        p.dpi = dpi;
        ++p.rounds;
        int32_t found = monitor_dpi(p.rect);
        if (found <= 0 || found == dpi || p.rounds == 4) break;
        dpi = found;
    }
    p.dpi_changed = p.dpi != start_dpi;
    return p;
}

}  // namespace tev::gui_windows
