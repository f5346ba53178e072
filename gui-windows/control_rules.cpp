// Colours, timer periods.
#include "gui-windows/control_rules.h"
#include <cmath>

namespace tev::gui_windows {

uint32_t gdi_color_of_tuple(const uint8_t* bytes, int count) {
    uint32_t c = 0;
    // At most three bytes are packed, the first into the low byte; e.g. {0x10, 0x20, 0x30, 0xFF}
    // gives 0x302010, and a count below 3 leaves the higher bytes zero.
    for (int i = 0; i < count && i < 3; ++i) c |= uint32_t(bytes[i]) << (8 * i);
    return c;
}

ControlColors control_colors(bool has_font_color, uint32_t font_color, bool has_face_color, uint32_t face_color,
                             bool static_child, uint32_t sys_text, uint32_t sys_window) {
    ControlColors c;
    if (has_font_color) {
        c.set_text = true;
        c.text = font_color;
    }
    // A face colour always sets the background and the DC brush, whether or not a font colour is
    // present.
    if (has_face_color) {
        c.set_background = true;
        c.background = face_color;
        if (!has_font_color) {
            c.set_text = true;
            c.text = sys_text;
        }
        c.brush = ControlColors::Brush::dc;
    } else if (has_font_color) {
        // A font colour alone on a static child paints through a transparent background over the
        // button-face brush instead of a solid fill.
        if (static_child) {
            c.transparent = true;
            c.brush = ControlColors::Brush::button_face;
        } else {
            c.set_background = true;
            c.background = sys_window;
            c.brush = ControlColors::Brush::dc;
        }
    }
    // With neither colour present, brush stays none and the message falls to default processing.
    return c;
}

}  // namespace tev::gui_windows
