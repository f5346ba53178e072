// The native widgets' events: menu bars and context menus, tab pages, the
// calendar's selection, and a window's own scroll bars following its
// scroller! objects. The rules that need no window are in widget_rules.h.
#pragma once
#include <windows.h>
#include <cstdint>
#include "runtime/cell.h"
#include "view/backend.h"

namespace tev::gui_windows {

// A `window` face's menu bar made from its described `menu`, or nullptr when
// it makes none (the view layer raised already for one it cannot make).
HMENU make_menu_bar(const view::MenuSpec& menu);
// The window's menu bar made again (none when its menu makes none).
void replace_menu_bar(HWND window, const view::MenuSpec& menu);
// The window is going: the ids of its menu bar's entries are forgotten.
void forget_menu_bar(HWND window);

// A tab panel's tab `index` (0-based) chosen by a script: the same `select`
// and `change` as a click; a `select` answered with `stop` keeps the tab
// and puts `selected` back.
void select_tab(HWND tab, int32_t index);
// A tab panel's page laid over the control's content rectangle: its
// window, and its face's `offset` and `size` (keeping its datatype). Pages
// are child windows of the tab control, so that hiding or moving the panel
// takes its pages along and the control clips them.
void layout_tab_page(HWND page, HWND tab);
void layout_tab_pages(HWND tab);
// A calendar's selection into its face's `data` (a date!).
void calendar_read_back(HWND calendar);
// The date the calendar shows (its years held to 1601-9999); false when it shows none.
bool calendar_shown_date(HWND calendar, int32_t* year, int32_t* month, int32_t* day);

// A button's or toggle's image list made again as described (the view's
// image entries); the old list is destroyed. release_ frees it as the
// button goes; image_list_count answers how many images it holds (and
// their size).
void set_button_images(HWND button, const view::ViewSpec& v);
void release_button_images(HWND button);
int image_list_count(HWND button, int* width = nullptr, int* height = nullptr);
// A 32-bit top-down bitmap of an image's pixels fitted to width x height by
// the nearest pixel, straight alpha kept (what image lists and cursors
// take); nullptr for an image without pixels or a size of 0.
HBITMAP bitmap_of_image(const view::ImageSpec& image, uint32_t width, uint32_t height);
// A cursor made from an image's pixels (its hot spot the top-left pixel);
// nullptr when the system cannot make it. Cursors made so are destroyed
// with release_cursor; the system's own are left.
HCURSOR image_cursor(const view::ImageSpec& image);
void release_cursor(HCURSOR cursor);

// `update-scroller`: the change of field `field` of a scroller! reaches the
// scroll bar of its parent face's window.
void native_update_scroller(const view::ScrollerSpec& scroller, int32_t field);

// The window hooks this part fills (win_hooks.h): a menu bar's entry chosen,
// a face's context menu shown at a screen point (true when shown), a tab
// panel's and a calendar's notifications.
void menu_command(HWND window, uint32_t id);
bool show_context_menu(HWND window, int32_t screen_x, int32_t screen_y);
LRESULT tab_notify(HWND window, const NMHDR* header);
LRESULT calendar_notify(HWND window, const NMHDR* header);

}  // namespace tev::gui_windows
