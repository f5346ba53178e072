// What a face becomes as a native view, worked out without the system: the
// registered face types with their classes, the window styles of a face, the
// GDI font of a font! object, colours, timer intervals, and the arithmetic of
// sliders, progress bars, scrollers and lists. Portable (the system's style
// values are written out), so the host tests check every rule.
#pragma once
#include <cstdint>
#include <string>
#include "gui-windows/para_styles.h"
#include "runtime/cell.h"
#include "view/backend.h"

namespace tev::gui_windows {

// ------------------------------------------------------------------ face types

enum class ViewType : uint8_t {
    button, toggle, check, radio, panel, group_box, tab_panel, field, area, text, text_list, drop_down,
    drop_list, progress, slider, scroller, base, rich_text, camera, calendar, window
};

// One registered native face type: its word, its window class and which
// row of the para style table its para uses.
struct FaceTypeEntry {
    const char* word;
    ViewType type;
    const char* class_name;
    ParaKind para;
};
constexpr int FACE_TYPE_COUNT = 21;
extern const FaceTypeEntry FACE_TYPE_ENTRIES[FACE_TYPE_COUNT];

// `face-type-entry`: the entry of a face type word, by its symbol with the
// alias resolved (ViewSpec::type), nullptr when no native type has that name
// (there is no extension registry: an unknown type is the script's error).
const FaceTypeEntry* face_type_entry(int32_t type);

// ------------------------------------------------------------------ window styles

// What decides a face's window styles.
struct StyleRequest {
    ViewType type = ViewType::panel;
    uint32_t flags = 0;          // the face flags mask
    bool visible = true, enabled = true;
    bool has_para = false;
    uint32_t para = 0;           // para_styles() of the face's para, when has_para
    double width = 0, height = 0;
    bool layered_parent = false; // the parent window is layered
    bool menu_bar = false;       // a `window` whose `menu` is a menu bar
    bool alpha_color = false;    // `color` is a tuple! with a non-zero fourth component
    bool accelerated = false;    // the `accelerated` option is true
    bool transparent = false;    // `color` is transparent (transparent_colour)
};
struct ViewStyles {
    uint32_t style = 0, ex_style = 0;
    bool layered = false;
};
ViewStyles view_styles(const StyleRequest& r);

// Para styles of a face: from its para's description, or from its `para`
// object (described by the view layer first).
uint32_t face_para_styles(ParaKind kind, const view::ParaSpec& para);
uint32_t face_para_styles(ParaKind kind, const Cell* para);

// Taller than wide: a vertical slider, progress bar or scroll bar.
inline bool is_vertical(double width, double height) { return height > width; }

// ------------------------------------------------------------------ fonts

// A font! object as the arguments of CreateFontW.
struct FontRequest {
    int32_t height = 0;          // negative: character height in pixels
    int32_t orientation = 0;     // tenths of a degree
    int32_t weight = 0;          // 700 bold, 0 the default
    bool italic = false, underline = false, strike = false;
    uint8_t quality = 0;
    std::u16string name;         // empty: the default font name
};
// Height of a font of `points` at `dpi`, with integer arithmetic.
inline int32_t font_height(int32_t points, int32_t dpi) { return points * dpi / -72; }
FontRequest font_request(const view::FontSpec& font, int32_t dpi, int32_t default_points);
FontRequest font_request(const Cell* font, int32_t dpi, int32_t default_points);
constexpr uint32_t FACE_NAME_UNITS = 31;  // room of a LOGFONT face name

// ------------------------------------------------------------------ colours

// A tuple! colour as a COLORREF-style value (3 components: the low 24 bits, the
// first in the lowest byte; 4 or more: the whole 32 bits); false for anything else.
bool tuple_colorref(const Cell* color, uint32_t* out);
// A described face `color` that lets what is behind show: anything but a
// tuple!, or a tuple whose fourth (transparency) component is not 0.
bool transparent_colour(const view::ViewSpec& face);
// A tuple! `color` with a transparency of its own (not 0).
bool alpha_colour(const view::ViewSpec& face);
// The same colour as GDI+ ARGB: red and blue swap places, alpha = 255 - the
// fourth component, and a fully opaque 0xFF alpha becomes 0xFE.
uint32_t colorref_to_argb(uint32_t colorref);

// ------------------------------------------------------------------ ranges

// The length of a slider or progress bar: the longer side, truncated.
int32_t bar_length(double width_px, double height_px);
// Its position for a ratio (ViewSpec::bar_ratio; 0 without one): truncated
// length × ratio, counted from the bottom for a vertical slider.
int32_t bar_position(double ratio, int32_t length, bool from_bottom);
// A scroller's page for a ratio clamped to 0-1 over a range: the nearest
// integer, an exact half rounding down.
int32_t scroller_page(double ratio, int32_t min, int32_t max);

}  // namespace tev::gui_windows
