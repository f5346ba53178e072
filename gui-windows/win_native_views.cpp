// Native views: a face's window or control made, kept in step with its
// facets and destroyed; GDI fonts of font! objects; para styles; list,
// drop-down and tab items; text measuring and the font dialog.
//
// A view names its face by the id the view layer gave it (Slot::face);
// destroying the view gives that id back, frees its timer and, with the
// last face that uses it, its font. Every field pointer read from a face is re-read after anything
// that may allocate.
#include "gui-windows/win_native_views.h"
#include <commctrl.h>
#include <algorithm>
#include <commdlg.h>
#include <cwchar>
#include <iterator>
#include <set>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/date.h"
#include "datatypes/event.h"
#include "datatypes/handle.h"
#include "datatypes/pair.h"
#include "datatypes/point2d.h"
#include "datatypes/string.h"
#include "gui-windows/coords.h"
#include "gui-windows/edit_text.h"
#include "gui-windows/utf16_strings.h"
#include "gui-windows/view_rules.h"
#include "gui-windows/widget_rules.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_camera.h"
#include "gui-windows/win_base_faces.h"
#include "gui-windows/win_hooks.h"
#include "gui-windows/win_layered.h"
#include "gui-windows/win_widgets.h"
#include "gui-windows/win_text_layout.h"
#include "gui-windows/win_window_words.h"
#include "gui-windows/window_slots.h"
#include "runtime/console_output.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/handles.h"
#include "runtime/symbols.h"
#include "view/face_flags.h"
#include "view/facet_bits.h"
#include "view/text_description.h"
#include "view/view_description.h"

namespace tev::gui_windows {

using enum view::FaceFlag;

using view::facet_bit;

namespace {

// ------------------------------------------------------------------ small helpers

constexpr UINT_PTR FACE_TIMER_ID = 0x7E0;
// The facets that move a view.
constexpr uint32_t MOVE_BITS = facet_bit(view::FACE_OFFSET) | facet_bit(view::FACE_SIZE);

struct Live {
    int32_t views = 0, fonts = 0, batches = 0;
    std::set<HWND> timers;
    // By face id, which the window names from its first message on: a
    // window shown as it is made erases its background before it is known.
    std::unordered_map<uint32_t, KeptFacets> kept;
};
Live live;

KeptFacets* kept_of(HWND view) {
    uint32_t id = face_id_of_window(view);
    auto it = id ? live.kept.find(id) : live.kept.end();
    return it == live.kept.end() ? nullptr : &it->second;
}

// The described facets of `changed` taken into what is kept for face `id`.
void keep_facets(uint32_t id, const view::ViewSpec& v, uint32_t changed) {
    if (!id) return;
    KeptFacets& look = live.kept[id];
    if (changed & facet_bit(view::FACE_MENU)) {
        // A window's menu bar is its own; any other menu opens on a right click.
        const FaceTypeEntry* e = face_type_entry(v.type);
        bool bar = v.menu.bar && e && e->type == ViewType::window;
        look.context_menu = bar ? view::MenuSpec{} : v.menu;
    }
    if (changed & facet_bit(view::FACE_COLOR)) {
        look.has_color = v.has_color;
        look.color = v.color.rgba;
    }
    if (changed & facet_bit(view::FACE_FONT)) {
        look.font = v.font.given ? v.font.kept.font : 0;
        look.has_font_color = v.has_font_color;
        look.font_color = v.font_color.rgba & 0xFFFFFF;
    }
    if (changed & facet_bit(view::FACE_PARA)) look.wrap = v.para.given && v.para.wrap_true;
}

// Logical units to pixels.
void pixels_of(double a, double b, int32_t* x, int32_t* y) {
    *x = to_pixels(a, scale());
    *y = to_pixels(b, scale());
}

std::wstring window_text(HWND w) {
    int n = GetWindowTextLengthW(w);
    std::wstring s(size_t(n > 0 ? n : 0) + 1, L'\0');
    int got = n > 0 ? GetWindowTextW(w, s.data(), n + 1) : 0;
    s.resize(size_t(got > 0 ? got : 0));
    return s;
}




// ------------------------------------------------------------------ timers

void CALLBACK face_timer(HWND w, UINT, UINT_PTR, DWORD) {
    MSG msg = message_for(w, WM_TIMER, FACE_TIMER_ID, 0);
    MSG* saved = current_message();
    current_message() = &msg;
    make_event(&msg, 0, EVT_TIME);
    current_message() = saved;
}

void set_face_timer(HWND w, uint32_t ms) {
    if (ms && SetTimer(w, FACE_TIMER_ID, ms, face_timer)) {
        live.timers.insert(w);
    } else if (live.timers.erase(w)) {
        KillTimer(w, FACE_TIMER_ID);
    }
}

// ------------------------------------------------------------------ fonts

HFONT make_gdi_font(const view::FontSpec& font, int32_t dpi) {
    FontRequest r = font_request(font, dpi, backend_facts().default_font_points);
    std::wstring name = r.name.empty() ? std::wstring(backend_facts().default_font_name)
                                       : std::wstring(r.name.begin(), r.name.end());
    HFONT f = CreateFontW(r.height, 0, 0, r.orientation, r.weight, r.italic, r.underline, r.strike, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, r.quality, 0, name.c_str());
    if (f) ++live.fonts;
    return kept_form(f);  // the form its value in the font's `state` widens back to
}

void delete_gdi_font(uint32_t handle) {
    if (!handle) return;
    DeleteObject(handle_of<HFONT>(handle));
    --live.fonts;
}

// The described font (the natives the view layer keeps for it), or the
// default font, on the view; a group box's frame shows it too.
void apply_font(HWND w, const view::ViewSpec& v, ViewType t) {
    HFONT h = v.font.given && v.font.kept.font ? handle_of<HFONT>(v.font.kept.font) : backend_facts().default_font;
    SendMessageW(w, WM_SETFONT, WPARAM(h), TRUE);
    if (HWND inner = reinterpret_cast<HWND>(slot(w, Slot::resource)); inner && t == ViewType::group_box)
        SendMessageW(inner, WM_SETFONT, WPARAM(h), TRUE);
}

}  // namespace

// After a DPI change: the face's font made again for the new DPI (`remake`,
// once a font! object) and applied; a face without one takes the window's.
// The old fonts go only after the new one is in place.
void reapply_font(HWND w, uint32_t face_id, HFONT window_font, bool remake) {
    view::FontNatives old;
    view::FontNatives now = view::face_font_for_dpi(face_id, remake, &old);
    SendMessageW(w, WM_SETFONT, WPARAM(now.font ? handle_of<HFONT>(now.font) : window_font), TRUE);
    if (KeptFacets* look = kept_of(w)) look->font = now.font;
    delete_gdi_font(old.font);
    delete_gdi_font(old.font_96);
}

namespace {

HFONT control_font(HWND w) {
    HFONT f = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
    return f ? f : backend_facts().default_font;
}

// ------------------------------------------------------------------ lists

int text_width(HWND w, const std::wstring& text) {
    HDC dc = GetDC(w);
    if (!dc) return 0;
    HGDIOBJ old = SelectObject(dc, control_font(w));
    SIZE s{};
    if (!GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &s)) s.cx = 0;
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    return s.cx;
}

// The stored longest item text of a list (Slot::resource keeps its length).
void widen_list(HWND w, const std::wstring& text) {
    if (LONG_PTR(text.size()) <= slot(w, Slot::resource)) return;
    set_slot(w, Slot::resource, LONG_PTR(text.size()));
    SendMessageW(w, LB_SETHORIZONTALEXTENT, WPARAM(text_width(w, text) + 4), 0);
}

std::wstring wide_item(std::u32string_view text) {
    std::u16string units = view::utf16_units(text, false);
    return std::wstring(units.begin(), units.end());
}

// A list's items from its `data`'s position on.
void fill_list(HWND w, const view::ViewSpec& v, bool combo) {
    SendMessageW(w, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    if (!combo) {
        set_slot(w, Slot::resource, 0);
        SendMessageW(w, LB_SETHORIZONTALEXTENT, 0, 0);
    }
    for (const view::ListItem& item : v.items) {
        if (item.at < v.items_from) continue;
        std::wstring t = wide_item(item.text);
        SendMessageW(w, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, LPARAM(t.c_str()));
        if (!combo) widen_list(w, t);
    }
}

// A list shows no item for a `selected` that is no integer; a text list's
// face then says so.
void select_list_item(HWND w, const view::ViewSpec& v, bool combo) {
    if (v.selected_is_integer) {
        int32_t n = v.selected;
        SendMessageW(w, combo ? CB_SETCURSEL : LB_SETCURSEL, WPARAM(n >= 1 ? n - 1 : -1), 0);
    } else if (!combo && v.has_selected) {
        view::item_selected(face_id_of_window(w), -1);
        SendMessageW(w, LB_SETCURSEL, WPARAM(-1), 0);
    }
}

void fill_text_list(HWND w, const view::ViewSpec& v) {
    fill_list(w, v, false);
    select_list_item(w, v, false);
}

void fill_drop_down(HWND w, const view::ViewSpec& v, bool drop_list) {
    fill_list(w, v, true);
    if (drop_list || !v.text_is_string) select_list_item(w, v, true);
    else SetWindowTextW(w, wide_item(v.text).c_str());
}

void insert_list_item(HWND w, std::u32string_view text, uint32_t index, bool combo) {
    LRESULT count = SendMessageW(w, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    if (count >= 0 && LRESULT(index) > count) index = uint32_t(count);
    std::wstring t = wide_item(text);
    SendMessageW(w, combo ? CB_INSERTSTRING : LB_INSERTSTRING, WPARAM(index), LPARAM(t.c_str()));
    if (!combo) widen_list(w, t);
}

using view::FacetAction;

bool is_action(FacetAction action, std::initializer_list<FacetAction> actions) {
    for (FacetAction a : actions)
        if (action == a) return true;
    return false;
}

constexpr std::initializer_list<FacetAction> LEAVING = {FacetAction::remove, FacetAction::take, FacetAction::clear};

// A change inside a list's `data`: items deleted before a removal, inserted
// after an insertion, so the control is never rebuilt for one item.
void list_deep_change(HWND w, const view::FacetChange& c, bool combo) {
    UINT del = combo ? CB_DELETESTRING : LB_DELETESTRING;
    const view::ViewSpec& owner = c.owner;
    if (!owner.has_items) {
        fill_list(w, owner, combo);
        return;
    }
    if (c.in_place) {
        // One string of `data` changed in place: its item again with the new text.
        uint32_t li = c.at;
        if (is_action(c.action, {FacetAction::uppercase, FacetAction::lowercase}))
            li = owner.selected_is_integer && owner.selected > 0 ? uint32_t(owner.selected - 1) : li;
        if (!c.texts.empty()) {
            SendMessageW(w, del, WPARAM(li), 0);
            insert_list_item(w, c.texts[0], li, combo);
        }
        return;
    }
    if (is_action(c.action, {FacetAction::move, FacetAction::moved})) {
        fill_list(w, owner, combo);
        return;
    }
    if (!c.has_series) return;
    uint32_t li = c.at;
    if (is_action(c.action, LEAVING) ||
        is_action(c.action, {FacetAction::reverse, FacetAction::put, FacetAction::poke, FacetAction::change})) {
        if (c.action == FacetAction::clear && c.index == 0) {
            SendMessageW(w, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
            if (!combo) set_slot(w, Slot::resource, 0);
            return;
        }
        for (size_t i = 0; i < c.texts.size(); ++i) SendMessageW(w, del, WPARAM(li), 0);
    } else if (is_action(c.action, {FacetAction::inserted, FacetAction::appended, FacetAction::poked,
                                    FacetAction::put_ed, FacetAction::reversed, FacetAction::changed})) {
        for (const std::u32string& t : c.texts) insert_list_item(w, t, li++, combo);
    }
}

// ------------------------------------------------------------------ tabs

// A tab for each string! of `data`; the selection held to the tabs, and
// answered (from 1; 0 when `selected` is left as it is).
int32_t set_tab_items(HWND w, const view::ViewSpec& v) {
    SendMessageW(w, TCM_DELETEALLITEMS, 0, 0);
    int32_t count = 0;
    for (const view::ListItem& tab : v.items) {
        if (!tab.string) continue;
        std::wstring t = wide_item(tab.text);
        TCITEMW item{};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = t.data();
        item.iImage = -1;
        if (SendMessageW(w, TCM_INSERTITEMW, WPARAM(count), LPARAM(&item)) >= 0) ++count;
    }
    // Without tabs nothing is selected and `selected` is left as it is.
    if (count == 0 || !v.has_selected) return 0;
    int32_t n = v.selected_is_integer ? v.selected : 1;
    if (n < 1) n = 1;
    if (n > count) n = count;
    view::item_selected(face_id_of_window(w), n);
    SendMessageW(w, TCM_SETCURSEL, WPARAM(n - 1), 0);
    return n;
}

// ------------------------------------------------------------------ checks, bars, scrollers, edits

void set_check(HWND w, const view::ViewSpec& v, ViewType t, bool notify) {
    WPARAM state = v.check == view::ViewSpec::Check::checked         ? BST_CHECKED
                   : v.check == view::ViewSpec::Check::indeterminate ? BST_INDETERMINATE
                                                                     : BST_UNCHECKED;
    SendMessageW(w, BM_SETCHECK, state, 0);
    if (notify && t == ViewType::radio && !v.data_true)
        SendMessageW(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), 3), LPARAM(w));
}

// A slider's or progress bar's range (when `range`) and position from `data`.
void set_bar(HWND w, const view::ViewSpec& v, ViewType t, bool range) {
    int32_t pw = 0, ph = 0;
    if (v.has_size) pixels_of(v.width, v.height, &pw, &ph);
    int32_t length = bar_length(pw, ph);
    bool slider = t == ViewType::slider;
    if (range) {
        if (slider) {
            SendMessageW(w, TBM_SETRANGEMIN, FALSE, 0);
            SendMessageW(w, TBM_SETRANGEMAX, TRUE, LPARAM(length));
        } else {
            SendMessageW(w, PBM_SETRANGE32, 0, LPARAM(length));
        }
    }
    if (!range && !v.has_bar_ratio) return;
    int32_t pos = bar_position(v.has_bar_ratio ? v.bar_ratio : 0, length, slider && is_vertical(pw, ph));
    if (slider) SendMessageW(w, TBM_SETPOS, TRUE, LPARAM(pos));
    else SendMessageW(w, PBM_SETPOS, WPARAM(pos), 0);
}

void set_scroller_page(HWND w, double ratio) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    if (!GetScrollInfo(w, SB_CTL, &si)) return;
    si.fMask = SIF_PAGE;
    si.nPage = UINT(scroller_page(ratio, si.nMin, si.nMax));
    SetScrollInfo(w, SB_CTL, &si, TRUE);
}

// The view layer has set the face's `selected` and `data` to what a new scroller shows.
void init_scroller(HWND w, const view::ViewSpec& v) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 100;
    si.nPage = UINT(scroller_page(v.has_page_ratio ? v.page_ratio : 0.1, 0, 100));
    si.nPos = 0;
    SetScrollInfo(w, SB_CTL, &si, TRUE);
}

void set_scroller_position(HWND w, const view::ViewSpec& v) {
    if (!v.has_scroll_position) return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE;
    if (!GetScrollInfo(w, SB_CTL, &si)) return;
    si.fMask = SIF_POS;
    si.nPos = si.nMin + int(v.scroll_position * (si.nMax - si.nMin));
    SetScrollInfo(w, SB_CTL, &si, TRUE);
}

// A described text as UTF-16, line feeds as CR LF when `crlf`.
std::wstring wide_of(const view::ViewSpec& v, bool crlf) {
    std::u16string units = view::utf16_units(v.text, crlf);
    return std::wstring(units.begin(), units.end());
}

void raise_limit(HWND w, uint32_t extra) {
    uint32_t limit = uint32_t(SendMessageW(w, EM_GETLIMITTEXT, 0, 0));
    uint32_t length = uint32_t(SendMessageW(w, WM_GETTEXTLENGTH, 0, 0));
    uint32_t raised = raised_text_limit(limit, length, extra);
    if (raised != limit) SendMessageW(w, EM_SETLIMITTEXT, WPARAM(raised), 0);
}

// The positions count the characters of a string! text; of no other kind.
void set_edit_selection(HWND w, const view::ViewSpec& v) {
    ControlSelection c;
    if (v.has_text_selection) {
        std::vector<uint32_t> text;
        if (v.text_is_string) text.assign(v.text.begin(), v.text.end());
        c = selection_to_control(text, v.selection_first, v.selection_last);
    }
    SendMessageW(w, EM_SETSEL, WPARAM(c.start), LPARAM(c.end));
}

}  // namespace

// An area's scroll bars shown only where its text needs them. Measured in
// the control's own font: the DC of an edit control holds the system font.
void refresh_area_bars(HWND w, const view::ViewSpec& v) {
    if (!v.has_text) {
        ShowScrollBar(w, SB_BOTH, FALSE);
        return;
    }
    RECT rc{};
    if (!GetClientRect(w, &rc)) return;
    // The bars shown now take room from the client area: the text is weighed
    // against the area without them, then against the room the wanted bars
    // leave, so that a text that fits shows none and a bar that is needed
    // only because another one took room shows too.
    LONG style = GetWindowLongW(w, GWL_STYLE);
    int bar_w = GetSystemMetrics(SM_CXVSCROLL), bar_h = GetSystemMetrics(SM_CYHSCROLL);
    int full_w = rc.right + (style & WS_VSCROLL ? bar_w : 0);
    int full_h = rc.bottom + (style & WS_HSCROLL ? bar_h : 0);
    bool wrap = v.area_wraps;
    std::wstring t = wide_of(v, true);
    HDC dc = GetDC(w);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, control_font(w));
    DWORD cell = GetTabbedTextExtentW(dc, L"M", 1, 0, nullptr);
    auto bars_for = [&](int client_w, int client_h) {
        TextMeasure wrapped = [&](size_t start, size_t units) {
            RECT r{0, 0, client_w, 0};
            int h = DrawTextW(dc, t.c_str() + start, int(units), &r, DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK);
            return h ? int(r.bottom - r.top) : int(HIWORD(cell));
        };
        TextMeasure width = [&](size_t start, size_t units) {
            return int(LOWORD(GetTabbedTextExtentW(dc, t.c_str() + start, int(units), 0, nullptr)));
        };
        return area_scroll_bars(reinterpret_cast<const char16_t*>(t.c_str()), t.size(), client_w, client_h,
                                LOWORD(cell), HIWORD(cell), wrap, wrapped, width);
    };
    AreaBars bars;
    if (cell) {
        bars = bars_for(full_w, full_h);
        if (bars.vertical || bars.horizontal) {
            AreaBars narrower = bars_for(full_w - (bars.vertical ? bar_w : 0), full_h - (bars.horizontal ? bar_h : 0));
            bars.vertical |= narrower.vertical;
            bars.horizontal |= narrower.horizontal;
        }
    }
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    if (!cell) return;
    ShowScrollBar(w, SB_VERT, bars.vertical);
    ShowScrollBar(w, SB_HORZ, bars.horizontal);
}

void refresh_area_bars(HWND w) {
    view::ViewChanges now;
    if (view::view_changes_of_id(face_id_of_window(w), facet_bit(view::FACE_TEXT), &now)) refresh_area_bars(w, now.now);
}

namespace {

void set_view_text(HWND w, const view::ViewSpec& now, ViewType t) {
    switch (t) {
    case ViewType::base: case ViewType::rich_text: case ViewType::window:
        if (t != ViewType::window) {
            InvalidateRect(w, nullptr, TRUE);
            return;
        }
        break;
    default: break;
    }
    bool area = t == ViewType::area;
    std::wstring text = wide_of(now, area);
    HWND target = w;
    if (t == ViewType::group_box)
        if (HWND inner = reinterpret_cast<HWND>(slot(w, Slot::resource))) target = inner;
    bool edit = area || t == ViewType::field;
    if (edit) raise_limit(w, uint32_t(text.size()));
    SetWindowTextW(target, text.c_str());
    if (edit && SendMessageW(w, WM_GETTEXTLENGTH, 0, 0) >= SendMessageW(w, EM_GETLIMITTEXT, 0, 0)) {
        raise_limit(w, 16);
        SetWindowTextW(target, text.c_str());
    }
    // After the text is in: the control sets its own bars for a new text.
    if (area) refresh_area_bars(w, now);
}

// ------------------------------------------------------------------ making


// The face's cursor as described, kept in its window slot with the
// pointer-over bit untouched: a system cursor, or one made from an image,
// which is destroyed when replaced (one the system cannot make leaves the
// old cursor).
void apply_cursor(HWND w, const view::ViewSpec& v) {
    using C = view::ViewSpec::Cursor;
    HCURSOR h = nullptr;
    const wchar_t* id = IDC_ARROW;
    switch (v.cursor) {
    case C::none: return;
    case C::image: h = image_cursor(v.cursor_image); break;
    case C::i_beam: id = IDC_IBEAM; break;
    case C::hand: id = IDC_HAND; break;
    case C::cross: id = IDC_CROSS; break;
    case C::resize_ns: id = IDC_SIZENS; break;
    case C::resize_we: id = IDC_SIZEWE; break;
    case C::arrow: break;
    }
    if (v.cursor != C::image) h = LoadCursorW(nullptr, id);
    if (!h) return;
    LONG_PTR old = slot(w, Slot::cursor);
    set_slot(w, Slot::cursor, (old & LONG_PTR(CURSOR_OVER_BIT)) | LONG_PTR(h));
    release_cursor(HCURSOR(old & ~LONG_PTR(CURSOR_OVER_BIT)));
}

// A calendar's selection from a date! (years held to what the control
// shows); false when the control refused it (some refuse years that others
// show) or the value is no date.
bool calendar_set(HWND w, const view::ViewSpec& v) {
    if (!v.has_date) return false;
    SYSTEMTIME st{};
    st.wYear = WORD(v.year < 1601 ? 1601 : v.year > 9999 ? 9999 : v.year);
    st.wMonth = WORD(v.month);
    st.wDay = WORD(v.day);
    return SendMessageW(w, MCM_SETCURSEL, 0, LPARAM(&st)) != 0;
}

// A calendar's `data` shown, or, when the control cannot show it, the
// control's own date reported for the face to say.
void calendar_update(HWND w, const view::ViewSpec& v) {
    int32_t year, month, day;
    if (!calendar_set(w, v) && calendar_shown_date(w, &year, &month, &day))
        view::date_chosen(face_id_of_window(w), year, month, day);
}

// A calendar smaller than the control needs for a whole month shows only
// some weekdays: it grows to the control's own minimum, and its `size` says so.
void fit_calendar(HWND w) {
    RECT need{}, have{};
    if (!SendMessageW(w, MCM_GETMINREQRECT, 0, LPARAM(&need)) || !GetClientRect(w, &have)) return;
    LONG width = std::max(have.right, need.right - need.left), height = std::max(have.bottom, need.bottom - need.top);
    if (width == have.right && height == have.bottom) return;
    SetWindowPos(w, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    view::size_needed(face_id_of_window(w), to_logical(width, scale()), to_logical(height, scale()));
}

// A calendar's background: a tuple! colour, or the button face for none.
void calendar_set_color(HWND w, const view::ViewSpec& v) {
    if (v.has_color) SendMessageW(w, MCM_SETCOLOR, MCSC_BACKGROUND, LPARAM(v.color.rgba & 0xFFFFFF));
    else if (v.color_none) SendMessageW(w, MCM_SETCOLOR, MCSC_BACKGROUND, LPARAM(GetSysColor(COLOR_BTNFACE)));
}

// The see-through companion of a layered `base` window, made on first need:
// the faces placed in the base live in it, as a layered window cannot hold
// child windows that draw themselves.
HWND companion_of(HWND base) {
    HWND c = reinterpret_cast<HWND>(slot(base, Slot::companion));
    if (c && IsWindow(c)) return c;
    RECT rc{};
    if (!GetWindowRect(base, &rc)) return nullptr;
    c = CreateWindowExW(WS_EX_LAYERED, L"TevBaseInternal", L"", WS_POPUP, rc.left, rc.top, rc.right - rc.left,
                        rc.bottom - rc.top, base, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!c) return nullptr;
    companion_see_through(c);
    set_slot(c, Slot::companion, 0);
    if (IsWindowVisible(base)) ShowWindow(c, SW_SHOWNA);
    set_slot(base, Slot::companion, LONG_PTR(c));
    return c;
}

HWND create_view(const view::ViewSpec& v, const FaceTypeEntry& e, HWND parent) {
    ViewType t = e.type;
    StyleRequest r;
    r.type = t;
    r.flags = v.flags;
    double x = v.x, y = v.y, w = v.width, h = v.height;
    r.visible = v.visible;
    r.enabled = v.enabled;
    r.has_para = v.para.given;
    r.para = face_para_styles(e.para, v.para);
    r.width = w;
    r.height = h;
    // A panel in a layered base lives in its companion as controls do: the
    // base's pop-up shows only the picture given to it, no child window.
    r.layered_parent = parent && (GetWindowLongW(parent, GWL_EXSTYLE) & WS_EX_LAYERED) &&
                       !(t == ViewType::panel && is_layered_base(parent));
    r.menu_bar = t == ViewType::window && v.menu.given && v.menu.bar;
    r.alpha_color = alpha_colour(v);
    r.accelerated = v.accelerated;
    r.transparent = transparent_colour(v);
    ViewStyles vs = view_styles(r);

    // A window takes the scale of the monitor that holds its offset.
    if (t == ViewType::window) set_current_dpi(dpi_at_point(to_pixels(x, scale()), to_pixels(y, scale())));
    double s = scale();
    int32_t px = to_pixels(x, s), py = to_pixels(y, s), pw = to_pixels(w, s), ph = to_pixels(h, s);
    HWND owner = parent;
    if (!vs.layered && is_layered_base(parent))
        if (HWND c = companion_of(parent)) owner = c;
    if (vs.layered && (t == ViewType::base || t == ViewType::rich_text) && parent) {
        // a pop-up owned by the parent's top window, placed in screen pixels
        POINT at{px, py};
        ClientToScreen(parent, &at);
        px = at.x;
        py = at.y;
    }
    HMENU bar = nullptr;
    if (t == ViewType::window) {
        if (w < 0) pw = to_pixels(200, s);
        if (h < 0) ph = to_pixels(200, s);
        RECT rc{0, 0, pw, ph};
        if (AdjustWindowRectEx(&rc, vs.style, r.menu_bar, vs.ex_style)) {
            pw = rc.right - rc.left;
            ph = rc.bottom - rc.top;
        }
        owner = r.flags & FACE_MODAL ? GetActiveWindow() : nullptr;
        if (r.menu_bar) bar = make_menu_bar(v.menu);
    }
    std::wstring text = wide_of(v, t == ViewType::area);
    std::wstring cls(e.class_name, e.class_name + strlen(e.class_name));
    uint32_t index = v.face_id;
    view_being_made() = {index, t, r.flags};
    HWND hw = CreateWindowExW(vs.ex_style, cls.c_str(), text.c_str(), vs.style, px, py, pw, ph, owner, bar,
                              GetModuleHandleW(nullptr), reinterpret_cast<void*>(uintptr_t(index)));
    view_being_made() = {};
    if (!hw) {
        // Nothing is written to a window that is not there, and no set-up runs.
        if (bar) DestroyMenu(bar);
        console_print_cstring("*** View Error: CreateWindowEx failed!\n");
        return nullptr;
    }
    set_slot(hw, Slot::face, LONG_PTR(index));
    set_slot(hw, Slot::view_type, LONG_PTR(t) + 1);
    if (t != ViewType::window) return hw;
    set_slot(hw, Slot::last_position, LONG_PTR(uint32_t(uint16_t(px)) | uint32_t(uint16_t(py)) << 16));
    // Placed where the system gave it another DPI: its client size for that one.
    int32_t dpi = dpi_of_window(hw);
    if (dpi != backend_facts().dpi) {
        double ws = scale_of_dpi(dpi);
        RECT rc{0, 0, to_pixels(w < 0 ? 200 : w, ws), to_pixels(h < 0 ? 200 : h, ws)};
        if (AdjustWindowRectEx(&rc, vs.style, bar != nullptr, vs.ex_style))
            SetWindowPos(hw, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return hw;
}

// A field's `hint` option, shown greyed while it is empty, and an area's
// tab stops from its `tabs` option.
void apply_edit_options(HWND w, const view::ViewSpec& v, ViewType t) {
    if (t == ViewType::field) {
        if (v.has_hint) {
            std::wstring text = wide_item(v.hint);
            SendMessageW(w, EM_SETCUEBANNER, TRUE, LPARAM(text.c_str()));
        }
    } else if (t == ViewType::area) {
        int stop = area_tab_stop(v.has_tabs ? std::optional<int32_t>(v.tabs) : std::nullopt);
        SendMessageW(w, EM_SETTABSTOPS, 1, LPARAM(&stop));
        InvalidateRect(w, nullptr, TRUE);
    }
}

// ------------------------------------------------------------------ updating

// The pane's views brought to the top in pane order, as one batch when it can.
void stack_pane(const view::ViewSpec& owner) {
    HDWP batch = BeginDeferWindowPos(int(owner.pane.empty() ? 1 : owner.pane.size()));
    UINT how = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE;
    for (uint32_t face : owner.pane) {
        HWND w = window_of(face);
        if (!IsWindow(w)) continue;
        if (batch) batch = DeferWindowPos(batch, w, HWND_TOP, 0, 0, 0, 0, how);
        if (!batch) SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, how);
    }
    if (batch) EndDeferWindowPos(batch);
}

// A window position change worked out from the `offset`, `size` and
// `visible?` bits of a face, to go out alone or in a batch.
struct Move {
    HWND w = nullptr;
    HWND parent = nullptr;
    uint32_t face_index = 0;  // in the block of a batch
    uint32_t bits = 0;
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
};

Move move_of(HWND w, const view::ViewSpec& now, ViewType t, uint32_t bits) {
    Move m;
    m.w = w;
    m.parent = GetParent(w);
    m.bits = bits;
    if (bits & facet_bit(view::FACE_OFFSET)) {
        if (now.has_offset) {
            pixels_of(now.x, now.y, &m.x, &m.y);
            m.flags &= ~UINT(SWP_NOMOVE);
        }
        if (t == ViewType::window)
            set_slot(w, Slot::last_position, LONG_PTR(uint32_t(uint16_t(m.x)) | uint32_t(uint16_t(m.y)) << 16));
    }
    if ((bits & facet_bit(view::FACE_SIZE)) && now.has_size) {
        pixels_of(now.width, now.height, &m.cx, &m.cy);
        m.flags &= ~UINT(SWP_NOSIZE);
        if (t == ViewType::window) {
            RECT rc{0, 0, m.cx, m.cy};
            if (AdjustWindowRectEx(&rc, DWORD(GetWindowLongW(w, GWL_STYLE)), GetMenu(w) != nullptr,
                                   DWORD(GetWindowLongW(w, GWL_EXSTYLE)))) {
                m.cx = rc.right - rc.left;
                m.cy = rc.bottom - rc.top;
            }
        }
        LONG_PTR flags = slot(w, Slot::size_flags) & ~SIZE_WAS_PAIR;
        set_slot(w, Slot::size_flags, flags | (now.size_is_pair ? SIZE_WAS_PAIR : 0));
    }
    if (bits & facet_bit(view::FACE_VISIBLE_Q)) m.flags |= now.visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    return m;
}

// ------------------------------------------------------------------ families

// Each family's steps; `t` tells its members apart where they differ.

void buttons_set_up(HWND w, const view::ViewSpec& v, ViewType) { set_button_images(w, v); }

void checks_set_up(HWND w, const view::ViewSpec& v, ViewType t) {
    set_check(w, v, t, false);
    if (t == ViewType::toggle) set_button_images(w, v);
}

int32_t checks_data(HWND w, const view::ViewSpec& now, ViewType t) {
    set_check(w, now, t, true);
    return 0;
}

void bars_set_up(HWND w, const view::ViewSpec& v, ViewType t) { set_bar(w, v, t, true); }

// A bar's length follows its size, so its range does.
void bars_after_size(const Move& m, const view::ViewSpec& now, ViewType t) { set_bar(m.w, now, t, true); }

int32_t bars_data(HWND w, const view::ViewSpec& now, ViewType t) {
    set_bar(w, now, t, false);
    return 0;
}

void scroller_set_up(HWND w, const view::ViewSpec& v, ViewType) { init_scroller(w, v); }

int32_t scroller_data(HWND w, const view::ViewSpec& now, ViewType) {
    set_scroller_position(w, now);
    return 0;
}

void scroller_selected(HWND w, const view::ViewSpec& now, ViewType, int32_t) {
    if (now.has_page_ratio) set_scroller_page(w, now.page_ratio);
}

void text_list_set_up(HWND w, const view::ViewSpec& v, ViewType) { fill_text_list(w, v); }

int32_t text_list_data(HWND w, const view::ViewSpec& now, ViewType) {
    if (now.items_block) fill_text_list(w, now);
    return 0;
}

void text_list_selected(HWND w, const view::ViewSpec& now, ViewType, int32_t) {
    int32_t n = now.selected_is_integer ? now.selected : 0;
    SendMessageW(w, LB_SETCURSEL, WPARAM(n >= 1 ? n - 1 : -1), 0);
}

void text_list_deep(HWND w, const view::FacetChange& c, ViewType) { list_deep_change(w, c, false); }

void drop_down_set_up(HWND w, const view::ViewSpec& v, ViewType t) { fill_drop_down(w, v, t == ViewType::drop_list); }

int32_t drop_down_data(HWND w, const view::ViewSpec& now, ViewType t) {
    fill_drop_down(w, now, t == ViewType::drop_list);
    return 0;
}

void drop_down_selected(HWND w, const view::ViewSpec& now, ViewType, int32_t) {
    int32_t n = now.selected_is_integer ? now.selected : 0;
    SendMessageW(w, CB_SETCURSEL, WPARAM(n - 1), 0);
}

void drop_down_deep(HWND w, const view::FacetChange& c, ViewType) { list_deep_change(w, c, true); }

void tab_panel_set_up(HWND w, const view::ViewSpec& v, ViewType) { set_tab_items(w, v); }

void tab_panel_after_size(const Move& m, const view::ViewSpec&, ViewType) { layout_tab_pages(m.w); }

int32_t tab_panel_data(HWND w, const view::ViewSpec& now, ViewType) { return set_tab_items(w, now); }

void tab_panel_selected(HWND w, const view::ViewSpec& now, ViewType, int32_t tab) {
    int32_t tabs = int32_t(SendMessageW(w, TCM_GETITEMCOUNT, 0, 0));
    int32_t n = tab ? tab : now.selected_is_integer ? now.selected : 0;
    if (n >= 1 && n <= tabs) select_tab(w, n - 1);
}

void tab_panel_deep(HWND w, const view::FacetChange& c, ViewType) { set_tab_items(w, c.owner); }

void edit_set_up(HWND w, const view::ViewSpec& v, ViewType t) {
    raise_limit(w, 0);
    set_edit_selection(w, v);
    apply_edit_options(w, v, t);
    // An area is made with both bars; from the start it shows only those its text needs.
    if (t == ViewType::area) refresh_area_bars(w, v);
}

void area_after_size(const Move& m, const view::ViewSpec& now, ViewType) { refresh_area_bars(m.w, now); }

void edit_selected(HWND w, const view::ViewSpec& now, ViewType, int32_t) { set_edit_selection(w, now); }

void calendar_set_up(HWND w, const view::ViewSpec& v, ViewType) {
    calendar_update(w, v);
    fit_calendar(w);
    calendar_set_color(w, v);
}

int32_t calendar_data(HWND w, const view::ViewSpec& now, ViewType) {
    calendar_update(w, now);
    return 0;
}

void camera_family_set_up(HWND w, const view::ViewSpec& v, ViewType) { camera_set_up(w, v); }

void camera_selected(HWND w, const view::ViewSpec& now, ViewType, int32_t) { camera_selected_changed(w, now); }

void base_set_up(HWND w, const view::ViewSpec& v, ViewType) { base_setup(w, v.face_id); }

// Rich text draws its `data`.
int32_t redraw_data(HWND w, const view::ViewSpec&, ViewType) {
    InvalidateRect(w, nullptr, TRUE);
    return 0;
}

void window_set_up(HWND w, const view::ViewSpec&, ViewType) {
    for (Slot s : {Slot::resource, Slot::border_offset, Slot::step_kind, Slot::font, Slot::render_target})
        set_slot(w, s, 0);
}

void window_selected(HWND w, const view::ViewSpec& now, ViewType, int32_t) {
    HWND target = window_of(now.focus);
    if (now.focus && IsWindow(target)) SetFocus(target);
    else if (now.focus_self) SetFocus(w);
}

void group_box_set_up(HWND w, const view::ViewSpec& v, ViewType) {
    RECT rc{};
    GetClientRect(w, &rc);
    std::wstring text = wide_of(v, false);
    HWND inner = CreateWindowExW(0, L"BUTTON", text.c_str(), WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, rc.right,
                                 rc.bottom, w, nullptr, GetModuleHandleW(nullptr), nullptr);
    set_slot(w, Slot::resource, LONG_PTR(inner));
    if (inner) SendMessageW(inner, WM_SETFONT, SendMessageW(w, WM_GETFONT, 0, 0), FALSE);
}

void group_box_after_size(const Move& m, const view::ViewSpec&, ViewType) {
    if (HWND inner = reinterpret_cast<HWND>(slot(m.w, Slot::resource)))
        SetWindowPos(inner, nullptr, 0, 0, m.cx, m.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Static text wraps to its width: a new size redraws it.
void text_after_size(const Move& m, const view::ViewSpec&, ViewType) { InvalidateRect(m.w, nullptr, TRUE); }

// What one family of widgets does at each step of its view's life; nullptr
// where it does nothing.
struct Family {
    void (*set_up)(HWND, const view::ViewSpec&, ViewType) = nullptr;           // once made
    void (*after_size)(const Move&, const view::ViewSpec&, ViewType) = nullptr;  // after a new size
    // `data` changed; answers a tab panel's selection as its new tabs hold it (0: as it was).
    int32_t (*data)(HWND, const view::ViewSpec&, ViewType) = nullptr;
    // `selected` changed; `tab`: what `data` answered in the same update.
    void (*selected)(HWND, const view::ViewSpec&, ViewType, int32_t tab) = nullptr;
    void (*deep)(HWND, const view::FacetChange&, ViewType) = nullptr;  // the items changed in place
    // Its moves go out alone, not in a parent's batch: it lays out what it
    // holds, or keeps a frame or picture in step, as it moves.
    bool moves_alone = false;
};

constexpr Family NOTHING{};
constexpr Family BUTTONS{.set_up = buttons_set_up};
constexpr Family CHECKS{.set_up = checks_set_up, .data = checks_data};
constexpr Family BARS{.set_up = bars_set_up, .after_size = bars_after_size, .data = bars_data};
constexpr Family SCROLLER{.set_up = scroller_set_up, .data = scroller_data, .selected = scroller_selected};
constexpr Family TEXT_LIST{.set_up = text_list_set_up, .data = text_list_data, .selected = text_list_selected,
                           .deep = text_list_deep};
constexpr Family DROP_DOWNS{.set_up = drop_down_set_up, .data = drop_down_data, .selected = drop_down_selected,
                            .deep = drop_down_deep};
constexpr Family TAB_PANEL{.set_up = tab_panel_set_up, .after_size = tab_panel_after_size, .data = tab_panel_data,
                           .selected = tab_panel_selected, .deep = tab_panel_deep, .moves_alone = true};
constexpr Family FIELD{.set_up = edit_set_up, .selected = edit_selected};
constexpr Family AREA{.set_up = edit_set_up, .after_size = area_after_size, .selected = edit_selected,
                      .moves_alone = true};
constexpr Family CALENDAR{.set_up = calendar_set_up, .data = calendar_data};
constexpr Family CAMERA{.set_up = camera_family_set_up, .selected = camera_selected, .moves_alone = true};
constexpr Family BASE{.set_up = base_set_up};
constexpr Family RICH_TEXT{.set_up = base_set_up, .data = redraw_data};
constexpr Family WINDOW{.set_up = window_set_up, .selected = window_selected, .moves_alone = true};
constexpr Family GROUP_BOX{.set_up = group_box_set_up, .after_size = group_box_after_size, .moves_alone = true};
constexpr Family TEXT{.after_size = text_after_size};

// In the order of ViewType, which the static_assert below holds it to.
constexpr std::pair<ViewType, const Family*> FAMILIES[] = {
    {ViewType::button, &BUTTONS},       {ViewType::toggle, &CHECKS},         {ViewType::check, &CHECKS},
    {ViewType::radio, &CHECKS},         {ViewType::panel, &NOTHING},         {ViewType::group_box, &GROUP_BOX},
    {ViewType::tab_panel, &TAB_PANEL},  {ViewType::field, &FIELD},           {ViewType::area, &AREA},
    {ViewType::text, &TEXT},            {ViewType::text_list, &TEXT_LIST},   {ViewType::drop_down, &DROP_DOWNS},
    {ViewType::drop_list, &DROP_DOWNS}, {ViewType::progress, &BARS},         {ViewType::slider, &BARS},
    {ViewType::scroller, &SCROLLER},    {ViewType::base, &BASE},             {ViewType::rich_text, &RICH_TEXT},
    {ViewType::camera, &CAMERA},        {ViewType::calendar, &CALENDAR},     {ViewType::window, &WINDOW},
};

constexpr bool families_in_type_order() {
    for (size_t i = 0; i < std::size(FAMILIES); ++i)
        if (FAMILIES[i].first != ViewType(i)) return false;
    return std::size(FAMILIES) == size_t(ViewType::window) + 1 && std::size(FAMILIES) == size_t(FACE_TYPE_COUNT);
}
static_assert(families_in_type_order(), "one family row a ViewType, in the enum's order");

const Family& family_of(ViewType t) { return *FAMILIES[size_t(t)].second; }

void set_up_view(HWND w, const view::ViewSpec& v, ViewType t) {
    if (auto set_up = family_of(t).set_up) set_up(w, v, t);
    apply_cursor(w, v);
    set_face_timer(w, v.rate_ms);
}

// What follows a move: a window's DPI, the ranges and frames that follow a size.
void after_move(const Move& m, const view::ViewSpec& now, ViewType t) {
    if ((m.bits & facet_bit(view::FACE_OFFSET)) && t == ViewType::window) set_current_dpi(dpi_of_window(m.w));
    if (!(m.bits & facet_bit(view::FACE_SIZE))) return;
    if (auto after_size = family_of(t).after_size) after_size(m, now, t);
}

// Answers a tab panel's selection as its new tabs hold it (0: as it was).
int32_t update_data(HWND w, const view::ViewSpec& now, ViewType t) {
    auto data = family_of(t).data;
    return data ? data(w, now, t) : 0;
}

// `tab`: a tab panel's selection as its tabs changed in the same update.
void update_selected(HWND w, const view::ViewSpec& now, ViewType t, int32_t tab) {
    if (auto selected = family_of(t).selected) selected(w, now, t, tab);
}

void update_flags(HWND w, uint32_t flags, ViewType t) {
    uint32_t old = uint32_t(slot(w, Slot::flags));
    set_slot(w, Slot::flags, LONG_PTR(flags));
    if (t == ViewType::field && ((old ^ flags) & FACE_PASSWORD)) {
        SendMessageW(w, EM_SETPASSWORDCHAR, flags & FACE_PASSWORD ? WPARAM(0x25CF) : 0, 0);
        InvalidateRect(w, nullptr, TRUE);
        SetFocus(w);
    }
}

// The face's window made anew under the same parent, for what a window
// cannot change once made (an edit control's alignment, a base turning
// layered); the new handle is reported for the face's `state` to take. The
// windows placed in it move into the new one (a layered base holds them in
// its companion). Answers the new window (nullptr when it could not be made).
HWND remake_view(HWND w) {
    HWND parent = GetParent(w);
    if (live.timers.erase(w)) KillTimer(w, FACE_TIMER_ID);
    // The face keeps its id: the new window names it from its first message.
    uint32_t id = uint32_t(slot(w, Slot::face));
    set_slot(w, Slot::face, 0);
    std::vector<HWND> held;
    for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) held.push_back(c);
    --live.views;
    view::ViewSpec again;
    uint32_t fresh = view::view_spec_of_id(id, value_of(parent), &again) ? native_make_view(again) : 0;
    HWND made = window_of(fresh);
    if (made) {
        HWND home = is_layered_base(made) ? companion_of(made) : made;
        for (HWND c : held)
            if (home) SetParent(c, home);
    }
    DestroyWindow(w);
    view::view_remade(id, fresh);
    return made;
}

// The para styles of the face's view, when they differ from the window's.
// An edit control keeps its alignment from its creation: an `area` is made
// anew under the same parent and its `state` takes the new handle.
// The para's styles on the window; false when they need a window made
// anew (an area's wrapping is fixed when it is made).
bool set_para_styles(HWND w, const FaceTypeEntry* e, const view::ParaSpec& para) {
    uint32_t cleared = para_cleared_bits(e->para);
    uint32_t styles = face_para_styles(e->para, para);
    uint32_t old = uint32_t(GetWindowLongW(w, GWL_STYLE));
    if ((old & cleared) == styles) return true;
    if (e->type == ViewType::area) return false;
    SetWindowLongW(w, GWL_STYLE, LONG((old & ~cleared) | styles));
    InvalidateRect(w, nullptr, TRUE);
    return true;
}

// Answers the window that shows the face after.
HWND apply_para(HWND w, const view::ViewSpec& now) {
    const FaceTypeEntry* e = face_type_entry(now.type);
    if (e && !set_para_styles(w, e, now.para)) return remake_view(w);
    return w;
}

// ------------------------------------------------------------------ background

}  // namespace

const KeptFacets* kept_facets(HWND view) { return kept_of(view); }

void keep_view_facets(uint32_t face_id, const view::ViewSpec& face) { keep_facets(face_id, face, ~0u); }

HFONT view_font(HWND view) {
    const KeptFacets* look = kept_of(view);
    return look && look->font ? handle_of<HFONT>(look->font) : nullptr;
}

// A panel's or window's `color` fills its background.
bool erase_with_colour(HWND w, HDC dc) {
    const KeptFacets* look = kept_facets(w);
    if (uint32_t c = look ? look->color : 0; look && look->has_color) {
        RECT rc{};
        GetClientRect(w, &rc);
        if (HBRUSH b = CreateSolidBrush(c & 0xFFFFFF)) {
            FillRect(dc, &rc, b);
            DeleteObject(b);
            return true;
        }
    }
    return false;
}

namespace {

// ------------------------------------------------------------------ destroying

// The view of gone[at] and the views under it (the entries after it that it
// counts), each taken down after the views placed in it. The view layer
// unlinked their faces from their fonts and paras before, and sets their
// `state` (and a window's `selected`) to none after.
void destroy_views(const std::vector<view::ViewSpec::Gone>& gone, size_t at, bool given) {
    const view::ViewSpec::Gone& g = gone[at];
    size_t end = at + 1 + g.below;
    HWND w = window_of(g.window);
    if (!g.window || !IsWindow(w)) return;
    const FaceTypeEntry* e = face_type_entry(g.type);
    ViewType t = e ? e->type : ViewType::panel;
    if (t == ViewType::window)
        SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    if (live.timers.erase(w)) KillTimer(w, FACE_TIMER_ID);
    for (size_t child = at + 1; child < end && child < gone.size(); child += 1 + gone[child].below)
        destroy_views(gone, child, false);
    if (t == ViewType::group_box) {
        if (HWND inner = reinterpret_cast<HWND>(slot(w, Slot::resource))) DestroyWindow(inner);
    }
    // Owned by the top-level window, a base's companion would outlive the base.
    if (HWND c = reinterpret_cast<HWND>(slot(w, Slot::companion)); c && (t == ViewType::base || t == ViewType::rich_text)) {
        set_slot(w, Slot::companion, 0);
        DestroyWindow(c);
    }
    if (t == ViewType::window) {
        forget_menu_bar(w);
        if (HFONT own = reinterpret_cast<HFONT>(slot(w, Slot::font)); own && own != backend_facts().default_font)
            DeleteObject(own);
        set_slot(w, Slot::font, 0);
    }
    if (t == ViewType::button || t == ViewType::toggle) release_button_images(w);
    release_cursor(HCURSOR(slot(w, Slot::cursor) & ~LONG_PTR(CURSOR_OVER_BIT)));
    set_slot(w, Slot::cursor, 0);
    if (HICON icon = reinterpret_cast<HICON>(slot(w, Slot::icon))) DestroyIcon(icon);
    set_slot(w, Slot::icon, 0);
    live.kept.erase(uint32_t(slot(w, Slot::face)));
    view::view_gone(uint32_t(slot(w, Slot::face)));
    set_slot(w, Slot::face, 0);
    set_slot(w, Slot::resource, CLOSING);
    --live.views;
    if (t == ViewType::panel) DestroyWindow(w);
    else if (given) PostMessageW(w, WM_CLOSE, 0, 0);
}

}  // namespace

// ------------------------------------------------------------------ entries

void apply_face_rate(HWND window, uint32_t ms) { set_face_timer(window, ms); }

bool native_knows_type(int32_t type) { return face_type_entry(type) != nullptr; }

NativeCounts native_counts() { return {live.views, live.fonts, int32_t(live.timers.size()), live.batches}; }

uint32_t native_make_view(const view::ViewSpec& v) {
    ensure_window_layer();
    const FaceTypeEntry* known = face_type_entry(v.type);
    if (!known) return 0;  // the view layer asked native_knows_type first
    const FaceTypeEntry& e = *known;
    HWND parent = window_of(v.parent);
    int32_t saved_dpi = backend_facts().dpi;
    if (parent) set_current_dpi(dpi_of_window(parent));
    keep_facets(v.face_id, v, ~0u);
    HWND w = create_view(v, e, parent);
    set_current_dpi(saved_dpi);
    if (!w) {
        live.kept.erase(v.face_id);
        return 0;
    }
    ++live.views;
    set_slot(w, Slot::size_flags, v.size_is_pair ? SIZE_WAS_PAIR : 0);
    if (!(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED)) BringWindowToTop(w);
    if (e.type == ViewType::group_box) set_up_view(w, v, e.type);
    apply_font(w, v, e.type);
    set_slot(w, Slot::flags, LONG_PTR(v.flags));
    if (e.type != ViewType::group_box) set_up_view(w, v, e.type);
    if (is_layered_base(w)) layered_setup(w, parent, v.face_id);
    wchar_t parent_class[16] = {};
    if (parent && GetClassNameW(parent, parent_class, 16) && std::wcscmp(parent_class, L"TevTabpanel") == 0)
        layout_tab_page(w, parent);
    return value_of(w);
}

namespace {

// The facets of `changed` applied to the view, as `now` describes them.
// Answers the window that shows the face after (made anew for some
// changes), nullptr when there is none.
HWND update_changed(const view::ViewSpec& now, uint32_t changed) {
    HWND w = window_of(now.window);
    const FaceTypeEntry* e = face_type_entry(now.type);
    if (!now.window || !IsWindow(w) || !e) return nullptr;
    ViewType t = e->type;
    bool layered = is_layered_base(w);
    // A base whose colour turns transparent becomes layered, once: the new
    // window is made from the face as it is now.
    if (!layered && t == ViewType::base && (changed & facet_bit(view::FACE_COLOR)) && transparent_colour(now))
        return remake_view(w);
    if ((changed & MOVE_BITS) && !layered) {
        Move m = move_of(w, now, t, changed & MOVE_BITS);
        SetWindowPos(w, nullptr, m.x, m.y, m.cx, m.cy, m.flags);
        after_move(m, now, t);
    }
    if (changed & facet_bit(view::FACE_TEXT)) set_view_text(w, now, t);
    int32_t tab = changed & facet_bit(view::FACE_DATA) ? update_data(w, now, t) : 0;
    if (changed & facet_bit(view::FACE_ENABLED_Q)) EnableWindow(w, now.enabled);
    if ((changed & facet_bit(view::FACE_VISIBLE_Q)) && !layered) {
        bool show = now.visible;
        if (show && t == ViewType::window && !IsWindowVisible(w)) set_slot(w, Slot::show_state, 1);
        ShowWindow(w, !show ? SW_HIDE : t == ViewType::base ? SW_SHOWNA : SW_SHOW);
    }
    if (changed & facet_bit(view::FACE_SELECTED)) update_selected(w, now, t, tab);
    if (changed & facet_bit(view::FACE_FLAGS)) update_flags(w, now.flags, t);
    keep_facets(uint32_t(slot(w, Slot::face)), now, changed);
    if ((changed & facet_bit(view::FACE_COLOR)) && t == ViewType::calendar) calendar_set_color(w, now);
    else if (changed & (facet_bit(view::FACE_DRAW) | facet_bit(view::FACE_COLOR))) InvalidateRect(w, nullptr, TRUE);
    if ((changed & facet_bit(view::FACE_PANE)) && t != ViewType::tab_panel) stack_pane(now);
    if (changed & facet_bit(view::FACE_RATE)) set_face_timer(w, now.rate_ms);
    if (changed & facet_bit(view::FACE_FONT)) {
        apply_font(w, now, t);
        InvalidateRect(w, nullptr, TRUE);
    }
    if ((changed & facet_bit(view::FACE_MENU)) && t == ViewType::window) replace_menu_bar(w, now.menu);
    if ((changed & facet_bit(view::FACE_IMAGE)) && (t == ViewType::button || t == ViewType::toggle))
        set_button_images(w, now);
    if (changed & facet_bit(view::FACE_OPTIONS)) {
        apply_cursor(w, now);
        if (t == ViewType::field || t == ViewType::area) apply_edit_options(w, now, t);
    }
    if (layered) layered_update(w, face_id_of_window(w), changed);
    if (t == ViewType::base) base_after_update(w, face_id_of_window(w), changed);
    // A para replaced as a whole reaches the styles too (last: an area's window is made anew).
    if (changed & facet_bit(view::FACE_PARA)) {
        InvalidateRect(w, nullptr, TRUE);
        return apply_para(w, now);
    }
    return w;
}

// Waits for the compositor's next frame. Looked up, not imported: the
// library is not loaded before the first batch.
void wait_for_compositor() {
    using Fn = HRESULT(WINAPI*)();
    static HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    static Fn flush = dwm ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmFlush"))) : nullptr;
    if (flush) flush();
}

}  // namespace

void native_update_view(const view::ViewChanges& c) { update_changed(c.now, c.changed); }

void native_update_views(const view::ViewChanges* faces, uint32_t count) {
    // From Windows 8 on, the moves, sizes, shows and hides of sibling
    // windows go out together, one batch a parent window.
    bool batching = backend_facts().windows8;
    std::vector<Move> held;
    int shown = 0;  // batched faces whose parent window is on screen
    for (uint32_t i = 0; i < count; ++i) {
        const view::ViewChanges& c = faces[i];
        HWND w = window_of(c.now.window);
        const FaceTypeEntry* e = face_type_entry(c.now.type);
        if (!e || !c.now.window || !IsWindow(w)) continue;
        uint32_t bits = c.changed & (MOVE_BITS | facet_bit(view::FACE_VISIBLE_Q));
        bool joins = batching && bits;
        // A layered base is placed on the screen, not in its parent.
        joins = joins && !family_of(e->type).moves_alone && !is_layered_base(w);
        w = update_changed(c.now, joins ? c.changed & ~(MOVE_BITS | facet_bit(view::FACE_VISIBLE_Q)) : c.changed);
        // The update may have made the window anew (a base turned layered).
        if (!joins || !IsWindow(w)) continue;
        Move m = move_of(w, c.now, e->type, bits);
        m.face_index = i;
        held.push_back(m);
        shown += m.parent && IsWindowVisible(m.parent);
    }
    if (shown > 1) wait_for_compositor();
    HDWP batch = nullptr;
    size_t opened = 0;
    auto close = [&](size_t end) {
        if (batch) {
            live.batches += EndDeferWindowPos(batch) != FALSE;
            batch = nullptr;
            return;
        }
        for (size_t j = opened; j < end; ++j)  // no batch: each alone
            SetWindowPos(held[j].w, nullptr, held[j].x, held[j].y, held[j].cx, held[j].cy, held[j].flags);
    };
    for (size_t k = 0; k < held.size(); ++k) {
        if (k == 0 || held[k].parent != held[opened].parent) {
            if (k) close(k);
            opened = k;
            batch = BeginDeferWindowPos(8);
        }
        if (batch) batch = DeferWindowPos(batch, held[k].w, nullptr, held[k].x, held[k].y, held[k].cx, held[k].cy,
                                          held[k].flags);
    }
    if (!held.empty()) close(held.size());
    for (const Move& m : held) {
        const view::ViewSpec& now = faces[m.face_index].now;
        if (const FaceTypeEntry* e = face_type_entry(now.type)) after_move(m, now, e->type);
    }
}

void native_update_facet(const view::FacetChange& change) {
    HWND ow = window_of(change.owner.window);
    const FaceTypeEntry* e = face_type_entry(change.owner.type);
    if (!IsWindow(ow) || !e) return;
    if (change.facet == view::FacetChange::Facet::pane) {
        if (!change.has_series) return;
        bool leaving = is_action(change.action, LEAVING);
        bool entering = is_action(change.action, {FacetAction::inserted, FacetAction::appended, FacetAction::poked,
                                                  FacetAction::put_ed, FacetAction::poke, FacetAction::put,
                                                  FacetAction::moved, FacetAction::changed});
        if (!leaving && !entering) return;
        for (uint32_t face : change.faces) {
            HWND w = window_of(face);
            if (!face || !IsWindow(w)) continue;
            if (leaving) {
                view::face_shown(face_id_of_window(w), false);
                ShowWindow(w, SW_HIDE);
                SetParent(w, nullptr);
            } else if (e->type != ViewType::tab_panel) {
                view::face_shown(face_id_of_window(w), true);
                if (GetParent(w) != ow) SetParent(w, ow);
                ShowWindow(w, SW_SHOWNA);
            }
        }
        if (entering) stack_pane(change.owner);
        return;
    }
    if (auto deep = family_of(e->type).deep) deep(ow, change, e->type);
}

void native_destroy_view(const view::ViewSpec& face, bool) {
    if (!face.gone.empty()) destroy_views(face.gone, 0, true);
}

bool native_widget_text(uint32_t handle, std::u32string* out) {
    HWND w = window_of(handle);
    if (!IsWindow(w)) return false;
    std::wstring text = window_text(w);
    std::u16string_view units(reinterpret_cast<const char16_t*>(text.data()), text.size());
    // Only an area's lines end in CR LF; another control keeps a CR it was given.
    wchar_t name[16] = {};
    bool area = GetClassNameW(w, name, 16) && std::wcscmp(name, L"TevArea") == 0;
    *out = utf16_code_points(units, LoneSurrogate::replace, area);
    return true;
}

// The GDI font of a font's description: the one the font keeps, else one
// made at the current DPI (with its 96-DPI twin), reported for the view layer
// to keep; nullptr for the default font.
namespace {
HFONT described_font(const view::FontSpec& font, view::NewFontNatives* made) {
    if (!font.given) return nullptr;
    if (font.kept.font) return handle_of<HFONT>(font.kept.font);
    HFONT scaled = make_gdi_font(font, backend_facts().dpi);
    if (!scaled) return nullptr;
    made->font = value_of(scaled);
    if (HFONT plain = make_gdi_font(font, 96)) made->font_96 = value_of(plain);
    return scaled;
}
}  // namespace

bool native_update_font(const view::FontSpec& font, int32_t facet, view::NewFontNatives* made) {
    switch (facet) {
    case view::FONT_NAME: case view::FONT_SIZE: case view::FONT_STYLE: case view::FONT_ANGLE:
    case view::FONT_ANTI_ALIAS_Q: break;  // what a GDI font is made from
    default: return false;
    }
    if (!font.kept.font) return false;
    native_free_font(font.kept);
    view::FontSpec fresh = font;
    fresh.kept = {};
    described_font(fresh, made);
    return true;
}

void native_make_font(const view::FontSpec& font, view::NewFontNatives* made) { described_font(font, made); }

void native_free_font(const view::FontNatives& natives) {
    delete_gdi_font(natives.font);
    delete_gdi_font(natives.font_96);
}

bool native_update_para(uint32_t handle, int32_t type, const view::ParaSpec& para) {
    HWND w = window_of(handle);
    const FaceTypeEntry* e = face_type_entry(type);
    return !e || !IsWindow(w) || set_para_styles(w, e, para);
}


bool native_size_text(const view::TextSpec& spec, view::TextSize* out, view::NewFontNatives* made) {
    // Faces the back end paints itself measure with the layout that paints
    // them; without DirectWrite, as the controls do.
    if (spec.kind != view::TextSpec::Kind::widget && win_face_text_size(spec, out, made)) return true;
    HWND w = spec.window ? window_of(spec.window) : nullptr;
    HWND dc_window = w && IsWindow(w) ? w : GetDesktopWindow();
    HDC dc = GetWindowDC(dc_window);
    if (!dc) return false;
    HFONT f = described_font(spec.font, made);
    HGDIOBJ old = SelectObject(dc, f ? f : backend_facts().default_font);
    std::u16string units = view::utf16_units(spec.text, true);
    std::wstring t(units.begin(), units.end());
    RECT rc{0, 0, 0x7FFFFFFF, 0};
    int ok = DrawTextW(dc, t.c_str(), -1, &rc, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(dc_window, dc);
    if (!ok && !t.empty()) return false;
    out->width = to_logical(rc.right - rc.left, scale());
    out->height = to_logical(rc.bottom - rc.top, scale());
    return true;
}

}  // namespace tev::gui_windows
