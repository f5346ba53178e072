// The TevWindow/TevPanel procedure: messages of top-level windows and panels,
// and the notifications of the controls inside them, as events.
#include "gui-windows/win_window_proc.h"
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>
#include <cstring>
#include "datatypes/block.h"
#include "datatypes/event.h"
#include "datatypes/pair.h"
#include "gui-windows/coords.h"
#include "gui-windows/scroll_rules.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_base_faces.h"
#include "gui-windows/win_controls.h"
#include "gui-windows/win_hooks.h"
#include "gui-windows/win_window_words.h"
#include "gui-windows/window_slots.h"
#include "view/backend.h"
#include "view/face_flags.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
#ifndef WM_GESTURE
#define WM_GESTURE 0x0119
#endif

namespace tev::gui_windows {


namespace {



// The border offset of a top-level window: window origin minus client origin, cached.
POINT border_offset(HWND w) {
    // The slot starts at 0, which means not yet measured; an offset of exactly (0, 0) also packs
    // to 0, so such a window measures again on each call.
    LONG_PTR cached = slot(w, Slot::border_offset);
    if (!cached) {
        RECT wr{};
        GetWindowRect(w, &wr);
        POINT c{0, 0};
        ClientToScreen(w, &c);
        // Packs x into the high 16 bits and y into the low 16, each as a signed 16-bit value; e.g.
        // a window left 8 pixels before its client area gives -8, kept as 0xFFF8 in the high half.
        cached = LONG_PTR((uint32_t(uint16_t(int16_t(wr.left - c.x))) << 16) | uint16_t(int16_t(wr.top - c.y))) | 0;
        set_slot(w, Slot::border_offset, cached ? cached : 0);
    }
    // Each half is read back through int16_t so negative offsets return intact: 0xFFF8 comes back
    // as -8.
    return POINT{int16_t(uint32_t(cached) >> 16), int16_t(uint32_t(cached) & 0xFFFF)};
}

// Called only for top-level windows, from WM_MOVE and WM_SIZE; lp carries the client origin or the
// client size in pixels.
LRESULT on_move_size(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // A minimized window reports a size of 0 x 0, which is not passed on to the face.
    if (wp == SIZE_MINIMIZED && m == WM_SIZE) return 0;
    int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
    // A client origin far off every screen on both axes is not reported as a move.
    if (x < -9999 && y < -9999) return 0;
    MSG msg = message_for(w, m, wp, lp);
    double s = scale();
    // While the user drags, each step is `moving` or `resizing`; the drag's
    // one `move` or `resize` comes when it ends (WM_EXITSIZEMOVE).
    bool interactive = slot(w, Slot::step_kind) != 0;
    // WM_MOVE gives the client area's origin; adding the cached border offset turns it into the
    // window's own origin, which the face's offset describes.
    if (m == WM_MOVE) {
        POINT b = border_offset(w);
        // The raw lParam is kept as it came, before any conversion to logical units.
        set_slot(w, Slot::last_position, lp);
        double lx = to_logical(x + b.x, s), ly = to_logical(y + b.y, s);
        view::face_moved(face_id_of_window(w), lx, ly);
        make_event_at(&msg, interactive ? EVT_MOVING : EVT_MOVE, lx, ly, false);
    } else {
        // SIZE_WAS_PAIR says whether the face's size was given as a pair, so the event reports it
        // in the same datatype.
        bool as_pair = slot(w, Slot::size_flags) & SIZE_WAS_PAIR;
        double lx = to_logical(x, s), ly = to_logical(y, s);
        view::face_resized(face_id_of_window(w), lx, ly);
        bool maximized = wp == SIZE_MAXIMIZED;
        // A maximize is never a drag step, so it reports `resize` even while a drag is marked as
        // under way.
        make_event_at(&msg, interactive && !maximized ? EVT_RESIZING : EVT_RESIZE, lx, ly, as_pair);
        // A handler of the first may have closed the window.
        if (face_id_of_window(w) && (!interactive || maximized)) make_event_at(&msg, EVT_RESIZE, lx, ly, as_pair);
    }
    return 0;
}

// Handles both a window's own scroll bars (lp null) and scroll bar or slider controls (lp the
// control); only a control's change also updates its face.
LRESULT on_scroll(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    HWND control = reinterpret_cast<HWND>(lp);
    MSG msg = message_for(w, m, wp, lp);
    // With no control, the scroll comes from the window's own bars and becomes a plain `scroll`
    // event on the window.
    if (!control) {
        make_event(&msg, 0, EVT_SCROLL);
        return 0;
    }
    uint32_t id = face_id_of_window(control);
    if (!id) return 0;
    if (window_is(control, ViewType::slider)) {
        // The view layer answers false when the slider's value did not change; then no `change`
        // event follows.
        if (!view::slider_moved(id, double(SendMessageW(control, TBM_GETPOS, 0, 0)))) return 0;
    } else {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
        GetScrollInfo(control, SB_CTL, &si);
        int code = LOWORD(wp);
        // The end of a scroll gesture carries no new position and raises nothing.
        if (code == SB_ENDSCROLL) return 0;
        view::ScrollerSteps steps = view::scroller_steps(id);
        // The thumb's track position sits in HIWORD(wp) as 16 bits and is sign-extended;
        // scroll_step combines it with the range, the current position and the face's line and
        // page steps.
        ScrollStep st = scroll_step(code, si.nMin, si.nMax, si.nPos, int32_t(int16_t(HIWORD(wp))), steps.line, steps.page);
        si.fMask = SIF_POS;
        si.nPos = st.position;
        // The control keeps its position inside its range and page, so the position is read back
        // and the ratios come from the value it actually holds, not the one asked for.
        SetScrollInfo(control, SB_CTL, &si, TRUE);
        GetScrollInfo(control, SB_CTL, &si);
        ScrollRatios ratios = scroll_ratios(si.nMin, si.nMax, si.nPos, int32_t(si.nPage));
        view::scroller_moved(id, ratios.data, ratios.selected);
    }
    // The `change` event targets the control, not the window that received the message.
    msg.hwnd = control;
    make_event(&msg, 0, EVT_CHANGE);
    return 0;
}

LRESULT on_command(HWND w, WPARAM wp, LPARAM lp) {
    HWND control = reinterpret_cast<HWND>(lp);
    uint32_t code = HIWORD(wp);
    if (!control) {
        // A null lParam means a menu or accelerator command; menu_state decides whether the id is
        // one of this back end's menu entries before the hook sees it.
        if (menu_state().takes_command(LOWORD(wp), uintptr_t(lp))) window_hooks.menu_command(w, LOWORD(wp));
        return 0;
    }
    if (!face_id_of_window(control)) return 0;
    // Only a button's click becomes a `click` here; every other control notification goes to the
    // control_command hook with its code.
    if (code == BN_CLICKED && window_is(control, ViewType::button)) {
        MSG msg = message_for(control, WM_COMMAND, wp, lp);
        make_event(&msg, 0, EVT_CLICK);
    } else {
        window_hooks.control_command(w, control, code);
    }
    return 0;
}

// wp's low word is the new DPI and lp the rectangle the system suggests for the new scale.
LRESULT on_dpi_changed(HWND w, WPARAM wp, LPARAM lp, bool is_window) {
    view::WindowFacets facets = view::window_facets(face_id_of_window(w));
    if (!facets.has_state) return 0;
    if (is_window && facets.parent_is_face) move_to_screen_of_monitor(w);
    // The new DPI is made current before the resize and the new layout, so that scale() answers
    // with it during both.
    set_current_dpi(LOWORD(wp));
    const RECT* r = reinterpret_cast<const RECT*>(lp);
    if (r) SetWindowPos(w, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (is_window) lay_out_again(w);
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    return 0;
}

// Looked up: the program starts on systems without touch input too.
bool gesture_facts(LPARAM lp, GestureFacts* out) {
    using Fn = BOOL(WINAPI*)(HGESTUREINFO, PGESTUREINFO);
    // Static, so the lookup is done once, on the first gesture.
    static Fn get_info = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetGestureInfo")));
    GESTUREINFO gi{};
    gi.cbSize = sizeof gi;
    // Fails when the function is absent or when the call cannot read the gesture's handle; then no
    // gesture events are made.
    if (!get_info || !get_info(reinterpret_cast<HGESTUREINFO>(lp), &gi)) return false;
    out->id = gi.dwID;
    out->x = gi.ptsLocation.x;
    out->y = gi.ptsLocation.y;
    out->arguments = gi.ullArguments;
    return true;
}

}  // namespace

LRESULT CALLBACK window_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    view::ReportsAtOnce at_once;
    // The face id passed at creation arrives in lpCreateParams and is tied to the window before
    // any other message looks for its face.
    if (m == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        take_view_being_made(w, uint32_t(uintptr_t(cs->lpCreateParams)));
        return DefWindowProcW(w, m, wp, lp);
    }
    // a face unviewed has left its window before the window goes: its target goes all the same
    if (m == WM_DESTROY && slot(w, Slot::render_target)) window_hooks.drop_render_target(w);
    // A window with no face id (before creation has finished or after its face left) gets only the
    // default processing.
    if (!face_id_of_window(w)) return DefWindowProcW(w, m, wp, lp);
    bool is_window = window_is(w, ViewType::window);
    LRESULT result = 0;
    bool handled = true;
    switch (m) {
    case WM_DESTROY:
        // The face's data is released, and the default processing still runs afterwards.
        release_face_data(w);
        handled = false;
        break;
    case WM_SIZE: {
        RECT r{};
        GetClientRect(w, &r);
        // A render target is resized to the new client size before the window is repainted.
        if (slot(w, Slot::render_target)) window_hooks.swap_chain_resize(w, r.right, r.bottom);
        InvalidateRect(w, nullptr, TRUE);
        if (is_window) result = on_move_size(w, m, wp, lp);
        break;
    }
    case WM_MOVE:
        if (is_window) result = on_move_size(w, m, wp, lp);
        else handled = false;
        break;
    case WM_ENTERSIZEMOVE:
        if (!is_window) { handled = false; break; }
        // Marks the drag as interactive so on_move_size reports steps; a later WM_SIZING changes
        // the mark to STEP_RESIZING.
        set_slot(w, Slot::step_kind, STEP_MOVING);
        break;
    case WM_EXITSIZEMOVE: {
        if (!is_window) { handled = false; break; }
        LONG_PTR kind = slot(w, Slot::step_kind);
        // Cleared before the events are made, so any move or size that a handler causes counts as
        // non-interactive.
        set_slot(w, Slot::step_kind, 0);
        MSG msg = message_for(w, m, wp, lp);
        bool resized = kind == STEP_RESIZING;
        // The drag's end reports where its steps left the face, in kind.
        view::WindowFacets f = view::window_facets(face_id_of_window(w));
        // The facets hold where the drag's steps left the face, already in logical units and with
        // the datatype the face was given.
        if (resized) make_event_at(&msg, EVT_RESIZE, f.width, f.height, f.size_is_pair);
        else make_event_at(&msg, EVT_MOVE, f.x, f.y, f.offset_is_pair);
        break;
    }
    case WM_MOVING: case WM_SIZING: {
        if (!is_window) { handled = false; break; }
        const RECT* r = reinterpret_cast<const RECT*>(lp);
        set_slot(w, Slot::step_kind, m == WM_MOVING ? STEP_MOVING : STEP_RESIZING);
        MSG msg = message_for(w, m, wp, lp);
        double s = scale();
        if (m == WM_MOVING) {
            view::face_moved(face_id_of_window(w), to_logical(r->left, s), to_logical(r->top, s));
            make_event_at(&msg, EVT_MOVING, to_logical(r->left, s), to_logical(r->top, s), false);
        } else {
            RECT frame{0, 0, 0, 0};
            // Adjusting an empty rectangle gives the frame's thickness alone; e.g. a dragged
            // rectangle 816 pixels wide with a 16-pixel frame leaves a client width of 800.
            AdjustWindowRectEx(&frame, DWORD(GetWindowLongW(w, GWL_STYLE)), FALSE, DWORD(GetWindowLongW(w, GWL_EXSTYLE)));
            double cw = to_logical((r->right - r->left) - (frame.right - frame.left), s);
            double ch = to_logical((r->bottom - r->top) - (frame.bottom - frame.top), s);
            view::face_resized(face_id_of_window(w), cw, ch);
            make_event_at(&msg, EVT_RESIZING, cw, ch, false);
        }
        // TRUE tells the system that the message was processed.
        result = 1;
        break;
    }
    case WM_ACTIVATE: {
        if (!is_window) { handled = false; break; }
        MSG msg = message_for(w, m, wp, lp);
        if (LOWORD(wp) != WA_INACTIVE) {
            // The activated window's DPI becomes the current one, so later events and layout use
            // its scale.
            set_current_dpi(dpi_of_window(w));
            make_event(&msg, 0, EVT_FOCUS);
            restore_focus(w);  // nothing when a handler closed the window
        } else {
            make_event(&msg, 0, EVT_UNFOCUS);
            handled = false;
        }
        break;
    }
    case WM_CLOSE:
        // A window the back end is itself closing goes on to the default processing, which
        // destroys it.
        if (slot(w, Slot::resource) == CLOSING) { handled = false; break; }
        if (is_window) {
            SetFocus(w);
            MSG msg = message_for(w, m, wp, lp);
            // When make_event answers 0, the current message is cleared and the message loop is
            // asked to end; a panel's close is swallowed.
            if (make_event(&msg, 0, EVT_CLOSE) == 0) {
                current_message() = nullptr;
                PostQuitMessage(0);
            }
        }
        break;
    // The command is also passed on to the default processing.
    case WM_COMMAND: result = on_command(w, wp, lp); handled = false; break;
    case WM_NOTIFY: {
        const NMHDR* h = reinterpret_cast<const NMHDR*>(lp);
        handled = false;
        if (h && window_is(h->hwndFrom, ViewType::tab_panel)) result = window_hooks.tab_notify(w, h), handled = true;
        else if (h && window_is(h->hwndFrom, ViewType::calendar)) result = window_hooks.calendar_notify(w, h), handled = true;
        break;
    }
    case WM_HSCROLL: case WM_VSCROLL: result = on_scroll(w, m, wp, lp); break;
    case WM_ERASEBKGND: {
        // A face that draws reports its background as already erased, so the system does not paint
        // over it.
        if (view::face_id_draws(face_id_of_window(w))) result = 1;
        else if (window_hooks.erase_background(w, reinterpret_cast<HDC>(wp))) result = 1;
        else handled = false;
        break;
    }
    case WM_SHOWWINDOW:
        // a layered window gets no WM_PAINT until it has shown something
        if (wp && (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED)) window_hooks.paint(w, face_id_of_window(w));
        handled = false;
        break;
    case WM_PAINT: {
        uint32_t id = face_id_of_window(w);
        // When no renderer painted, BeginPaint and EndPaint still validate the update region, or
        // WM_PAINT would keep coming.
        if (!window_hooks.paint(w, id)) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            // A panel's image shows whether or not a renderer draws.
            view::FacePaint look;
            if (dc && window_is(w, ViewType::panel) && view::face_paint_of(id, &look) && look.image)
                base_paint_window(w, dc, id);
            EndPaint(w, &ps);
        }
        break;
    }
    case WM_SETCURSOR: {
        // Only a slot that holds a cursor, and only over the client area:
        // elsewhere (borders, controls without one) the system's own.
        HWND child = reinterpret_cast<HWND>(wp);
        // For WM_SETCURSOR, wp is the window under the pointer, which may be a child control.
        LONG_PTR cursor = child ? slot(child, Slot::cursor) : 0;
        wchar_t name[32] = {};
        if (child) GetClassNameW(child, name, 32);
        // Only windows of this back end's classes, whose names start with "Tev", keep a cursor in
        // that slot.
        cursor = (std::wcsncmp(name, L"Tev", 3) == 0) ? cursor : 0;
        // The pointer-over bit is masked off, leaving only the cursor's handle.
        uintptr_t handle = uintptr_t(cursor) & ~CURSOR_OVER_BIT;
        if (handle && LOWORD(lp) == HTCLIENT) {
            SetCursor(reinterpret_cast<HCURSOR>(handle));
            result = 1;
        } else {
            handled = false;
        }
        break;
    }
    case WM_ENTERMENULOOP:
        // wp is 0 for a menu bar's loop and nonzero for a popup menu, so only a menu bar clears
        // the context menu's point.
        if (!wp) menu_state().clear_context_point();
        handled = false;
        break;
    case WM_MENUSELECT:
        // Menu item, menu flags and the menu's handle, recorded so that a later WM_COMMAND can be
        // matched to its entry.
        menu_state().select(LOWORD(wp), HIWORD(wp), uintptr_t(lp));
        handled = false;
        break;
    // Capturing the mouse makes the matching button-up reach this window even when it comes
    // outside it.
    case WM_LBUTTONDOWN: SetCapture(w); break;
    case WM_LBUTTONUP: ReleaseCapture(); break;
    case WM_GETMINMAXINFO: {
        handled = false;
        if (!is_window) break;
        auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
        view::WindowFacets f = view::window_facets(face_id_of_window(w));
        // The face's size plus the frame is the window size that the face needs.
        RECT frame{0, 0, to_pixels(f.width, scale()), to_pixels(f.height, scale())};
        AdjustWindowRectEx(&frame, DWORD(GetWindowLongW(w, GWL_STYLE)), FALSE, DWORD(GetWindowLongW(w, GWL_EXSTYLE)));
        LONG fw = frame.right - frame.left, fh = frame.bottom - frame.top;
        // The maximized and tracking limits are only ever raised, so a face larger than the screen
        // can still keep its own size.
        if (mm->ptMaxSize.x < fw) mm->ptMaxSize.x = fw;
        if (mm->ptMaxSize.y < fh) mm->ptMaxSize.y = fh;
        if (mm->ptMaxTrackSize.x < fw) mm->ptMaxTrackSize.x = fw;
        if (mm->ptMaxTrackSize.y < fh) mm->ptMaxTrackSize.y = fh;
        break;
    }
    case WM_WINDOWPOSCHANGED:
        // Layered bases are pop-ups on every system: they follow whatever holds them.
        window_hooks.layered_follow(w);
        handled = false;
        break;
    case WM_DPICHANGED: result = on_dpi_changed(w, wp, lp, is_window); break;
    case WM_THEMECHANGED:
        if (is_window) lay_out_again(w);
        handled = false;
        break;
    case WM_DISPLAYCHANGE:
        // The platform's screen list is refreshed before every child is redrawn for the new
        // display.
        view::call_platform_member("refresh-screens");
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        break;
    case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORSTATIC:
        // Falls through to the default processing when control_colors_of sets no colors.
        handled = control_colors_of(m, reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), &result);
        break;
    case WM_GESTURE: {
        GestureFacts g;
        // The events are made from the gesture's id, location and arguments; lp is passed on as
        // well.
        if (gesture_facts(lp, &g)) gesture_events(w, g, lp);
        handled = false;  // default processing closes the gesture's handle
        break;
    }
    default: handled = false;
    }
    return handled ? result : DefWindowProcW(w, m, wp, lp);
}

// A window shown comes to the front with the keyboard focus on its
// `selected` face: its activation alone leaves the focus on the window.
void show_window(uint32_t handle) {
    // The face's 32-bit value is widened back to the window handle.
    HWND w = window_of(handle);
    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
    SetForegroundWindow(w);
    // Activation alone leaves the focus on the window itself, so the `selected` face is given the
    // focus here.
    restore_focus(w);
    // The shown window's DPI becomes current, as activating it would make it.
    set_current_dpi(dpi_of_window(w));
}

}  // namespace tev::gui_windows
