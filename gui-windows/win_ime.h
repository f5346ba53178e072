// The input method for faces that show a caret: the composition window is
// kept at the caret and takes the face's font, and the key translation
// knows while a composition runs. The IME library is looked up at run time.
#pragma once
#include <windows.h>

namespace tev::gui_windows {

// The composition window of `target`'s input context put at (x, y), client
// pixels of `target`, where the caret is.
void ime_place_composition(HWND target, int x, int y);

// WM_IME_SETCONTEXT, WM_IME_STARTCOMPOSITION and WM_IME_ENDCOMPOSITION of a
// base that takes composition (`font`: its face's GDI font, nullptr for
// none); the caller then passes the message on to the system.
void ime_message(HWND window, UINT message, WPARAM wparam, HFONT font);

}  // namespace tev::gui_windows
