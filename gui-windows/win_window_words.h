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

// Handles of windows, fonts and monitors are significant in their low 32
// bits in both widths, so a value keeps them in 32. In the 64-bit build one
// rule widens them back: sign extension, as the system does. A handle the
// system just gave is used in that same form (kept_form), never as it came:
// a font applied fresh and the same font read back from its value would
// otherwise be two pointers for one handle.
inline uint32_t value_of(const void* h) { return uint32_t(uintptr_t(h)); }
template <typename H> H handle_of(uint32_t v) { return reinterpret_cast<H>(uintptr_t(intptr_t(int32_t(v)))); }
template <typename H> H kept_form(H h) { return handle_of<H>(value_of(h)); }
inline HWND window_of(uint32_t v) { return handle_of<HWND>(v); }

// Logical units to pixels at the current DPI.
inline double scale() { return backend_facts().scale; }

}  // namespace tev::gui_windows
