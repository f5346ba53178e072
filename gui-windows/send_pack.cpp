// OS-send-event's message packing.
#include "gui-windows/send_pack.h"
#include "datatypes/event.h"
#include "gui-windows/coords.h"
#include "gui-windows/input_rules.h"

namespace tev::gui_windows {

namespace {
// Native message numbers, written out so that the packing needs no system headers.
constexpr uint32_t WM_MOUSEMOVE_ = 0x200, WM_LBUTTONDOWN_ = 0x201, WM_LBUTTONUP_ = 0x202,
                   WM_LBUTTONDBLCLK_ = 0x203, WM_RBUTTONDOWN_ = 0x204, WM_RBUTTONUP_ = 0x205,
                   WM_MBUTTONDOWN_ = 0x207, WM_MBUTTONUP_ = 0x208, WM_MOUSEWHEEL_ = 0x20A,
                   WM_XBUTTONDOWN_ = 0x20B, WM_XBUTTONUP_ = 0x20C, WM_MOUSELEAVE_ = 0x2A3, WM_KEYDOWN_ = 0x100,
                   WM_KEYUP_ = 0x101, WM_CHAR_ = 0x102;
}  // namespace

// Each event type sets its message and, for a button press, its own MK_ button bit; key types
// return before any mouse flag or point is added, and a type with no native message returns with
// ok false.
SendPacket pack_send_event(const SendInput& in) {
    SendPacket p;
    bool mouse = true;
    switch (in.type) {
    case EVT_DOWN: p.message = WM_LBUTTONDOWN_; p.wparam = MK_LEFT; break;
    case EVT_UP: p.message = WM_LBUTTONUP_; break;
    case EVT_MID_DOWN: p.message = WM_MBUTTONDOWN_; p.wparam = MK_MIDDLE; break;
    case EVT_MID_UP: p.message = WM_MBUTTONUP_; break;
    case EVT_ALT_DOWN: p.message = WM_RBUTTONDOWN_; p.wparam = MK_RIGHT; break;
    case EVT_ALT_UP: p.message = WM_RBUTTONUP_; break;
    // The high word of an X-button message's wParam names the extra button (1 is the first); 0x20
    // is MK_X1 held during the press.
    case EVT_AUX_DOWN: p.message = WM_XBUTTONDOWN_; p.wparam = 0x10020; break;
    case EVT_AUX_UP: p.message = WM_XBUTTONUP_; p.wparam = 0x10000; break;
    case EVT_DBL_CLICK: p.message = WM_LBUTTONDBLCLK_; p.wparam = MK_LEFT; break;
    case EVT_WHEEL: p.message = WM_MOUSEWHEEL_; break;
    case EVT_OVER:
        // An over event flagged away is a leave; otherwise it is a move, marked so that the caller
        // forgets the last mouse position.
        if (in.bits & FLAG_AWAY) p.message = WM_MOUSELEAVE_;
        else p.message = WM_MOUSEMOVE_, p.mouse_move = true;
        break;
    // WM_CHAR carries the character kept in word 3 under EVENT_CODE_MASK; only the low byte of a
    // virtual-key code is kept for key-down and key-up.
    case EVT_KEY: p.message = WM_CHAR_; p.wparam = in.bits & EVENT_CODE_MASK; mouse = false; break;
    case EVT_KEY_DOWN: p.message = WM_KEYDOWN_; p.wparam = in.key_code & 0xFF; mouse = false; break;
    case EVT_KEY_UP: p.message = WM_KEYUP_; p.wparam = in.key_code & 0xFF; mouse = false; break;
    default: return p;
    }
    p.ok = true;
    if (!mouse) return p;
    // The modifier and held-button flags of word 3 are ORed onto the message's own button bit, so
    // a press keeps its bit even without FLAG_DOWN.
    if (in.bits & FLAG_CONTROL) p.wparam |= MK_CONTROL_BIT;
    if (in.bits & FLAG_SHIFT) p.wparam |= MK_SHIFT_BIT;
    if (in.bits & FLAG_DOWN) p.wparam |= MK_LEFT;
    if (in.bits & FLAG_ALT_DOWN) p.wparam |= MK_RIGHT;
    if (in.bits & FLAG_MID_DOWN) p.wparam |= MK_MIDDLE;
    if (in.bits & FLAG_AUX_DOWN) p.wparam |= MK_X1;
    if (in.has_offset) {
        p.px = to_pixels(in.x, in.scale);
        p.py = to_pixels(in.y, in.scale);
        p.lparam = pack_point(p.px, p.py);
    }
    if (in.type == EVT_WHEEL) {
        p.screen_point = in.has_offset;
        // 0x780000 is 120 << 16, one notch of wheel delta in the high word; its low 16 bits are
        // zero, so the MK_ bits stay, and a negative count wraps: -2 notches gives 0xFF100000,
        // whose high word reads as -240.
        if (in.has_picked) p.wparam += uint32_t(int64_t(in.picked) * 0x780000);
    }
    if (p.message == WM_MOUSELEAVE_) p.screen_point = in.has_offset;
    return p;
}

}  // namespace tev::gui_windows
