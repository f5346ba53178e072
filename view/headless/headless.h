// The headless platform: the routine contracts of `system/view/platform`
// without windows. It is the host's platform, and the Windows build's until
// its own back end is selected; tests drive it through the surface below.
//
// What it does for each entry:
// - `make-view` answers a new window handle (0x100, 0x101 ...); `update-view` raises while a failure was asked for
//   (`fail-update`); the other view entries and `redraw` only log their call;
//   `draw-face` and `draw-image` log theirs and check their commands
//   (view/draw/draw_routines.h: the pixels of an image stay as they were).
// - Text: a fixed monospace grid, GLYPH_WIDTH x LINE_HEIGHT logical units per
//   character whatever the font; text wraps at line feeds, and in the faces
//   the base-face painter draws (base, rich-text, window, panel) also at the
//   face's `size/x` (when it is a positive pair or point). The grid is handed
//   to the shared text metrics (view/text_metrics.h) as clusters and lines, so
//   its answers follow the same rules as a native layout's; a rich-text face
//   keeps its layout (in its `handles`, as a native one does) until the
//   platform routine asks for a new one.
// - The loop runs queued events: blocking, until a quit is asked for or the
//   queue is empty; with no-wait, at most one.
// - Start-up reports the OS's version and build (product 1), 96 DPI unless
//   set, the font FONT_NAME at FONT_SIZE points, and one screen of
//   1920x1080 pixels at scale 1.0 unless screens are set.
// - Requesters answer the next answer given (`add_answer`), cancelled when
//   there is none or it is of another kind; the file dialog takes the first
//   path only without `multi`, the folder browser always the first.
// - `to image!` of a face with a view (view/face_capture.h) captures the
//   face's size in whole units filled with its colour (white without one):
//   there are no pixels to read. Above CAPTURE_AREA_MAX pixels it gives none.
//
// Queued events are live events: their fields are read from their record
// (view::NativeEvent) by the view layer's rules, as every back end's are.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "view/backend.h"
#include "view/test_surface.h"

namespace tev::view::headless {

using tev::view::NativeEvent;

constexpr double GLYPH_WIDTH = 8.0;
constexpr double LINE_HEIGHT = 16.0;
constexpr double BASELINE = 12.0;  // from a line's top
inline constexpr const char* FONT_NAME = "Headless Mono";
constexpr int32_t FONT_SIZE = 9;
constexpr uint32_t FIRST_WINDOW_HANDLE = 0x100;
constexpr uint64_t CAPTURE_AREA_MAX = uint64_t(1) << 26;

const Backend* backend_table();

// ------------------------------------------------------------------ test surface

// Queues a live event as the native side would make it (its picked_value
// the native value: a wheel's delta in 120ths of a notch).
uint32_t queue_native(const NativeEvent& e);
uint32_t queued_count();
// True while the record of id is still held; the record itself, or nullptr.
bool record_held(uint32_t id);
const NativeEvent* record_of(uint32_t id);

void set_screens(const std::vector<ScreenInfo>& screens);
void set_dpi(int32_t dpi);
void set_version(int32_t major, int32_t minor, int32_t build, int32_t product);
using Answer = RequesterAnswer;
void add_answer(const Answer& answer);
void fail_updates(int32_t count);
// Routine names in call order.
const std::vector<std::string>& call_log();
void clear_log();
// Back to the state after start-up (queue, log, answers, settings, loop counters).
void reset();

// The entries above as a table, for `view-headless*` (view/test_surface.h),
// which start-up binds when this back end runs.
const TestSurface* test_surface();

}  // namespace tev::view::headless
