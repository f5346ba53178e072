// Camera faces: a TevCamera window showing the live picture of a video input
// device through DirectShow, and single frames handed to the language as
// image! values. The capture record of a window lives in its Slot::camera,
// apart from the slots the native views reuse, and goes with WM_DESTROY.
// Everything runs on the GUI thread but the sample callback, which shares
// only its frame buffer and its FrameSlot (camera_rules.h) with it.
#pragma once
#include <windows.h>
#include <cstdint>
#include "runtime/cell.h"
#include "view/backend.h"

namespace tev::gui_windows {

// A camera face's view was made (`made`: its id and selection): lists the
// devices into the face's `data`
// (or prints "No video capture hardware" and leaves the window without a
// camera), and with an integer `selected` n selects device n - 1 and runs
// it, setting a float! `ratio` to the stream's width/height. Raises
// cannot-open when n names no device.
void camera_set_up(HWND window, const view::ViewSpec& made);
// `selected` changed on a live camera face (as `now` describes it): none
// stops the camera (its device list stays), an integer n selects device
// n - 1 and runs it.
void camera_selected_changed(HWND window, const view::ViewSpec& now);
// A fresh frame's pixels in *out, waiting up to 3 s for it; false when the
// window has no camera running or no frame came.
bool camera_grab_frame(HWND window, view::CapturedImage* out);

// The TevCamera class's procedure.
LRESULT CALLBACK camera_window_proc(HWND window, UINT message, WPARAM wp, LPARAM lp);

// What the tests read back: capture records and frame callbacks alive.
struct CameraCounts {
    int32_t records = 0;
    int32_t callbacks = 0;
};
CameraCounts camera_counts();

}  // namespace tev::gui_windows
