// OS-send-event's packing: a made mouse or key event as the native message
// it stands for (message number, wParam, lParam). Portable; the caller turns
// the point into screen coordinates for a wheel and asks the keyboard layout
// for a key-down's code.
#pragma once
#include <cstdint>

namespace tev::gui_windows {

struct SendInput {
    uint32_t type = 0;          // event type code
    uint32_t bits = 0;          // word 3: flags OR character
    bool has_offset = false;
    double x = 0, y = 0;        // logical units
    bool has_picked = false;
    int32_t picked = 0;         // wheel notches
    uint32_t key_code = 0;      // a key-down or key-up's virtual-key code
    double scale = 1.0;
};

struct SendPacket {
    bool ok = false;            // the type has a native message
    uint32_t message = 0;
    uint32_t wparam = 0;        // 32 bits: the wheel delta's high word stays where the system reads it
    uint32_t lparam = 0;
    int32_t px = 0, py = 0;     // the point in client pixels
    bool screen_point = false;  // a wheel or leave: px, py are to become screen coordinates
    bool mouse_move = false;    // forget the last mouse position
};

// Packs x and y (signed 16 bits each) as lParam: y in the high word.
inline uint32_t pack_point(int32_t x, int32_t y) { return (uint32_t(uint16_t(x))) | (uint32_t(uint16_t(y)) << 16); }

SendPacket pack_send_event(const SendInput& in);

}  // namespace tev::gui_windows
