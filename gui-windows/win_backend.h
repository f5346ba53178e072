// The Windows back end's services, below its parts (native views, controls,
// widgets, base faces, the renderer ...): start-up, DPI, dark mode, screens,
// the window classes, the message loop and event making, and what the
// Windows tests reach of their state. The parts include this; it includes
// none of them (they reach up through win_hooks.h), and win_platform.h
// assembles them into the Backend table.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>
#include "gui-windows/input_rules.h"
#include "gui-windows/menu_state.h"
#include "gui-windows/view_rules.h"
#include "view/backend.h"

namespace tev::gui_windows {

// The classes, common controls and renderer are made on the first window
// (OS-make-view) rather than at start-up, so a script that opens none does
// not pay for them; tests call this to have them.
void ensure_window_layer();
// Window classes and renderer released (at exit; again safe).
void backend_cleanup();

// The Backend table's entries that the services answer themselves.
void backend_init(view::PlatformInfo* out);
void fetch_all_screens(std::vector<view::ScreenInfo>* out);
uint32_t current_screen();
void screen_size(int32_t id, int32_t* width, int32_t* height);
bool set_dark_mode(uint32_t window, bool dark, bool is_window);
bool do_events(bool no_wait);
void exit_event_loop();
bool send_event(const view::SentEvent& event, bool post);
void refresh_window(uint32_t window);
void redraw(uint32_t window);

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
// The id of the face a window of ours carries (view/face_ids.h), 0 when it
// carries none or its face's view has gone.
uint32_t face_id_of_window(HWND window);
// Whether a window of ours was made for a face of type `type` (kept at make
// time) whose view has not gone.
bool window_is(HWND window, ViewType type);
// What a window being made brings into its slots at WM_NCCREATE, before
// its first messages and before CreateWindowExW returns: its face's id,
// type and flags (none of them read from the face while a message runs).
struct ViewBeingMade {
    uint32_t face_id = 0;
    ViewType type = ViewType::panel;
    uint32_t flags = 0;
};
ViewBeingMade& view_being_made();
// The slots of a window whose WM_NCCREATE names face `face_id` (0 for none).
void take_view_being_made(HWND window, uint32_t face_id);
// Stores a face's id, flags and type in a window's slots as making its view
// does: for windows a test makes by hand.
void attach_face(HWND window, const ViewBeingMade& made);
// The window is a layered base (class TevBase with WS_EX_LAYERED): what
// win_layered.cpp makes of a base whose colour lets what is behind it show.
bool is_layered_base(HWND window);
// The colour a layered base's companion paints its background in: the
// system leaves it out of the picture and lets clicks on it through to the
// base beneath, so only the controls in the companion show and take input.
// A rare colour, as a control's own pixels in it would be holes too.
inline constexpr COLORREF COMPANION_KEY = RGB(0x01, 0xFE, 0x02);
// WM_DESTROY: the window's face data released (the view layer told that
// its view is gone, its face slot cleared).
void release_face_data(HWND window);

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
