// The event path: a live event handed to `system/view/awake` under a try-all
// frame, the records of native events and the reading of their fields.
#include <cstring>
#include "datatypes/block.h"
#include "datatypes/event.h"
#include "datatypes/object.h"
#include "datatypes/pair.h"
#include "datatypes/point2d.h"
#include "interpreter/guarded_call.h"
#include "interpreter/interpreter.h"
#include "runtime/context_table.h"
#include "runtime/memory.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "view/backend.h"
#include "view/event_words.h"
#include "view/face_ids.h"
#include "view/view_access.h"

namespace tev::view {

namespace {

// Evaluates `code` as try/all would: an error stays the last error and any
// other exit ends here. True when the result is the word `stop` (a word of
// another kind spelled so is not).
bool eval_trying_all(Cell* code) {
    // The result slot is pushed first, so resetting the top to it afterwards drops the result and
    // anything the call left above it.
    Cell* result = stack_push();
    bool done = call_guarded(code, nullptr, 0, nullptr, false, result);
    // A stop only counts when the guarded call finished; an error or other exit leaves `done`
    // false, so dispatch goes on.
    bool stop = done && cell_is(result, T_WORD) && word_spelled(result, "stop");
    vstack.top = result;
    return stop;
}

}  // namespace

// Builds the block [awake event] and evaluates it as try/all would. It answers false only when the
// handler returned the word stop, and true also when there is no awake function to call.
bool dispatch_event(uint32_t type, uint32_t record, uint32_t bits) {
    LoopCounters& loops = loop_counters();
    int32_t depth_before = loops.depth;
    Cell* mark = vstack.top;
    Cell* awake = stack_push();
    // A missing or non-function awake is not an error: the stack is reset and the event counts as
    // passed on.
    if (!view_object_field("awake", awake) || !cell_is(awake, T_FUNCTION)) {
        vstack.top = mark;
        return true;
    }
    Cell* code = block_push_new(2);
    block_append(code, awake);
    Cell event;
    event_make_live(&event, type, record, bits);
    block_append(code, &event);
    bool stop = eval_trying_all(code);
    vstack.top = mark;
    // The loop counters get the depth read before the handler ran, after the stack has been reset.
    loops.after_dispatch(depth_before);
    return !stop;
}

// Calls the named member of the platform object with no arguments when it is a function; the
// result is discarded, and an error stays the last error.
void call_platform_member(const char* name) {
    Cell* mark = vstack.top;
    Cell* platform = stack_push();
    const Cell* fn = view_object_field("platform", platform) && cell_is(platform, T_OBJECT)
                         ? object_field_named(platform, name)
                         : nullptr;
    if (fn && cell_is(fn, T_FUNCTION)) {
        // The function is copied to the stack before the block is allocated, so the block takes a
        // stack cell and not a pointer into the object.
        Cell* f = stack_push_copy(fn);
        Cell* code = block_push_new(1);
        block_append(code, f);
        eval_trying_all(code);
    }
    vstack.top = mark;
}

// ------------------------------------------------------------------ live fields

namespace {

EventRecords<RecordedEvent> records{256};
// Set on the first record, so the mark hook is added only once.
bool marking = false;

// Marks each kept record's face and window cells, so the collector keeps them for as long as the
// record lives.
void mark_records() {
    records.each([](RecordedEvent& r) {
        gc_mark_cell(&r.face);
        gc_mark_cell(&r.window);
    });
}

bool is_key_type(uint32_t type) { return type == EVT_KEY || type == EVT_KEY_DOWN || type == EVT_KEY_UP; }

// For key events, key_word wins, then none (key_none or a zero code), then the code as a char.
// Wheel and scroll events get words; every other type gets none.
void read_key(const NativeEvent& r, uint32_t type, uint32_t code, Cell* out) {
    if (is_key_type(type)) {
        if (r.key_word) *out = word_from_cstring(r.key_word);
        else if (r.key_none || !code) set_none(out);
        else set_char(out, code);
    } else if (type == EVT_WHEEL) {
        *out = word_from_cstring("wheel");
    } else if (type == EVT_SCROLL) {
        *out = word_from_cstring(scroll_key_word(r.scroll_code, r.orientation == NativeEvent::Orientation::horizontal));
    } else {
        set_none(out);
    }
}

void read_picked(const NativeEvent& r, uint32_t type, uint32_t bits, Cell* out) {
    // A picked kind set by the back end overrides the per-type rules below; only by_type falls
    // through to them.
    switch (r.picked) {
    case NativeEvent::Picked::none: set_none(out); return;
    case NativeEvent::Picked::integer: set_integer(out, int32_t(r.picked_value)); return;
    case NativeEvent::Picked::percent: set_float(out, r.picked_value, T_PERCENT); return;
    case NativeEvent::Picked::by_type: break;
    }
    switch (type) {
    case EVT_DOWN: case EVT_MID_DOWN: case EVT_ALT_DOWN: case EVT_AUX_DOWN: case EVT_DBL_CLICK: case EVT_ZOOM:
        set_none(out);  // no list item under the pointer; the first zoom of a gesture
        break;
    case EVT_WHEEL: set_float(out, wheel_notches(r.picked_value)); break;
    case EVT_PAN: case EVT_ROTATE: case EVT_TWO_TAP: case EVT_PRESS_TAP: case EVT_SCROLL:
        set_integer(out, int32_t(r.picked_value));
        break;
    case EVT_MENU:
        if (r.picked_symbol) *out = word_from_symbol(r.picked_symbol);
        else set_none(out);
        break;
    // The low 16 bits are read as a signed number, so bits 0x0001FFFF give -1.
    default: set_integer(out, int16_t(bits & 0xFFFF));
    }
}

}  // namespace

// The native event is copied; a null face or window leaves that cell as RecordedEvent sets it by
// default.
uint32_t record_event_with(const NativeEvent& e, const Cell* face, const Cell* window) {
    if (!marking) {
        marking = true;
        gc_add_mark_hook(mark_records);
    }
    RecordedEvent r;
    r.native = e;
    if (face) r.face = *face;
    if (window) r.window = *window;
    return records.add(r);
}

// The faces are taken as the event comes: a handler may unview them before
// it reads the event, and a script may keep the event longer still.
uint32_t record_event(const NativeEvent& e) {
    Cell* faces = stack_push();
    Cell* window = stack_push();
    bool has_face = face_of_id(e.face, faces), has_window = face_of_id(e.window, window);
    uint32_t id = record_event_with(e, has_face ? faces : nullptr, has_window ? window : nullptr);
    // Resetting the top to the first push pops both the face and the window slot.
    vstack.top = faces;
    return id;
}

EventRecords<RecordedEvent>& event_records() { return records; }

bool dispatch_native(const NativeEvent& e) {
    uint32_t id = record_event(e);
    // The record stays pinned while the handler runs, with its id passed as the live event's
    // record and the flags as its bits.
    records.pin(id);
    bool go_on = dispatch_event(e.type, id, e.flags);
    records.unpin(id);
    return go_on;
}

bool live_field(const Cell* event, int field, Cell* out) {
    // False only when the record is gone; every field that does not apply to the event answers
    // none with true.
    const RecordedEvent* kept = records.find(event_record(event));
    if (!kept) return false;
    const NativeEvent* r = &kept->native;
    uint32_t type = event_type_code(event);
    uint32_t bits = event_bits(event);
    switch (field) {
    case EVFIELD_FACE: *out = kept->face; break;
    case EVFIELD_WINDOW: *out = kept->window; break;
    case EVFIELD_OFFSET:
        // Resize events whose back end marks the offset as a pair give integer pairs; every other
        // type with an offset gives a point2d.
        if (!event_type_has_offset(type)) set_none(out);
        else if (r->offset_is_pair && (type == EVT_RESIZE || type == EVT_RESIZING))
            pair_make_cell(out, int32_t(r->x), int32_t(r->y));
        else point2d_make_cell(out, r->x, r->y);
        break;
    case EVFIELD_KEY: read_key(*r, type, bits & EVENT_CODE_MASK, out); break;
    case EVFIELD_PICKED: read_picked(*r, type, bits, out); break;
    case EVFIELD_ORIENTATION:
        if (type == EVT_SCROLL) *out = word_from_cstring(r->orientation == NativeEvent::Orientation::horizontal ? "horizontal" : "vertical");
        else set_none(out);
        break;
    default: set_none(out);
    }
    return true;
}

}  // namespace tev::view
