// What a face becomes as a native view, checked on every build: face types
// and classes, window styles, fonts, colours, timer intervals, bar and
// scroller arithmetic, list positions.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "datatypes/block.h"
#include "gui-windows/view_rules.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "view/face_flags.h"
#include "view/view_description.h"

namespace tev::gui_windows {

using enum view::FaceFlag;

namespace {

// Style values as the system defines them, for reading the rows below.
constexpr uint32_t CHILD = 0x40000000, VISIBLE = 0x10000000, DISABLED = 0x08000000, SIBLINGS = 0x04000000,
                   CLIPCHILDREN = 0x02000000, CAPTION = 0x00C00000, BORDER = 0x00800000, POPUP = 0x80000000,
                   VSCROLL = 0x00200000, HSCROLL = 0x00100000, SYSMENU = 0x00080000, THICKFRAME = 0x00040000,
                   MINBOX = 0x00020000, MAXBOX = 0x00010000, TABSTOP = 0x00010000;
// Extended-style bits, read against ex_style only, so NOACTIVATE sharing its value with DISABLED
// in the style word causes no clash.
constexpr uint32_t CLIENTEDGE = 0x200, TOOLWINDOW = 0x80, LAYERED = 0x80000, NOACTIVATE = 0x08000000;
// The starting style of a shown child view; the invisible disabled button row drops VISIBLE from
// it and adds DISABLED.
constexpr uint32_t BASE = CHILD | SIBLINGS | VISIBLE;

// Each type word must find an entry whose class name and canonical word match its row, and words
// that are no face type must find nothing.
TEST(WinViewRules, EveryFaceTypeHasItsClassAndUnknownTypesNone) {
    struct Row {
        const char* word;
        const char* cls;
    } rows[] = {{"button", "TevButton"}, {"toggle", "TevButton"}, {"check", "TevButton"}, {"radio", "TevButton"},
                {"panel", "TevPanel"}, {"group-box", "TevPanel"}, {"tab-panel", "TevTabpanel"},
                {"field", "TevField"}, {"area", "TevArea"}, {"text", "TevFace"}, {"text-list", "TevListBox"},
                {"drop-down", "TevCombo"}, {"drop-list", "TevCombo"}, {"progress", "TevProgress"},
                {"slider", "TevSlider"}, {"scroller", "TevScroller"}, {"base", "TevBase"},
                {"rich-text", "TevBase"}, {"camera", "TevCamera"}, {"calendar", "TevCalendar"},
                {"window", "TevWindow"}};
    // Ties the row count to FACE_TYPE_COUNT, so a face type added without a row here stops the
    // build.
    static_assert(sizeof rows / sizeof rows[0] == FACE_TYPE_COUNT);
    // A type word is looked up by its symbol, its alias resolved as a face's
    // description gives it, so any case finds the entry.
    auto entry = [](const char* w) { return face_type_entry(symbol_resolve_alias(symbol_from_cstring(w))); };
    // The entry gives back its own word, so a lookup through an alias still reports the canonical
    // lowercase word of the row.
    for (const Row& r : rows) {
        const FaceTypeEntry* e = entry(r.word);
        ASSERT_NE(e, nullptr) << r.word;
        EXPECT_STREQ(e->class_name, r.cls) << r.word;
        EXPECT_STREQ(e->word, r.word);
    }
    // Upper case resolves through the alias to the same entry as drop-list.
    EXPECT_EQ(entry("DROP-LIST")->type, ViewType::drop_list);
    // A trailing space, an empty word and a word missing its hyphen all miss: the lookup neither
    // trims nor loosens the match.
    for (const char* w : {"face", "screen", "Button ", "", "dropdown"}) EXPECT_EQ(entry(w), nullptr) << w;
    // Symbol 0 and a negative symbol both give null instead of an entry.
    EXPECT_EQ(face_type_entry(0), nullptr);  // no type word
    EXPECT_EQ(face_type_entry(-3), nullptr);
}

// Builds a request 100 wide and 20 high unless told otherwise, so progress and slider rows without
// sizes take the wider-than-tall path; other fields keep their defaults, under which a view is
// visible.
StyleRequest req(ViewType t, uint32_t flags = 0, double w = 100, double h = 20) {
    StyleRequest r;
    r.type = t;
    r.flags = flags;
    r.width = w;
    r.height = h;
    return r;
}

// Each row gives the style word, the extended style and whether the view is made layered, derived
// from type, face flags, size and the parent's state.
TEST(WinViewRules, StylesByTypeFlagsAndShape) {
    struct Row {
        const char* name;
        StyleRequest r;
        uint32_t style, ex;
        bool layered;
    };
    // Clearing visible drops VISIBLE, and clearing enabled adds DISABLED.
    StyleRequest hidden = req(ViewType::button);
    hidden.visible = false;
    hidden.enabled = false;
    // With a para the area's 0x80, 0x100 and HSCROLL go and the para's 0x1 takes their place,
    // while 0x4, 0x40, VSCROLL and TABSTOP stay.
    StyleRequest area_para = req(ViewType::area);
    area_para.has_para = true;
    area_para.para = 0x1;  // ES_CENTER from a para
    // With has_para set and para left untouched, the plain field's 0x100 is gone and the password
    // flag adds 0x20.
    StyleRequest field_para = req(ViewType::field, FACE_PASSWORD);
    field_para.has_para = true;
    // A layered parent leaves a panel a child but marks it LAYERED and layered.
    StyleRequest in_layered = req(ViewType::panel);
    in_layered.layered_parent = true;
    // A base under a layered parent, or a transparent one, becomes a popup without VISIBLE and
    // with LAYERED, TOOLWINDOW and NOACTIVATE.
    StyleRequest base_in_layered = req(ViewType::base);
    base_in_layered.layered_parent = true;
    StyleRequest transparent_base = req(ViewType::base);
    transparent_base.transparent = true;
    // Transparency changes only a base: a transparent rich-text keeps the child style of a plain
    // base.
    StyleRequest transparent_rich_text = req(ViewType::rich_text);
    transparent_rich_text.transparent = true;
    // An alpha colour makes a window layered only together with FACE_NO_BORDER, as the bordered
    // variant shows.
    StyleRequest window_alpha = req(ViewType::window, FACE_NO_BORDER);
    window_alpha.alpha_color = true;
    StyleRequest window_alpha_bordered = req(ViewType::window);
    window_alpha_bordered.alpha_color = true;
    // FACE_NO_BUTTONS alone removes MINBOX and SYSMENU; the menu bar row expects both back.
    StyleRequest window_menu = req(ViewType::window, FACE_NO_BUTTONS);
    window_menu.menu_bar = true;
    // Accelerated no-border windows gain TOOLWINDOW as well as LAYERED.
    StyleRequest accelerated = req(ViewType::window, FACE_NO_BORDER);
    accelerated.accelerated = true;
    Row rows[] = {
        {"button", req(ViewType::button), BASE | 0x2000, 0, false},
        {"invisible disabled button", hidden, CHILD | SIBLINGS | DISABLED | 0x2000, 0, false},
        {"toggle", req(ViewType::toggle), BASE | 0x3 | 0x1000, 0, false},
        {"check", req(ViewType::check), BASE | TABSTOP | 0x3, 0, false},
        {"tri-state check", req(ViewType::check, FACE_TRI_STATE), BASE | TABSTOP | 0x6, 0, false},
        {"radio", req(ViewType::radio), BASE | TABSTOP | 0x4, 0, false},
        {"panel", req(ViewType::panel), BASE | CLIPCHILDREN, 0, false},
        {"panel in a layered parent", in_layered, BASE | CLIPCHILDREN, LAYERED, true},
        {"scrollable panel", req(ViewType::panel, FACE_SCROLLABLE), BASE | CLIPCHILDREN | HSCROLL | VSCROLL, 0, false},
        {"field", req(ViewType::field), BASE | TABSTOP | 0x80 | 0x100, CLIENTEDGE, false},
        {"no-border field", req(ViewType::field, FACE_NO_BORDER), BASE | TABSTOP | 0x80 | 0x100, 0, false},
        {"password field with a para", field_para, BASE | TABSTOP | 0x80 | 0x20, CLIENTEDGE, false},
        {"area", req(ViewType::area), BASE | 0x80 | HSCROLL | 0x100 | 0x4 | 0x40 | VSCROLL | TABSTOP, CLIENTEDGE, false},
        {"area with a para", area_para, BASE | 0x1 | 0x4 | 0x40 | VSCROLL | TABSTOP, CLIENTEDGE, false},
        {"text", req(ViewType::text), BASE, 0, false},
        {"text-list", req(ViewType::text_list), BASE | 0x1 | HSCROLL | VSCROLL | 0x100, CLIENTEDGE, false},
        {"drop-down", req(ViewType::drop_down), BASE | 0x2 | 0x200 | 0x40, 0, false},
        {"drop-list", req(ViewType::drop_list), BASE | 0x3 | 0x200, 0, false},
        {"progress 200x20", req(ViewType::progress, 0, 200, 20), BASE, 0, false},
        {"progress 20x200", req(ViewType::progress, 0, 20, 200), BASE | 0x4, 0, false},
        {"slider 200x20", req(ViewType::slider, 0, 200, 20), BASE, 0, false},
        {"slider 20x200", req(ViewType::slider, 0, 20, 200), BASE | 0x2 | 0x400, 0, false},
        {"square slider", req(ViewType::slider, 0, 50, 50), BASE, 0, false},
        {"scroller 20x200", req(ViewType::scroller, 0, 20, 200), BASE | 0x1, 0, false},
        {"base", req(ViewType::base), BASE | CLIPCHILDREN, 0, false},
        {"base in a layered parent", base_in_layered, POPUP | SIBLINGS | CLIPCHILDREN, LAYERED | TOOLWINDOW | NOACTIVATE, true},
        {"transparent base", transparent_base, POPUP | SIBLINGS | CLIPCHILDREN, LAYERED | TOOLWINDOW | NOACTIVATE, true},
        {"transparent rich-text stays a child", transparent_rich_text, BASE | CLIPCHILDREN, 0, false},
        {"calendar", req(ViewType::calendar), BASE | 0x100 | 0x10 | 0x80, 0, false},
        {"window", req(ViewType::window), CAPTION | CLIPCHILDREN | MINBOX | SYSMENU, 0, false},
        {"resizable window", req(ViewType::window, FACE_RESIZE),
         CAPTION | CLIPCHILDREN | MINBOX | MAXBOX | SYSMENU | THICKFRAME, 0, false},
        {"window without buttons, min or max", req(ViewType::window, FACE_NO_BUTTONS | FACE_NO_MIN | FACE_NO_MAX | FACE_RESIZE),
         CAPTION | CLIPCHILDREN | THICKFRAME, 0, false},
        {"a menu bar brings the system menu back", window_menu, CAPTION | CLIPCHILDREN | MINBOX | SYSMENU, 0, false},
        {"no-title window", req(ViewType::window, FACE_NO_TITLE), POPUP | BORDER | CLIPCHILDREN | MINBOX | SYSMENU, 0, false},
        {"no-border wins over no-title", req(ViewType::window, FACE_NO_TITLE | FACE_NO_BORDER | FACE_RESIZE),
         POPUP | CLIPCHILDREN | MINBOX | MAXBOX | SYSMENU, 0, false},
        // No rule gives `fullscreen` a meaning: the window is made as without it.
        {"fullscreen window", req(ViewType::window, FACE_FULLSCREEN), CAPTION | CLIPCHILDREN | MINBOX | SYSMENU, 0, false},
        {"popup window", req(ViewType::window, FACE_POPUP), CAPTION | CLIPCHILDREN | MINBOX | SYSMENU, TOOLWINDOW, false},
        {"no-border window with an alpha colour", window_alpha, POPUP | CLIPCHILDREN | MINBOX | SYSMENU, LAYERED, true},
        {"alpha colour without no-border", window_alpha_bordered, CAPTION | CLIPCHILDREN | MINBOX | SYSMENU, 0, false},
        {"accelerated no-border window", accelerated, POPUP | CLIPCHILDREN | MINBOX | SYSMENU, LAYERED | TOOLWINDOW, true},
    };
    // The style is printed in hex on a mismatch so single bits can be compared with the rows.
    for (const Row& r : rows) {
        ViewStyles s = view_styles(r.r);
        EXPECT_EQ(s.style, r.style) << r.name << std::hex << " got " << s.style;
        EXPECT_EQ(s.ex_style, r.ex) << r.name;
        EXPECT_EQ(s.layered, r.layered) << r.name;
    }
}

// Para objects are built by the interpreter and read field by field; the edit rows add 0x80 and
// 0x40 only when wrap? is false.
TEST(WinViewRules, ParaStylesOfAFaceParaObject) {
    StackScope scope;
    struct Row {
        ParaKind kind;
        const char* para;
        uint32_t styles;
    } rows[] = {
        {ParaKind::edit, "[align: 'center v-align: 'middle wrap?: true]", 0x1 | 0x200},
        {ParaKind::edit, "[align: 'right wrap?: false]", 0x2 | 0x80 | 0x40},
        {ParaKind::edit, "[align: none wrap?: none]", 0},  // none counts as wrapping
        {ParaKind::text, "[align: 'right v-align: 'middle wrap?: false]", 0x2 | 0x200 | 0x4000},
        {ParaKind::button, "[align: 'left v-align: 'bottom]", 0x100 | 0x800},
        {ParaKind::check, "[align: 'justify v-align: 'top]", 0x100 | 0x400},
        {ParaKind::base, "[align: 'center v-align: 'bottom wrap?: true]", 1 | 8 | 16},
        {ParaKind::rich_text, "[align: 'other v-align: 'other wrap?: false]", 0},
    };
    // Each block is made into an object, so any field the row leaves out is simply absent.
    for (const Row& r : rows) {
        Cell* p = test_eval((std::string("make object! ") + r.para).c_str());
        EXPECT_EQ(face_para_styles(r.kind, p), r.styles) << r.para;
    }
    // A none value instead of an object yields no styles.
    Cell n;
    set_none(&n);
    EXPECT_EQ(face_para_styles(ParaKind::edit, &n), 0u);
}

// Font requests are derived from a font object, the DPI and a default size.
TEST(WinViewRules, FontsAsTheSystemIsAskedForThem) {
    StackScope scope;
    // The height is negative points times DPI over 72 in integers: 10 × 144 / 72 = 20 gives -20,
    // and 11 × 120 / 72 = 18.33 truncates to -18.
    EXPECT_EQ(font_height(10, 144), -20);
    EXPECT_EQ(font_height(9, 96), -12);
    EXPECT_EQ(font_height(11, 120), -18);  // 18.33: integer arithmetic
    struct Row {
        const char* font;
        int32_t dpi, height, orientation, weight;
        bool italic, underline, strike;
        uint8_t quality;
        const char* name;
    } rows[] = {
        {"[size: 10]", 144, -20, 0, 0, false, false, false, 0, ""},
        {"[size: none]", 96, -16, 0, 0, false, false, false, 0, ""},  // the default size (12 here)
        {"[size: 0]", 96, -16, 0, 0, false, false, false, 0, ""},
        {"[size: 12 style: 'bold]", 96, -16, 0, 700, false, false, false, 0, ""},
        {"[style: [italic underline strike bold nonsense]]", 96, -16, 0, 700, true, true, true, 0, ""},
        {"[style: \"bold\"]", 96, -16, 0, 0, false, false, false, 0, ""},
        {"[angle: 45 anti-alias?: true]", 96, -16, 450, 0, false, false, false, 4, ""},
        {"[anti-alias?: 'ClearType]", 96, -16, 0, 0, false, false, false, 5, ""},
        {"[anti-alias?: 'other angle: 4.5]", 96, -16, 0, 0, false, false, false, 0, ""},
        {"[name: \"DejaVu Sans\"]", 96, -16, 0, 0, false, false, false, 0, "DejaVu Sans"},
        {"[name: \"0123456789012345678901234567890123456789\"]", 96, -16, 0, 0, false, false, false, 0,
         "0123456789012345678901234567890"},
        {"[name: 'Arial]", 96, -16, 0, 0, false, false, false, 0, ""},
    };
    // The prototype sets all five fields to none, so each row overrides only what it names; a size
    // of none or 0 takes the default 12, which at 96 DPI is -16.
    for (const Row& r : rows) {
        Cell* f = test_eval((std::string("make make object! [name: size: style: angle: anti-alias?: none] ") + r.font).c_str());
        // Rows show an unknown style word and a string style are ignored, angle 45 becomes
        // orientation 450, and a name is cut to 31 units while a word name is ignored.
        FontRequest q = font_request(f, r.dpi, 12);
        EXPECT_EQ(q.height, r.height) << r.font;
        EXPECT_EQ(q.orientation, r.orientation) << r.font;
        EXPECT_EQ(q.weight, r.weight) << r.font;
        EXPECT_EQ(q.italic, r.italic) << r.font;
        EXPECT_EQ(q.underline, r.underline) << r.font;
        EXPECT_EQ(q.strike, r.strike) << r.font;
        EXPECT_EQ(q.quality, r.quality) << r.font;
        EXPECT_EQ(std::string(q.name.begin(), q.name.end()), r.name) << r.font;
    }
    // A character beyond the BMP takes two units and is never cut in half.
    Cell* f = test_eval("make object! [name: append append/dup copy \"\" #\"a\" 30 #\"^(1F600)\" \"b\"]");
    // Thirty letters plus a two-unit character would need 32 units, so the name ends at 30 with
    // neither half of the pair and without the b.
    FontRequest q = font_request(f, 96, 9);
    EXPECT_EQ(q.name.size(), 30u);
    // With 29 letters the pair fits exactly in 31 units and is kept whole; the b is dropped.
    f = test_eval("make object! [name: append append/dup copy \"\" #\"a\" 29 #\"^(1F600)\" \"b\"]");
    q = font_request(f, 96, 9);
    ASSERT_EQ(q.name.size(), 31u);
    EXPECT_EQ(q.name[29], char16_t(0xD83D));
    EXPECT_EQ(q.name[30], char16_t(0xDE00));
}

// Tuples pack into colour words and then into ARGB for the two drawing libraries.
TEST(WinViewRules, ColoursForGdiAndGdiPlus) {
    StackScope scope;
    uint32_t c = 0;
    EXPECT_TRUE(tuple_colorref(test_eval("255.0.0"), &c));
    EXPECT_EQ(c, 0x0000FFu);
    EXPECT_TRUE(tuple_colorref(test_eval("1.2.3.4"), &c));
    EXPECT_EQ(c, 0x04030201u);
    EXPECT_TRUE(tuple_colorref(test_eval("1.2.3.4.5"), &c));
    EXPECT_EQ(c, 0x04030201u);
    EXPECT_FALSE(tuple_colorref(test_eval("none"), &c));
    EXPECT_FALSE(tuple_colorref(test_eval("1x2"), &c));
    struct Row {
        uint32_t colorref, argb;
    } rows[] = {
        {0x000000FF, 0xFEFF0000},  // opaque red: alpha 0xFF is given as 0xFE
        {0x00332211, 0xFE112233},
        {0xFF000000, 0x00000000},  // fourth component 255: fully transparent
        {0x80FF8040, 0x7F4080FF},
        {0x01000000, 0xFE000000},
    };
    // Red and blue swap into ARGB order and alpha is 0xFF less the fourth byte, capped at 0xFE: a
    // fourth byte of 0x80 gives 0x7F, and 0 or 1 both give 0xFE.
    for (const Row& r : rows) EXPECT_EQ(colorref_to_argb(r.colorref), r.argb) << std::hex << r.colorref;
    // What makes a base layered: whatever is not an opaque tuple; what makes
    // a window blend its colour: a tuple with a transparency.
    struct Seen {
        const char* color;
        bool transparent, alpha;
    } seen[] = {{"255.255.255", false, false}, {"255.255.255.0", false, false}, {"255.255.255.254", true, true},
                {"0.0.0.1", true, true},       {"1.2.3.0.9", false, false},     {"none", true, false},
                {"'red", true, false},         {"1x2", true, false}};
    // Anything but a tuple counts as transparent yet never as an alpha colour; a tuple needs a
    // nonzero fourth component for both, and 1.2.3.0.9 stays opaque.
    for (const Seen& r : seen) {
        view::ViewSpec face = view::view_spec_of(test_eval((std::string("make face! [color: ") + r.color + "]").c_str()));
        EXPECT_EQ(transparent_colour(face), r.transparent) << r.color;
        EXPECT_EQ(alpha_colour(face), r.alpha) << r.color;
    }
}

// Bars span their longer side, and the scroller page is a share of the range.
TEST(WinViewRules, BarPositionsAndScrollerPages) {
    StackScope scope;
    // The length is the larger of width and height, and never below 0.
    EXPECT_EQ(bar_length(200, 20), 200);
    EXPECT_EQ(bar_length(20, 200), 200);
    EXPECT_EQ(bar_length(-5, -6), 0);
    struct Row {
        double ratio;
        int32_t length;
        bool from_bottom;
        int32_t pos;
    } rows[] = {
        {0.25, 200, false, 50}, {0.25, 200, true, 150}, {0.5, 200, false, 100}, {0.999, 100, false, 99},
        {0, 200, true, 200}, {1e300, 10, false, 2147483647}, {-0.5, 100, false, -50},
        {std::nan(""), 100, false, 0}, {-1e300, 10, false, -2147483647 - 1},
    };
    // The position is the ratio times the length, truncated (0.999 × 100 gives 99) and taken from
    // the far end when from_bottom (0.25 of 200 gives 150); NaN gives 0 and huge ratios saturate
    // at the int32 limits.
    for (const Row& r : rows) EXPECT_EQ(bar_position(r.ratio, r.length, r.from_bottom), r.pos) << r.ratio;

    // The page is ratio times max less min, clamped to that range; 12.5 gives 12 and 37.5 gives
    // 37, so an exact half rounds down while 12.6 gives 13.
    EXPECT_EQ(scroller_page(0.1, 0, 100), 10);
    EXPECT_EQ(scroller_page(1.0, 0, 100), 100);
    EXPECT_EQ(scroller_page(2.0, 0, 100), 100);  // clamped
    EXPECT_EQ(scroller_page(-1.0, 0, 100), 0);
    EXPECT_EQ(scroller_page(0.125, 0, 100), 12);  // 12.5: an exact half rounds down
    EXPECT_EQ(scroller_page(0.375, 0, 100), 37);
    EXPECT_EQ(scroller_page(0.126, 0, 100), 13);
    // A range of 50 to 250 is 200 wide, so 0.25 gives a page of 50.
    EXPECT_EQ(scroller_page(0.25, 50, 250), 50);
}

}  // namespace
}  // namespace tev::gui_windows
