// Check states, colours, timer periods.
#include "gui-windows/control_rules.h"
#include <cmath>

namespace tev::gui_windows {

CheckData check_data_of_state(uint32_t state) {
    return state == CHECK_MIXED ? CheckData::none : state == CHECK_ON ? CheckData::on : CheckData::off;
}

uint32_t check_state_of_data(DataKind data, bool tri_state) {
    switch (data) {
    case DataKind::logic_false: return CHECK_OFF;
    case DataKind::none: return tri_state ? CHECK_MIXED : CHECK_OFF;
    default: return CHECK_ON;
    }
}

uint32_t next_tri_state(uint32_t previous) {
    return previous == CHECK_OFF ? CHECK_ON : previous == CHECK_ON ? CHECK_MIXED : CHECK_OFF;
}

uint32_t gdi_color_of_tuple(const uint8_t* bytes, int count) {
    uint32_t c = 0;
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
    if (has_face_color) {
        c.set_background = true;
        c.background = face_color;
        if (!has_font_color) {
            c.set_text = true;
            c.text = sys_text;
        }
        c.brush = ControlColors::Brush::dc;
    } else if (has_font_color) {
        if (static_child) {
            c.transparent = true;
            c.brush = ControlColors::Brush::button_face;
        } else {
            c.set_background = true;
            c.background = sys_window;
            c.brush = ControlColors::Brush::dc;
        }
    }
    return c;
}

}  // namespace tev::gui_windows
