// event!: GUI events read field by field; made events carry their own fields, live ones ask the platform.
#include "datatypes/event.h"
#include "datatypes/block.h"
#include "datatypes/pair.h"
#include "datatypes/registry.h"
#include "datatypes/scalar.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"

namespace tev {

EventHooks event_hooks;

namespace {

const char* const TYPE_SPELLINGS[EVT_TYPE_COUNT] = {
    "down", "up", "mid-down", "mid-up", "alt-down", "alt-up", "aux-down", "aux-up", "click", "dbl-click",
    "wheel", "over", "key", "key-down", "key-up", "ime", "focus", "unfocus", "enter", "zoom", "pan", "rotate",
    "two-tap", "press-tap", "select", "change", "menu", "close", "move", "resize", "moving", "resizing", "time",
    "drawing", "scroll",
};

const char* const FIELD_SPELLINGS[EVENT_FIELD_COUNT] = {
    "type", "face", "window", "offset", "key", "picked", "flags", "away?", "down?", "mid-down?",
    "alt-down?", "aux-down?", "ctrl?", "shift?", "orientation",
};

// The flag words in the order `flags` reports them; `command` is only accepted.
struct FlagWord {
    const char* spelling;
    uint32_t bit;
};
const FlagWord FLAG_WORDS[] = {
    {"away", EVF_AWAY}, {"down", EVF_DOWN}, {"mid-down", EVF_MID_DOWN}, {"alt-down", EVF_ALT_DOWN},
    {"aux-down", EVF_AUX_DOWN}, {"control", EVF_CONTROL}, {"shift", EVF_SHIFT}, {"alt", EVF_ALT},
    {"command", EVF_COMMAND},
};
constexpr int REPORTED_FLAGS = 8;
constexpr int FLAG_WORD_COUNT = int(sizeof FLAG_WORDS / sizeof FLAG_WORDS[0]);

// The made event's field block: face, window, offset, picked.
enum MadeSlot : uint32_t { MADE_FACE = 0, MADE_WINDOW, MADE_OFFSET, MADE_PICKED, MADE_SLOTS };

// Alias-resolved symbols of the words above, interned on first use (the
// symbol table does not exist yet when the type registers).
struct Symbols {
    int32_t types[EVT_TYPE_COUNT];
    int32_t type_spellings[EVT_TYPE_COUNT];  // as written, for the words `type` answers
    int32_t fields[EVENT_FIELD_COUNT];
    int32_t flags[FLAG_WORD_COUNT];
    int32_t key_type, key_key, key_flags, key_face, key_window, key_offset, key_picked;
};

int32_t resolved(const char* spelling) { return symbol_resolve_alias(symbol_from_cstring(spelling)); }

const Symbols& symbols() {
    static Symbols s = [] {
        Symbols n{};
        for (uint32_t i = 0; i < EVT_TYPE_COUNT; ++i) {
            n.type_spellings[i] = symbol_from_cstring(TYPE_SPELLINGS[i]);
            n.types[i] = symbol_resolve_alias(n.type_spellings[i]);
        }
        for (int i = 0; i < EVENT_FIELD_COUNT; ++i) n.fields[i] = resolved(FIELD_SPELLINGS[i]);
        for (int i = 0; i < FLAG_WORD_COUNT; ++i) n.flags[i] = resolved(FLAG_WORDS[i].spelling);
        n.key_type = n.fields[EVFIELD_TYPE - 1];
        n.key_key = n.fields[EVFIELD_KEY - 1];
        n.key_flags = n.fields[EVFIELD_FLAGS - 1];
        n.key_face = n.fields[EVFIELD_FACE - 1];
        n.key_window = n.fields[EVFIELD_WINDOW - 1];
        n.key_offset = n.fields[EVFIELD_OFFSET - 1];
        n.key_picked = n.fields[EVFIELD_PICKED - 1];
        return n;
    }();
    return s;
}

uint32_t flag_bit_of_symbol(int32_t symbol) {
    int32_t s = symbol_resolve_alias(symbol);
    for (int i = 0; i < FLAG_WORD_COUNT; ++i)
        if (symbols().flags[i] == s) return FLAG_WORDS[i].bit;
    return 0;
}

// The made event's field cell, or nullptr when it has no block.
const Cell* made_slot(const Cell* e, MadeSlot slot) {
    if (!event_is_made(e) || !event_record(e)) return nullptr;
    Cell block;
    set_series(&block, T_BLOCK, event_record(e));
    return block_length(&block) > slot ? block_at(&block, slot) : nullptr;
}

// `flags`: a new block each read, so a block a script keeps stays as it was.
void flags_block(uint32_t bits, Cell* out) {
    Cell* block = block_push_new(REPORTED_FLAGS);
    for (int i = 0; i < REPORTED_FLAGS; ++i) {
        if (!(bits & FLAG_WORDS[i].bit)) continue;
        Cell w = word_from_cstring(FLAG_WORDS[i].spelling);
        block_append(block, &w);
    }
    *out = *block;
}

// ------------------------------------------------------------------ make

[[noreturn]] void raise_bad_make(const Cell* spec) { raise_error_type(err::script::bad_make_arg, T_EVENT, spec); }

// make event! [type: 'click flags: [shift] offset: 10x20 ...]: set-word and
// value pairs; a word or get-word value is looked up first. Keys it does not
// know and values of other types are passed over.
void event_make(ActionFrame& f) {
    const Cell* spec = f.args + 1;
    if (!cell_is(spec, T_BLOCK) && !cell_is(spec, T_PAREN)) raise_bad_make(spec);
    const Symbols& s = symbols();
    Cell* slots = stack_push();
    for (uint32_t i = 1; i < MADE_SLOTS; ++i) stack_push();
    set_none(slots + MADE_FACE);
    set_none(slots + MADE_WINDOW);
    pair_make_cell(slots + MADE_OFFSET, 0, 0);
    set_integer(slots + MADE_PICKED, 0);
    bool has_block = false;
    uint32_t code = 0, bits = 0;
    for (uint32_t i = 0; i + 1 < block_length(spec);) {
        const Cell key = *block_at(spec, i);
        if (!cell_is(&key, T_SET_WORD)) {
            ++i;
            continue;
        }
        Cell* v = stack_push_copy(block_at(spec, i + 1));
        i += 2;
        if (cell_is(v, T_WORD) || cell_is(v, T_GET_WORD)) *v = *word_get_value(v);
        int32_t k = symbol_resolve_alias(word_symbol(&key));
        TypeId vt = cell_type(v);
        if (k == s.key_type && (vt == T_WORD || vt == T_LIT_WORD)) {
            code = event_type_of_symbol(word_symbol(v));
            if (!code) raise_error(err::script::invalid_arg, v);
        } else if (k == s.key_key && vt == T_CHAR) {
            bits = (bits & ~EVENT_CODE_MASK) | (get_char(v) & EVENT_CODE_MASK);
        } else if (k == s.key_flags && vt == T_BLOCK) {
            for (uint32_t j = 0; j < block_length(v); ++j) {
                const Cell* w = block_at(v, j);
                if (type_is_word(cell_type(w))) bits |= flag_bit_of_symbol(word_symbol(w));
            }
        } else if ((k == s.key_face || k == s.key_window) && vt == T_OBJECT) {
            slots[k == s.key_face ? MADE_FACE : MADE_WINDOW] = *v;
            has_block = true;
        } else if (k == s.key_offset && (vt == T_PAIR || vt == T_POINT2D)) {
            slots[MADE_OFFSET] = *v;
            has_block = true;
        } else if (k == s.key_picked && vt == T_INTEGER) {
            slots[MADE_PICKED] = *v;
            has_block = true;
        }
        vstack.top = v;
    }
    NodeRef node = 0;
    if (has_block) node = series_node(block_push_cells(slots, MADE_SLOTS));
    cell_store(f.args, T_EVENT | EVENT_MADE, code, node, bits);
}

// ------------------------------------------------------------------ text, comparison

int32_t event_form(const Cell*, Cell* out, const Cell*, int32_t limit) { return append_cstr_limit(out, "event", limit); }

int32_t event_mold(const Cell*, Cell* out, bool, bool, bool, const Cell*, int32_t limit, int32_t) {
    return append_cstr_limit(out, "event", limit);
}

// Events are equal to each other in every equality sense and have no order.
int event_compare(const Cell* a, const Cell* b, int op) {
    if (!cell_is(b, T_EVENT)) return CMP_NOT_COMPARABLE;
    if (is_equality_op(op)) return 0;
    if (op == CMP_SAME) return a->header == b->header && cell_payload_equal(a, b) ? 0 : 1;
    return CMP_NOT_COMPARABLE;
}

// ------------------------------------------------------------------ paths and pick

void event_eval_path(PathStep& step) {
    int n = event_field_of_key(step.element);
    Cell none;
    set_none(&none);
    const Cell* path = step.path ? step.path : &none;
    if (!step.set) {
        if (!n) raise_error(err::script::invalid_path, path, step.element);
        event_field(step.parent, n, step.result);
        return;
    }
    if (n != EVFIELD_TYPE || !cell_is(step.set, T_WORD)) raise_error(err::script::bad_path_set, path, step.element);
    uint32_t code = event_type_of_symbol(word_symbol(step.set));
    if (!code) raise_error(err::script::invalid_arg, step.set);
    step.parent->w1 = code;
    *step.result = *step.set;
}

void event_pick(ActionFrame& f) {
    const Cell* index = f.args + 1;
    int n = 0;
    if (cell_is(index, T_INTEGER)) {
        int32_t i = get_integer(index);
        if (i < 1 || i > EVENT_FIELD_COUNT) raise_error(err::script::out_of_range, index);
        n = i;
    } else {
        n = event_field_of_key(index);
        if (!n) raise_error(err::script::invalid_arg, index);
    }
    event_field(f.args, n, f.args);
}

}  // namespace

// ------------------------------------------------------------------ fields

void event_make_live(Cell* out, uint32_t type, uint32_t record, uint32_t bits) {
    cell_store(out, T_EVENT, type, record, bits);
}

const char* event_type_spelling(uint32_t code) {
    return code >= 1 && code <= EVT_TYPE_COUNT ? TYPE_SPELLINGS[code - 1] : nullptr;
}

uint32_t event_type_of_symbol(int32_t symbol) {
    int32_t s = symbol_resolve_alias(symbol);
    for (uint32_t i = 0; i < EVT_TYPE_COUNT; ++i)
        if (symbols().types[i] == s) return i + 1;
    return 0;
}

int event_field_of_symbol(int32_t symbol) {
    int32_t s = symbol_resolve_alias(symbol);
    for (int i = 0; i < EVENT_FIELD_COUNT; ++i)
        if (symbols().fields[i] == s) return i + 1;
    return 0;
}

// Every event function, actor and `awake` reads a few fields by path, with
// few distinct words: each word's field number is kept by its symbol, so a
// read is a load and a compare instead of the alias lookup and the scan.
// Symbols and their aliases never change once interned, so an entry stays
// right; a word naming no field is not kept and takes the scan each time.
int event_field_of_key(const Cell* key) {
    struct Known {
        int32_t symbol;
        int field;
    };
    static Known known[64];
    if (!type_is_word(cell_type(key))) return 0;
    int32_t symbol = word_symbol(key);
    Known& k = known[uint32_t(symbol) % 64];
    if (k.symbol == symbol) return k.field;
    int n = event_field_of_symbol(symbol);
    if (n) k = {symbol, n};
    return n;
}

// `event/type` is read by every event function and actor an event passes,
// so each type's word is looked up in the global table once. Global words are
// never removed and keep their slots, so the word made then stays the answer;
// only its context is read again, as the collector may renumber that node.
static Cell type_word(uint32_t code) {
    static Cell words[EVT_TYPE_COUNT];
    static bool made[EVT_TYPE_COUNT];
    if (!made[code - 1]) {
        words[code - 1] = word_intern_global(symbols().type_spellings[code - 1], true, true);
        made[code - 1] = true;
    }
    Cell word = words[code - 1];
    word_set_context(&word, global_context());
    return word;
}

void event_field(const Cell* event, int n, Cell* out) {
    const Cell e = *event;
    uint32_t bits = event_bits(&e);
    switch (n) {
    case EVFIELD_TYPE: {
        uint32_t code = event_type_code(&e);
        if (code >= 1 && code <= EVT_TYPE_COUNT) *out = type_word(code);
        else set_none(out);
        return;
    }
    case EVFIELD_FLAGS: flags_block(bits, out); return;
    case EVFIELD_AWAY_Q: set_logic(out, bits & EVF_AWAY); return;
    case EVFIELD_DOWN_Q: set_logic(out, bits & EVF_DOWN); return;
    case EVFIELD_MID_DOWN_Q: set_logic(out, bits & EVF_MID_DOWN); return;
    case EVFIELD_ALT_DOWN_Q: set_logic(out, bits & EVF_ALT_DOWN); return;
    case EVFIELD_AUX_DOWN_Q: set_logic(out, bits & EVF_AUX_DOWN); return;
    case EVFIELD_CTRL_Q: set_logic(out, bits & EVF_CONTROL); return;
    case EVFIELD_SHIFT_Q: set_logic(out, bits & EVF_SHIFT); return;
    default: break;
    }
    TEV_ASSERT(n >= 1 && n <= EVENT_FIELD_COUNT);
    if (!event_is_made(&e)) {
        if (!event_hooks.live_field || !event_hooks.live_field(&e, n, out)) set_none(out);
        return;
    }
    const Cell* slot = nullptr;
    switch (n) {
    case EVFIELD_FACE: slot = made_slot(&e, MADE_FACE); break;
    case EVFIELD_WINDOW: slot = made_slot(&e, MADE_WINDOW); break;
    case EVFIELD_OFFSET:
        if (!(slot = made_slot(&e, MADE_OFFSET))) {
            pair_make_cell(out, 0, 0);
            return;
        }
        break;
    case EVFIELD_PICKED:
        if (!(slot = made_slot(&e, MADE_PICKED))) {
            set_integer(out, 0);
            return;
        }
        break;
    case EVFIELD_KEY:
        if (bits & EVENT_CODE_MASK) set_char(out, bits & EVENT_CODE_MASK);
        else set_none(out);
        return;
    default: break;  // orientation: a made event has none
    }
    if (slot) *out = *slot;
    else set_none(out);
}

template <> void register_type<T_EVENT>() {
    register_datatype(T_EVENT, {
        .make = event_make, .form = event_form, .mold = event_mold, .eval_path = event_eval_path,
        .compare = event_compare, .pick = event_pick
    });
}

}  // namespace tev
