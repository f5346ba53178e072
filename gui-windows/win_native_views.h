// Native views: the back-end entries that make, update and destroy the
// window or control of a face, apply fonts and paragraph styles, fill list
// controls, measure text and open the font dialog. The Backend table of
// win_platform.cpp points at them.
#pragma once
#include <windows.h>
#include <string>
#include <string_view>
#include <cstdint>
#include "runtime/cell.h"
#include "view/backend.h"

namespace tev::gui_windows {

bool native_knows_type(int32_t type);
uint32_t native_make_view(const view::ViewSpec& face);
void native_update_view(const view::ViewChanges& changes);
void native_update_views(const view::ViewChanges* faces, uint32_t count);
void native_update_facet(const view::FacetChange& change);
void native_destroy_view(const view::ViewSpec& face, bool last_window);
bool native_widget_text(uint32_t handle, std::u32string* out);
bool native_update_font(const view::FontSpec& font, int32_t facet, view::NewFontNatives* made);
void native_make_font(const view::FontSpec& font, view::NewFontNatives* made);
void native_free_font(const view::FontNatives& natives);
bool native_update_para(uint32_t handle, int32_t type, const view::ParaSpec& para);
bool native_size_text(const view::TextSpec& spec, view::TextSize* out, view::NewFontNatives* made);

// What a view keeps of its face's facets as they were last described to it:
// the messages that need them (a background erased, a control asking its
// parent for its colours, an area weighing its bars, a right click opening
// a context menu) come long after, when no face is at hand. Colours are
// COLORREFs.
struct KeptFacets {
    bool has_color = false, has_font_color = false;
    uint32_t color = 0, font_color = 0;  // the fourth byte of `color`: its transparency
    bool wrap = false;                   // an area wraps its lines (`wrap?` true)
    uint32_t font = 0;                   // the GDI font of its font!, 0 for the default
    view::MenuSpec context_menu;         // not given: the view opens none
};
// What is kept for a view made here, nullptr for any other window.
const KeptFacets* kept_facets(HWND view);
// What a view of face `face_id` keeps of its description, taken as when
// the view is made (for a window made otherwise, as the tests make some).
void keep_view_facets(uint32_t face_id, const view::ViewSpec& face);
// The GDI font the view was last given from its font!, nullptr for none.
HFONT view_font(HWND view);

// The window hooks this part fills (win_hooks.h): a panel's or window's
// `color` as its background, a face's font applied again after a DPI
// change, an area's scroll bars shown for its text.
bool erase_with_colour(HWND window, HDC dc);
void reapply_font(HWND control, uint32_t face_id, HFONT window_font, bool remake);
// An area's scroll bars weighed again for the face it carries (the
// controls' hook, after a typed change), or for its described text.
void refresh_area_bars(HWND area);
void refresh_area_bars(HWND area, const view::ViewSpec& described);

// A face's timer for its `rate` as a period (started, restarted, or stopped
// for 0); its ticks are `time` events for the window.
void apply_face_rate(HWND window, uint32_t ms);

// What the tests read back: the views and GDI fonts alive now.
struct NativeCounts {
    int32_t views = 0;   // windows made by native_make_view and not yet destroyed
    int32_t fonts = 0;   // GDI fonts made for font! objects and not yet deleted
    int32_t timers = 0;  // face timers running
    int32_t batches = 0; // batches of sibling moves applied together (from Windows 8 on)
};
NativeCounts native_counts();

}  // namespace tev::gui_windows
