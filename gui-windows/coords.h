// Logical units and pixels: logical × scale, rounded half away from zero on
// both sides of zero (so -10.5 at scale 1.0 gives -11 and -1 stays -1, and a
// pixel position read back as logical and converted again gives the same
// pixel); pixels / scale back. Portable.
#pragma once
#include <cmath>
#include <cstdint>

namespace tev::gui_windows {

inline int32_t to_pixels(double logical, double scale) {
    double v = logical * scale;
    double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    if (r > 2147483647.0) return INT32_MAX;
    if (r < -2147483648.0) return INT32_MIN;
    return int32_t(r);
}

inline double to_logical(int32_t pixels, double scale) { return pixels / scale; }

inline double scale_of_dpi(int32_t dpi) { return dpi / 96.0; }

}  // namespace tev::gui_windows
