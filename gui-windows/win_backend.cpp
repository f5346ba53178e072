// The Windows back end's services, below its parts: start-up and clean-up,
// DPI, screens, dark mode, the default control font, the window classes, the
// message loop with its pre-processing, and event making. They reach the
// parts only through the window hooks (win_hooks.h); win_platform.cpp
// assembles the parts into the Backend table.
//
// Everything runs on the GUI thread. A window names its face by the id the
// view layer gave it (Slot::face, view/face_ids.h). Events go up as plain
// records (view::NativeEvent) naming faces by those ids, which the view
// layer keeps and reads.
#include "gui-windows/win_backend.h"
#include <commctrl.h>
#include <windowsx.h>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "datatypes/event.h"
#include "datatypes/pair.h"
#include "datatypes/point2d.h"
#include "datatypes/point_common.h"
#include "datatypes/registry.h"
#include "datatypes/string.h"
#include "gui-windows/coords.h"
#include "gui-windows/ms_clock.h"
#include "gui-windows/redraw_pacing.h"
#include "gui-windows/send_pack.h"
#include "gui-windows/utf16_strings.h"
#include "gui-windows/win_hooks.h"
#include "gui-windows/win_window_words.h"
#include "gui-windows/window_slots.h"
#include "runtime/console_output.h"
#include "runtime/context_table.h"
#include "runtime/handles.h"
#include "runtime/memory.h"
#include "runtime/symbols.h"
#include "view/face_flags.h"
#include "view/draw/draw_routines.h"

#ifndef WM_DPICHANGED
// Written out only when the SDK headers lack the message, so the DPI change can still be named.
#define WM_DPICHANGED 0x02E0
#endif

namespace tev::gui_windows {

using enum view::FaceFlag;

using view::LoopCounters;
using view::loop_counters;

// ------------------------------------------------------------------ state

namespace {

// One instance, `st`, holds all the back end's shared state; the functions below read and change
// it between and during events.
struct State {
    BackendFacts facts;
    DWORD process_id = 0;
    HDC screen_dc = nullptr;
    HINSTANCE instance = nullptr;
    KeyState keys;
    MenuState menus;
    // -1 means none stored, so modifiers are read live from the keyboard. send_event stores the
    // ones a sent key event asks for, and do_events clears them for its pass.
    int32_t stored_modifiers = -1;
    // A WM_MOUSEMOVE whose lParam equals this is dropped as a repeat. -1 lets the next move
    // through; it is set on mouse leave and by send_event.
    LPARAM last_mouse = -1;
    // `hovered` is the window leave tracking was asked for. `pressed` and `released` are set only
    // while a button's down or up event is made, then restored.
    HWND hovered = nullptr, pressed = nullptr, released = nullptr;
    // The message do_events is dispatching; message_for copies its point and time.
    MSG* current = nullptr;
    // What WM_MOVE, WM_SIZE, gestures and the like give the event they send.
    EventExtras extras;
    FARPROC dark_query = nullptr;
    bool classes_registered = false;
    // The monitor handles from the last fetch_all_screens, in enumeration order.
    std::vector<uint32_t> monitors;  // one entry a monitor: filled by fetch-all-screens
};
State st;

// A module already loaded is reused, so a library is loaded only the first time it is asked for.
HMODULE system_module(const wchar_t* name) {
    HMODULE m = GetModuleHandleW(name);
    return m ? m : LoadLibraryW(name);
}

// nullptr when the module or the export is missing, and each caller tests for that before calling.
// The cast goes through void* to turn the FARPROC into the wanted function type.
template <typename Fn> Fn entry_of(const wchar_t* module, const char* name) {
    HMODULE m = system_module(module);
    return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}


}  // namespace

// Filled by win_platform.cpp's static initialisation. Empty here is a
// constant initialisation, done before any of that runs, never after it.
WindowHooks window_hooks{};

// These accessors hand other parts the pieces of `st` by reference, so those parts can change them
// in place.
const BackendFacts& backend_facts() { return st.facts; }
KeyState& key_state() { return st.keys; }
MenuState& menu_state() { return st.menus; }
LPARAM& last_mouse_position() { return st.last_mouse; }
MSG*& current_message() { return st.current; }

// ------------------------------------------------------------------ DPI

namespace {

// 0: not pinned. Otherwise every DPI query below answers this value without asking the system.
int32_t pinned_dpi = 0;

// Windows 8.1 and later: looked up, never imported, so the program starts on 7.
int32_t dpi_of_monitor(HMONITOR monitor) {
    if (pinned_dpi) return pinned_dpi;
    using Fn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // Static: the lookup happens once, on the first call.
    static Fn get_dpi = entry_of<Fn>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0, y = 0;
    // A zero x counts as failure. The fallback is the screen DC's LOGPIXELSX, or 96 before
    // backend_init has taken the DC.
    if (get_dpi && monitor && SUCCEEDED(get_dpi(monitor, 0 /* effective */, &x, &y)) && x) return int32_t(x);
    return st.screen_dc ? GetDeviceCaps(st.screen_dc, LOGPIXELSX) : 96;
}

int32_t dpi_under_pointer() {
    POINT p{};
    GetCursorPos(&p);
    // MONITOR_DEFAULTTONEAREST always gives a monitor, even for a pointer off every screen.
    return dpi_of_monitor(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST));
}

}  // namespace

void set_current_dpi(int32_t dpi) {
    // A non-positive DPI is ignored, so dpi and scale keep their last values together.
    if (dpi <= 0) return;
    st.facts.dpi = dpi;
    st.facts.scale = scale_of_dpi(dpi);
}

void pin_system_dpi(int32_t dpi) {
    // pinned_dpi is cleared before dpi_under_pointer runs, so unpinning with 0 re-reads the
    // system's DPI instead of the old pin.
    pinned_dpi = dpi > 0 ? dpi : 0;
    set_current_dpi(dpi > 0 ? dpi : dpi_under_pointer());
}

int32_t dpi_at_point(int32_t x, int32_t y) {
    POINT p{x, y};
    return dpi_of_monitor(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST));
}

int32_t dpi_of_window(HWND window) {
    if (pinned_dpi) return pinned_dpi;
    using Fn = UINT(WINAPI*)(HWND);
    static Fn get_dpi = entry_of<Fn>(L"user32.dll", "GetDpiForWindow");
    // Asked of the top-level window. When the export is missing or answers 0, the current facts'
    // DPI stands in.
    UINT dpi = get_dpi && window ? get_dpi(GetAncestor(window, GA_ROOT)) : 0;
    return dpi ? int32_t(dpi) : st.facts.dpi;
}

// ------------------------------------------------------------------ dark mode

bool high_contrast_on() {
    HIGHCONTRASTW hc{};
    hc.cbSize = sizeof hc;
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) && (hc.dwFlags & HCF_HIGHCONTRASTON);
}

// Read on every call, so a switch to high contrast turns dark mode support off.
bool support_dark_mode() { return st.facts.dark_capable && !high_contrast_on(); }

bool set_dark_mode(uint32_t handle, bool dark, bool is_window) {
    HWND w = window_of(handle);
    if (is_window) {
        using Dwm = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
        static Dwm set_attr = entry_of<Dwm>(L"dwmapi.dll", "DwmSetWindowAttribute");
        BOOL on = dark;
        // Only a top-level window gets the DWM attribute, and its result is ignored. The return
        // value reports only whether the theme call succeeded.
        if (set_attr) set_attr(w, 20, &on, sizeof on);
    }
    using Theme = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
    static Theme set_theme = entry_of<Theme>(L"uxtheme.dll", "SetWindowTheme");
    return set_theme && SUCCEEDED(set_theme(w, dark ? L"DarkMode_Explorer" : L"Explorer", nullptr));
}

// ------------------------------------------------------------------ start-up

namespace {

struct VersionInfo {
    int32_t major = 0, minor = 0, build = 0, product = 0;
};

// The true version: GetVersionExW answers what the manifest claims.
VersionInfo read_version() {
    OSVERSIONINFOEXW v{};
    v.dwOSVersionInfoSize = sizeof v;
    using Fn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    // RtlGetVersion answers 0 on success; otherwise GetVersionExW is asked.
    Fn rtl = entry_of<Fn>(L"ntdll.dll", "RtlGetVersion");
    if (!rtl || rtl(&v) != 0) {
        v.dwOSVersionInfoSize = sizeof v;
        GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v));
    }
    return {int32_t(v.dwMajorVersion), int32_t(v.dwMinorVersion), int32_t(v.dwBuildNumber), int32_t(v.wProductType)};
}

// The system's message font for `dpi` (Windows 10's per-DPI entry looked
// up; before it, the system DPI's font scaled); false when there is none.
bool message_font_for(int32_t dpi, LOGFONTW* out) {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof m;
    using Fn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static Fn for_dpi = entry_of<Fn>(L"user32.dll", "SystemParametersInfoForDpi");
    bool ok = for_dpi ? for_dpi(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0, UINT(dpi)) : false;
    if (!ok) {
        ok = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
        int32_t system_dpi = st.screen_dc ? GetDeviceCaps(st.screen_dc, LOGPIXELSY) : 96;
        // Only the fallback is scaled. Example: system DPI 96, wanted 144, lfHeight -12 gives
        // MulDiv(-12, 144, 96) = -18.
        if (ok && system_dpi > 0 && system_dpi != dpi)
            m.lfMessageFont.lfHeight = MulDiv(m.lfMessageFont.lfHeight, dpi, system_dpi);
    }
    if (ok) *out = m.lfMessageFont;
    return ok;
}

void make_default_font() {
    LOGFONTW message{};
    bool ok = message_font_for(st.facts.dpi, &message);
    HFONT font = ok ? CreateFontIndirectW(&message) : nullptr;
    if (font) {
        st.facts.default_font = font;
        wcsncpy(st.facts.default_font_name, message.lfFaceName, LF_FACESIZE - 1);
        int32_t h = message.lfHeight < 0 ? -message.lfHeight : message.lfHeight;
        // Points from the height, truncated. Example: -12 at 96 DPI gives 12*72/96 = 9, and so
        // does -18 at 144.
        st.facts.default_font_points = h * 72 / st.facts.dpi;
    } else {
        // Without a message font, the stock GUI font and its own face name and size are used.
        st.facts.default_font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        LOGFONTW lf{};
        GetObjectW(st.facts.default_font, sizeof lf, &lf);
        wcsncpy(st.facts.default_font_name, lf.lfFaceName, LF_FACESIZE - 1);
        st.facts.default_font_points = (lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight) * 72 / st.facts.dpi;
    }
}

bool composition_enabled() {
    using Fn = HRESULT(WINAPI*)(BOOL*);
    // A missing DLL or export reports composition as off.
    HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    Fn f = dwm ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmIsCompositionEnabled"))) : nullptr;
    BOOL on = FALSE;
    return f && SUCCEEDED(f(&on)) && on;
}

std::string narrow(const wchar_t* w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    // n counts the terminator, so the string gets n - 1 characters. A failed or empty conversion
    // gives an empty string.
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

}  // namespace

void backend_init(view::PlatformInfo* out) {
    // The first call does the one-time start-up; later calls only refill `out`.
    if (!st.facts.started) {
        // 1. process, screen DC, module, version
        st.process_id = GetCurrentProcessId();
        st.screen_dc = GetDC(nullptr);
        st.instance = GetModuleHandleW(nullptr);
        VersionInfo v = read_version();
        st.facts.os_major = v.major;
        st.facts.os_minor = v.minor;
        st.facts.os_build = v.build;
        st.facts.os_product = v.product;
        // 2. (the common controls wait for the first window: ensure_window_layer)
        // 3. OS facts
        st.facts.legacy = v.major < 6;
        // 6.1 gives false, 6.2 and 6.3 give true, and any major version above 9 gives true.
        st.facts.windows8 = v.major > 9 || (v.major == 6 && v.minor >= 2);
        st.facts.dark_capable = v.major > 9;
        st.facts.windows11 = v.build > 21999 && v.major >= 10;
        st.facts.composition = composition_enabled();
        // 5. DPI of the monitor under the pointer
        set_current_dpi(dpi_under_pointer());
        // 6. (the renderer waits for the first window too)
        // 7. the default control font
        make_default_font();
        // 8. (classes: ensure_window_layer)  9. the monitor table grows with fetch-all-screens
        // 11. dark mode
        if (st.facts.dark_capable) {
            HMODULE ux = LoadLibraryW(L"uxtheme.dll");
            // Looked up by ordinal. When it is missing the answer stays true, so dark mode then
            // rests on support_dark_mode alone.
            st.dark_query = ux ? GetProcAddress(ux, MAKEINTRESOURCEA(132)) : nullptr;
            st.facts.dark_query_found = st.dark_query != nullptr;
            bool answer = true;
            if (st.dark_query) answer = reinterpret_cast<bool(WINAPI*)()>(reinterpret_cast<void*>(st.dark_query))();
            st.facts.dark_mode = answer && support_dark_mode();
        }
        // 12. (collector roots: the view layer keeps the event records)
        st.facts.started = true;
        // Registered once, inside the start-up guard.
        std::atexit(backend_cleanup);
    }
    // 4. and 10.: what the platform context and the metrics get (read
    // again on every call: a theme or DPI change asks for them)
    out->has_system_metrics = true;
    out->scroller_width = GetSystemMetrics(SM_CXVSCROLL);
    out->scroller_height = GetSystemMetrics(SM_CYVSCROLL);
    // Each system colour is split into the red, green and blue bytes of its platform field.
    const struct { int index; uint8_t* rgb; } colors[] = {
        {COLOR_WINDOWTEXT, out->text_color}, {COLOR_WINDOW, out->window_color}, {COLOR_BTNFACE, out->panel_color}};
    for (const auto& c : colors) {
        COLORREF v = GetSysColor(c.index);
        c.rgb[0] = GetRValue(v);
        c.rgb[1] = GetGValue(v);
        c.rgb[2] = GetBValue(v);
    }
    out->os_major = st.facts.os_major;
    out->os_minor = st.facts.os_minor;
    out->os_build = st.facts.os_build;
    out->os_product = st.facts.os_product;
    out->dpi = st.facts.dpi;
    out->font_name = narrow(st.facts.default_font_name);
    out->font_size = st.facts.default_font_points;
}

HFONT make_control_font(int32_t dpi) {
    LOGFONTW lf{};
    // Falls back to the stock GUI font when no message font can be read or created for `dpi`.
    HFONT font = message_font_for(dpi, &lf) ? CreateFontIndirectW(&lf) : nullptr;
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// ------------------------------------------------------------------ classes

const wchar_t* const CLASS_NAMES[16] = {
    L"TevWindow", L"TevPanel", L"TevBase", L"TevBaseInternal", L"TevCamera", L"TevButton", L"TevListBox",
    L"TevProgress", L"TevSlider", L"TevScroller", L"TevTabpanel", L"TevCombo", L"TevFace", L"TevCalendar",
    L"TevArea", L"TevField",
};

namespace {

// The base procedures saved by register_super; each subclass procedure below passes messages on to
// its own.
WNDPROC combo_base = nullptr, static_base = nullptr, calendar_base = nullptr, edit_base = nullptr;

LRESULT CALLBACK combo_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Menu commands and selections reaching a combo box are reported as well, and the message
    // still goes on to the base procedure.
    if (m == WM_COMMAND && st.menus.takes_command(LOWORD(wp), uintptr_t(lp))) window_hooks.menu_command(w, LOWORD(wp));
    if (m == WM_MENUSELECT) st.menus.select(LOWORD(wp), HIWORD(wp), uintptr_t(lp));
    return CallWindowProcW(combo_base, w, m, wp, lp);
}

LRESULT CALLBACK static_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    // Capture on the left press makes the release arrive even outside the control. HTCLIENT makes
    // the mouse messages reach this static control rather than the window beneath it.
    case WM_LBUTTONDOWN: SetCapture(w); return 0;
    case WM_LBUTTONUP: ReleaseCapture(); return 0;
    case WM_NCHITTEST: return HTCLIENT;
    }
    return CallWindowProcW(static_base, w, m, wp, lp);
}

LRESULT CALLBACK calendar_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // A click focuses the calendar before the base procedure handles it.
    if (m == WM_LBUTTONDOWN) SetFocus(w);
    return CallWindowProcW(calendar_base, w, m, wp, lp);
}

LRESULT CALLBACK edit_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    view::ReportsAtOnce at_once;
    LRESULT r = 0;
    // The hook answers false when it has handled the message itself; `r` is then the result, and
    // the base procedure is skipped.
    if (!window_hooks.edit_before_base(w, m, wp, lp, &r)) return r;
    return CallWindowProcW(edit_base, w, m, wp, lp);
}

// A base face's own scroll bars (a `scrollable` rich-text, the console)
// send `scroll`; the rest goes to the base faces' procedure.
LRESULT CALLBACK base_forward(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // lParam 0 marks the window's own scroll bars; a scroll bar control would pass its handle
    // there.
    if ((m == WM_VSCROLL || m == WM_HSCROLL) && lp == 0) {
        MSG msg = message_for(w, m, wp, lp);
        make_event(&msg, 0, EVT_SCROLL);
        return 0;
    }
    return window_hooks.base_face_proc(w, m, wp, lp);
}

void register_own(const wchar_t* name, WNDPROC proc, HBRUSH background) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = WINDOW_EXTRA_BYTES;
    wc.hInstance = st.instance;
    // Icon resource 1 of the module; WINDOW_EXTRA_BYTES gives each window room for the slots.
    wc.hIcon = LoadIconW(st.instance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

// A superclass: the base's class with the back end's slots after the words
// the base procedure keeps for itself (SYSTEM_RESERVED_BYTES leave room).
void register_super(const wchar_t* name, const wchar_t* base, WNDPROC proc, WNDPROC* kept, bool system) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // System classes are read with a null instance and own ones with st.instance, so TevArea must
    // be registered before TevField. A failure is printed and registration goes on.
    if (!GetClassInfoExW(system ? nullptr : st.instance, base, &wc)) console_print_cstring("*** Error in GetClassInfoEx\n");
    wc.cbSize = sizeof wc;
    if (system && wc.cbWndExtra > SYSTEM_RESERVED_BYTES) console_print_cstring("*** Error: a system control's words overlap the window slots\n");
    // Raised to WINDOW_EXTRA_BYTES so the back end's slots always fit.
    if (wc.cbWndExtra < WINDOW_EXTRA_BYTES) wc.cbWndExtra = WINDOW_EXTRA_BYTES;
    wc.hInstance = st.instance;
    wc.lpszClassName = name;
    // Without a procedure of its own the superclass keeps the base's procedure, and nothing is
    // saved.
    if (proc) {
        *kept = wc.lpfnWndProc;
        wc.lpfnWndProc = proc;
    }
    RegisterClassExW(&wc);
}

void register_classes() {
    // A system colour index plus one, as a class background brush.
    HBRUSH face = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    register_own(L"TevWindow", window_hooks.window_proc, face);
    register_own(L"TevPanel", window_hooks.window_proc, face);
    register_own(L"TevBase", base_forward, face);
    register_own(L"TevBaseInternal", window_hooks.base_internal_proc, face);
    register_own(L"TevCamera", window_hooks.camera_proc, reinterpret_cast<HBRUSH>(2));
    register_super(L"TevButton", L"BUTTON", nullptr, nullptr, true);
    register_super(L"TevListBox", L"ListBox", nullptr, nullptr, true);
    register_super(L"TevProgress", PROGRESS_CLASSW, nullptr, nullptr, true);
    register_super(L"TevSlider", TRACKBAR_CLASSW, nullptr, nullptr, true);
    register_super(L"TevScroller", L"SCROLLBAR", nullptr, nullptr, true);
    register_super(L"TevTabpanel", WC_TABCONTROLW, nullptr, nullptr, true);
    register_super(L"TevCombo", L"ComboBox", combo_proc, &combo_base, true);
    register_super(L"TevFace", L"STATIC", static_proc, &static_base, true);
    register_super(L"TevCalendar", MONTHCAL_CLASSW, calendar_proc, &calendar_base, true);
    register_super(L"TevArea", L"EDIT", edit_proc, &edit_base, true);
    // Built on TevArea, so it inherits edit_proc; it must follow TevArea's registration.
    register_super(L"TevField", L"TevArea", nullptr, nullptr, false);
}

}  // namespace

void ensure_window_layer() {
    // window_layer is set before the work below, so a nested or repeated call returns at once.
    if (st.facts.window_layer) return;
    if (!st.facts.started) {
        view::PlatformInfo info;
        backend_init(&info);
    }
    st.facts.window_layer = true;
    // The common controls (v6 through the manifest), looked up so that a
    // script that opens no window never loads them.
    if (!(st.facts.os_major == 5 && st.facts.os_minor == 0)) {
        using Fn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
        // Skipped on OS version 5.0.
        Fn init = entry_of<Fn>(L"comctl32.dll", "InitCommonControlsEx");
        INITCOMMONCONTROLSEX icc{sizeof icc, 0x413D};
        if (init) init(&icc);
    }
    // A legacy system gets no renderer.
    if (!st.facts.legacy) window_hooks.renderer_setup();
    register_classes();
    st.classes_registered = true;
}

void backend_cleanup() {
    // Clearing window_layer lets ensure_window_layer register the classes again. The renderer is
    // released whether or not classes were registered.
    if (st.classes_registered) {
        for (const wchar_t* name : CLASS_NAMES) UnregisterClassW(name, st.instance);
        st.classes_registered = false;
        st.facts.window_layer = false;
    }
    window_hooks.renderer_release();
}

// ------------------------------------------------------------------ screens

namespace {

BOOL CALLBACK add_monitor(HMONITOR m, HDC, LPRECT r, LPARAM data) {
    // `data` carries the output vector; returning TRUE lets the enumeration go on.
    auto* out = reinterpret_cast<std::vector<view::ScreenInfo>*>(data);
    view::ScreenInfo s;
    s.x = r->left;
    s.y = r->top;
    s.width = r->right - r->left;
    s.height = r->bottom - r->top;
    s.scale = scale_of_dpi(dpi_of_monitor(m));
    s.handle = value_of(m);
    out->push_back(s);
    return TRUE;
}

}  // namespace

void fetch_all_screens(std::vector<view::ScreenInfo>* out) {
    out->clear();
    EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(out));
    // Rebuilt from the same list, so st.monitors matches `out` entry for entry.
    st.monitors.clear();
    for (const view::ScreenInfo& s : *out) st.monitors.push_back(s.handle);
}

uint32_t current_screen() {
    POINT p{};
    GetCursorPos(&p);
    return value_of(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST));
}

// The screen argument is ignored: both sizes are the screen DC's resolution, or 0 before start-up.
void screen_size(int32_t, int32_t* w, int32_t* h) {
    *w = st.screen_dc ? GetDeviceCaps(st.screen_dc, HORZRES) : 0;
    *h = st.screen_dc ? GetDeviceCaps(st.screen_dc, VERTRES) : 0;
}

// ------------------------------------------------------------------ faces of windows

bool number_pair(const Cell* v, double* x, double* y) {
    // Only a pair! or a point2d! fills x and y; anything else returns false and leaves them
    // unchanged.
    if (!v) return false;
    if (cell_is(v, T_PAIR)) {
        *x = pair_x(v);
        *y = pair_y(v);
        return true;
    }
    if (cell_is(v, T_POINT2D)) {
        *x = point_coord(v, 0);
        *y = point_coord(v, 1);
        return true;
    }
    return false;
}

uint32_t face_id_of_window(HWND window) {
    if (!window) return 0;
    wchar_t name[32];
    // Only the back end's own classes, whose names begin with "Tev", are read for the face slot. A
    // truncated or foreign class name gives 0.
    if (!GetClassNameW(window, name, 32) || wcsncmp(name, L"Tev", 3) != 0) return 0;
    uint32_t id = uint32_t(GetWindowLongPtrW(window, slot_offset(Slot::face)));
    // An id the view layer no longer holds reads as no face.
    return view::face_id_held(id) ? id : 0;
}

bool window_is(HWND window, ViewType type) {
    // The type is stored plus one, so 0 means none recorded; button is stored as 1.
    return face_id_of_window(window) && GetWindowLongPtrW(window, slot_offset(Slot::view_type)) == LONG_PTR(type) + 1;
}


bool is_layered_base(HWND w) {
    wchar_t name[16] = {};
    return w && IsWindow(w) && (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED) && GetClassNameW(w, name, 16) &&
           std::wcscmp(name, L"TevBase") == 0;
}

void release_face_data(HWND w) {
    // The view layer is told first; the cleared slot then makes face_id_of_window answer 0 for
    // this window.
    view::view_gone(uint32_t(GetWindowLongPtrW(w, slot_offset(Slot::face))));
    SetWindowLongPtrW(w, slot_offset(Slot::face), 0);
}

ViewBeingMade& view_being_made() {
    // One record shared by every caller; it holds the face that is being made.
    static ViewBeingMade made;
    return made;
}

void take_view_being_made(HWND window, uint32_t face_id) {
    const ViewBeingMade& made = view_being_made();
    // The record applies only when its id matches. Otherwise only the face slot is written, and
    // the flags and type slots stay as they were.
    if (face_id && made.face_id == face_id) attach_face(window, made);
    else SetWindowLongPtrW(window, slot_offset(Slot::face), LONG_PTR(face_id));
}

void attach_face(HWND window, const ViewBeingMade& made) {
    SetWindowLongPtrW(window, slot_offset(Slot::face), LONG_PTR(made.face_id));
    SetWindowLongPtrW(window, slot_offset(Slot::flags), LONG_PTR(made.flags));
    SetWindowLongPtrW(window, slot_offset(Slot::view_type), LONG_PTR(made.type) + 1);
}

namespace {

// The id of the message's window's face, else its parent's, else the face
// of the own window under the cursor point (0: none).
uint32_t face_id_of_message(const MSG* msg) {
    if (uint32_t id = face_id_of_window(msg->hwnd)) return id;
    if (uint32_t id = msg->hwnd ? face_id_of_window(GetParent(msg->hwnd)) : 0) return id;
    HWND under = WindowFromPoint(msg->pt);
    DWORD pid = 0;
    // A window of another process under the cursor gives no face.
    if (under) GetWindowThreadProcessId(under, &pid);
    return under && pid == st.process_id ? face_id_of_window(under) : 0;
}

// ------------------------------------------------------------------ event flags

uint32_t live_key_flags(bool keys_only) {
    LiveKeys k;
    // A negative GetKeyState means the key is down as of the current message, not as of this
    // moment.
    k.control = GetKeyState(VK_CONTROL) < 0;
    k.shift = GetKeyState(VK_SHIFT) < 0;
    k.alt = GetKeyState(VK_MENU) < 0;
    if (!keys_only) {
        k.left = GetKeyState(VK_LBUTTON) < 0;
        k.right = GetKeyState(VK_RBUTTON) < 0;
        k.middle = GetKeyState(VK_MBUTTON) < 0;
        k.x1 = GetKeyState(VK_XBUTTON1) < 0;
    }
    return key_flags(k, keys_only);
}

// Stored modifiers, when present, take the place of the keyboard's.
uint32_t event_modifiers() { return st.stored_modifiers != -1 ? uint32_t(st.stored_modifiers) : live_key_flags(false); }

// Counts every event type from EVT_DOWN to EVT_OVER except EVT_CLICK.
bool is_mouse_type(uint32_t t) { return t >= EVT_DOWN && t <= EVT_OVER && t != EVT_CLICK; }

}  // namespace

// ------------------------------------------------------------------ make-event

// What `picked` and `orientation` need of the message, taken while it is
// at hand: the record keeps no message.
void fill_picked(const MSG* msg, const EventExtras& extras, view::NativeEvent* r) {
    using Picked = view::NativeEvent::Picked;
    switch (extras.picked) {
    case EventExtras::Picked::none: r->picked = Picked::none; break;
    case EventExtras::Picked::integer: r->picked = Picked::integer; break;
    case EventExtras::Picked::percent: r->picked = Picked::percent; break;
    case EventExtras::Picked::live: r->picked = Picked::by_type; break;
    }
    r->picked_value = extras.picked_value;
    r->picked_symbol = extras.picked_symbol;
    if (r->picked == Picked::by_type) {
        // The wheel delta is the signed high word: 0xFF88 gives -120.
        if (r->type == EVT_WHEEL) r->picked_value = int16_t(HIWORD(msg->wParam));
        else r->picked_value = double(msg->wParam & 0xFFFF);  // a gesture's argument
    }
    if (r->type == EVT_SCROLL && (msg->message == WM_HSCROLL || msg->message == WM_VSCROLL)) {
        bool across = msg->message == WM_HSCROLL;
        if (across) r->orientation = view::NativeEvent::Orientation::horizontal;
        r->scroll_code = LOWORD(msg->wParam);
        // The bar's position; while the thumb is dragged the bar has not
        // moved yet, so the place it is dragged to.
        HWND control = reinterpret_cast<HWND>(msg->lParam);
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_POS | SIF_TRACKPOS;
        // A scroll bar control passes its handle, read with SB_CTL; otherwise the window's own
        // horizontal or vertical bar is read.
        if (GetScrollInfo(control ? control : msg->hwnd, control ? SB_CTL : across ? SB_HORZ : SB_VERT, &si))
            r->picked_value = r->scroll_code == SB_THUMBTRACK ? si.nTrackPos : si.nPos;
    }
}

// Returns 1 to let the message be dispatched and 0 when the handler stopped it. A swallowed key
// returns 1 without dispatching an event.
int make_event(const MSG* msg, uint32_t flags, uint32_t type) {
    view::NativeEvent r;
    r.type = type;
    uint32_t bits = 0;
    switch (type) {
    case EVT_OVER: bits = flags; break;
    case EVT_KEY_DOWN: case EVT_KEY_UP: {
        uint32_t vk = uint32_t(msg->wParam) & 0xFFFF;
        uint32_t side = vk;
        // Shift's side comes from its scan code (lParam bits 16 to 23); other keys use the
        // extended-key bit 24.
        if (vk == VK_SHIFT) side = MapVirtualKeyW((uint32_t(msg->lParam) >> 16) & 0xFF, MAPVK_VSC_TO_VK_EX);
        else side = side_key(vk, 0, (msg->lParam >> 24) & 1);
        // The top bit of the mapped character marks a dead key and is masked off.
        uint32_t mapped = MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR) & 0x7FFFFFFF;
        KeyOutcome k = key_down_up(st.keys, vk, side, mapped, event_modifiers() & 0xFFC00000, type == EVT_KEY_DOWN);
        if (k.swallowed) return 1;
        bits = k.bits;
        break;
    }
    case EVT_KEY: {
        uint32_t mods = st.stored_modifiers != -1 ? uint32_t(st.stored_modifiers) : live_key_flags(true);
        // With a key word already recorded, a WM_KEYDOWN's second event reuses it instead of
        // reading a character.
        if (st.keys.last_key != -1 && msg->message == WM_KEYDOWN) {
            bits = mods | uint32_t(st.keys.last_key);  // a key word's second event
        } else {
            KeyOutcome k = key_char(st.keys, uint32_t(msg->wParam) & 0xFFFF, mods);
            if (k.swallowed) return 1;
            bits = k.bits;
        }
        break;
    }
    // The index is shifted by one: flags 0 gives 1.
    case EVT_SELECT: bits = (flags + 1) & 0xFFFF; break;
    case EVT_CHANGE: bits = flags & 0xFFFF; break;
    case EVT_CLICK: bits = live_key_flags(false); break;
    case EVT_MENU: bits = flags & 0xFFFF; break;
    case EVT_DOWN: case EVT_UP: case EVT_MID_DOWN: case EVT_MID_UP: case EVT_ALT_DOWN: case EVT_ALT_UP:
    case EVT_DBL_CLICK: case EVT_WHEEL:
        bits = flags | live_key_flags(false);
        break;
    default: break;
    }
    r.flags = bits;
    // A key word is looked up only when a key was recorded. key_none marks an EVT_KEY whose key
    // has no word.
    if ((type == EVT_KEY || type == EVT_KEY_DOWN || type == EVT_KEY_UP) && st.keys.last_key != -1) {
        r.key_word = key_word(uint32_t(st.keys.last_key));
        r.key_none = !r.key_word && type == EVT_KEY;
    }
    r.face = face_id_of_message(msg);
    HWND root = msg->hwnd ? GetAncestor(msg->hwnd, GA_ROOT) : nullptr;
    // The window is the face of the root ancestor, or 0 when that root is no face of ours.
    r.window = root ? face_id_of_window(root) : 0;
    fill_picked(msg, st.extras, &r);
    // An offset given by the caller wins over the message's point.
    if (st.extras.has_offset) {
        r.offset_is_pair = st.extras.offset_is_pair;
        r.x = st.extras.x;
        r.y = st.extras.y;
    } else if (is_mouse_type(type) || type == EVT_KEY || type == EVT_KEY_DOWN || type == EVT_KEY_UP ||
               type == EVT_MENU) {
        POINT p{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
        // Keys, menus, the wheel and a mouse leave take the cursor point converted to client
        // coordinates, since their lParam carries no client point.
        if (!is_mouse_type(type) || type == EVT_WHEEL || msg->message == WM_MOUSELEAVE) {
            p = msg->pt;
            if (msg->hwnd) ScreenToClient(msg->hwnd, &p);
        }
        r.x = to_logical(p.x, st.facts.scale);
        r.y = to_logical(p.y, st.facts.scale);
    }
    bool go_on = view::dispatch_native(r);
    LoopCounters& loops = loop_counters();
    // A quit asked for during the handler becomes a real WM_QUIT only after dispatch returns.
    if (loops.quit_posted) {
        loops.quit_posted = false;
        PostQuitMessage(0);
    }
    return go_on ? 1 : 0;
}

int make_event_at(const MSG* msg, uint32_t type, double x, double y, bool is_pair) {
    EventExtras e;
    e.has_offset = true;
    e.x = x;
    e.y = y;
    e.offset_is_pair = is_pair;
    return make_event_with(msg, 0, type, e);
}

int make_event_with(const MSG* msg, uint32_t flags, uint32_t type, const EventExtras& extras) {
    // Saved and restored: a handler may make events of its own meanwhile.
    EventExtras saved = st.extras;
    st.extras = extras;
    int r = make_event(msg, flags, type);
    st.extras = saved;
    return r;
}

MSG message_for(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    MSG msg{};
    // Only when the current message is the same window and message are its other fields kept.
    if (st.current && st.current->hwnd == w && st.current->message == m) msg = *st.current;
    msg.hwnd = w;
    msg.message = m;
    msg.wParam = wp;
    msg.lParam = lp;
    if (st.current) {
        msg.pt = st.current->pt;
        msg.time = st.current->time;
    } else {
        DWORD pos = GetMessagePos();
        msg.pt = {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
        msg.time = DWORD(GetMessageTime());
    }
    return msg;
}

// ------------------------------------------------------------------ pre-processing

int pre_process(MSG* msg) {
    uint32_t wp = uint32_t(msg->wParam);
    switch (msg->message) {
    case WM_KEYDOWN: {
        int r = make_event(msg, 0, EVT_KEY_DOWN);
        // The character event follows only when the key-down was not stopped and the recorded key
        // is no modifier.
        if (r && st.keys.last_key != -1 && !is_modifier_key(uint32_t(st.keys.last_key))) r = make_event(msg, 0, EVT_KEY);
        return r;
    }
    case WM_SYSKEYDOWN: return make_event(msg, 0, EVT_KEY_DOWN);
    case WM_KEYUP: case WM_SYSKEYUP: return make_event(msg, 0, EVT_KEY_UP);
    case WM_CHAR:
        // Clearing last_key makes make_event read the character through key_char.
        st.keys.last_key = -1;
        return make_event(msg, 0, EVT_KEY);
    default: break;
    }
    // Key messages returned above, so from here flags combine the mouse buttons in wParam with the
    // live modifier keys.
    uint32_t flags = mouse_flags(wp) | live_key_flags(true);
    switch (msg->message) {
    case WM_MOUSEMOVE: {
        // A repeated position returns 0: the message is not dispatched.
        if (msg->lParam == st.last_mouse) return 0;
        st.last_mouse = msg->lParam;
        bool all_over = GetWindowLongPtrW(msg->hwnd, slot_offset(Slot::flags)) & FACE_ALL_OVER;
        // A disabled window gets nothing. FACE_ALL_OVER sends an event on every move; other faces
        // get one only on entering.
        if (IsWindowEnabled(msg->hwnd) && (msg->hwnd != st.hovered || all_over)) {
            if (msg->hwnd != st.hovered) {
                // Leave tracking is asked for once per window entered; WM_MOUSELEAVE below then
                // clears `hovered`.
                TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, msg->hwnd, 0};
                TrackMouseEvent(&t);
            }
            st.hovered = msg->hwnd;
            make_event(msg, flags, EVT_OVER);
        }
        return 1;
    }
    case WM_LBUTTONDOWN: {
        st.menus.clear_context_point();
        HWND saved = st.pressed;
        st.pressed = msg->hwnd;
        int r = make_event(msg, flags, EVT_DOWN);
        st.pressed = saved;
        return r;
    }
    case WM_LBUTTONUP: {
        HWND saved = st.released;
        st.released = msg->hwnd;
        // A base face gives up the capture before its up event.
        if (window_is(msg->hwnd, ViewType::base)) ReleaseCapture();
        int r = make_event(msg, flags, EVT_UP);
        st.released = saved;
        return r;
    }
    case WM_LBUTTONDBLCLK:
        st.menus.clear_context_point();
        // A double click first makes a down event, then the double-click event, and is always
        // dispatched.
        make_event(msg, 0, EVT_DOWN);
        make_event(msg, flags, EVT_DBL_CLICK);
        return 1;
    case WM_RBUTTONDOWN: {
        // While any window holds the capture, the right press makes no event but is still
        // dispatched.
        if (GetCapture()) return 1;
        POINT p{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
        ClientToScreen(msg->hwnd, &p);
        st.menus.press_at(p.x, p.y);
        int r = make_event(msg, flags, EVT_ALT_DOWN);
        // Unless the handler stopped it, the face's context menu opens.
        if (r && window_hooks.show_context_menu(msg->hwnd, p.x, p.y)) st.menus.context_menu_shown = true;
        // Once a context menu has been shown, the press is not dispatched.
        return st.menus.context_menu_shown ? 0 : r;
    }
    case WM_RBUTTONUP: return make_event(msg, flags, EVT_ALT_UP);
    case WM_MBUTTONDOWN: return make_event(msg, flags, EVT_MID_DOWN);
    case WM_MBUTTONUP: return make_event(msg, flags, EVT_MID_UP);
    // Only the button flags are passed here, because make_event adds the live keys for the wheel
    // itself.
    case WM_MOUSEWHEEL: return make_event(msg, mouse_flags(wp), EVT_WHEEL);
    case WM_XBUTTONDOWN: return make_event(msg, flags, EVT_AUX_DOWN);
    case WM_XBUTTONUP: return make_event(msg, flags, EVT_AUX_UP);
    case WM_MOUSELEAVE:
        st.last_mouse = -1;
        make_event(msg, flags | FLAG_AWAY, EVT_OVER);
        if (st.hovered == msg->hwnd) st.hovered = nullptr;
        return 1;
    // Any other message is dispatched unchanged.
    default: return 1;
    }
}

// ------------------------------------------------------------------ the loop


bool do_events(bool no_wait) {
    // Saved and restored, so a loop run from inside send_event's processing sees live keys and
    // hands the stored ones back afterwards.
    int32_t saved_modifiers = st.stored_modifiers;
    st.stored_modifiers = -1;
    LoopCounters& loops = loop_counters();
    if (!no_wait) loops.loop_started();
    bool took = false;
    MSG msg;
    // Without waiting, everything pending is dispatched: what was posted
    // before the pass began (what handlers post meanwhile waits for the next).
    DWORD began = GetTickCount();
    for (;;) {
        if (no_wait) {
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) break;
            // A non-waiting pass that meets WM_QUIT puts it back, so the waiting loop it belongs
            // to still ends.
            if (msg.message == WM_QUIT) {
                // Not ours to take: the loop it was posted for still waits.
                PostQuitMessage(int(msg.wParam));
                took = true;
                break;
            }
        } else if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
            break;
        }
        took = true;
        // pre_process answers 1 or more for messages that go on to the window procedures.
        if (pre_process(&msg) >= 1) {
            // Saved, because dispatching can run a nested loop that sets its own current message.
            MSG* saved = st.current;
            st.current = &msg;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            st.current = saved;
        }
        // The signed difference survives tick-count wraparound. Began 100 and a message time of
        // 101 ends the pass.
        if (no_wait && LONG(msg.time - began) > 0) break;
    }
    if (!no_wait) {
        loops.loop_ended();
        if (loops.quit_posted) {
            loops.quit_posted = false;
            PostQuitMessage(0);
        }
    }
    st.stored_modifiers = saved_modifiers;
    return took;
}

void exit_event_loop() {
    LoopCounters& loops = loop_counters();
    // When the counters mark a quit as posted, it becomes a WM_QUIT at once.
    loops.post_quit();
    if (loops.quit_posted) {
        loops.quit_posted = false;
        PostQuitMessage(0);
    }
}

// ------------------------------------------------------------------ OS-send-event

bool send_event(const view::SentEvent& event, bool post) {
    SendInput in;
    in.type = event.record.type;
    in.bits = event.record.flags;
    in.scale = st.facts.scale;
    in.has_offset = event.has_offset;
    in.x = event.record.x;
    in.y = event.record.y;
    in.has_picked = event.has_picked;
    in.picked = int32_t(event.record.picked_value);
    uint32_t ch = in.bits & EVENT_CODE_MASK;
    // Key down and up carry the character's virtual key, the low byte of VkKeyScanW.
    if (in.type == EVT_KEY_DOWN || in.type == EVT_KEY_UP) in.key_code = uint32_t(VkKeyScanW(wchar_t(ch))) & 0xFF;
    // A character with control held is sent as its control character.
    if (in.type == EVT_KEY && (in.bits & FLAG_CONTROL)) in.bits = (in.bits & ~EVENT_CODE_MASK) | control_character(ch);
    SendPacket p = pack_send_event(in);
    if (!p.ok) return false;
    HWND w = window_of(event.window);
    MSG msg{};
    msg.hwnd = w;
    msg.message = p.message;
    msg.wParam = p.wparam;
    msg.lParam = LPARAM(int32_t(p.lparam));
    msg.time = GetMessageTime();
    POINT pt{p.px, p.py};
    if (p.screen_point) {
        ClientToScreen(w, &pt);
        // A wheel message carries screen coordinates, so its lParam is repacked from the converted
        // point.
        if (p.message == WM_MOUSEWHEEL) msg.lParam = LPARAM(int32_t(pack_point(pt.x, pt.y)));
        msg.pt = pt;
    } else {
        ClientToScreen(w, &pt);
        msg.pt = pt;
    }
    // Resetting this keeps a sent move from being dropped as a repeat of the last position.
    if (p.mouse_move) st.last_mouse = -1;
    // A posted event goes through the loop later and gets the modifiers live then, not the stored
    // ones.
    if (post) return PostMessageW(w, msg.message, msg.wParam, msg.lParam) != 0;
    int32_t saved = st.stored_modifiers;
    bool key = in.type == EVT_KEY || in.type == EVT_KEY_DOWN || in.type == EVT_KEY_UP;
    // A key event's own modifiers stand in for the keyboard's while it is processed.
    if (key) st.stored_modifiers = int32_t(in.bits & STORED_KEY_MASK);
    // Sent directly through pre_process: its events are made here, and the window procedures never
    // see the message.
    pre_process(&msg);
    st.stored_modifiers = saved;
    return true;
}

// ------------------------------------------------------------------ windows

void refresh_window(uint32_t handle) { UpdateWindow(window_of(handle)); }

namespace {

// Milliseconds on the performance counter, for pacing redraws.
double pacing_clock() {
    static MsClock clock;
    static bool started = false;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // The counter's frequency is read once, on the first call, and elapsed time counts from that
    // call.
    if (!started) {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        clock.start(now.QuadPart, frequency.QuadPart);
        started = true;
    }
    return clock.elapsed(now.QuadPart);
}

}  // namespace

// Paints the face's window now, unless it painted a moment ago: then it is
// only invalidated, and painted by a later redraw or when the loop idles.
void redraw(uint32_t handle) {
    // One pacing record for all faces; it keeps track per handle.
    static RedrawPacing pacing;
    HWND w = window_of(handle);
    // Always invalidated, so a skipped paint still happens later.
    InvalidateRect(w, nullptr, FALSE);
    double start = pacing_clock();
    if (!pacing.paint_now(handle, start)) return;
    UpdateWindow(w);
    // Both the start and the end of the paint are recorded, so pacing can weigh how long painting
    // took.
    pacing.painted(handle, start, pacing_clock());
}

}  // namespace tev::gui_windows
