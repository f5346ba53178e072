// Window slots: the per-window words every back-end class reserves, one
// pointer-sized word each, so a slot that holds a pointer or handle (a DC, a
// font, a render target) keeps all its bits in the x86-64 build too. Read and
// written with GetWindowLongPtrW/SetWindowLongPtrW at slot_offset(slot).
// The slots start after SYSTEM_RESERVED_BYTES: a superclass of a system
// control keeps the control's own words there (28 bytes for a scroll bar
// under 64-bit Wine), so the two never overlap in either width.
// Portable: no system header, so the host tests can check the layout.
#pragma once
#include <cstdint>

namespace tev::gui_windows {

// In slot order; the comment says what the slot holds.
enum class Slot : int {
    show_state = 0,      // the show-window state read and cleared by OS-show-window
    icon,            // the window's icon handle (freed with the face)
    draw_ctx,        // the drawing context while a `drawing` event runs
    render_target,   // the window's render target or swap chain
    font,            // a `window`'s own control font
    cursor,          // the face's cursor; CURSOR_OVER_BIT while the pointer is over the client area
    step_kind,       // last interactive step of a top-level window (STEP_MOVING, STEP_RESIZING); a caret's target window
    companion,       // the transparent companion window of a layered `base` face, or 0
    border_offset,   // cached border offset of a top-level window (x high 16 bits, y low); a `base`'s parent window
    size_flags,      // SIZE_WAS_PAIR, and the base flags 0x1, 0x2, 0x8
    last_position,   // last WM_MOVE lParam of a top-level window; a `base`'s screen position
    resource,        // per-type native resource (a button's image list); CLOSING marks a window the back end is closing
    face,            // the face's id (view/face_ids.h); 0 for a window that carries no face
    font_object,     // kept in its place and 0: the view layer keeps the font! a view was given
    camera,          // a `camera`'s capture record (win_camera.cpp), 0 when it has no device
    capture_count,   // a `base`'s left-button presses not yet released
    flags,           // the face flags mask (view/face_flags.h)
    view_type,       // the face's ViewType (gui-windows/view_rules.h) + 1, kept at make time; 0 for none
};
constexpr int SLOT_COUNT = 18;
static_assert(int(Slot::view_type) == SLOT_COUNT - 1);

constexpr int SYSTEM_RESERVED_BYTES = 64;
// Extra window bytes of every back-end class.
constexpr int WINDOW_EXTRA_BYTES = SYSTEM_RESERVED_BYTES + SLOT_COUNT * int(sizeof(void*));
constexpr int slot_offset(Slot s) { return SYSTEM_RESERVED_BYTES + int(s) * int(sizeof(void*)); }

// Slot values.
constexpr intptr_t CLOSING = -1;                     // in Slot::resource
constexpr uintptr_t CURSOR_OVER_BIT = uintptr_t(1) << (sizeof(void*) * 8 - 1);
constexpr intptr_t SIZE_WAS_PAIR = 0x10;             // in Slot::size_flags
constexpr intptr_t STEP_MOVING = 31, STEP_RESIZING = 32;

}  // namespace tev::gui_windows
