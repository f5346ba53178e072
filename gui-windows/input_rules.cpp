// Keyboard and mouse translation rules: key tables, side keys, flags, characters.
#include "gui-windows/input_rules.h"

namespace tev::gui_windows {

// ------------------------------------------------------------------ key tables

namespace {

// 256 bits, most significant bit first in each byte.
constexpr uint8_t CHARACTER_KEYS[32] = {
    0x00, 0xC4, 0x00, 0x10, 0x80, 0x00, 0xFF, 0xC0, 0x7F, 0xFF, 0xFF, 0xE0, 0xFF, 0xF7, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, 0x1F, 0x38, 0x7F, 0xFC, 0x00,
};

struct KeyWord {
    uint32_t vk;
    const char* word;
};
constexpr KeyWord KEY_WORDS[] = {
    {0x21, "page-up"}, {0x22, "page-down"}, {0x23, "end"}, {0x24, "home"}, {0x25, "left"}, {0x26, "up"},
    {0x27, "right"}, {0x28, "down"}, {0x70, "F1"}, {0x71, "F2"}, {0x72, "F3"}, {0x73, "F4"}, {0x74, "F5"},
    {0x75, "F6"}, {0x76, "F7"}, {0x77, "F8"}, {0x78, "F9"}, {0x79, "F10"}, {0x7A, "F11"}, {0x7B, "F12"},
    {0xA0, "left-shift"}, {0xA1, "right-shift"}, {0xA2, "left-control"}, {0xA3, "right-control"},
    {0x2D, "insert"}, {0x2E, "delete"}, {0x14, "caps-lock"}, {0x90, "num-lock"}, {0xA4, "left-alt"},
    {0xA5, "right-alt"}, {0x5B, "left-command"}, {0x5C, "right-command"}, {0x91, "scroll-lock"},
    {0x13, "pause"},
};

constexpr uint32_t VK_PROCESS = 229, VK_SHIFT_CODE = 0x10, VK_CONTROL_CODE = 0x11, VK_MENU_CODE = 0x12;

}  // namespace

bool is_character_key(uint32_t vk) {
    if (vk > 0xFF) return false;
    // Bits are read most significant first; e.g. vk 0x41 reads byte 8 shifted right by 6.
    return (CHARACTER_KEYS[vk >> 3] >> (7 - (vk & 7))) & 1;
}

// Linear search; codes without a word give nullptr.
const char* key_word(uint32_t vk) {
    for (const KeyWord& k : KEY_WORDS)
        if (k.vk == vk) return k.word;
    return nullptr;
}

// True for the generic shift and control codes and for the side codes 0xA0 to 0xA5.
bool is_modifier_key(uint32_t vk) { return vk == VK_SHIFT_CODE || vk == VK_CONTROL_CODE || (vk >= 0xA0 && vk <= 0xA5); }

// The shift side comes from the caller's scan-code lookup, while control and alt take their side
// from the extended bit; e.g. an extended control key gives 0xA3, which KEY_WORDS names
// right-control.
uint32_t side_key(uint32_t vk, uint32_t shift_by_scan, bool extended) {
    switch (vk) {
    case VK_SHIFT_CODE: return shift_by_scan;
    case VK_CONTROL_CODE: return extended ? 0xA3 : 0xA2;
    case VK_MENU_CODE: return extended ? 0xA5 : 0xA4;
    default: return vk;
    }
}

// ------------------------------------------------------------------ flags

uint32_t mouse_flags(uint32_t wparam) {
    uint32_t f = 0;
    if (wparam & MK_LEFT) f |= FLAG_DOWN;
    if (wparam & MK_RIGHT) f |= FLAG_ALT_DOWN;
    if (wparam & MK_SHIFT_BIT) f |= FLAG_SHIFT;
    if (wparam & MK_CONTROL_BIT) f |= FLAG_CONTROL;
    if (wparam & MK_MIDDLE) f |= FLAG_MID_DOWN;
    // Both extra buttons set the same aux flag.
    if (wparam & (MK_X1 | MK_X2)) f |= FLAG_AUX_DOWN;
    return f;
}

uint32_t key_flags(const LiveKeys& live, bool keys_only) {
    uint32_t f = 0;
    if (live.control) f |= FLAG_CONTROL;
    if (live.shift) f |= FLAG_SHIFT;
    if (live.alt) f |= FLAG_ALT;
    // With keys_only, the mouse buttons are not consulted.
    if (keys_only) return f;
    if (live.left) f |= FLAG_DOWN;
    if (live.right) f |= FLAG_ALT_DOWN;
    if (live.middle) f |= FLAG_MID_DOWN;
    // Only x1 sets the aux flag here.
    if (live.x1) f |= FLAG_AUX_DOWN;
    return f;
}

// ------------------------------------------------------------------ key events

KeyOutcome key_down_up(KeyState& s, uint32_t vk, uint32_t side_vk, uint32_t mapped_char, uint32_t modifiers,
                       bool down) {
    KeyOutcome out;
    // A key-down under VK_PROCESS is swallowed and clears last_key.
    if (down && vk == VK_PROCESS) {
        s.last_key = -1;
        out.swallowed = true;
        return out;
    }
    // While IME composition is active, every key-down counts as a character key.
    bool character = is_character_key(vk) || (down && s.ime_composing);
    s.last_key = character ? -1 : int32_t(side_vk);
    // Character keys report vk, or mapped_char when it is nonzero, and leave last_key at -1; any
    // other key reports and remembers its side code.
    uint32_t code = s.last_key == -1 ? vk : side_vk;
    if (s.last_key == -1 && mapped_char) code = mapped_char;
    out.bits = modifiers | code;
    return out;
}

KeyOutcome key_char(KeyState& s, uint32_t ch, uint32_t modifiers) {
    KeyOutcome out;
    // A high surrogate is held in pending_surrogate and produces no event until its low half
    // arrives.
    if (ch >= 0xD800 && ch <= 0xDBFF) {
        s.pending_surrogate = ch;
        out.swallowed = true;
        return out;
    }
    if (ch >= 0xDC00 && ch <= 0xDFFF) {
        // A low surrogate without its high half stands for nothing it could name.
        if (s.pending_surrogate >= 0xD800 && s.pending_surrogate <= 0xDBFF)
            ch = (((s.pending_surrogate & 0x3FF) << 10) | (ch & 0x3FF)) + 0x10000;
        else
            ch = 0xFFFD;
        // The combined value replaces the pending high half, so a second low surrogate in a row
        // gives U+FFFD; modifiers are cleared for these characters.
        s.pending_surrogate = ch;
        modifiers = 0;
    } else {
        // Any character that is not a surrogate drops a pending high half.
        s.pending_surrogate = 0;
    }
    // A real Ctrl+letter arrives as its control character already; a letter
    // with the control bit (a synthetic key) is made into that character.
    if ((modifiers & FLAG_CONTROL) && control_character(ch) != ch) {
        ch = control_character(ch);
        s.last_key = -1;
    }
    // last_key is cleared while composing with shift, or after the left or right alt code (0xA4,
    // 0xA5 in KEY_WORDS).
    if ((s.ime_composing && (modifiers & FLAG_SHIFT)) || s.last_key == 0xA4 || s.last_key == 0xA5) s.last_key = -1;
    out.bits = ch | modifiers;
    return out;
}

uint32_t control_character(uint32_t ch) {
    // e.g. 'c' and 'C' both give 3; other characters are returned unchanged.
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 1;
    if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 1;
    return ch;
}

}  // namespace tev::gui_windows
