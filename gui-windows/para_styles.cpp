// The para style table.
#include "gui-windows/para_styles.h"

namespace tev::gui_windows {

namespace {
// Button styles, edit styles and static styles as the system defines them.
constexpr uint32_t BS_LEFT_ = 0x100, BS_RIGHT_ = 0x200, BS_CENTER_ = 0x300, BS_TOP_ = 0x400, BS_BOTTOM_ = 0x800,
                   BS_VCENTER_ = 0xC00;
// The system's button, edit and static style values are written out, so the table needs no system
// headers; edit and static share the values 0x1 and 0x2 for centre and right.
constexpr uint32_t ES_CENTER_ = 0x1, ES_RIGHT_ = 0x2, ES_AUTOVSCROLL_ = 0x40, ES_AUTOHSCROLL_ = 0x80,
                   ES_MIDDLE_ = 0x200;
constexpr uint32_t SS_CENTER_ = 0x1, SS_RIGHT_ = 0x2, SS_CENTERIMAGE_ = 0x200, SS_ENDELLIPSIS_ = 0x4000;

// One row per ParaKind: left, center and right give the horizontal bits, `other` any other
// alignment, `top`, `middle`, `bottom` and `other_v` the vertical bits, and `no_wrap` or `wrap`
// the bits for wrap? false or true.
struct Row {
    uint32_t left, center, right, other, top, middle, bottom, other_v, no_wrap, wrap;
};
// The rows follow ParaKind's declaration order, because para_styles indexes the table by
// int(kind); a kind added to the enum needs a row here at the same place.
constexpr Row ROWS[] = {
    /* button */ {BS_LEFT_, BS_CENTER_, BS_RIGHT_, BS_CENTER_, BS_TOP_, BS_VCENTER_, BS_BOTTOM_, BS_VCENTER_, 0, 0},
    /* check */ {BS_LEFT_, BS_CENTER_, BS_RIGHT_, BS_LEFT_, BS_TOP_, BS_VCENTER_, BS_BOTTOM_, BS_VCENTER_, 0, 0},
    /* edit */ {0, ES_CENTER_, ES_RIGHT_, 0, 0, ES_MIDDLE_, 0, 0, ES_AUTOHSCROLL_ | ES_AUTOVSCROLL_, 0},
    /* text */ {0, SS_CENTER_, SS_RIGHT_, 0, 0, SS_CENTERIMAGE_, 0, 0, SS_ENDELLIPSIS_, 0},
    /* base */ {0, TEXT_CENTER, TEXT_RIGHT, TEXT_CENTER, 0, TEXT_MIDDLE, TEXT_BOTTOM, TEXT_MIDDLE, 0, TEXT_WRAP},
    /* rich-text */ {0, TEXT_CENTER, TEXT_RIGHT, 0, 0, TEXT_MIDDLE, TEXT_BOTTOM, 0, 0, TEXT_WRAP},
    /* other */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
}  // namespace

uint32_t para_styles(ParaKind kind, Align align, VAlign v_align, bool wrap) {
    const Row& r = ROWS[int(kind)];
    // The row's values are ORed, for example an edit centred, middle and not wrapping: ES_CENTER_
    // 0x1 | ES_MIDDLE_ 0x200 | ES_AUTOHSCROLL_ | ES_AUTOVSCROLL_ 0xC0 = 0x2C1.
    uint32_t s = align == Align::left ? r.left : align == Align::center ? r.center : align == Align::right ? r.right : r.other;
    s |= v_align == VAlign::top ? r.top : v_align == VAlign::middle ? r.middle : v_align == VAlign::bottom ? r.bottom : r.other_v;
    s |= wrap ? r.wrap : r.no_wrap;
    return s;
}

uint32_t para_cleared_bits(ParaKind kind) {
    switch (kind) {
    case ParaKind::base: case ParaKind::rich_text: return 0x2F;
    // 0xF00 covers every horizontal and vertical BS_ value the button and check rows can set.
    case ParaKind::button: case ParaKind::check: return 0xF00;
    case ParaKind::edit: case ParaKind::text: return 0x40C3;
    default: return 0;
    }
}

}  // namespace tev::gui_windows
