// The controls inside a window: their notifications as events, their
// colours, the edit controls' selection, paste and limit; gestures,
// and laying a window out again for a new DPI or theme.
#include "gui-windows/win_controls.h"
#include <commctrl.h>
#include <windowsx.h>
#include "datatypes/event.h"
#include "datatypes/string.h"
#include "gui-windows/control_rules.h"
#include "gui-windows/coords.h"
#include "gui-windows/edit_text.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_hooks.h"
#include "gui-windows/win_native_views.h"
#include "gui-windows/win_window_words.h"
#include "gui-windows/window_slots.h"
#include "view/backend.h"
#include "view/face_flags.h"

namespace tev::gui_windows {

using enum view::FaceFlag;

namespace {

// Reads the button's check through BM_GETCHECK. Any answer other than CHECK_ON or CHECK_MIXED, the
// unchecked one included, counts as off.
view::CheckState check_state(HWND control) {
    switch (uint32_t(SendMessageW(control, BM_GETCHECK, 0, 0))) {
    case CHECK_ON: return view::CheckState::on;
    case CHECK_MIXED: return view::CheckState::mixed;
    default: return view::CheckState::off;
    }
}

// The window that holds the control (its root owner) keeps the control's face in `selected`.
void select_in_window(HWND control) {
    // A control that is its own root owner has no window face above it to record the selection, so
    // nothing is recorded.
    HWND root = GetAncestor(control, GA_ROOTOWNER);
    if (root && root != control) view::control_focused(face_id_of_window(root), face_id_of_window(control));
}

int send(HWND control, WPARAM wp, LPARAM lp, uint32_t type, uint32_t flags = 0) {
    // Wraps the notification as the WM_COMMAND the window would have received and returns
    // make_event's answer. Callers read a nonzero answer as "go on"; `flags` carries extra data
    // such as a list index.
    MSG msg = message_for(control, WM_COMMAND, wp, lp);
    return make_event(&msg, flags, type);
}

// Faces flagged FACE_NO_SYNC keep their `text` when the control's text changes.
bool no_sync(HWND control) { return slot(control, Slot::flags) & FACE_NO_SYNC; }

// The combo box's item `index` as the face's `text`.
void take_item_text(HWND combo, int32_t index) {
    // The length excludes the terminator, so the buffer gets one more unit. On CB_ERR the face's
    // text stays as it was.
    LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(index), 0);
    if (n == CB_ERR) return;
    std::wstring t(size_t(n) + 1, L'\0');
    LRESULT got = SendMessageW(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(t.data()));
    // CB_GETLBTEXT answers the units copied, without the terminator. Cutting the buffer to that
    // count drops the trailing zero; a failed read leaves an empty text.
    t.resize(got == CB_ERR ? 0 : size_t(got));
    set_face_text(combo, t);
}

void list_selection_changed(HWND control, WPARAM wp, LPARAM lp, bool text_list) {
    uint32_t id = face_id_of_window(control);
    int32_t index = int32_t(SendMessageW(control, text_list ? LB_GETCURSEL : CB_GETCURSEL, 0, 0));
    // Only a pick the view layer does not already hold goes on. Re-selecting the current entry
    // sends no events.
    if (!view::pick_is_news(id, index)) return;
    // A drop-down's text takes the chosen item before the handlers run, so EVT_SELECT already sees
    // the new text. An index of -1 (no selection) is skipped.
    if (window_is(control, ViewType::drop_down) && index >= 0) take_item_text(control, index);
    select_in_window(control);
    // The zero-based index rides in the event's flags. The handler's answer decides whether
    // EVT_CHANGE follows.
    bool go_on = send(control, wp, lp, EVT_SELECT, uint32_t(index)) != 0;
    // The handler may have closed the face or chosen another entry.
    if (!view::pick_is_news(id, index)) return;
    // The view layer counts items from one: list index 0 is stored as 1.
    view::item_selected(id, index + 1);
    if (go_on) send(control, wp, lp, EVT_CHANGE);
}

}  // namespace

// ------------------------------------------------------------------ WM_COMMAND

void control_command(HWND, HWND control, uint32_t code) {
    // The same notification code means different things for buttons, lists and combos. The face
    // type chosen below picks the meaning.
    uint32_t id = face_id_of_window(control);
    WPARAM wp = MAKEWPARAM(GetDlgCtrlID(control), code);
    LPARAM lp = reinterpret_cast<LPARAM>(control);
    bool radio = window_is(control, ViewType::radio);
    bool text_list = window_is(control, ViewType::text_list);
    bool combo = window_is(control, ViewType::drop_down) || window_is(control, ViewType::drop_list);
    switch (code) {
    case 0:  // clicked (a button's click is the procedure's)
        if (window_is(control, ViewType::toggle)) {
            view::check_set(id, check_state(control));
            select_in_window(control);
            send(control, wp, lp, EVT_CHANGE);
        } else if (window_is(control, ViewType::check)) {
            // A tri-state check box takes its next state from the view layer's stepping, not from
            // the control. That state is then written back with BM_SETCHECK so the control shows
            // it.
            if (slot(control, Slot::flags) & FACE_TRI_STATE) {
                view::CheckState next = view::check_stepped(id);
                SendMessageW(control, BM_SETCHECK,
                             next == view::CheckState::on ? CHECK_ON : next == view::CheckState::mixed ? CHECK_MIXED : CHECK_OFF, 0);
            } else {
                view::check_set(id, check_state(control));
            }
            select_in_window(control);
            send(control, wp, lp, EVT_CHANGE);
        } else if (radio) {
            // GetKeyState is negative while the key is down. With Tab up and the button reading
            // unchecked after the click, the face is set off and a click event goes out.
            if (check_state(control) == view::CheckState::off && GetKeyState(VK_TAB) >= 0) {
                view::check_set(id, view::CheckState::off);
                select_in_window(control);
                send(control, wp, lp, EVT_CLICK);
            }
        }
        break;
    case 3:
        if (radio) {
            // EVT_CHANGE is sent only when BM_GETSTATE reads zero.
            if (SendMessageW(control, BM_GETSTATE, 0, 0) == 0) send(control, wp, lp, EVT_CHANGE);
        } else if (combo) {
            // Only a combo's 3 is its set-focus: a button's is an unhilite,
            // a list's a cancelled selection, neither of them a focus.
            select_in_window(control);
            send(control, wp, lp, EVT_FOCUS);
        }
        break;
    case EN_CHANGE:
        // The face's `text` is updated before EVT_CHANGE, so the handler reads the new text.
        if (!no_sync(control)) take_control_text(control);
        select_in_window(control);
        send(control, wp, lp, EVT_CHANGE);
        if (window_is(control, ViewType::area)) {
            // After each change an area's limit keeps 16 units of room past its length, and its
            // scrollbars are refreshed for the new text.
            make_text_room(control, 16);
            window_hooks.refresh_area_scrollbars(control);
        }
        break;
    case EN_SETFOCUS: case 4:  // 4: a list's set-focus, a combo's kill-focus
        if (code == 4 && combo) {
            send(control, wp, lp, EVT_UNFOCUS);
            break;
        }
        // On focus, an edit control takes back the selection held in the face's `selected`.
        if (window_is(control, ViewType::field) || window_is(control, ViewType::area)) set_edit_selection(control);
        select_in_window(control);
        send(control, wp, lp, EVT_FOCUS);
        break;
    case EN_KILLFOCUS: send(control, wp, lp, EVT_UNFOCUS); break;
    case 1:  // selection change
        if (text_list || combo) list_selection_changed(control, wp, lp, text_list);
        break;
    case 5:  // a combo's edit changed; a list's kill-focus
        if (text_list) {
            send(control, wp, lp, EVT_UNFOCUS);
        } else if (!radio) {
            if (!no_sync(control)) take_control_text(control);
            select_in_window(control);
            send(control, wp, lp, EVT_CHANGE);
        }
        break;
    default: break;
    }
}

void set_face_text(HWND control, const std::wstring& text) {
    // On Windows wchar_t is 16 bits, so the wide string's units are read in place as UTF-16 units.
    std::u16string_view units(reinterpret_cast<const char16_t*>(text.data()), text.size());
    view::text_typed(face_id_of_window(control), utf16_code_points(units, LoneSurrogate::replace, true));
}

void take_control_text(HWND control) {
    int n = GetWindowTextLengthW(control);
    // The buffer holds at least the terminator, even for an empty or failed length. A negative or
    // zero count from GetWindowTextW leaves an empty text.
    std::wstring t(size_t(n > 0 ? n : 0) + 1, L'\0');
    int got = GetWindowTextW(control, t.data(), n + 1);
    t.resize(size_t(got > 0 ? got : 0));
    set_face_text(control, t);
}

// ------------------------------------------------------------------ WM_CTLCOLOR*

// The colours a control was last described with: its face's `color` behind
// it, its font's `color` for its text.
bool control_colors_of(UINT msg, HDC dc, HWND child, LRESULT* result) {
    const KeptFacets* look = kept_facets(child);
    bool has_font = look && look->has_font_color, has_face = look && look->has_color;
    // Only the low 24 bits of the face's colour are passed on; the top byte is dropped.
    uint32_t font_color = has_font ? look->font_color : 0, face_color = has_face ? look->color & 0xFFFFFF : 0;
    ControlColors c = control_colors(has_font, font_color, has_face, face_color, msg == WM_CTLCOLORSTATIC,
                                     GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW));
    // With no colour to give, false lets the default procedure colour the control.
    if (c.brush == ControlColors::Brush::none) return false;
    if (c.set_text) SetTextColor(dc, c.text);
    if (c.set_background) {
        SetBkColor(dc, c.background);
        // The stock DC_BRUSH paints with the DC's brush colour. That colour is set here so the
        // returned brush fills with the face's colour.
        SetDCBrushColor(dc, c.background);
    }
    if (c.transparent) SetBkMode(dc, TRANSPARENT);
    HBRUSH brush = c.brush == ControlColors::Brush::dc ? static_cast<HBRUSH>(GetStockObject(DC_BRUSH))
                                                       : GetSysColorBrush(COLOR_BTNFACE);
    *result = reinterpret_cast<LRESULT>(brush);
    return true;
}

// ------------------------------------------------------------------ the edit subclass

void take_edit_selection(HWND edit) {
    uint32_t id = face_id_of_window(edit);
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    int32_t first = 0, last = 0;
    // EM_GETSEL gives unit offsets into the control's text. They are turned into `first`/`last`
    // against the face's held text, and `some` false records no pair.
    bool some = selection_from_control(view::text_selection_of(id).text, start, end, &first, &last);
    view::text_selected(id, some, first, last);
}

void set_edit_selection(HWND edit) {
    view::TextSelection held = view::text_selection_of(face_id_of_window(edit));
    ControlSelection c;
    // Without a held pair the control gets a default-constructed ControlSelection.
    if (held.has_pair) c = selection_to_control(held.text, held.first, held.last);
    SendMessageW(edit, EM_SETSEL, c.start, c.end);
}

void make_text_room(HWND edit, uint32_t extra) {
    uint32_t limit = uint32_t(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0));
    uint32_t length = uint32_t(GetWindowTextLengthW(edit));
    uint32_t raised = raised_text_limit(limit, length, extra);
    // EM_SETLIMITTEXT is sent only when raised_text_limit gives a new value.
    if (raised != limit) SendMessageW(edit, EM_SETLIMITTEXT, raised, 0);
}

namespace {

uint32_t clipboard_text_length(HWND owner) {
    // Answers 0 when the clipboard cannot be opened or holds no Unicode text. CloseClipboard runs
    // on every path after a successful open.
    if (!OpenClipboard(owner)) return 0;
    uint32_t n = 0;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            n = uint32_t(lstrlenW(text));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return n;
}

}  // namespace

bool edit_before_base(HWND edit, UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
    bool multi = GetWindowLongW(edit, GWL_STYLE) & ES_MULTILINE;
    switch (msg) {
    case WM_KEYUP: case WM_LBUTTONUP: {
        // A key or click may have moved the caret or selection. For a window with a face, the
        // selection is read into the face and EVT_SELECT is sent; the base procedure still gets
        // the message.
        if (face_id_of_window(edit)) {
            take_edit_selection(edit);
            MSG m = message_for(edit, msg, wp, 0);
            make_event(&m, 0, EVT_SELECT);
        }
        return true;
    }
    case WM_CHAR:
        // In a single-line edit, Enter (13) and Tab (9) are swallowed with result 0, so the
        // control makes no beep or tab character.
        if (!multi && (wp == 13 || wp == 9)) {
            *result = 0;
            return false;
        }
        // In a multiline edit, Ctrl+A (character 1) selects the whole text instead of reaching the
        // base procedure.
        if (multi && wp == 1) {
            SendMessageW(edit, EM_SETSEL, 0, -1);
            *result = 0;
            return false;
        }
        return true;
    // The limit is raised by the clipboard's length before the base procedure pastes, so the paste
    // is not cut at the old limit.
    case WM_PASTE: make_text_room(edit, clipboard_text_length(edit)); return true;
    default: return true;
    }
}

// ------------------------------------------------------------------ gestures

namespace {
// Holds the zoom gesture's running state across messages. It is forgotten at each gesture's begin
// and end, so every zoom starts fresh.
ZoomRatio zoom;
}

void gesture_events(HWND window, const GestureFacts& g, LPARAM lparam) {
    static const uint32_t types[] = {EVT_ZOOM, EVT_PAN, EVT_ROTATE, EVT_TWO_TAP, EVT_PRESS_TAP};
    if (g.id == 1 || g.id == 2) {  // begin, end
        zoom.forget();
        return;
    }
    // Ids 3 to 7 map onto `types` at id minus 3. For example, id 5 gives types[2], EVT_ROTATE; ids
    // outside 1 to 7 send nothing.
    if (g.id < 3 || g.id > 7) return;
    POINT p{g.x, g.y};
    ScreenToClient(window, &p);
    // The child under the point is looked up, skipping hidden and disabled children. The point is
    // then made local to that child (or to the window itself) and turned into logical units by the
    // backend's scale.
    HWND target = ChildWindowFromPointEx(window, p, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
    if (!target) target = window;
    POINT local{g.x, g.y};
    ScreenToClient(target, &local);
    EventExtras e;
    e.has_offset = true;
    double s = backend_facts().scale;
    e.x = to_logical(local.x, s);
    e.y = to_logical(local.y, s);
    double ratio = 0;
    if (g.id == 3) {
        // Zoom reports a ratio as a percent only when zoom.step produces one; otherwise the event
        // carries no picked value.
        bool some = zoom.step(double(g.arguments), &ratio);
        e.picked = some ? EventExtras::Picked::percent : EventExtras::Picked::none;
        e.picked_value = ratio;
    } else {
        e.picked = EventExtras::Picked::integer;
        // Other gestures carry the low 32 bits of the arguments as a signed integer. For example,
        // 0xFFFFFFFF gives -1.
        e.picked_value = double(int32_t(uint32_t(g.arguments)));
    }
    MSG msg = message_for(target, WM_GESTURE, g.id, lparam);
    make_event_with(&msg, 0, types[g.id - 3], e);
}

// ------------------------------------------------------------------ DPI and theme changes

void lay_out_again(HWND window) {
    double scale = backend_facts().scale;
    HFONT control_font = make_control_font(backend_facts().dpi);
    HFONT old = reinterpret_cast<HFONT>(slot(window, Slot::font));
    // The new font is stored before the faces are laid out, so apply_font and the controls see it.
    // The old handle is deleted only after every control has let go of it.
    set_slot(window, Slot::font, reinterpret_cast<LONG_PTR>(control_font));
    view::refresh_platform_info();
    // Each pane's moves go out as one batch: a batch ends where a face's own
    // pane begins or ends.
    HDWP batch = nullptr;
    uint32_t depth = 0;
    bool first = true, skipping = false;
    uint32_t skip_below = 0;  // a face whose view is gone takes its pane with it
    for (const view::ViewToLayOut& v : view::views_to_lay_out(face_id_of_window(window))) {
        // Once a face's window is missing, every deeper entry after it is skipped until one at its
        // depth or shallower comes. For example, a missing window at depth 2 skips depths 3 and 4,
        // but not the next depth 2.
        if (skipping && v.depth > skip_below) continue;
        skipping = false;
        // A change of depth closes the running batch and opens a new one. For example, depths 0,
        // 1, 1, 2 make three batches.
        if (first || v.depth != depth) {
            if (batch) EndDeferWindowPos(batch);
            batch = BeginDeferWindowPos(32);
            depth = v.depth;
            first = false;
        }
        HWND w = window_of(v.window);
        if (!w) {
            skipping = true;
            skip_below = v.depth;
            continue;
        }
        if (window_is(w, ViewType::rich_text)) window_hooks.drop_render_target(w);
        UINT how = SWP_NOZORDER | SWP_NOACTIVATE | (v.sized ? 0 : SWP_NOSIZE);
        int px = to_pixels(v.x, scale), py = to_pixels(v.y, scale);
        int pw = to_pixels(v.width, scale), ph = to_pixels(v.height, scale);
        // DeferWindowPos returns null when it fails. The move is then made at once with
        // SetWindowPos, and later entries of that depth go directly too.
        if (batch) batch = DeferWindowPos(batch, w, nullptr, px, py, pw, ph, how);
        if (!batch) SetWindowPos(w, nullptr, px, py, pw, ph, how);
        window_hooks.apply_font(w, v.face_id, control_font, v.remake_font);
        if (window_is(w, ViewType::group_box)) {
            HWND frame = reinterpret_cast<HWND>(slot(w, Slot::resource));
            if (slot(w, Slot::resource) != CLOSING && frame && IsWindow(frame)) {
                // A group box keeps its frame window in its resource slot. The frame is resized to
                // the box's new size and given the same font, unless the slot reads CLOSING or the
                // frame is gone.
                SetWindowPos(frame, nullptr, 0, 0, pw, ph, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
                window_hooks.apply_font(frame, v.face_id, control_font, false);
            }
        }
    }
    if (batch) EndDeferWindowPos(batch);
    // The window's former font is its own (the stock font is never deleted).
    if (old && old != backend_facts().default_font && old != GetStockObject(DEFAULT_GUI_FONT)) DeleteObject(old);
}

void move_to_screen_of_monitor(HWND window) {
    // The nearest monitor's handle value, narrowed to 32 bits, is what the view layer receives to
    // name the monitor.
    uint32_t monitor = uint32_t(uintptr_t(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)));
    view::window_on_monitor(face_id_of_window(window), monitor);
}

void restore_focus(HWND window) {
    uint32_t focus = view::window_facets(face_id_of_window(window)).focus;
    // A focus of 0, or a face with no window now, leaves the focus where it is.
    if (HWND w = focus ? window_of(focus) : nullptr) SetFocus(w);
}

}  // namespace tev::gui_windows
