// The controls' portable rules: control colours, a face's rate as a timer period, the zoom ratio.
#include <gtest/gtest.h>
#include <cstdint>
#include "gui-windows/control_rules.h"

namespace tev::gui_windows {
namespace {

TEST(WinControlRules, ColoursOfAChildByWhatItsFaceGives) {
    const uint32_t text = 0x000001, window = 0xFFFFFE;
    struct Row {
        const char* name;
        bool font, face, is_static;
        ControlColors::Brush brush;
        bool set_text;
        uint32_t text_color;
        bool set_background;
        uint32_t background;
        bool transparent;
    } rows[] = {
        {"nothing", false, false, false, ControlColors::Brush::none, false, 0, false, 0, false},
        {"nothing, static", false, false, true, ControlColors::Brush::none, false, 0, false, 0, false},
        {"face colour", false, true, false, ControlColors::Brush::dc, true, text, true, 0x0000FF, false},
        {"both", true, true, true, ControlColors::Brush::dc, true, 0x00FF00, true, 0x0000FF, false},
        {"font colour, static", true, false, true, ControlColors::Brush::button_face, true, 0x00FF00, false, 0, true},
        {"font colour, edit", true, false, false, ControlColors::Brush::dc, true, 0x00FF00, true, window, false},
    };
    for (const Row& r : rows) {
        ControlColors c = control_colors(r.font, 0x00FF00, r.face, 0x0000FF, r.is_static, text, window);
        EXPECT_EQ(c.brush, r.brush) << r.name;
        EXPECT_EQ(c.set_text, r.set_text) << r.name;
        if (r.set_text) {
            EXPECT_EQ(c.text, r.text_color) << r.name;
        }
        EXPECT_EQ(c.set_background, r.set_background) << r.name;
        if (r.set_background) {
            EXPECT_EQ(c.background, r.background) << r.name;
        }
        EXPECT_EQ(c.transparent, r.transparent) << r.name;
    }
    // Red lands in the low byte; a fourth (alpha) component never reaches GDI.
    const uint8_t red[4] = {255, 0, 0, 128};
    EXPECT_EQ(gdi_color_of_tuple(red, 3), 0x0000FFu);
    EXPECT_EQ(gdi_color_of_tuple(red, 4), 0x0000FFu);
    const uint8_t teal[3] = {0, 128, 129};
    EXPECT_EQ(gdi_color_of_tuple(teal, 3), 0x818000u);
}

TEST(WinControlRules, ZoomRatioAgainstThePreviousDistance) {
    ZoomRatio z;
    double ratio = -1;
    EXPECT_FALSE(z.step(100, &ratio));  // the first zoom of a gesture has none
    ASSERT_TRUE(z.step(150, &ratio));
    EXPECT_DOUBLE_EQ(ratio, 1.5);
    ASSERT_TRUE(z.step(75, &ratio));
    EXPECT_DOUBLE_EQ(ratio, 0.5);
    z.forget();  // begin or end
    EXPECT_FALSE(z.step(80, &ratio));
    ZoomRatio zero;
    zero.step(0, &ratio);
    EXPECT_FALSE(zero.step(10, &ratio));  // never a division by zero
}

}  // namespace
}  // namespace tev::gui_windows
