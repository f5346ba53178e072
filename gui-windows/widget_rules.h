// Rules of the native widgets that need no window: menu entry ids, the
// images of a button's six states, where a tab panel's page lies, and an
// area's tab stops.
// Portable: no system header, so the host tests check them.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>
#include "view/backend.h"

namespace tev::gui_windows {

// ------------------------------------------------------------------ menu entries

// The command entries of a window's menus, numbered 1 to 999 in the order
// they are built: WM_MENUSELECT and WM_COMMAND name an entry by that id
// (ids above 999 are not taken as menu commands), and the id finds the
// entry's data, the symbol of its word or -1 for an entry that reports none.
class MenuEntries {
public:
    static constexpr uint32_t LAST_ID = view::MenuSpec::MAX_ENTRIES;
    // The id of a new entry; raises internal limit-hit past LAST_ID.
    uint32_t add(int32_t data);
    // The data of entry `id`; nothing for an id no entry has.
    std::optional<int32_t> data_of(uint32_t id) const;
    uint32_t count() const { return uint32_t(data_.size()); }
    void clear() { data_.clear(); }

private:
    std::vector<int32_t> data_;
};

// ------------------------------------------------------------------ button images

// The pixels of an image (32-bit words, rows `stride` words apart) fitted
// to width x height by the nearest source pixel, top row first, each word
// kept as it is (its alpha too): what a button's image list or a cursor is
// made from. Empty when either size is 0.
std::vector<uint32_t> fit_pixels(const uint32_t* source, uint32_t stride, uint32_t source_width,
                                 uint32_t source_height, uint32_t width, uint32_t height);

// ------------------------------------------------------------------ tab pages

// A rectangle in device pixels (left, top, right, bottom).
struct PixelRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A page's offset and size in logical units.
struct PageBox {
    double x = 0, y = 0, width = 0, height = 0;
};

// The page of a tab panel over the control's content rectangle (its client
// rectangle after TCM_ADJUSTRECT): at a scale of exactly 1.0 it reaches one
// pixel further left and over the border the control draws on the other
// three sides (offset left - 3, top - 1, size width + 4, height + 3); at any
// other scale it is the rectangle in logical units. A scale that is not a
// positive number counts as 1.0; an inverted rectangle gives no size.
PageBox tab_page_box(PixelRect content, double scale);

// ------------------------------------------------------------------ window scroll bars

// A scroller! object's fields as numbers (has_*: the field holds one).
struct ScrollerFields {
    bool has_position = false, has_page = false, has_min = false, has_max = false;
    int32_t position = 0, page = 0, min = 0, max = 0;
    bool visible = true, vertical = true;
};

// What a change of scroller field `field` (0 position, 1 page-size,
// 2 min-size, 3 max-size, 4 visible?, 5 vertical?) does to the window's bar:
// sets its position, sets its range (min-size to max-size) and page, shows
// or hides it, or nothing (the other fields, and fields that hold no number).
struct ScrollBarChange {
    enum What { nothing, move, range, show } what = nothing;
    bool vertical = true;  // which of the window's two bars
    int32_t position = 0, min = 0, max = 0, page = 0;
    bool shown = false;
};
ScrollBarChange scroll_bar_change(int32_t field, const ScrollerFields& f);

// ------------------------------------------------------------------ area tab stops

// An `area`'s tab stop in dialog units (a quarter of the font's average
// character width): its `tabs` option, a count of characters, times 4;
// 16 (four characters) without one. A count below 1 keeps 16; one above
// 1000 is held there, so the control's own scaling of the units to pixels
// cannot overflow.
int32_t area_tab_stop(std::optional<int32_t> tabs);

}  // namespace tev::gui_windows
