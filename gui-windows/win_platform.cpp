// The top of the Windows back end: its parts assembled into the window
// hooks the services call up through, and into the Backend table the view
// layer calls. Nothing below includes this unit.
#include "gui-windows/win_platform.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_base_faces.h"
#include "gui-windows/win_camera.h"
#include "gui-windows/win_capture.h"
#include "gui-windows/win_controls.h"
#include "gui-windows/win_d2d.h"
#include "gui-windows/win_dialogs.h"
#include "gui-windows/win_hooks.h"
#include "gui-windows/win_layered.h"
#include "gui-windows/win_native_views.h"
#include "gui-windows/win_text_layout.h"
#include "gui-windows/win_widgets.h"
#include "gui-windows/win_window_proc.h"

namespace tev::gui_windows {

namespace {

// Every hook with the part that fills it, put in place by static
// initialisation, before the program's first line runs: so before the
// window classes are registered with the procedures they name.
const WindowHooks parts = {
    .window_proc = window_proc,
    .base_face_proc = base_face_proc,
    .base_internal_proc = base_internal_proc,
    .release_pending_capture = release_pending_capture,
    .camera_proc = camera_window_proc,
    .renderer_setup = d2d_ready,
    .renderer_release = d2d_shutdown,
    .swap_chain_resize = d2d_resize,
    .paint = d2d_paint,
    .paint_base = [](HWND w, HDC dc, uint32_t face_id) { return d2d_paint_base(w, dc, face_id, true); },
    .drop_render_target = d2d_release_target,
    .erase_background = erase_with_colour,
    .apply_font = reapply_font,
    .refresh_area_scrollbars = refresh_area_bars,
    .control_command = control_command,
    .edit_before_base = edit_before_base,
    .menu_command = menu_command,
    .show_context_menu = show_context_menu,
    .tab_notify = tab_notify,
    .calendar_notify = calendar_notify,
    .layered_follow = layered_follow,
};
[[maybe_unused]] const bool hooks_in_place = (window_hooks = parts, true);

const view::Backend table = {
    .name = "windows",
    .init = backend_init,
    .fetch_all_screens = fetch_all_screens,
    .current_screen = current_screen,
    .screen_size = screen_size,
    .size_text = native_size_text,
    .layout_text = win_layout_text,
    .make_view = native_make_view,
    .update_view = native_update_view,
    .update_facet = native_update_facet,
    .destroy_view = native_destroy_view,
    .widget_text = native_widget_text,
    .update_font = native_update_font,
    .update_para = native_update_para,
    .update_scroller = native_update_scroller,
    .refresh_window = refresh_window,
    .show_window = show_window,
    .redraw = redraw,
    .renderer_for = d2d_renderer_for,
    .do_events = do_events,
    .exit_event_loop = exit_event_loop,
    .send_event = send_event,
    .request_font = native_request_font,
    .request_file = native_request_file,
    .request_dir = native_request_dir,
    .set_dark_mode = set_dark_mode,
    .support_dark_mode = support_dark_mode,
    .toggle_gpu = d2d_toggle_gpu,
    .update_views = native_update_views,
    .capture = native_capture,
    .knows_type = native_knows_type,
    .make_font = native_make_font,
    .free_font = native_free_font,
};

}  // namespace

const view::Backend* windows_backend_table() { return &table; }

}  // namespace tev::gui_windows
