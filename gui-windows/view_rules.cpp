// The rules of native views that need no system: face types, styles, fonts,
// colours, ranges and list positions.
#include "gui-windows/view_rules.h"
#include <array>
#include <cmath>
#include <cstring>
#include "datatypes/block.h"
#include "datatypes/string.h"
#include "datatypes/tuple.h"
#include "runtime/symbols.h"
#include "view/face_flags.h"
#include "view/text_description.h"

namespace tev::gui_windows {

using enum view::FaceFlag;

// ------------------------------------------------------------------ face types

const FaceTypeEntry FACE_TYPE_ENTRIES[FACE_TYPE_COUNT] = {
    {"button", ViewType::button, "TevButton", ParaKind::button},
    {"toggle", ViewType::toggle, "TevButton", ParaKind::button},
    {"check", ViewType::check, "TevButton", ParaKind::check},
    {"radio", ViewType::radio, "TevButton", ParaKind::check},
    {"panel", ViewType::panel, "TevPanel", ParaKind::other},
    {"group-box", ViewType::group_box, "TevPanel", ParaKind::other},
    {"tab-panel", ViewType::tab_panel, "TevTabpanel", ParaKind::other},
    {"field", ViewType::field, "TevField", ParaKind::edit},
    {"area", ViewType::area, "TevArea", ParaKind::edit},
    {"text", ViewType::text, "TevFace", ParaKind::text},
    {"text-list", ViewType::text_list, "TevListBox", ParaKind::other},
    {"drop-down", ViewType::drop_down, "TevCombo", ParaKind::other},
    {"drop-list", ViewType::drop_list, "TevCombo", ParaKind::other},
    {"progress", ViewType::progress, "TevProgress", ParaKind::other},
    {"slider", ViewType::slider, "TevSlider", ParaKind::other},
    {"scroller", ViewType::scroller, "TevScroller", ParaKind::other},
    {"base", ViewType::base, "TevBase", ParaKind::base},
    {"rich-text", ViewType::rich_text, "TevBase", ParaKind::rich_text},
    {"camera", ViewType::camera, "TevCamera", ParaKind::other},
    {"calendar", ViewType::calendar, "TevCalendar", ParaKind::other},
    {"window", ViewType::window, "TevWindow", ParaKind::other},
};

// Each table word is interned and resolved through its alias once, and the type is compared
// against those symbols by a linear search; a word not in the table gives nullptr.
const FaceTypeEntry* face_type_entry(int32_t type) {
    // Interned at the first look-up (the words are known from start-up on,
    // so it allocates nothing then); a symbol is never freed or renumbered.
    static const auto symbols = [] {
        std::array<int32_t, FACE_TYPE_COUNT> s{};
        for (int i = 0; i < FACE_TYPE_COUNT; ++i) s[i] = symbol_resolve_alias(symbol_from_cstring(FACE_TYPE_ENTRIES[i].word));
        return s;
    }();
    // A type of zero or below matches no entry, whatever the interned symbols are.
    if (type <= 0) return nullptr;
    for (int i = 0; i < FACE_TYPE_COUNT; ++i)
        if (symbols[i] == type) return &FACE_TYPE_ENTRIES[i];
    return nullptr;
}

// ------------------------------------------------------------------ window styles

namespace {
// Window, button, edit, static, list, combo, bar and calendar styles as the system defines them.
constexpr uint32_t WS_POPUP_ = 0x80000000, WS_CHILD_ = 0x40000000, WS_VISIBLE_ = 0x10000000,
                   WS_DISABLED_ = 0x08000000, WS_CLIPSIBLINGS_ = 0x04000000, WS_CLIPCHILDREN_ = 0x02000000,
                   WS_CAPTION_ = 0x00C00000, WS_BORDER_ = 0x00800000, WS_VSCROLL_ = 0x00200000,
                   WS_HSCROLL_ = 0x00100000, WS_SYSMENU_ = 0x00080000, WS_THICKFRAME_ = 0x00040000,
                   WS_MINIMIZEBOX_ = 0x00020000, WS_MAXIMIZEBOX_ = 0x00010000, WS_TABSTOP_ = 0x00010000;
constexpr uint32_t WS_EX_CLIENTEDGE_ = 0x200, WS_EX_TOOLWINDOW_ = 0x80, WS_EX_LAYERED_ = 0x80000,
                   WS_EX_NOACTIVATE_ = 0x08000000;
constexpr uint32_t BS_AUTOCHECKBOX_ = 0x3, BS_RADIOBUTTON_ = 0x4, BS_AUTO3STATE_ = 0x6, BS_PUSHLIKE_ = 0x1000,
                   BS_MULTILINE_ = 0x2000;
constexpr uint32_t ES_MULTILINE_ = 0x4, ES_PASSWORD_ = 0x20, ES_AUTOVSCROLL_ = 0x40, ES_AUTOHSCROLL_ = 0x80,
                   ES_NOHIDESEL_ = 0x100;
constexpr uint32_t SS_LEFT_ = 0x0;
constexpr uint32_t LBS_NOTIFY_ = 0x1, LBS_NOINTEGRALHEIGHT_ = 0x100;
constexpr uint32_t CBS_DROPDOWN_ = 0x2, CBS_DROPDOWNLIST_ = 0x3, CBS_AUTOHSCROLL_ = 0x40, CBS_HASSTRINGS_ = 0x200;
constexpr uint32_t PBS_VERTICAL_ = 0x4, TBS_VERT_ = 0x2, TBS_DOWNISLEFT_ = 0x400, SBS_VERT_ = 0x1;
constexpr uint32_t MCS_NOTODAY_ = 0x10, MCS_NOSELCHANGEONNAV_ = 0x100, MCS_SHORTDAYSOFWEEK_ = 0x80;

// Field, area and text-list get a sunken client edge unless the face asks for no border.
uint32_t border_ex(uint32_t flags) { return flags & FACE_NO_BORDER ? 0 : WS_EX_CLIENTEDGE_; }

// Turns the child style that view_styles built into a top-level window's style, keeping what it
// added beyond child, siblings and visible.
ViewStyles window_styles(const StyleRequest& r, uint32_t base) {
    ViewStyles v;
    uint32_t f = r.flags;
    // What the base style gave beyond child and siblings stays (disabled, scroll bars).
    uint32_t s = (base & ~(WS_CHILD_ | WS_CLIPSIBLINGS_ | WS_VISIBLE_)) | WS_CAPTION_ | WS_CLIPCHILDREN_;
    // The minimize, maximize and system-menu buttons are on unless the face turns them off, but a
    // window that cannot resize loses its maximize box even without FACE_NO_MAX.
    if (!(f & FACE_NO_MIN)) s |= WS_MINIMIZEBOX_;
    if (!(f & FACE_NO_MAX)) s |= WS_MAXIMIZEBOX_;
    if (!(f & FACE_NO_BUTTONS)) s |= WS_SYSMENU_;
    if (f & FACE_RESIZE) s |= WS_THICKFRAME_;
    else s &= ~WS_MAXIMIZEBOX_;
    // A menu bar brings the system menu back even with FACE_NO_BUTTONS.
    if (r.menu_bar) s |= WS_SYSMENU_;
    // No-border wins over no-title: it drops caption and frame, while no-title drops only the
    // caption and keeps a thin border; both make the window a pop-up.
    if (f & FACE_NO_BORDER) s = (s & ~(WS_CAPTION_ | WS_THICKFRAME_)) | WS_POPUP_;
    else if (f & FACE_NO_TITLE) s = (s & ~WS_CAPTION_) | WS_POPUP_ | WS_BORDER_;
    v.style = s;
    if (f & FACE_POPUP) v.ex_style |= WS_EX_TOOLWINDOW_;
    // A borderless window is layered only when it has an alpha colour or is accelerated; without
    // an alpha colour it is also made a tool window.
    if ((f & FACE_NO_BORDER) && (r.alpha_color || r.accelerated)) {
        v.ex_style |= WS_EX_LAYERED_;
        if (!r.alpha_color) v.ex_style |= WS_EX_TOOLWINDOW_;
        v.layered = true;
    }
    return v;
}
}  // namespace

// Every face starts as a child clipped by its siblings; the switch adds the bits of its type, and
// a window is handed on to window_styles.
ViewStyles view_styles(const StyleRequest& r) {
    uint32_t s = WS_CHILD_ | WS_CLIPSIBLINGS_;
    // A window never gets WS_VISIBLE here.
    if (r.visible && r.type != ViewType::window) s |= WS_VISIBLE_;
    if (r.has_para) s |= r.para;
    if (!r.enabled) s |= WS_DISABLED_;
    if (r.flags & FACE_SCROLLABLE) s |= WS_HSCROLL_ | WS_VSCROLL_;
    // Progress bars, sliders and scrollers turn vertical when is_vertical judges the face's width
    // and height so.
    bool vertical = is_vertical(r.width, r.height);
    ViewStyles v;
    switch (r.type) {
    case ViewType::button: s |= BS_MULTILINE_; break;
    case ViewType::toggle: s |= BS_AUTOCHECKBOX_ | BS_PUSHLIKE_; break;
    // WS_TABSTOP_ has the same value as WS_MAXIMIZEBOX_, 0x10000; it reads as a tab stop on these
    // child controls.
    case ViewType::check: s |= WS_TABSTOP_ | (r.flags & FACE_TRI_STATE ? BS_AUTO3STATE_ : BS_AUTOCHECKBOX_); break;
    case ViewType::radio: s |= WS_TABSTOP_ | BS_RADIOBUTTON_; break;
    case ViewType::panel:
        s |= WS_CLIPCHILDREN_;
        // A panel is layered when its parent is; WS_EX_LAYERED_ is added after the switch.
        v.layered = r.layered_parent;
        break;
    case ViewType::group_box: case ViewType::tab_panel: case ViewType::camera: break;
    case ViewType::field:
        s |= WS_TABSTOP_ | ES_AUTOHSCROLL_;
        if (r.flags & FACE_PASSWORD) s |= ES_PASSWORD_;
        // A field without a para keeps its selection shown when it loses focus.
        if (!r.has_para) s |= ES_NOHIDESEL_;
        v.ex_style = border_ex(r.flags);
        break;
    case ViewType::area:
        // An area without a para scrolls sideways and keeps its selection shown; with one, the
        // para's wrap bits decide instead.
        if (!r.has_para) s |= ES_AUTOHSCROLL_ | WS_HSCROLL_ | ES_NOHIDESEL_;
        s |= ES_MULTILINE_ | ES_AUTOVSCROLL_ | WS_VSCROLL_ | WS_TABSTOP_;
        v.ex_style = border_ex(r.flags);
        break;
    case ViewType::text: s |= SS_LEFT_; break;
    case ViewType::text_list:
        s |= LBS_NOTIFY_ | WS_HSCROLL_ | WS_VSCROLL_ | LBS_NOINTEGRALHEIGHT_;
        v.ex_style = border_ex(r.flags);
        break;
    case ViewType::drop_down: s |= CBS_DROPDOWN_ | CBS_HASSTRINGS_ | CBS_AUTOHSCROLL_; break;
    case ViewType::drop_list: s |= CBS_DROPDOWNLIST_ | CBS_HASSTRINGS_; break;
    case ViewType::progress: if (vertical) s |= PBS_VERTICAL_; break;
    case ViewType::slider: if (vertical) s |= TBS_VERT_ | TBS_DOWNISLEFT_; break;
    case ViewType::scroller: if (vertical) s |= SBS_VERT_; break;
    case ViewType::base: case ViewType::rich_text:
        s |= WS_CLIPCHILDREN_;
        // A layered base is a pop-up kept over its parent in screen
        // coordinates (a child window cannot be layered before Windows 8;
        // one way everywhere keeps following and clipping alike). It shows
        // once its first picture is in.
        if (r.layered_parent || (r.type == ViewType::base && r.transparent)) {
            // The pop-up drops child and visible; the tool-window and no-activate bits keep it off
            // the taskbar and stop it taking focus when clicked.
            s = (s & ~(WS_CHILD_ | WS_VISIBLE_)) | WS_POPUP_;
            v.ex_style = WS_EX_TOOLWINDOW_ | WS_EX_NOACTIVATE_;
            v.layered = true;
        }
        break;
    case ViewType::calendar: s |= MCS_NOSELCHANGEONNAV_ | MCS_NOTODAY_ | MCS_SHORTDAYSOFWEEK_; break;
    // A window returns at once; its layered flag and extended styles come from window_styles, not
    // from the lines below.
    case ViewType::window: return window_styles(r, s);
    }
    v.style = s;
    if (v.layered) v.ex_style |= WS_EX_LAYERED_;
    return v;
}

// Each ParaSpec alignment maps to the same-named one, anything else to other; with no para given
// the result is 0, so the control keeps its default styles.
uint32_t face_para_styles(ParaKind kind, const view::ParaSpec& para) {
    if (!para.given) return 0;
    using A = view::ParaSpec::Align;
    using V = view::ParaSpec::VAlign;
    Align align = para.align == A::left ? Align::left : para.align == A::center ? Align::center
                : para.align == A::right ? Align::right : Align::other;
    VAlign v_align = para.v_align == V::top ? VAlign::top : para.v_align == V::middle ? VAlign::middle
                   : para.v_align == V::bottom ? VAlign::bottom : VAlign::other;
    return para_styles(kind, align, v_align, para.wrap);
}

uint32_t face_para_styles(ParaKind kind, const Cell* para) { return face_para_styles(kind, view::para_spec_of(para)); }

// ------------------------------------------------------------------ fonts

FontRequest font_request(const view::FontSpec& font, int32_t dpi, int32_t default_points) {
    FontRequest r;
    // A size of zero or below takes the default point size.
    r.height = font_height(font.size > 0 ? font.size : default_points, dpi);
    // The angle is in the tenths of a degree the system's font orientation takes, so 90 becomes
    // 900.
    r.orientation = int32_t(int64_t(font.angle) * 10);
    using AA = view::FontSpec::AntiAlias;
    // 4 and 5 are the system's antialiased and ClearType font qualities; 0 leaves the choice to
    // the system.
    r.quality = font.anti_alias == AA::on ? 4 : font.anti_alias == AA::clear_type ? 5 : 0;
    // a character that does not fit whole ends the name
    for (char32_t c : font.name) {
        // The name is limited in UTF-16 units, a pair counting two: with FACE_NAME_UNITS 31 and 30
        // units used, a character above 0xFFFF stops the copy.
        if (r.name.size() + (c > 0xFFFF ? 2 : 1) > FACE_NAME_UNITS) break;
        view::append_utf16(&r.name, c);
    }
    // 700 is the system's bold weight; otherwise the weight stays as FontRequest sets it.
    if (font.bold) r.weight = 700;
    r.italic = font.italic;
    r.underline = font.underline;
    r.strike = font.strike;
    return r;
}

FontRequest font_request(const Cell* font, int32_t dpi, int32_t default_points) {
    return font_request(view::font_spec_of(font), dpi, default_points);
}

// ------------------------------------------------------------------ colours

bool tuple_colorref(const Cell* color, uint32_t* out) {
    if (!color || !cell_is(color, T_TUPLE)) return false;
    uint8_t b[TUPLE_MAX] = {};
    tuple_bytes(color, b);
    // The bytes are packed as a COLORREF, red in the low byte: 255.128.0 gives 0x000080FF; a
    // fourth byte goes to the top byte.
    uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
    if (tuple_count(color) > 3) v |= uint32_t(b[3]) << 24;
    *out = v;
    return true;
}

// A face counts as transparent when it has no colour or its fourth byte is not zero.
bool transparent_colour(const view::ViewSpec& face) { return !face.has_color || (face.color.rgba >> 24) != 0; }

// Unlike transparent_colour, a face with no colour has no alpha colour.
bool alpha_colour(const view::ViewSpec& face) { return face.has_color && (face.color.rgba >> 24) != 0; }

uint32_t colorref_to_argb(uint32_t c) {
    uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    // The top byte of the value is a transparency, so it is inverted into alpha; full opacity,
    // 255, is lowered to 254: 0x000080FF becomes 0xFEFF8000.
    uint32_t alpha = 255 - (c >> 24);
    if (alpha == 0xFF) alpha = 0xFE;
    return alpha << 24 | r << 16 | g << 8 | b;
}

// ------------------------------------------------------------------ ranges

int32_t bar_length(double w, double h) {
    // The longer side gives the length; a non-positive or NaN side gives 0, and a length past
    // INT32_MAX is capped there.
    double l = h > w ? h : w;
    if (!(l > 0)) return 0;
    return l > 2147483647.0 ? INT32_MAX : int32_t(l);
}

int32_t bar_position(double ratio, int32_t length, bool from_bottom) {
    double v = ratio * length;
    // A NaN product becomes 0, and any value past the int32 range is clamped before the
    // conversion.
    if (v != v) v = 0;
    if (v > 2147483647.0) v = 2147483647.0;
    if (v < -2147483648.0) v = -2147483648.0;
    int32_t pos = int32_t(v);
    // From the bottom the position is counted from the far end: ratio 0.25 over length 200 gives
    // 50, then 150.
    return from_bottom ? length - pos : pos;
}

int32_t scroller_page(double ratio, int32_t min, int32_t max) {
    // A negative or NaN ratio becomes 0, and one above 1 becomes 1.
    if (!(ratio >= 0)) ratio = 0;
    if (ratio > 1) ratio = 1;
    // Nearest, an exact half down: adding 0.49999999999999994 and truncating
    // gives that only below 1, as a double near 12.5 + 0.5 rounds up.
    double v = ratio * double(max - min);
    // Rounding up after taking off a half sends an exact half down: 12.5 gives ceil(12.0) = 12,
    // while 12.6 gives ceil(12.1) = 13.
    return v > 0 ? int32_t(std::ceil(v - 0.5)) : 0;
}

}  // namespace tev::gui_windows
