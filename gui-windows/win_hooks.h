// Named hooks of the Windows back end: what later parts of the back end (base
// faces, the renderer, the camera, tab panels and calendars, menus, layered
// windows, native views) plug into the window procedures and start-up. Each
// starts with a default that does the safe thing, so the procedures stay as
// they are when a part arrives: it assigns its entry at start-up.
#pragma once
#include <windows.h>
#include <cstdint>
#include "runtime/cell.h"

namespace tev::gui_windows {

struct WindowHooks {
    // Procedures of the own classes TevBase, TevBaseInternal and TevCamera
    // (default: DefWindowProcW).
    WNDPROC base_face_proc;
    WNDPROC base_internal_proc;
    WNDPROC camera_proc;

    // The renderer (Direct3D and Direct2D): made on the first window that
    // draws, released at exit (defaults: nothing to make or release).
    void (*renderer_setup)();
    void (*renderer_release)();
    // A window with a swap chain was resized (default: nothing).
    void (*swap_chain_resize)(HWND window, int width, int height);

    // WM_PAINT of a face whose `draw` is a block, or of a layered window:
    // true when it painted (default: false; the procedure then only
    // validates the window).
    bool (*paint)(HWND window, const Cell* face);
    // WM_ERASEBKGND's background painting: true when it painted (default: false).
    bool (*erase_background)(HWND window, HDC dc, const Cell* face);

    // WM_NOTIFY of a tab panel or calendar; the answer is returned (default: 0).
    LRESULT (*tab_notify)(HWND window, const NMHDR* header, const Cell* face);
    LRESULT (*calendar_notify)(HWND window, const NMHDR* header, const Cell* face);

    // A menu entry chosen (WM_COMMAND with a pending entry): default nothing.
    void (*menu_command)(HWND window, uint32_t id);
    // The alt-down handler may show the face's context menu: true when shown
    // (default: false).
    bool (*show_context_menu)(HWND window, const Cell* face, int32_t screen_x, int32_t screen_y);
    // A layered window's bitmap follows its window (before Windows 8): default nothing.
    void (*layered_follow)(HWND window);

    // WM_COMMAND notifications of the native views other than a button's
    // click (default: 0 events, default processing).
    void (*control_command)(HWND window, HWND control, uint32_t code, const Cell* control_face);
    // The widget's text and data into the face (`change`, `select`): default nothing.
    void (*take_text)(HWND control, Cell* face);
    // WM_DESTROY: the window's face data released (default: the slot-table
    // entry freed and the face slot cleared).
    void (*release_face_data)(HWND window);

    // Laying a window out again after a DPI or theme change: the face's font
    // applied to its control, made again for the new DPI when `remake` (once
    // per font! object a walk); `control_font` is the window's own (default:
    // the window's control font for every control).
    void (*apply_font)(HWND control, const Cell* face, HFONT control_font, bool remake);
    // A `rich-text` face's render target dropped, made again on its next
    // paint (default: nothing, there is none).
    void (*drop_render_target)(HWND window);
    // An `area`'s scroll bars shown or hidden for its text (default: nothing).
    void (*refresh_area_scrollbars)(HWND area, const Cell* face);

    // Before a file or folder dialog: a `base` face's pending mouse capture
    // let go, since the dialog takes the mouse (default: nothing to let go).
    void (*release_pending_capture)() = [] {};
    // WM_PAINT of a base face, inside its BeginPaint: its colour, image and
    // text, then its `draw` block or a `drawing` event, through the renderer;
    // false when no renderer could draw (the base then paints through GDI+).
    bool (*paint_base)(HWND window, HDC dc, const Cell* face) = [](HWND, HDC, const Cell*) { return false; };
};

extern WindowHooks window_hooks;

}  // namespace tev::gui_windows
