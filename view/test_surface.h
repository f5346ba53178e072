// The test surface of a platform without windows: the plain entries a
// back end offers its tests (queue a native event, set the screens it
// reports, answer the next requester, read its call log), and the global
// routine `view-headless*` that drives them from Tev scripts. The routine
// reads its arguments here, in the view layer, so the back end behind the
// entries reads no values: it gets the same plain data its table does.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include "interpreter/routine_entries.h"
#include "view/backend.h"

namespace tev::view {

// A requester's answer, as a dialog gives it: paths in the system's form, or a font.
struct RequesterAnswer {
    enum class Kind : uint8_t { cancelled, paths, font };
    Kind kind = Kind::cancelled;
    std::vector<std::u32string> paths;
    FontChoice font;
};

struct TestSurface {
    // Queues the recorded event `id` (view/backend.h: record_event) as a
    // native message, held until it runs.
    void (*enqueue)(uint32_t id);
    uint32_t (*queued_count)();
    void (*set_screens)(const std::vector<ScreenInfo>& screens);
    void (*set_dpi)(int32_t dpi);
    void (*set_version)(int32_t major, int32_t minor, int32_t build, int32_t product);
    void (*add_answer)(const RequesterAnswer& answer);
    // The next `count` updates of a view fail.
    void (*fail_updates)(int32_t count);
    // Routine names in call order.
    const std::vector<std::string>& (*call_log)();
    void (*clear_log)();
    // What the native view `handle` answers `update-text` from now on.
    void (*set_widget_text)(uint32_t handle, const std::u32string& text);
    // Back to the state after start-up.
    void (*reset)();
};

// The global routine `view-headless*` over `surface` (start-up binds it
// when the back end in use has a test surface):
//   view-headless* 'queue [type: 'click face: f ...]   ; → record id
//   view-headless* 'queued none                        ; → count
//   view-headless* 'screens [[0x0 1920x1080 1.0] ...]
//   view-headless* 'dpi 144
//   view-headless* 'version [10 0 19045 1]             ; major minor build product
//   view-headless* 'answer value                       ; the next requester's answer: none (cancel),
//                                                      ; a file! or string!, a block of them, or a font!
//   view-headless* 'fail-update 1                      ; the next n updates raise
//   view-headless* 'log none                           ; → block of routine words
//   view-headless* 'clear-log none
//   view-headless* 'loop none                          ; → [depth pending-exits running]
//   view-headless* 'held id                            ; → logic
//   view-headless* 'moved [face 30x40]                 ; the face's view moved (or 'resized), as a back end reports it
//   view-headless* 'typed [face "text"]                ; the user typed into the face's view, as a back end reports it
//   view-headless* 'widget-text [face "text"]          ; what the face's widget answers `update-text`
//   view-headless* 'reset none
std::span<const RoutineDef> test_routines(const TestSurface* surface);

// Queues a live event from a spec block as `make event!` reads it (rooted);
// `picked` may also be a word (a menu item). Answers the record id.
uint32_t queue_event(const TestSurface& surface, const Cell* spec);

}  // namespace tev::view
