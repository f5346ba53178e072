// Layered base faces: a base whose colour lets what is behind it show is a
// layered pop-up window kept over its parent, in screen coordinates. Its
// picture goes in with UpdateLayeredWindow; it follows its parent when the
// parent or any window above it moves, resizes, hides or shows; it is cut to
// the client areas of the windows that hold it; and the controls placed in
// it live in its transparent companion window, which goes everywhere with it.
#pragma once
#include <windows.h>
#include <cstdint>
#include <vector>
#include "runtime/cell.h"

namespace tev::gui_windows {

// A layered base just made under `parent` for the face of `face_id`: the
// parent remembered, the picture drawn, the window placed, cut and shown.
void layered_setup(HWND window, HWND parent, uint32_t face_id);

// After update-view of a layered base: moves, sizes, shows and hides it (and
// what it holds), and draws its picture again for the facets that change it.
void layered_update(HWND window, uint32_t face_id, uint32_t changed);

// The picture of the window's face (its colour, image and text, or its
// `draw` block) into the layered window; nothing once its face has gone.
void layered_redraw(HWND window);

// Makes a new companion show its controls and nothing of its background.
void companion_see_through(HWND companion);

// The shown layered bases that `window` holds (its own or its descendants',
// through layered bases inside layered bases), the bottom of the z-order
// first: pop-ups that a copy of the window's pixels does not read.
std::vector<HWND> layered_bases_held_by(HWND window);

// The layered bases a window holds follow it (the window hook of this part).
void layered_follow(HWND window);

}  // namespace tev::gui_windows
