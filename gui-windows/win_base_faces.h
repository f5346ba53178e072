// Base faces: the TevBase procedure (painting, presses held as one mouse
// capture, cursors, the notifications of the controls placed in a base),
// the hidden TevBaseInternal windows, carets, and the capture a dialog lets
// go before it takes the mouse.
#pragma once
#include <windows.h>
#include <cstdint>
#include "runtime/cell.h"
#include "view/paint_description.h"

namespace tev::gui_windows {

// The window hooks this part fills (win_hooks.h): the procedures of TevBase
// (painting, presses, cursors, the controls placed in a base) and of the
// hidden TevBaseInternal windows, and the capture a dialog lets go.
LRESULT CALLBACK base_face_proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK base_internal_proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);
void release_pending_capture();

// A base-like window just made for the face of `face_id`: its slots cleared and,
// for a face whose `options` name a `caret:` face, the system caret made for
// that face's window and placed at this face's offset.
void base_setup(HWND window, uint32_t face_id);

// After update-view of a base face: a caret face's new offset moves the
// system caret; shown it makes the caret again, hidden it destroys it;
// turned off or on it leaves the screen or comes back.
void base_after_update(HWND window, uint32_t face_id, uint32_t changed);

// True for the window of a caret face that is turned off (`enabled?` false).
// Such a face is not shown: left on the screen it would mark a place where
// typing no longer goes, in whatever colour its blinking last gave it.
bool base_caret_off(HWND window, const view::FacePlace& place);

// The colour, image stretched over the whole and, for a `base`, the text of
// the face of `face_id` (view/face_ids.h), drawn by GDI+ into premultiplied top-down 32-bit `pixels` (a layered
// window's picture); `dc` gives the text its font. False when GDI+ could not
// (an id whose face has gone leaves them cleared).
bool base_paint_pixels(uint32_t face_id, HDC dc, uint32_t* pixels, int width, int height);
// The same over a window's client area in its device context: a panel's
// image where no renderer draws it.
void base_paint_window(HWND window, HDC dc, uint32_t face_id);

// What the tests read: the presses a base window holds, the window the last
// press went to.
int32_t base_capture_count(HWND window);
HWND base_pending_capture();

}  // namespace tev::gui_windows
