// What every Windows unit of the back end reads the same way: a window's
// slots (window_slots.h), a native handle as the 32-bit value a handle!
// keeps and back, and the scale of the current DPI.
#pragma once
#include <windows.h>
#include <cstdint>
#include "gui-windows/win_backend.h"
#include "gui-windows/window_slots.h"

namespace tev::gui_windows {

inline LONG_PTR slot(HWND w, Slot s) { return GetWindowLongPtrW(w, slot_offset(s)); }
inline void set_slot(HWND w, Slot s, LONG_PTR v) { SetWindowLongPtrW(w, slot_offset(s), v); }

// Handles of windows, fonts and monitors fit in 32 bits in both widths; in
// the 64-bit build the value is sign-extended back, as the system does.
inline uint32_t value_of(const void* h) { return uint32_t(uintptr_t(h)); }
inline HWND window_of(uint32_t v) { return reinterpret_cast<HWND>(uintptr_t(int32_t(v))); }

// Logical units to pixels at the current DPI.
inline double scale() { return backend_facts().scale; }

}  // namespace tev::gui_windows
