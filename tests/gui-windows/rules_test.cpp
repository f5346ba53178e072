// The Windows back end's portable rules, checked on every build: key tables,
// characters, flags, OS-send-event packing, coordinates, placement, the
// clock, scroll arithmetic, slots, para styles, edit positions and the loop counters.
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include "datatypes/event.h"
#include "gui-windows/coords.h"
#include "gui-windows/edit_text.h"
#include "gui-windows/input_rules.h"
#include "gui-windows/menu_state.h"
#include "gui-windows/ms_clock.h"
#include "gui-windows/para_styles.h"
#include "gui-windows/placement.h"
#include "gui-windows/redraw_pacing.h"
#include "gui-windows/scroll_rules.h"
#include "gui-windows/send_pack.h"
#include "gui-windows/window_slots.h"
#include "view/backend.h"

namespace tev::gui_windows {
namespace {

// ------------------------------------------------------------------ key tables

TEST(WinKeys, CharacterKeySetIsExactlyTheListedRanges) {
    std::vector<std::pair<uint32_t, uint32_t>> ranges = {
        {0x08, 0x09}, {0x0D, 0x0D}, {0x1B, 0x1B}, {0x20, 0x20}, {0x30, 0x39}, {0x41, 0x5A}, {0x60, 0x6B},
        {0x6D, 0x6F}, {0xBA, 0xC0}, {0xDB, 0xDF}, {0xE2, 0xE4}, {0xE9, 0xF5}};
    for (uint32_t vk = 0; vk < 0x110; ++vk) {
        bool expected = false;
        for (auto [a, b] : ranges) expected |= vk >= a && vk <= b;
        EXPECT_EQ(is_character_key(vk), expected) << std::hex << vk;
    }
}

TEST(WinKeys, KeyWords) {
    std::map<uint32_t, const char*> rows = {
        {0x21, "page-up"}, {0x22, "page-down"}, {0x23, "end"}, {0x24, "home"}, {0x25, "left"}, {0x26, "up"},
        {0x27, "right"}, {0x28, "down"}, {0x70, "F1"}, {0x74, "F5"}, {0x7B, "F12"}, {0xA0, "left-shift"},
        {0xA1, "right-shift"}, {0xA2, "left-control"}, {0xA3, "right-control"}, {0x2D, "insert"},
        {0x2E, "delete"}, {0x14, "caps-lock"}, {0x90, "num-lock"}, {0xA4, "left-alt"}, {0xA5, "right-alt"},
        {0x5B, "left-command"}, {0x5C, "right-command"}, {0x91, "scroll-lock"}, {0x13, "pause"}};
    for (auto [vk, word] : rows) {
        ASSERT_NE(key_word(vk), nullptr) << std::hex << vk;
        EXPECT_STREQ(key_word(vk), word);
    }
    // Character keys and unnamed ones have no word; F13 is not named.
    for (uint32_t vk : {0x41u, 0x0Du, 0x7Cu, 0x10u, 0x11u, 0x12u}) EXPECT_EQ(key_word(vk), nullptr) << vk;
}

TEST(WinKeys, SidesOfShiftControlAndAlt) {
    EXPECT_EQ(side_key(0x10, 0xA1, false), 0xA1u);  // shift: what the scan code maps to
    EXPECT_EQ(side_key(0x11, 0, false), 0xA2u);
    EXPECT_EQ(side_key(0x11, 0, true), 0xA3u);
    EXPECT_EQ(side_key(0x12, 0, false), 0xA4u);
    EXPECT_EQ(side_key(0x12, 0, true), 0xA5u);
    EXPECT_EQ(side_key(0x74, 0, true), 0x74u);
}

// ------------------------------------------------------------------ key events

TEST(WinKeys, CtrlAGivesKeyDownCharAThenControlCharacter1) {
    KeyState s;
    // key-down of A with the control bit: a character key, shown as its character.
    KeyOutcome down = key_down_up(s, 'A', 'A', 'A', FLAG_CONTROL, true);
    EXPECT_FALSE(down.swallowed);
    EXPECT_EQ(s.last_key, -1);
    EXPECT_EQ(down.bits, FLAG_CONTROL | 'A');
    // The character message the keyboard gives for it: 1.
    KeyOutcome ch = key_char(s, 1, FLAG_CONTROL);
    EXPECT_EQ(ch.bits, FLAG_CONTROL | 1u);
}

TEST(WinKeys, ControlWithALetterGivesItsControlCharacter) {
    struct Row { uint32_t in, out; } rows[] = {{'a', 1}, {'z', 26}, {'A', 1}, {'Z', 26}, {'1', '1'}, {1, 1}, {0xE9, 0xE9}};
    for (Row r : rows) {
        KeyState s;
        s.last_key = 0x74;
        KeyOutcome k = key_char(s, r.in, FLAG_CONTROL);
        EXPECT_EQ(k.bits & EVENT_CODE_MASK, r.out) << r.in;
        EXPECT_EQ(control_character(r.in), r.out);
        if (r.out != r.in) {
            EXPECT_EQ(s.last_key, -1);
        }
    }
    KeyState s;
    EXPECT_EQ(key_char(s, 'a', 0).bits, uint32_t('a'));  // without control a stays a
}

TEST(WinKeys, LeftShiftGivesItsWordAndNoSecondEvent) {
    KeyState s;
    KeyOutcome k = key_down_up(s, 0x10, 0xA0, 0, FLAG_SHIFT, true);
    EXPECT_EQ(s.last_key, 0xA0);
    EXPECT_EQ(k.bits & EVENT_CODE_MASK, 0xA0u);
    EXPECT_TRUE(is_modifier_key(uint32_t(s.last_key)));  // pre-processing sends no `key` after it
    EXPECT_STREQ(key_word(uint32_t(s.last_key)), "left-shift");
}

TEST(WinKeys, F5GivesAWordForKeyDownAndKey) {
    KeyState s;
    key_down_up(s, 0x74, 0x74, 0, 0, true);
    EXPECT_EQ(s.last_key, 0x74);
    EXPECT_FALSE(is_modifier_key(0x74));
    EXPECT_STREQ(key_word(0x74), "F5");
}

TEST(WinKeys, ProcessKeyIsSwallowedAndImeMakesCharacters) {
    KeyState s;
    s.last_key = 0x74;
    EXPECT_TRUE(key_down_up(s, 229, 229, 0, 0, true).swallowed);
    EXPECT_EQ(s.last_key, -1);
    s.ime_composing = true;
    key_down_up(s, 0x25, 0x25, 0, 0, true);
    EXPECT_EQ(s.last_key, -1);
    // key-up ignores both tests
    key_down_up(s, 0x25, 0x25, 0, 0, false);
    EXPECT_EQ(s.last_key, 0x25);
}

TEST(WinKeys, SurrogatesCombineAndALoneLowOneIsReplaced) {
    KeyState s;
    // U+1F600 arrives as D83D DE00: one event with the whole code point, modifiers dropped.
    EXPECT_TRUE(key_char(s, 0xD83D, FLAG_SHIFT).swallowed);
    KeyOutcome k = key_char(s, 0xDE00, FLAG_SHIFT);
    EXPECT_FALSE(k.swallowed);
    EXPECT_EQ(k.bits, 0x1F600u);
    // A low surrogate after a complete character, or first of all, is U+FFFD.
    EXPECT_EQ(key_char(s, 0xDC00, 0).bits, 0xFFFDu);
    KeyState fresh;
    EXPECT_EQ(key_char(fresh, 0xDFFF, 0).bits, 0xFFFDu);
    // Edges of the planes.
    KeyState e;
    key_char(e, 0xD800, 0);
    EXPECT_EQ(key_char(e, 0xDC00, 0).bits, 0x10000u);
    key_char(e, 0xDBFF, 0);
    EXPECT_EQ(key_char(e, 0xDFFF, 0).bits, 0x10FFFFu);
    // A plain character clears what was pending.
    key_char(e, 0xD83D, 0);
    EXPECT_EQ(key_char(e, 'x', 0).bits, uint32_t('x'));
    EXPECT_EQ(e.pending_surrogate, 0u);
}

// ------------------------------------------------------------------ flags

TEST(WinFlags, MouseAndKeyFlagBits) {
    EXPECT_EQ(mouse_flags(0), 0u);
    EXPECT_EQ(mouse_flags(MK_LEFT), FLAG_DOWN);
    EXPECT_EQ(mouse_flags(MK_RIGHT), FLAG_ALT_DOWN);
    EXPECT_EQ(mouse_flags(MK_SHIFT_BIT | MK_CONTROL_BIT), FLAG_SHIFT | FLAG_CONTROL);
    EXPECT_EQ(mouse_flags(MK_MIDDLE), FLAG_MID_DOWN);
    EXPECT_EQ(mouse_flags(MK_X1), FLAG_AUX_DOWN);
    EXPECT_EQ(mouse_flags(MK_X2), FLAG_AUX_DOWN);
    LiveKeys k;
    k.control = k.alt = k.left = k.x1 = true;
    EXPECT_EQ(key_flags(k, true), FLAG_CONTROL | FLAG_ALT);
    EXPECT_EQ(key_flags(k, false), FLAG_CONTROL | FLAG_ALT | FLAG_DOWN | FLAG_AUX_DOWN);
    // The back end's flag bits are the event's.
    EXPECT_EQ(FLAG_DOWN, uint32_t(EVF_DOWN));
    EXPECT_EQ(FLAG_AWAY, uint32_t(EVF_AWAY));
    EXPECT_EQ(FLAG_AUX_DOWN, uint32_t(EVF_AUX_DOWN));
    EXPECT_EQ(STORED_KEY_MASK, uint32_t(EVF_CONTROL | EVF_SHIFT | EVF_ALT | EVF_AUX_DOWN | EVF_ALT_DOWN | EVF_MID_DOWN | EVF_DOWN));
}

// ------------------------------------------------------------------ OS-send-event packing

TEST(WinSendPack, MessagesButtonsAndPoints) {
    struct Row {
        uint32_t type, bits;
        double x, y;
        uint32_t message, wparam, lparam;
    } rows[] = {
        {EVT_DOWN, 0, 10, 20, 0x201, 0x1, 0x0014000A},
        {EVT_UP, FLAG_CONTROL | FLAG_SHIFT, 1, 1, 0x202, 0xC, 0x00010001},
        {EVT_ALT_DOWN, 0, 0, 0, 0x204, 0x2, 0},
        {EVT_MID_DOWN, FLAG_DOWN, 0, 0, 0x207, 0x11, 0},
        {EVT_AUX_DOWN, 0, 0, 0, 0x20B, 0x10020, 0},
        {EVT_AUX_UP, FLAG_AUX_DOWN, 0, 0, 0x20C, 0x10020, 0},
        {EVT_DBL_CLICK, 0, 0, 0, 0x203, 0x1, 0},
        {EVT_OVER, FLAG_ALT_DOWN | FLAG_MID_DOWN, -1, -2, 0x200, 0x12, 0xFFFEFFFF},  // negative points keep 16 bits
        {EVT_OVER, FLAG_AWAY, 3, 4, 0x2A3, 0, 0x00040003},
        {EVT_KEY, 'x', 0, 0, 0x102, 'x', 0},
    };
    for (const Row& r : rows) {
        SendInput in;
        in.type = r.type;
        in.bits = r.bits;
        in.has_offset = true;
        in.x = r.x;
        in.y = r.y;
        SendPacket p = pack_send_event(in);
        EXPECT_TRUE(p.ok) << r.type;
        EXPECT_EQ(p.message, r.message) << r.type;
        EXPECT_EQ(p.wparam, r.wparam) << r.type;
        if (r.type != EVT_KEY) {
            EXPECT_EQ(p.lparam, r.lparam) << r.type;
        }
    }
    SendInput click;
    click.type = EVT_CLICK;
    EXPECT_FALSE(pack_send_event(click).ok);
    SendInput over;
    over.type = EVT_OVER;
    EXPECT_TRUE(pack_send_event(over).mouse_move);
}

TEST(WinSendPack, WheelNotchesInTheHighWordAndPointsAtScale) {
    for (int picked : {2, -1, -3, 0}) {
        SendInput in;
        in.type = EVT_WHEEL;
        in.has_picked = true;
        in.picked = picked;
        in.bits = FLAG_SHIFT;
        SendPacket p = pack_send_event(in);
        EXPECT_EQ(int16_t(p.wparam >> 16), picked * 120) << picked;
        EXPECT_EQ(p.wparam & 0xFFFF, 0x4u);
    }
    SendInput in;
    in.type = EVT_WHEEL;
    in.has_offset = true;
    in.x = 10;
    in.y = -10.5;
    in.scale = 1.5;
    SendPacket p = pack_send_event(in);
    EXPECT_TRUE(p.screen_point);
    EXPECT_EQ(p.px, 15);
    EXPECT_EQ(p.py, -16);  // -15.75 rounds away from zero
    SendInput key;
    key.type = EVT_KEY_DOWN;
    key.key_code = 0x141;  // VkKeyScanW: shift state in the high byte
    EXPECT_EQ(pack_send_event(key).wparam, 0x41u);
}

// ------------------------------------------------------------------ coordinates

TEST(WinCoords, RoundHalfAwayFromZeroAtBothScales) {
    struct Row { double logical, scale; int32_t pixels; } rows[] = {
        {0, 1.0, 0}, {-1, 1.0, -1}, {1, 1.0, 1}, {10.5, 1.0, 11}, {-10.5, 1.0, -11}, {-10.4, 1.0, -10},
        {-0.5, 1.0, -1}, {0.49, 1.0, 0}, {100, 1.5, 150}, {-100, 1.5, -150}, {1, 1.5, 2}, {-1, 1.5, -2},
        {3, 1.5, 5}, {-3, 1.5, -5}, {0.3, 1.5, 0}, {-0.3, 1.5, 0}, {1e12, 1.0, INT32_MAX}, {-1e12, 1.0, INT32_MIN},
    };
    for (const Row& r : rows) EXPECT_EQ(to_pixels(r.logical, r.scale), r.pixels) << r.logical << " at " << r.scale;
}

TEST(WinCoords, PixelsThroughLogicalUnitsNeverDrift) {
    for (double scale : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        for (int32_t px = -3000; px <= 3000; ++px) {
            int32_t p = px;
            for (int i = 0; i < 3; ++i) p = to_pixels(to_logical(p, scale), scale);  // WM_MOVE then offset, thrice
            ASSERT_EQ(p, px) << "scale " << scale;
        }
    }
}

// ------------------------------------------------------------------ placement

TEST(WinPlacement, SettlesOnTheMonitorThatHoldsTheWindow) {
    // Two monitors side by side: x < 1920 pixels at 96 DPI, beyond at 144.
    auto two = [](const PixelRect& r) { return r.x + r.width / 2 >= 1920 ? 144 : 96; };
    Placement left = place_window(100, 100, 100, 50, 96, two);
    EXPECT_EQ(left.dpi, 96);
    EXPECT_EQ(left.rounds, 1);
    EXPECT_FALSE(left.dpi_changed);
    Placement right = place_window(1400, 0, 100, 50, 96, two);  // 1400 × 1.0 + 50 ≥ 1920? no: stays
    EXPECT_EQ(right.dpi, 96);
    Placement far = place_window(2000, 0, 100, 50, 96, two);
    EXPECT_EQ(far.dpi, 144);
    EXPECT_TRUE(far.dpi_changed);
    EXPECT_EQ(far.rect.x, 3000);
    EXPECT_EQ(far.rect.width, 150);
    EXPECT_EQ(far.rect.height, 75);
    EXPECT_EQ(far.rounds, 2);
    // A monitor function that never settles stops after four rounds.
    int calls = 0;
    Placement flip = place_window(0, 0, 10, 10, 96, [&](const PixelRect&) { return ++calls % 2 ? 144 : 96; });
    EXPECT_EQ(flip.rounds, 4);
    EXPECT_EQ(calls, 4);
    // No answer (0) keeps the starting DPI.
    EXPECT_EQ(place_window(0, 0, 10, 10, 120, [](const PixelRect&) { return 0; }).dpi, 120);
}

// ------------------------------------------------------------------ the clock

TEST(WinClock, SixtyFourBitCountsNeitherWrapNorLoseTime) {
    MsClock c;
    const int64_t f = 10'000'000;  // 10 MHz
    c.start(0, f);
    EXPECT_DOUBLE_EQ(c.elapsed(10'000), 1.0);
    // Past 2^31 counts (3.6 minutes at 10 MHz): a 32-bit difference would go negative.
    EXPECT_DOUBLE_EQ(c.elapsed(int64_t(3) << 31), double(int64_t(3) << 31) / f * 1000.0);
    // A counter frequency above 2^32 (its low 32 bits alone would be wrong).
    MsClock g;
    const int64_t big = (int64_t(1) << 32) + 1000;
    g.start(5, big);
    EXPECT_NEAR(g.elapsed(5 + big * 2), 2000.0, 1e-9);
    // Days of counting at 3 GHz.
    MsClock d;
    d.start(0, 3'000'000'000);
    EXPECT_NEAR(d.elapsed(int64_t(3'000'000'000) * 86400 * 3), 86400.0 * 3 * 1000, 1e-3);
    // A counter that went back restarts.
    EXPECT_EQ(d.elapsed(-5), 0.0);
    EXPECT_DOUBLE_EQ(d.elapsed(-5 + 3'000'000), 1.0);
}

// ------------------------------------------------------------------ redraw pacing

TEST(WinRedrawPacing, ARedrawSoonAfterAPaintWaitsAFrameOrTwiceThePaint) {
    struct Case {
        double took, since;  // the last paint's time, the time from its end to the redraw
        uint32_t window;     // the window asked for (the painted one is 7)
        bool now;
    };
    const Case cases[] = {
        {1, 0, 7, false},     {1, 16, 7, false},   {1, 16.7, 7, true},   // a fast paint: one a frame
        {100, 150, 7, false}, {100, 199, 7, false}, {100, 200, 7, true},  // a slow one: twice its time
        {100, 0, 8, true},                                                   // another window paints
        {0, 1000, 7, true},
    };
    for (const Case& c : cases) {
        RedrawPacing p;
        p.painted(7, 500, 500 + c.took);
        EXPECT_EQ(p.paint_now(c.window, 500 + c.took + c.since), c.now) << c.took << " " << c.since << " " << c.window;
    }
    RedrawPacing fresh;
    EXPECT_TRUE(fresh.paint_now(0, 0));  // nothing painted yet: even window 0 paints
    RedrawPacing back;
    back.painted(7, 500, 600);
    EXPECT_TRUE(back.paint_now(7, 100));  // a clock that went back never holds a redraw
}

// ------------------------------------------------------------------ scroll arithmetic

TEST(WinScroll, StepsRatiosAndEmptyRanges) {
    EXPECT_EQ(scroll_step(1, 0, 100, 50, 0, 0.1, 0.1).position, 60);
    EXPECT_EQ(scroll_step(0, 0, 100, 5, 0, 0.1, 0.1).position, 0);     // clamped
    EXPECT_EQ(scroll_step(3, 0, 100, 95, 0, 0.1, 0.25).position, 100);  // clamped
    EXPECT_EQ(scroll_step(2, 0, 100, 50, 0, 0.1, 0.25).position, 25);
    EXPECT_EQ(scroll_step(5, 0, 100, 50, 70, 0.1, 0.25).position, 70);
    EXPECT_EQ(scroll_step(1, 0, 0, 0, 0, 0.1, 0.1).position, 0);
    ScrollRatios r = scroll_ratios(0, 100, 25, 10);
    EXPECT_DOUBLE_EQ(r.data, 0.25);
    EXPECT_DOUBLE_EQ(r.selected, 0.1);
    ScrollRatios empty = scroll_ratios(5, 5, 5, 1);
    EXPECT_EQ(empty.data, 0.0);
    EXPECT_EQ(empty.selected, 0.0);
}

// ------------------------------------------------------------------ slots, para styles, menus

TEST(WinSlots, PointerSizedSlotsInTheSpecOrder) {
    const int p = int(sizeof(void*));
    EXPECT_EQ(WINDOW_EXTRA_BYTES, SYSTEM_RESERVED_BYTES + SLOT_COUNT * p);
    EXPECT_EQ(slot_offset(Slot::show_state), SYSTEM_RESERVED_BYTES);
    EXPECT_EQ(slot_offset(Slot::face), SYSTEM_RESERVED_BYTES + 12 * p);
    EXPECT_EQ(slot_offset(Slot::flags), SYSTEM_RESERVED_BYTES + 16 * p);
    EXPECT_EQ(slot_offset(Slot::font), SYSTEM_RESERVED_BYTES + 4 * p);
    // Every slot lies inside the extra bytes and holds a whole pointer.
    EXPECT_LE(slot_offset(Slot::view_type) + int(sizeof(void*)), WINDOW_EXTRA_BYTES);
    EXPECT_NE(CURSOR_OVER_BIT, 0u);
    EXPECT_EQ(CURSOR_OVER_BIT << 1, 0u);
}

TEST(WinPara, StylesByKindAndAlignment) {
    EXPECT_EQ(para_styles(ParaKind::button, Align::other, VAlign::other, true), 0x300u | 0xC00u);
    EXPECT_EQ(para_styles(ParaKind::check, Align::other, VAlign::top, true), 0x100u | 0x400u);
    EXPECT_EQ(para_styles(ParaKind::edit, Align::right, VAlign::middle, false), 0x2u | 0x200u | 0xC0u);
    EXPECT_EQ(para_styles(ParaKind::text, Align::center, VAlign::middle, false), 0x1u | 0x200u | 0x4000u);
    EXPECT_EQ(para_styles(ParaKind::base, Align::other, VAlign::other, true), TEXT_CENTER | TEXT_MIDDLE | TEXT_WRAP);
    EXPECT_EQ(para_styles(ParaKind::rich_text, Align::other, VAlign::other, false), 0u);
    EXPECT_EQ(para_styles(ParaKind::rich_text, Align::right, VAlign::bottom, true), TEXT_RIGHT | TEXT_BOTTOM | TEXT_WRAP);
    EXPECT_EQ(para_styles(ParaKind::other, Align::right, VAlign::bottom, false), 0u);
    EXPECT_EQ(para_cleared_bits(ParaKind::edit), 0x40C3u);
    EXPECT_EQ(para_cleared_bits(ParaKind::button), 0xF00u);
    EXPECT_EQ(para_cleared_bits(ParaKind::base), 0x2Fu);
}

TEST(WinMenus, PendingEntryAndContextPoint) {
    MenuState m;
    EXPECT_FALSE(m.takes_command(5, 0));
    m.select(5, 0x0080, 0x1234);
    EXPECT_TRUE(m.takes_command(5, 0));
    EXPECT_FALSE(m.takes_command(1000, 0));   // not a menu id
    EXPECT_FALSE(m.takes_command(5, 0x99));   // from a control
    m.select(0, 0xFFFF, 0);                   // the menu closed: its command comes after
    EXPECT_TRUE(m.takes_command(5, 0));
    EXPECT_EQ(m.pending_id, 5u);
    EXPECT_EQ(m.pending_menu, 0x1234u);
    m.select(7, 0x0090, 0x5678);              // another entry highlighted
    EXPECT_EQ(m.pending_id, 7u);
    m.press_at(-5, 7);
    EXPECT_TRUE(m.context_point_set);
    m.context_menu_shown = true;
    m.clear_context_point();
    EXPECT_FALSE(m.context_point_set);
    EXPECT_FALSE(m.context_menu_shown);
}

// ------------------------------------------------------------------ edit positions

std::vector<uint32_t> cps(std::initializer_list<uint32_t> l) { return l; }

TEST(WinEdit, LineFeedsAndAstralCharactersCountTwoUnitsBothWays) {
    auto text = cps({'a', '\n', 'b', 0x1F600, 'c'});
    // character position -> control position
    uint32_t expected[] = {0, 1, 3, 4, 6, 7};
    for (uint32_t i = 0; i <= text.size(); ++i) {
        EXPECT_EQ(control_position(text, i), expected[i]) << i;
        EXPECT_EQ(character_position(text, expected[i]), i) << i;
    }
    // Inside a CR LF or a surrogate pair: the character it falls in.
    EXPECT_EQ(character_position(text, 2), 1u);
    EXPECT_EQ(character_position(text, 5), 3u);
    // Past the end, one a position.
    EXPECT_EQ(control_position(text, 7), 9u);
    EXPECT_EQ(character_position(text, 9), 7u);
}

// One decoder for the controls (typed text: a lone surrogate becomes U+FFFD)
// and the dialogs (system names: it stays, so the name goes back unchanged).
TEST(WinEdit, Utf16BecomesCodePointsByEitherLoneSurrogateRule) {
    constexpr LoneSurrogate R = LoneSurrogate::replace, K = LoneSurrogate::keep;
    struct Row {
        std::u16string units;
        LoneSurrogate lone;
        bool lf;
        std::u32string text;
    } rows[] = {
        {u"a\r\nb", R, true, U"a\nb"},
        {u"a\r\nb", K, false, U"a\r\nb"},
        {u"a\rb\r", R, true, U"a\rb\r"},  // only CR LF is a line end
        {u"\xD83D\xDE00!", R, true, U"\U0001F600!"},
        {u"\xD83D\xDE00!", K, false, U"\U0001F600!"},
        {u"\xD83Dx", R, true, U"\xFFFDx"},  // a high surrogate without its low one
        {u"x\xDE00", R, true, U"x\xFFFD"},  // a low surrogate alone
        {u"\xD83D", R, false, U"\xFFFD"},   // cut at the end
        {u"\xD83Dx", K, false, std::u32string{0xD83D, U'x'}},
        {u"x\xDE00", K, false, std::u32string{U'x', 0xDE00}},
        {u"\xDE00\xD83D", K, false, std::u32string{0xDE00, 0xD83D}},  // reversed halves are no pair
        {u"\xD83D\xD83D\xDE00", K, false, std::u32string{0xD83D, 0x1F600}},
        {u"\xD83D\xD83D\xDE00", R, false, U"\xFFFD\U0001F600"},
        {u"", K, true, U""},
    };
    for (const Row& r : rows) EXPECT_EQ(utf16_code_points(r.units, r.lone, r.lf), r.text) << int(&r - rows);
}

TEST(WinEdit, SelectionBothWays) {
    auto text = cps({'a', '\n', 0x10000, 'b'});
    ControlSelection s = selection_to_control(text, 3, 2);  // reversed pair
    EXPECT_EQ(s.start, 1u);
    EXPECT_EQ(s.end, 5u);
    int32_t first = 0, last = 0;
    ASSERT_TRUE(selection_from_control(text, s.start, s.end, &first, &last));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);
    EXPECT_FALSE(selection_from_control(text, 4, 4, &first, &last));
    ControlSelection all = selection_to_control(text, 1, 4);
    EXPECT_EQ(all.start, 0u);
    EXPECT_EQ(all.end, 6u);
}

TEST(WinEdit, TextLimitRule) {
    EXPECT_EQ(raised_text_limit(30000, 100, 16), 30000u);       // room enough
    EXPECT_EQ(raised_text_limit(116, 100, 16), 116u);           // exactly enough
    EXPECT_EQ(raised_text_limit(115, 100, 16), 100u + 16 + 32768);
    EXPECT_EQ(raised_text_limit(0, 0x7FFFFFF0, 0x7FFFFFF0), 0x7FFFFFFEu);  // no overflow
}

// An area of 100x50 with "M" cells of 10x16: ten units a line by the
// estimate, three lines fit. The fake measures: a wrapped line takes as many
// lines as its estimate needs; a line's real width is 8 a unit, narrower than
// the estimate, so the estimate only nominates the line that is measured.
TEST(WinEdit, AreaScrollBars) {
    struct Row {
        const char16_t* text;
        bool wrap;
        bool vertical, horizontal;
        int wrapped_calls;
    } rows[] = {
        {u"", false, false, false, 0},
        {u"ab", false, false, false, 0},
        {u"ab\r\ncd\r\nef", false, false, false, 0},
        {u"ab\r\ncd\r\nef\r\ngh", false, true, false, 0},        // 64 past 50
        {u"ab\ncd\nef\ngh", false, true, false, 0},                // bare line feeds too
        {u"abcdefghij\r\n", false, false, false, 0},              // CR not counted: 10 fit
        {u"abcdefghijkl", false, false, false, 0},                   // 120 by estimate, 96 measured: fits
        {u"abcdefghijklm", false, false, true, 0},                   // 104 measured: too wide
        {u"abcdefghijklmnopqrstuvwxyz\r\nab", false, false, true, 0}, // 26 units: 208 measured
        {u"abcdefghijklmnopqrstuvwxyz", true, false, false, 1},      // wraps to 3 lines: 48
        {u"abcdefghijklmnopqrstuvwxyz0123456789", true, true, false, 1},  // 4 lines: 64
        // With wrapping the walk stops at the first line past the height.
        {u"abcdefghijklmnopqrstuvwxyz0123456789\nabcdefghijklm\nabcdefghijklm", true, true, false, 1},
        {u"abcdefghijklmnopqrstuvwxyz0123456789\nabcdefghijklm", false, false, true, 0},
    };
    for (const Row& r : rows) {
        std::u16string text(r.text);
        int calls = 0;
        TextMeasure wrapped = [&](size_t, size_t units) {
            ++calls;
            return int((units * 10 + 99) / 100) * 16;
        };
        TextMeasure width = [](size_t, size_t units) { return int(units) * 8; };
        AreaBars bars = area_scroll_bars(text.data(), text.size(), 100, 50, 10, 16, r.wrap, wrapped, width);
        std::string name(text.begin(), text.end());
        EXPECT_EQ(bars.vertical, r.vertical) << name;
        EXPECT_EQ(bars.horizontal, r.horizontal) << name;
        EXPECT_EQ(calls, r.wrapped_calls) << name;
    }
    // The height is reached, not passed: three lines in 48 want the bar.
    std::u16string three(u"a\nb\nc");
    TextMeasure none = [](size_t, size_t) { return 0; };
    EXPECT_TRUE(area_scroll_bars(three.data(), three.size(), 100, 48, 10, 16, false, none, none).vertical);
    EXPECT_FALSE(area_scroll_bars(three.data(), three.size(), 100, 49, 10, 16, false, none, none).vertical);
}

// ------------------------------------------------------------------ loop counters

TEST(WinLoop, NestedLoopsUnwindThroughPendingExits) {
    view::LoopCounters c;
    c.loop_started();  // the console's loop
    c.loop_started();  // a view's loop inside it
    c.last_window_closed();
    EXPECT_EQ(c.depth, 1);
    EXPECT_EQ(c.pending_exits, 1);
    c.after_dispatch(2);  // the handler lowered the depth: the inner loop is to end
    EXPECT_TRUE(c.quit_posted);
    c.quit_posted = false;
    c.loop_ended();  // the inner loop ends; nothing more to pass on
    EXPECT_EQ(c.pending_exits, 0);
    EXPECT_FALSE(c.quit_posted);
    EXPECT_EQ(c.running, 1);
    // Two windows closed inside three loops: the quit passes on once.
    view::LoopCounters d;
    d.loop_started();
    d.loop_started();
    d.loop_started();
    d.last_window_closed();
    d.last_window_closed();
    d.loop_ended();
    EXPECT_TRUE(d.quit_posted);
    d.quit_posted = false;
    d.loop_ended();
    EXPECT_FALSE(d.quit_posted);
    EXPECT_EQ(d.running, 1);
    // A quit with no loop running is dropped.
    view::LoopCounters e;
    e.post_quit();
    EXPECT_FALSE(e.quit_posted);
    e.last_window_closed();
    EXPECT_EQ(e.pending_exits, 0);
}

}  // namespace
}  // namespace tev::gui_windows
