// Keyboard and mouse translation rules of the Windows back end, as pure
// functions over message numbers and flag words, so the host can test them.
// The state they change (`last key`, `pending surrogate`) is a KeyState the
// back end keeps once per process.
#pragma once
#include <cstdint>

namespace tev::gui_windows {

// ------------------------------------------------------------------ key tables

// Virtual-key codes whose key-down gives the script a character.
bool is_character_key(uint32_t vk);
// The key word of a virtual-key code (`page-up`, `F5`, `left-shift` ...), or
// nullptr when the code has none (a key event then reads a char! of the code).
const char* key_word(uint32_t vk);
// Key-downs of these codes give no second `key` event (the modifiers alone).
bool is_modifier_key(uint32_t vk);

// VK_SHIFT, VK_CONTROL and VK_MENU told apart by side: `shift_by_scan` is the
// code the system maps the scan code to (0xA0 or 0xA1); `extended` is bit 24 of lParam.
uint32_t side_key(uint32_t vk, uint32_t shift_by_scan, bool extended);

// ------------------------------------------------------------------ flags

// Event flag bits (word 3 of an event) of the live state and of a mouse message.
constexpr uint32_t FLAG_AUX_DOWN = 0x400000, FLAG_ALT_DOWN = 0x800000, FLAG_MID_DOWN = 0x1000000,
                   FLAG_DOWN = 0x2000000, FLAG_AWAY = 0x4000000, FLAG_CONTROL = 0x10000000,
                   FLAG_SHIFT = 0x20000000, FLAG_ALT = 0x40000000;
// The modifier bits a key message fed by OS-send-event keeps.
constexpr uint32_t STORED_KEY_MASK = 0x73C00000;

// MK_ bits of a mouse message's wParam.
constexpr uint32_t MK_LEFT = 0x1, MK_RIGHT = 0x2, MK_SHIFT_BIT = 0x4, MK_CONTROL_BIT = 0x8, MK_MIDDLE = 0x10,
                   MK_X1 = 0x20, MK_X2 = 0x40;
uint32_t mouse_flags(uint32_t wparam);

struct LiveKeys {
    bool control = false, shift = false, alt = false;
    bool left = false, right = false, middle = false, x1 = false;
};
// `key flags`; buttons only unless keys_only.
uint32_t key_flags(const LiveKeys& live, bool keys_only);

// ------------------------------------------------------------------ key events

struct KeyState {
    int32_t last_key = -1;          // key code whose word the script sees, -1: a character
    uint32_t pending_surrogate = 0; // a high surrogate waiting, then the combined code point
    bool ime_composing = false;
};

// What a key message becomes: swallowed (no event, the caller goes on with
// default processing) or an event whose word 3 is `bits`.
struct KeyOutcome {
    bool swallowed = false;
    uint32_t bits = 0;
};

// key-down (down) or key-up: `vk` the low 16 bits of wParam after side_key,
// `mapped_char` what the system maps the code to as a character (0: none).
KeyOutcome key_down_up(KeyState& s, uint32_t vk, uint32_t side_vk, uint32_t mapped_char, uint32_t modifiers,
                       bool down);
// A character message (WM_CHAR): surrogates combined, Ctrl+letter made the
// control character a real Ctrl+letter gives.
KeyOutcome key_char(KeyState& s, uint32_t ch, uint32_t modifiers);

// A synthetic `key` event's character with `control` set: Ctrl+a and Ctrl+A
// both give 1, as the keyboard does; other characters stay.
uint32_t control_character(uint32_t ch);

}  // namespace tev::gui_windows
