// event!: one GUI event as the language level sees it.
//
// The cell: word 1 the type code (1-35, 0 for a made event without a type);
// word 2 for a live event the id of the message record the platform holds
// (see view/backend.h: an id, never a pointer, so a kept event whose record
// is gone reads none instead of freed memory), for a made event the node of
// its field block [face window offset picked] or 0; word 3 the flag bits OR'ed
// with the per-type code (a character keeps its whole code point: 21 bits).
// Header flag EVENT_MADE marks an event made by `make`; the collector follows
// word 2 only then.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace tev {

constexpr uint32_t EVENT_MADE = 0x1000;  // the collector's FLAG_EVENT_HAS_BLOCK

// Event type codes; there is no code 0.
enum EventType : uint32_t {
    EVT_DOWN = 1, EVT_UP, EVT_MID_DOWN, EVT_MID_UP, EVT_ALT_DOWN, EVT_ALT_UP, EVT_AUX_DOWN, EVT_AUX_UP,
    EVT_CLICK, EVT_DBL_CLICK, EVT_WHEEL, EVT_OVER, EVT_KEY, EVT_KEY_DOWN, EVT_KEY_UP, EVT_IME, EVT_FOCUS,
    EVT_UNFOCUS, EVT_ENTER, EVT_ZOOM, EVT_PAN, EVT_ROTATE, EVT_TWO_TAP, EVT_PRESS_TAP, EVT_SELECT,
    EVT_CHANGE, EVT_MENU, EVT_CLOSE, EVT_MOVE, EVT_RESIZE, EVT_MOVING, EVT_RESIZING, EVT_TIME, EVT_DRAWING,
    EVT_SCROLL
};
constexpr uint32_t EVT_TYPE_COUNT = 35;

// The types whose `offset` is a position (mouse, key, gesture, menu, move and
// size events); every back end answers none for the others.
inline bool event_type_has_offset(uint32_t type) {
    return (type >= EVT_DOWN && type <= EVT_KEY_UP) || (type >= EVT_ZOOM && type <= EVT_PRESS_TAP) ||
           type == EVT_MENU || (type >= EVT_MOVE && type <= EVT_RESIZING);
}

// Flag bits of word 3.
enum EventFlag : uint32_t {
    EVF_AUX_DOWN = 0x400000, EVF_ALT_DOWN = 0x800000, EVF_MID_DOWN = 0x1000000, EVF_DOWN = 0x2000000,
    EVF_AWAY = 0x4000000, EVF_CONTROL = 0x10000000, EVF_SHIFT = 0x20000000, EVF_ALT = 0x40000000,
    EVF_COMMAND = 0x80000000
};
// Below the lowest flag: a character's code point (U+10FFFF needs 21 bits).
constexpr uint32_t EVENT_CODE_MASK = 0x3FFFFF;

// Field numbers: path words and pick indexes.
enum EventField : int {
    EVFIELD_TYPE = 1, EVFIELD_FACE, EVFIELD_WINDOW, EVFIELD_OFFSET, EVFIELD_KEY, EVFIELD_PICKED,
    EVFIELD_FLAGS, EVFIELD_AWAY_Q, EVFIELD_DOWN_Q, EVFIELD_MID_DOWN_Q, EVFIELD_ALT_DOWN_Q,
    EVFIELD_AUX_DOWN_Q, EVFIELD_CTRL_Q, EVFIELD_SHIFT_Q, EVFIELD_ORIENTATION
};
constexpr int EVENT_FIELD_COUNT = 15;

inline uint32_t event_type_code(const Cell* e) { return e->w1; }
inline uint32_t event_record(const Cell* e) { return e->w2; }
inline uint32_t event_bits(const Cell* e) { return e->w3; }
inline bool event_is_made(const Cell* e) { return cell_has_flag(e, EVENT_MADE); }

// A live event: the type, the platform's record id and word 3.
void event_make_live(Cell* out, uint32_t type, uint32_t record, uint32_t bits);

// The word spelling of a type code (nullptr outside 1-35) and the code of a
// word's symbol (alias-resolved; 0 when it names no event type).
const char* event_type_spelling(uint32_t code);
uint32_t event_type_of_symbol(int32_t symbol);
// The field number a word names (0: none).
int event_field_of_symbol(int32_t symbol);
// The field number a path key or pick key names: a word of any kind naming a
// field, else 0.
int event_field_of_key(const Cell* key);

// Reads field n (1-15) of the event into out (which must be rooted; the event
// may be anywhere and is copied first). Allocates.
void event_field(const Cell* event, int n, Cell* out);

// What the platform answers for a live event (view/ fills it in): face,
// window, offset, key, picked and orientation come from the message record.
// The entry writes the field and returns true, or returns false when it holds
// no record of that id any more (the field then reads none).
struct EventHooks {
    bool (*live_field)(const Cell* event, int field, Cell* out) = nullptr;
};
extern EventHooks event_hooks;

}  // namespace tev
