// The window hooks: how the back end's services (win_backend.cpp: start-up,
// the window classes, the message loop) and its parts reach the parts above
// them without including them. Each hook is filled by the part named above
// it: win_platform.cpp names every one and puts them in place by static
// initialisation, so every hook is set before anything runs (the window
// classes take their procedures from it when they are registered).
#pragma once
#include <windows.h>
#include <cstdint>
#include "runtime/cell.h"

namespace tev::gui_windows {

struct WindowHooks {
    // The window procedure (win_window_proc.cpp): TevWindow's and TevPanel's.
    WNDPROC window_proc;

    // Base faces (win_base_faces.cpp): the procedures of TevBase (behind the
    // scroll bars' own events) and TevBaseInternal; before a file or folder
    // dialog, a `base` face's pending mouse capture let go, since the dialog
    // takes the mouse.
    WNDPROC base_face_proc;
    WNDPROC base_internal_proc;
    void (*release_pending_capture)();

    // The camera (win_camera.cpp): TevCamera's procedure.
    WNDPROC camera_proc;

    // The renderer (win_d2d_devices.cpp): Direct3D and Direct2D made with the
    // window layer, released at exit.
    bool (*renderer_setup)();
    void (*renderer_release)();
    // A window with a swap chain was resized.
    void (*swap_chain_resize)(HWND window, int width, int height);
    // WM_PAINT of a face (by its id) whose `draw` is a block, or of a layered
    // window: true when it painted (false: the procedure only validates the window).
    bool (*paint)(HWND window, uint32_t face_id);
    // WM_PAINT of a base face, inside its BeginPaint: its colour, image and
    // text, then its `draw` block or a `drawing` event, through the renderer;
    // false when no renderer could draw (the base then paints through GDI+).
    bool (*paint_base)(HWND window, HDC dc, uint32_t face_id);
    // A `rich-text` face's render target dropped, made again on its next paint.
    void (*drop_render_target)(HWND window);

    // Native views (win_native_views.cpp).
    // WM_ERASEBKGND's background painting: true when it painted.
    bool (*erase_background)(HWND window, HDC dc);
    // Laying a window out again after a DPI or theme change: the font of the
    // face of `face_id` applied to its control, made again for the new DPI
    // when `remake` (once per font! object a walk); `control_font` is the
    // window's own.
    void (*apply_font)(HWND control, uint32_t face_id, HFONT control_font, bool remake);
    // An `area`'s scroll bars shown or hidden for its text.
    void (*refresh_area_scrollbars)(HWND area);

    // Controls (win_controls.cpp).
    // WM_COMMAND notifications of the native views other than a button's click.
    void (*control_command)(HWND window, HWND control, uint32_t code);
    // The edit subclass (TevArea, TevField) before the base procedure: false
    // when the message is swallowed (its answer in *result).
    bool (*edit_before_base)(HWND edit, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result);

    // Widgets (win_widgets.cpp).
    // A menu entry chosen (WM_COMMAND with a pending entry).
    void (*menu_command)(HWND window, uint32_t id);
    // The alt-down handler may show the face's context menu: true when shown.
    bool (*show_context_menu)(HWND window, int32_t screen_x, int32_t screen_y);
    // WM_NOTIFY of a tab panel or calendar; the answer is returned.
    LRESULT (*tab_notify)(HWND window, const NMHDR* header);
    LRESULT (*calendar_notify)(HWND window, const NMHDR* header);

    // Layered bases (win_layered.cpp): a layered window's bitmap follows its
    // window (before Windows 8).
    void (*layered_follow)(HWND window);
};

extern WindowHooks window_hooks;

}  // namespace tev::gui_windows
