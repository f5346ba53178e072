// The TevWindow/TevPanel procedure: the messages of top-level windows and
// panels, and the notifications of the controls inside them, as events.
#pragma once
#include <windows.h>
#include <cstdint>

namespace tev::gui_windows {

LRESULT CALLBACK window_proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);

// OS-show-window: the window shown, in front, with the keyboard focus on its
// `selected` face, and its DPI made current (as its activation does).
void show_window(uint32_t window);

}  // namespace tev::gui_windows
