// The native widgets' events: see win_widgets.h.
//
// Menu entries are named by their command id (1 to 999, one numbering per
// menu bar or context menu): WM_COMMAND and WM_MENUSELECT give that id,
// while positions repeat in every submenu. A context menu is tracked until
// it returns the picked id, so it is destroyed at once whatever the user
// does; a menu bar's pick comes later as WM_COMMAND to its window.
#include "gui-windows/win_widgets.h"
#include <commctrl.h>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "datatypes/event.h"
#include "gui-windows/coords.h"
#include "gui-windows/widget_rules.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_hooks.h"
#include "gui-windows/win_native_views.h"
#include "gui-windows/win_window_words.h"
#include "gui-windows/window_slots.h"
#include "runtime/errors.h"
#include "runtime/symbols.h"
#include "view/text_description.h"

namespace tev::gui_windows {


namespace {

// ------------------------------------------------------------------ menus

// The entries of each menu bar, by the bar's handle.
std::map<HMENU, MenuEntries> bar_entries;

// A described menu into `menu`; its entries take their ids from `ids`,
// and keep the word they answer (its symbol, -1 for none) as their data.
void build_menu(const std::vector<view::MenuItem>& items, HMENU menu, MenuEntries& ids) {
    UINT at = 0;
    for (const view::MenuItem& item : items) {
        MENUITEMINFOW mi{};
        mi.cbSize = sizeof mi;
        if (item.kind == view::MenuItem::Kind::separator) {
            mi.fMask = MIIM_FTYPE;
            mi.fType = MFT_SEPARATOR;
            if (InsertMenuItemW(menu, at, TRUE, &mi)) ++at;
            continue;
        }
        std::u16string units = view::utf16_units(item.text, false);
        std::wstring text(units.begin(), units.end());
        mi.fMask = MIIM_STRING | MIIM_DATA;
        mi.dwTypeData = text.data();
        if (item.kind == view::MenuItem::Kind::submenu) {
            if ((mi.hSubMenu = CreatePopupMenu())) {
                build_menu(item.items, mi.hSubMenu, ids);
                mi.fMask |= MIIM_SUBMENU;
            }
        } else {
            mi.fMask |= MIIM_ID;
            mi.wID = ids.add(item.symbol);
        }
        mi.dwItemData = ULONG_PTR(intptr_t(item.symbol));
        if (InsertMenuItemW(menu, at, TRUE, &mi)) ++at;
        else if (mi.hSubMenu) DestroyMenu(mi.hSubMenu);
    }
}

// Sends `menu` for entry `id` of `entries` to the face of `target`, at the
// point where the context-menu button went down (none for a menu bar's).
void send_menu_event(HWND target, const MenuEntries& entries, uint32_t id) {
    std::optional<int32_t> data = entries.data_of(id);
    if (!data) return;
    MSG msg = message_for(target, WM_COMMAND, id, 0);
    EventExtras e;
    e.picked_symbol = *data > 0 ? *data : 0;
    const MenuState& ms = menu_state();
    if (ms.context_point_set) {
        e.has_offset = true;
        e.x = to_logical(ms.context_x, backend_facts().scale);
        e.y = to_logical(ms.context_y, backend_facts().scale);
    }
    make_event_with(&msg, id, EVT_MENU, e);
}

}  // namespace

// WM_COMMAND of a menu bar's entry.
void menu_command(HWND window, uint32_t id) {
    menu_state().pending = false;
    HWND root = GetAncestor(window, GA_ROOT);
    auto it = bar_entries.find(GetMenu(root ? root : window));
    if (it == bar_entries.end()) return;
    MenuEntries entries = it->second;  // a handler may replace the bar
    send_menu_event(root ? root : window, entries, id);
}

// The right button over a view whose face's `menu` is a context menu (as
// last described): tracked at the screen point; the face gets `menu` for
// the entry picked. One that could not be described is not shown: an error
// raised here would end the event loop.
bool show_context_menu(HWND window, int32_t x, int32_t y) {
    const KeptFacets* kept = kept_facets(window);
    if (!kept || !kept->context_menu.given || !kept->context_menu.fits) return false;
    const view::MenuSpec menu = kept->context_menu;  // a handler may describe it anew
    HMENU popup = CreatePopupMenu();
    if (!popup) return false;
    MenuEntries entries;
    build_menu(menu.items, popup, entries);
    HWND owner = GetParent(window) ? GetParent(window) : window;
    menu_state().popup_open = true;
    UINT id = UINT(TrackPopupMenuEx(popup, TPM_LEFTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, x, y, owner, nullptr));
    menu_state().popup_open = false;
    DestroyMenu(popup);
    if (id && IsWindow(window)) send_menu_event(window, entries, id);
    return true;
}

namespace {

// ------------------------------------------------------------------ tab panels

// `select` with the tab now current: true when the handler refused the change.
bool tab_selchanging(HWND tab) {
    MSG msg = message_for(tab, WM_NOTIFY, 0, 0);
    int32_t current = int32_t(SendMessageW(tab, TCM_GETCURSEL, 0, 0));
    return make_event(&msg, uint32_t(current), EVT_SELECT) == 0;
}

// The tab now current becomes the page shown and `selected`, then `change`.
// `selected` is stored first, so a `change` handler reads the new tab.
void tab_selchange(HWND tab) {
    int32_t index = int32_t(SendMessageW(tab, TCM_GETCURSEL, 0, 0));
    if (index < 0) return;
    for (const view::PageShown& p : view::tab_chosen(face_id_of_window(tab), index)) {
        HWND w = window_of(p.window);
        ShowWindow(w, p.shown ? SW_SHOW : SW_HIDE);
        if (p.shown) BringWindowToTop(w);
    }
    MSG msg = message_for(tab, WM_NOTIFY, 0, 0);
    make_event(&msg, uint32_t(index + 1), EVT_CHANGE);
}

}  // namespace

LRESULT tab_notify(HWND, const NMHDR* h) {
    LRESULT r = 0;
    if (h->code == UINT(TCN_SELCHANGING)) r = tab_selchanging(h->hwndFrom) ? TRUE : FALSE;
    else if (h->code == UINT(TCN_SELCHANGE)) tab_selchange(h->hwndFrom);
    return r;
}

// ------------------------------------------------------------------ calendar

LRESULT calendar_notify(HWND, const NMHDR* h) {
    if (h->code != UINT(MCN_SELCHANGE)) return 0;
    calendar_read_back(h->hwndFrom);
    MSG msg = message_for(h->hwndFrom, WM_NOTIFY, 0, 0);
    make_event(&msg, 0, EVT_CHANGE);
    return 0;
}

namespace {

// ------------------------------------------------------------------ images

// The image list entries, looked up: the common controls are loaded with
// the first window, not linked.
struct ImageLists {
    HIMAGELIST(WINAPI* create)(int, int, UINT, int, int) = nullptr;
    int(WINAPI* add)(HIMAGELIST, HBITMAP, HBITMAP) = nullptr;
    BOOL(WINAPI* destroy)(HIMAGELIST) = nullptr;
    int(WINAPI* count)(HIMAGELIST) = nullptr;
    BOOL(WINAPI* size)(HIMAGELIST, int*, int*) = nullptr;
};

template <typename Fn> void look_up(HMODULE m, const char* name, Fn* out) {
    *out = m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

const ImageLists& image_lists() {
    static ImageLists lists = [] {
        ImageLists l;
        HMODULE m = GetModuleHandleW(L"comctl32.dll");
        if (!m) m = LoadLibraryW(L"comctl32.dll");
        look_up(m, "ImageList_Create", &l.create);
        look_up(m, "ImageList_Add", &l.add);
        look_up(m, "ImageList_Destroy", &l.destroy);
        look_up(m, "ImageList_GetImageCount", &l.count);
        look_up(m, "ImageList_GetIconSize", &l.size);
        return l;
    }();
    return lists;
}

// The cursors made from images and not yet destroyed.
std::set<HCURSOR> made_cursors;

}  // namespace

// A 32-bit top-down bitmap of `image` fitted to width x height (straight
// alpha, as image lists and cursors take it); nullptr when it cannot be made.
HBITMAP bitmap_of_image(const view::ImageSpec& image, uint32_t width, uint32_t height) {
    std::vector<uint32_t> pixels = fit_pixels(image.pixels.data(), image.width, image.width, image.height, width, height);
    if (pixels.empty()) return nullptr;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = LONG(width);
    bi.bmiHeader.biHeight = -LONG(height);
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp || !bits) {
        if (bmp) DeleteObject(bmp);
        return nullptr;
    }
    std::memcpy(bits, pixels.data(), pixels.size() * sizeof(uint32_t));
    return bmp;
}

// ------------------------------------------------------------------ entries

// The list is kept in the button's resource slot as well as given to the
// control: it is the back end's to destroy, whatever the control keeps.
HIMAGELIST kept_list(HWND button) {
    LONG_PTR v = GetWindowLongPtrW(button, slot_offset(Slot::resource));
    return v == CLOSING ? nullptr : reinterpret_cast<HIMAGELIST>(v);
}

void release_button_images(HWND button) {
    HIMAGELIST old = kept_list(button);
    if (!old) return;
    BUTTON_IMAGELIST none{};
    none.himl = nullptr;
    SendMessageW(button, BCM_SETIMAGELIST, 0, LPARAM(&none));
    SetWindowLongPtrW(button, slot_offset(Slot::resource), 0);
    if (image_lists().destroy) image_lists().destroy(old);
}

int image_list_count(HWND button, int* width, int* height) {
    HIMAGELIST list = kept_list(button);
    if (width && height && list && image_lists().size) image_lists().size(list, width, height);
    return list && image_lists().count ? image_lists().count(list) : 0;
}

namespace {

// BS_BITMAP shows the image alone. BM_SETSTYLE changes only a button's type
// bits, so the style is written first and the message then redraws it.
void set_bitmap_style(HWND button, bool on) {
    LONG style = GetWindowLongW(button, GWL_STYLE);
    LONG wanted = on ? style | BS_BITMAP : style & ~LONG(BS_BITMAP);
    if (wanted == style) return;
    SetWindowLongW(button, GWL_STYLE, wanted);
    SendMessageW(button, BM_SETSTYLE, WPARAM(wanted), TRUE);
}

}  // namespace

void set_button_images(HWND button, const view::ViewSpec& v) {
    release_button_images(button);
    set_bitmap_style(button, false);
    const ImageLists& lists = image_lists();
    if (v.image_entries.empty() || !lists.create || !lists.add) return;
    HIMAGELIST list = lists.create(v.image_width, v.image_height, ILC_COLOR32, int(v.image_entries.size()), 0);
    if (!list) return;
    for (uint32_t from : v.image_entries) {
        HBITMAP bmp = bitmap_of_image(v.image_sources[from], uint32_t(v.image_width), uint32_t(v.image_height));
        if (!bmp) continue;
        lists.add(list, bmp, nullptr);
        DeleteObject(bmp);
    }
    set_bitmap_style(button, true);
    BUTTON_IMAGELIST bil{};
    bil.himl = list;
    bil.uAlign = BUTTON_IMAGELIST_ALIGN_CENTER;
    SendMessageW(button, BCM_SETIMAGELIST, 0, LPARAM(&bil));
    SetWindowLongPtrW(button, slot_offset(Slot::resource), LONG_PTR(list));
}

HCURSOR image_cursor(const view::ImageSpec& image) {
    uint32_t w = image.width, h = image.height;
    HBITMAP color = w && h ? bitmap_of_image(image, w, h) : nullptr;
    HBITMAP mask = color ? CreateBitmap(int(w), int(h), 1, 1, nullptr) : nullptr;
    HCURSOR cursor = nullptr;
    if (color && mask) {
        ICONINFO ii{};
        ii.fIcon = FALSE;
        ii.hbmMask = mask;
        ii.hbmColor = color;
        cursor = HCURSOR(CreateIconIndirect(&ii));
    }
    if (mask) DeleteObject(mask);
    if (color) DeleteObject(color);
    if (cursor) made_cursors.insert(cursor);
    return cursor;
}

void release_cursor(HCURSOR cursor) {
    if (made_cursors.erase(cursor)) DestroyCursor(cursor);
}



HMENU make_menu_bar(const view::MenuSpec& menu) {
    if (!menu.given || !menu.bar || !menu.fits) return nullptr;
    HMENU bar = CreateMenu();
    if (!bar) return nullptr;
    MenuEntries entries;
    build_menu(menu.items, bar, entries);
    bar_entries[bar] = std::move(entries);
    return bar;
}

void forget_menu_bar(HWND window) { bar_entries.erase(GetMenu(window)); }

void replace_menu_bar(HWND window, const view::MenuSpec& menu) {
    HMENU bar = make_menu_bar(menu);
    HMENU old = GetMenu(window);
    SetMenu(window, bar);
    if (old) {
        bar_entries.erase(old);
        DestroyMenu(old);
    }
    DrawMenuBar(window);
}

void select_tab(HWND tab, int32_t index) {
    uint32_t id = face_id_of_window(tab);
    if (!id) return;
    int32_t current = int32_t(SendMessageW(tab, TCM_GETCURSEL, 0, 0));
    if (index != current) {
        if (tab_selchanging(tab)) {
            view::item_selected(id, current + 1);
        } else if (IsWindow(tab)) {
            SendMessageW(tab, TCM_SETCURSEL, WPARAM(index), 0);
            tab_selchange(tab);
        }
    }
}

void layout_tab_page(HWND page, HWND tab) {
    RECT rc{};
    GetClientRect(tab, &rc);
    SendMessageW(tab, TCM_ADJUSTRECT, FALSE, LPARAM(&rc));
    double s = backend_facts().scale;
    PageBox b = tab_page_box({rc.left, rc.top, rc.right, rc.bottom}, s);
    view::page_placed(face_id_of_window(page), b.x, b.y, b.width, b.height);
    SetWindowPos(page, nullptr, to_pixels(b.x, s), to_pixels(b.y, s), to_pixels(b.width, s), to_pixels(b.height, s),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The pages are the tab panel's child windows that carry a face (its
// pane's views): the system's own arrows among them carry none.
void layout_tab_pages(HWND tab) {
    for (HWND page = GetWindow(tab, GW_CHILD); page; page = GetWindow(page, GW_HWNDNEXT))
        if (face_id_of_window(page)) layout_tab_page(page, tab);
}

bool calendar_shown_date(HWND calendar, int32_t* year, int32_t* month, int32_t* day) {
    SYSTEMTIME st{};
    if (!SendMessageW(calendar, MCM_GETCURSEL, 0, LPARAM(&st))) return false;
    *year = st.wYear < 1601 ? 1601 : st.wYear > 9999 ? 9999 : st.wYear;
    *month = st.wMonth;
    *day = st.wDay;
    return true;
}

void calendar_read_back(HWND calendar) {
    int32_t year, month, day;
    if (calendar_shown_date(calendar, &year, &month, &day)) view::date_chosen(face_id_of_window(calendar), year, month, day);
}

namespace {

// A shown bar's new state is drawn with the window's next paint, not at
// once: a console printing fast moves its bar every few lines, and drawing
// the frame each time (some 20 ms under Wine) cost more than the printing.
// The bar's strip beside the client area is marked, so the frame is drawn
// again with the next paint (a paced redraw, or the loop when it idles).
void invalidate_bar(HWND w, bool vertical) {
    RECT client{}, frame{};
    GetClientRect(w, &client);
    GetWindowRect(w, &frame);
    POINT origin{frame.left, frame.top};
    ScreenToClient(w, &origin);
    POINT end{frame.right, frame.bottom};
    ScreenToClient(w, &end);
    RECT strip = vertical ? RECT{client.right, origin.y, end.x, end.y} : RECT{origin.x, client.bottom, end.x, end.y};
    RedrawWindow(w, &strip, nullptr, RDW_INVALIDATE | RDW_FRAME);
}

}  // namespace

void native_update_scroller(const view::ScrollerSpec& s, int32_t field) {
    HWND w = window_of(s.window);
    ScrollerFields f;
    f.has_position = s.has_position, f.has_page = s.has_page, f.has_min = s.has_min, f.has_max = s.has_max;
    f.position = s.position, f.page = s.page, f.min = s.min, f.max = s.max;
    f.visible = s.visible, f.vertical = s.vertical;
    ScrollBarChange c = scroll_bar_change(field, f);
    int bar = c.vertical ? SB_VERT : SB_HORZ;
    // A shown bar stays shown (disabled) when it has nothing to scroll; a
    // hidden one stays hidden whatever its range.
    bool shown = GetWindowLongW(w, GWL_STYLE) & (c.vertical ? WS_VSCROLL : WS_HSCROLL);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    switch (c.what) {
    case ScrollBarChange::move:
        si.fMask = SIF_POS | (shown ? SIF_DISABLENOSCROLL : 0);
        si.nPos = c.position;
        SetScrollInfo(w, bar, &si, FALSE);
        break;
    case ScrollBarChange::range:
        si.fMask = SIF_RANGE | SIF_PAGE | (shown ? SIF_DISABLENOSCROLL : 0);
        si.nMin = c.min;
        si.nMax = c.max;
        si.nPage = UINT(c.page);
        SetScrollInfo(w, bar, &si, FALSE);
        break;
    case ScrollBarChange::show: ShowScrollBar(w, bar, c.shown); break;
    case ScrollBarChange::nothing: break;
    }
    bool changed = c.what == ScrollBarChange::move || c.what == ScrollBarChange::range;
    // The system shows a bar whose new range needs it: a hidden one stays hidden.
    if (!shown && changed) ShowScrollBar(w, bar, FALSE);
    if (shown && changed) invalidate_bar(w, c.vertical);
}

}  // namespace tev::gui_windows
