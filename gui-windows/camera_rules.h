// Camera capture: its rules over plain values, so the host tests check them:
// where the preview goes, which frame sizes are taken, the device number
// check, the frame hand-over between the streaming thread and the GUI
// thread, the grab's wait, and a frame's pixels the right way up.
//
// The frame hand-over (FrameSlot) is the one thing shared between threads:
// the streaming thread writes the frame buffer only between its own
// requested-to-copying and copying-to-ready steps; the GUI thread reads it
// only while the state is ready and then sets idle; a grab that waited in
// vain backs out of requested with a compare-and-swap, so a copy that has
// already begun is waited for instead.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "view/backend.h"

namespace tev::gui_windows {

// ------------------------------------------------------------------ placement

struct PreviewRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
// The picture of width/height `ratio` fitted into a client area of w x h and
// centred: as wide as the area when h x ratio >= w, else as high; rounded to
// the nearest pixel. A ratio that is not a positive finite number, or an
// empty area, gives the whole area (nothing to fit).
PreviewRect place_preview(int32_t w, int32_t h, double ratio);

// ------------------------------------------------------------------ frames

// The frame buffer's size in bytes for a stream of width x height (a
// negative height is a top-down stream), or 0 when the size is refused: a
// side of 0, a negative width, or a side beyond what an image! holds.
size_t frame_bytes(int32_t width, int32_t height);
// width / |height|; 0 for a refused size.
double stream_ratio(int32_t width, int32_t height);

// A frame of 32-bit BGRA pixels (bottom-up rows for a positive height,
// top-down for a negative one) as captured pixels, top-down and opaque (the
// fourth byte of an RGB32 stream is not alpha); false for a refused size.
// The face takes them as an image (view/camera_facts.h).
bool frame_capture(const uint8_t* pixels, int32_t width, int32_t height, view::CapturedImage* out);

// ------------------------------------------------------------------ devices

// Device `index` (zero-based) of `count`: one out of range raises
// cannot-open with the device's number as the language counts (index + 1).
// 64 bits: the index of `selected` n is n - 1, below the integers for the lowest n.
void check_device_index(int64_t index, size_t count);

// ------------------------------------------------------------------ the hand-over

enum class FrameState : uint32_t { idle = 0, requested = 1, ready = 2, copying = 3 };

class FrameSlot {
public:
    // A new slot asks for the first frame: a camera face shows it at once.
    FrameSlot() : state_(uint32_t(FrameState::requested)) {}
    FrameState state() const { return FrameState(state_.load(std::memory_order_acquire)); }

    // The GUI thread asks for the next frame.
    void request() { state_.store(uint32_t(FrameState::requested), std::memory_order_seq_cst); }
    // The streaming thread: true when it may copy (requested became copying).
    bool begin_copy() { return step(FrameState::requested, FrameState::copying); }
    // The streaming thread: the copy is complete (a full fence before ready).
    void end_copy() { state_.store(uint32_t(FrameState::ready), std::memory_order_seq_cst); }
    // The GUI thread gives up a request no frame answered: true when it was
    // still requested (false when a copy began or ended meanwhile).
    bool back_out() { return step(FrameState::requested, FrameState::idle); }
    // The GUI thread is done with a ready frame.
    void release() { step(FrameState::ready, FrameState::idle); }

private:
    bool step(FrameState from, FrameState to) {
        uint32_t expected = uint32_t(from);
        return state_.compare_exchange_strong(expected, uint32_t(to), std::memory_order_seq_cst);
    }
    std::atomic<uint32_t> state_;
};

// The grab's clock and its pause. On Windows the pause dispatches the
// messages sent to this thread meanwhile (the video window's thread may send
// to its owner and wait); the tests give a fake clock.
struct GrabClock {
    std::function<double()> now_ms;
    std::function<void(uint32_t ms)> pause;
};
constexpr double GRAB_TIMEOUT_MS = 3000.0;

// Requests a frame and waits, in steps of 10 ms, until it is ready or
// `timeout_ms` have passed; a copy under way when the time is up is waited
// for in steps of 1 ms. True when a frame is ready (the caller reads it,
// then releases it); false leaves the slot idle.
bool wait_for_frame(FrameSlot& slot, const GrabClock& clock, double timeout_ms = GRAB_TIMEOUT_MS);

}  // namespace tev::gui_windows
