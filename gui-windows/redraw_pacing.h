// Pacing of forced redraws. A script printing fast into the console asks for
// a redraw every few lines; where a paint is slow (a software renderer, a
// read-back through the CPU) painting each of them made printing many times
// slower than the text itself. A redraw asked for within a frame of the last
// paint of the same window, or within twice that paint's time, only marks
// the window invalid: the next redraw past that pause paints it with
// everything asked for meanwhile, and so does the message loop when it
// idles, so nothing asked for is left unshown. Painting thus takes at most a
// third of the time, and never more often than the screen shows frames.
// Portable: the caller reads the clock.
#pragma once
#include <algorithm>
#include <cstdint>

namespace tev::gui_windows {

class RedrawPacing {
public:
    static constexpr double FRAME_MS = 1000.0 / 60;
    static constexpr double PAUSE_PER_PAINT = 2.0;

    // Whether a redraw of `window` asked for at `now` (milliseconds) paints
    // at once rather than only invalidating.
    bool paint_now(uint32_t window, double now) const {
        if (!painted_ || window != window_ || now < end_) return true;  // another window, or the clock went back
        return now - end_ >= std::max(FRAME_MS, PAUSE_PER_PAINT * took_);
    }
    // A paint of `window` from `start` to `end` (milliseconds).
    void painted(uint32_t window, double start, double end) {
        painted_ = true;
        window_ = window;
        end_ = end;
        took_ = end > start ? end - start : 0;
    }

private:
    bool painted_ = false;
    uint32_t window_ = 0;
    double end_ = 0;
    double took_ = 0;
};

}  // namespace tev::gui_windows
