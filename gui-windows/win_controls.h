// What the window procedure does for the controls inside a window and for
// the window as a whole beyond moves and keys: the controls' notifications
// (WM_COMMAND) and colours (WM_CTLCOLOR*), the edit controls' selection, paste
// and text limit, gestures, and laying a window out again
// after a DPI or theme change.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include "runtime/cell.h"

namespace tev::gui_windows {

// WM_COMMAND from a control other than a button's click: the control's
// events by notification code and face type (this part's control_command hook).
void control_command(HWND window, HWND control, uint32_t code);

// The control's window text into the face's `text`.
void take_control_text(HWND control);

// WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX, WM_CTLCOLORSTATIC: true with the
// brush in *result when the child's face gives a colour; false for default processing.
bool control_colors_of(UINT msg, HDC dc, HWND child, LRESULT* result);

// The edit subclass (TevArea, TevField) before the base procedure: false
// when the message is swallowed (answer in *result). This part's
// edit_before_base hook.
bool edit_before_base(HWND edit, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result);
// The control's selection into the face's `selected` (a pair, or none).
void take_edit_selection(HWND edit);
// The face's `selected` as the control's selection.
void set_edit_selection(HWND edit);
// The text limit rule: room for `extra` more units past the control's length.
void make_text_room(HWND edit, uint32_t extra);

// One gesture message as the system describes it (GESTUREINFO): the events
// it gives the child window under its point.
struct GestureFacts {
    uint32_t id = 0;            // GID_BEGIN 1 ... GID_PRESSANDTAP 7
    int32_t x = 0, y = 0;       // screen pixels
    uint64_t arguments = 0;
};
void gesture_events(HWND window, const GestureFacts& g, LPARAM lparam);

// WM_DPICHANGED and WM_THEMECHANGED of a window face: its control font made
// again, the metrics read again, and every face of its pane moved, sized
// and given its font for the current scale.
void lay_out_again(HWND window);

// WM_DPICHANGED of a window on a screen: the window face goes to the pane
// of the screen face of the monitor that now holds it, which becomes its `parent`.
void move_to_screen_of_monitor(HWND window);

// WM_ACTIVATE: the focus goes back to the face held in the window's `selected`.
void restore_focus(HWND window);

// A UTF-16 text as the face's `text` (CR LF read as one line feed).
void set_face_text(HWND control, const std::wstring& text);

}  // namespace tev::gui_windows
