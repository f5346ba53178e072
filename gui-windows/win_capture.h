// What a face shows, read back from Windows for `to image!`.
#pragma once
#include "view/backend.h"

namespace tev::gui_windows {

// The Backend entry `capture`.
bool native_capture(const view::CaptureRequest& in, view::CapturedImage* out);

}  // namespace tev::gui_windows
