// The lowest unit of the Direct2D renderer: the process-wide factories, the
// generation of the devices and the colour rule every drawing unit shares.
//
// The drawing units call one way, each only those below it:
//
//   win_d2d_factories    factories, device generation, colours
//   win_d2d_text         a font's text format, a string laid out
//   win_text_layout      a face's text laid out, measured and drawn
//   win_d2d_renderer     the draw commands on a device context
//   win_d2d_devices      devices, window and image targets, painting a face
//   win_base_faces       base faces painted through them (or GDI+ without)
//   win_layered          layered bases, over base faces' painting
//   win_camera           a camera's frames (beside the others, on the services)
//
// A unit reaches one above it only through a hook of win_hooks.h (a base
// face asks its layered companions to follow it), never by name.
//
// d2d1 and dwrite are loaded with LoadLibraryW on first need, never linked.
#pragma once
#include <windows.h>
#include <d2d1_1.h>
#include <cstdint>
#include "view/draw/renderer.h"

struct ID2D1Factory1;
struct IDWriteFactory;

namespace tev::gui_windows {

// The factories, made on first use; false when Direct2D or DirectWrite is
// missing (drawing then only checks its commands).
bool d2d_ready();
ID2D1Factory1* d2d_factory();
IDWriteFactory* dwrite_factory();
// Bumped whenever the devices are made again: device objects made before
// (an image's cached device bitmap, a text layout) are made again.
uint32_t d2d_generation();
// The devices are about to be made again: a new generation begins.
void d2d_next_generation();
// At exit, after every device: the factories released.
void d2d_release_factories();

// Colours as Direct2D takes them: alpha is transparency in a tuple.
D2D1_COLOR_F d2d_color(DrawColor c);

template <class T> void com_release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace tev::gui_windows
