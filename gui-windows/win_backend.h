// The Windows back end: the Backend table (view/backend.h) and what the
// Windows tests reach of its state. Start-up selects it unless TEV_VIEW=headless.
#pragma once
#include <windows.h>
#include <cstdint>
#include "gui-windows/input_rules.h"
#include "gui-windows/menu_state.h"
#include "view/backend.h"

namespace tev::gui_windows {

const view::Backend* windows_backend_table();

// The classes, common controls and renderer are made on the first window
// (OS-make-view) rather than at start-up, so a script that opens none does
// not pay for them; tests call this to have them.
void ensure_window_layer();
// Window classes and renderer released (at exit; again safe).
void backend_cleanup();

// The 16 class names, in registration order.
extern const wchar_t* const CLASS_NAMES[16];

struct BackendFacts {
    bool started = false;
    bool window_layer = false;
    int32_t os_major = 0, os_minor = 0, os_build = 0, os_product = 0;
    bool legacy = false, windows8 = false, dark_capable = false, windows11 = false, composition = false;
    int32_t dpi = 96;
    double scale = 1.0;
    HFONT default_font = nullptr;
    wchar_t default_font_name[LF_FACESIZE] = {};
    int32_t default_font_points = 9;
    bool dark_mode = false;
    bool dark_query_found = false;
};
const BackendFacts& backend_facts();

// DPI bookkeeping (WM_DPICHANGED, activation, view creation use it).
void set_current_dpi(int32_t dpi);
// Makes every monitor and window answer `dpi`, as a system set to that scale
// does, so that placement, fonts and drawing follow it; 0 asks the system
// again. Wine under a virtual X server only ever answers 96.
void pin_system_dpi(int32_t dpi);
int32_t dpi_of_window(HWND window);
// The DPI of the monitor that holds a screen point (the nearest one).
int32_t dpi_at_point(int32_t x, int32_t y);
bool high_contrast_on();
bool support_dark_mode();

// The message loop's pieces, for the tests and the benchmark.
// Pre-processing of one message: 1 or more dispatches it.
int pre_process(MSG* msg);
// Makes an event of `type` for `msg` and hands it to awake; 1 to go on with
// default processing, 0 when awake answered `stop`.
int make_event(const MSG* msg, uint32_t flags, uint32_t type);
KeyState& key_state();
MenuState& menu_state();
LPARAM& last_mouse_position();
// The message being dispatched (the procedure's events read it), or nullptr.
MSG*& current_message();
// An event whose offset is given (logical units; as pair! when is_pair).
int make_event_at(const MSG* msg, uint32_t type, double x, double y, bool is_pair);
// What an event carries besides its message: a given offset, a given `picked`.
struct EventExtras {
    bool has_offset = false, offset_is_pair = false;
    double x = 0, y = 0;  // logical units
    enum class Picked { live, none, integer, percent };
    Picked picked = Picked::live;  // live: worked out from the message
    double picked_value = 0;
    int32_t picked_symbol = 0;  // a menu entry's word (0: none)
};
int make_event_with(const MSG* msg, uint32_t flags, uint32_t type, const EventExtras& extras);
// The system's message font made for `dpi` (the default control font's kind).
HFONT make_control_font(int32_t dpi);
// The message a procedure got, as a record for make_event.
MSG message_for(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);
// A pair! or point2D! as two numbers; false for anything else.
bool number_pair(const Cell* v, double* x, double* y);
// The face kept in a window's slots into *out; false when it carries none.
bool face_of_window(HWND window, Cell* out);
// Stores a face in a window's slots (a slot-table index) as WM_NCCREATE does.
void attach_face(HWND window, const Cell* face);

LRESULT CALLBACK window_proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);

// The header of a top-down 32-bit bitmap of width x height pixels.
inline BITMAPINFO top_down_bitmap_info(int width, int height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}

}  // namespace tev::gui_windows
