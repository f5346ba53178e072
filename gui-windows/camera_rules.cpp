// Camera capture: its rules over plain values (see camera_rules.h).
#include "gui-windows/camera_rules.h"
#include <cmath>
#include <cstring>
#include "os/image.h"
#include "runtime/errors.h"

namespace tev::gui_windows {

// ------------------------------------------------------------------ placement

PreviewRect place_preview(int32_t w, int32_t h, double ratio) {
    // Negative sizes are clamped to zero so that they fall into the empty-area case below rather
    // than yielding a negative rectangle.
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    if (w == 0 || h == 0 || !std::isfinite(ratio) || ratio <= 0) return {0, 0, w, h};
    // When the area is relatively taller than the picture, the picture spans the full width and is
    // centred vertically; e.g. 640 x 480 at ratio 16/9: 480 × 1.778 = 853 ≥ 640, height 640 /
    // 1.778 = 360, y = (480 − 360) / 2 = 60, giving {0, 60, 640, 360}.
    if (double(h) * ratio >= double(w)) {
        double height = double(w) / ratio;
        return {0, int32_t(std::lround((double(h) - height) / 2)), w, int32_t(std::lround(height))};
    }
    // Otherwise the picture spans the full height and is centred horizontally; e.g. 640 x 480 at
    // ratio 1.0 gives width 480, x = 80, so {80, 0, 480, 480}.
    double width = double(h) * ratio;
    return {int32_t(std::lround((double(w) - width) / 2)), 0, int32_t(std::lround(width)), h};
}

// ------------------------------------------------------------------ frames

size_t frame_bytes(int32_t width, int32_t height) {
    // The height is negated in 64 bits so that INT32_MIN does not overflow.
    int64_t rows = height < 0 ? -int64_t(height) : int64_t(height);
    // Width is cast to unsigned only after the width <= 0 test has rejected negatives.
    if (width <= 0 || rows == 0 || uint32_t(width) > os::IMAGE_SIDE_MAX || rows > int64_t(os::IMAGE_SIDE_MAX)) return 0;
    // Computed in 64 bits, so the product of two sides at the limit cannot wrap; e.g. 1920 x 1080
    // gives 8,294,400 bytes.
    uint64_t bytes = uint64_t(width) * uint64_t(rows) * 4;
    // Within a signed 32-bit count: the 32-bit build allocates it in one piece.
    return bytes <= 0x7FFFFFFFull ? size_t(bytes) : 0;
}

double stream_ratio(int32_t width, int32_t height) {
    // Size validation is left to frame_bytes, so a refused size yields 0 rather than a division by
    // zero.
    if (!frame_bytes(width, height)) return 0;
    return double(width) / std::fabs(double(height));
}

bool frame_capture(const uint8_t* pixels, int32_t width, int32_t height, view::CapturedImage* out) {
    if (!pixels || !frame_bytes(width, height)) return false;
    // The sign of height chooses the row order below, and h is its magnitude, which frame_bytes
    // has already bounded.
    uint32_t w = uint32_t(width), h = uint32_t(height < 0 ? -int64_t(height) : height);
    out->width = w;
    out->height = h;
    out->opaque = true;
    // One element per pixel; each destination row receives w × 4 source bytes.
    out->pixels.resize(size_t(w) * h);
    for (uint32_t row = 0; row < h; ++row) {
        // Bottom-up rows (a positive height) are read from the last row up.
        uint32_t source_row = height > 0 ? h - 1 - row : row;
        // e.g. a bottom-up frame of height 2 fills output row 0 from source row 1 and output row 1
        // from source row 0.
        std::memcpy(out->pixels.data() + size_t(row) * w, pixels + size_t(source_row) * w * 4, size_t(w) * 4);
    }
    return true;
}

// ------------------------------------------------------------------ devices

void check_device_index(int64_t index, size_t count) {
    // Negative indices are rejected before the unsigned comparison, which would otherwise wrap
    // them to huge values.
    if (index >= 0 && uint64_t(index) < count) return;
    // e.g. index 2 with two devices raises with number 3.
    raise_error_int(err::access::cannot_open, index + 1);
}

// ------------------------------------------------------------------ the hand-over

bool wait_for_frame(FrameSlot& slot, const GrabClock& clock, double timeout_ms) {
    // The store overwrites whatever state the slot held, so each grab starts from requested.
    slot.request();
    double start = clock.now_ms();
    // Copying counts as answered, so the 10 ms polling stops as soon as the streaming thread has
    // claimed the request.
    auto answered = [&] {
        FrameState s = slot.state();
        return s == FrameState::ready || s == FrameState::copying;
    };
    while (!answered() && clock.now_ms() - start < timeout_ms) clock.pause(10);
    // If the compare-and-swap fails, the streaming thread has already moved the slot to copying or
    // ready, so the code falls through and waits for that frame instead of abandoning it mid-copy.
    if (slot.state() == FrameState::requested && slot.back_out()) return false;
    while (slot.state() == FrameState::copying) clock.pause(1);
    // Any state other than ready after the copy wait reports no frame.
    return slot.state() == FrameState::ready;
}

}  // namespace tev::gui_windows
