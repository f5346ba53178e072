// Rules of the controls' notifications, colours, timers and gestures that
// the window procedure applies: the check states' numbers, the WM_CTLCOLOR*
// choice, a face's `rate` as a timer period and the zoom ratio
// of a gesture. Portable: no system header, so the host tests check them.
#pragma once
#include <cstdint>

namespace tev::gui_windows {

// ------------------------------------------------------------------ check boxes

// The button states of BM_GETCHECK and BM_SETCHECK.
constexpr uint32_t CHECK_OFF = 0, CHECK_ON = 1, CHECK_MIXED = 2;

// ------------------------------------------------------------------ colours

// A tuple's colour as GDI takes it: red in the low byte, the alpha of a
// fourth component dropped (GDI reads a high byte as a palette request).
uint32_t gdi_color_of_tuple(const uint8_t* bytes, int count);

// WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX, WM_CTLCOLORSTATIC: what the child's
// face asks of the device context, and which brush paints its background.
struct ControlColors {
    enum class Brush { none, dc, button_face };
    Brush brush = Brush::none;         // none: default processing
    bool set_text = false;
    uint32_t text = 0;
    bool set_background = false;       // background colour and DC brush colour
    uint32_t background = 0;
    bool transparent = false;          // SetBkMode(TRANSPARENT)
};
// `sys_text` and `sys_window` are COLOR_WINDOWTEXT and COLOR_WINDOW: a face
// colour without a font colour takes the window text colour, and a font
// colour alone on a non-static child keeps the window's background.
ControlColors control_colors(bool has_font_color, uint32_t font_color, bool has_face_color, uint32_t face_color,
                             bool static_child, uint32_t sys_text, uint32_t sys_window);

// ------------------------------------------------------------------ gestures

// The zoom of a gesture: `picked` is the distance between the fingers against
// the previous one, as a ratio; the first zoom of a gesture has none. A
// gesture's begin and end forget the distance.
class ZoomRatio {
public:
    void forget() { have_ = false; }
    // The ratio (distance - previous) / previous + 1.0 into *ratio; false for
    // the first zoom or a zero previous distance. The distance is kept.
    bool step(double distance, double* ratio) {
        bool ok = have_ && previous_ != 0.0;
        if (ok) *ratio = (distance - previous_) / previous_ + 1.0;
        previous_ = distance;
        have_ = true;
        return ok;
    }

private:
    double previous_ = 0.0;
    bool have_ = false;
};

}  // namespace tev::gui_windows
