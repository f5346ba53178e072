// The millisecond clock of carets and image drawing: counts of a
// performance counter, kept in 64 bits so that neither a long run nor a fast
// counter wraps it. Portable: the counter is read by the caller.
#pragma once
#include <cstdint>

namespace tev::gui_windows {

class MsClock {
public:
    // Starts counting at `now` with `frequency` counts per second.
    void start(int64_t now, int64_t frequency) {
        mark_ = now;
        frequency_ = frequency > 0 ? frequency : 1;
    }
    // Milliseconds since the mark; a counter that went back restarts the mark.
    double elapsed(int64_t now) {
        if (now < mark_) {
            mark_ = now;
            return 0.0;
        }
        int64_t d = now - mark_;
        return double(d / frequency_) * 1000.0 + double(d % frequency_) * 1000.0 / double(frequency_);
    }

private:
    int64_t mark_ = 0;
    int64_t frequency_ = 1;
};

}  // namespace tev::gui_windows
