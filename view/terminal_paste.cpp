// The GUI console's terminal: a pasted line that more lines follow, entered
// as a full round of its `ask` would enter it, in one call. A long paste is
// thousands of such lines; in Tev each cost a dozen natives and a function
// call around one turn of the event loop.
//
// The terminal's fields are read and set by name, in the order the Tev code
// sets them, so that code run from inside (its add-line, the actors of the
// event loop's turn) sees what it would see there. Every value held across an
// allocation is on the value stack; field cells are re-read after each.
#include "view/terminal_paste.h"
#include "datatypes/block.h"
#include "datatypes/dispatch.h"
#include "datatypes/object.h"
#include "datatypes/series.h"
#include "datatypes/string.h"
#include "datatypes/vector.h"
#include "interpreter/interpreter.h"
#include "runtime/compare_ops.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/ownership.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "view/backend.h"
#include "view/face_model.h"
#include "view/view.h"

namespace tev::view {

namespace {

enum Field {
    PRIN_Q, CLIPBOARD, LINE, LINES, FLAGS, MAX_LINES, FULL_Q, BATCH_Q, ADD_LINE, POS, LINE_POS,
    REDRAW_CNT, UNDO_STACK, REDO_STACK, HISTORY, PASTE_CNT, ASK_Q, NLINES, HEIGHTS, SELECTS, TOP,
    LINE_CNT, NEWLINE_Q, FIELD_COUNT
};
const char* const field_names[FIELD_COUNT] = {
    "prin?", "clipboard", "line", "lines", "flags", "max-lines", "full?", "batch?", "add-line", "pos", "line-pos",
    "redraw-cnt", "undo-stack", "redo-stack", "history", "paste-cnt", "ask?", "nlines", "heights", "selects", "top",
    "line-cnt", "newline?",
};

// The terminal's fields by slot. There is one terminal, so its slots are
// remembered from the call before: while no node was freed and no buffer
// moved (buffer_epoch) its context is the same one, whose words only ever
// grow at the end; after that, the word still at a slot means the field is
// still there.
struct Terminal {
    NodeRef ctx = 0;
    const uint32_t* slot = nullptr;

    explicit Terminal(const Cell* object) : ctx(object_context(object)) {
        static int32_t symbols[FIELD_COUNT];
        static uint32_t slots[FIELD_COUNT];
        static NodeRef known = 0;
        static uint64_t epoch = 0;
        slot = slots;
        if (known == ctx && epoch == buffer_epoch) return;
        if (!symbols[0])
            for (int f = 0; f < FIELD_COUNT; ++f) symbols[f] = symbol_from_cstring(field_names[f]);
        known = 0;
        uint32_t words = context_word_count(ctx);
        for (int f = 0; f < FIELD_COUNT; ++f) {
            if (slots[f] >= words || word_symbol(context_word_at(ctx, slots[f])) != symbols[f]) {
                int32_t found = context_find_symbol(ctx, symbols[f], true);
                if (found < 0) {
                    Cell word = word_from_symbol(symbols[f]);
                    raise_error(err::script::no_value, &word);
                }
                slots[f] = uint32_t(found);
            }
        }
        known = ctx;
        epoch = buffer_epoch;
    }

    // Valid until the next allocation.
    Cell* at(Field f) const { return context_values(ctx) + slot[f]; }

    // Set as a set-word in the terminal's code sets it: an object that has
    // change handlers hears of it.
    void set(Field f, const Cell* value) const {
        if (object_handlers(context_self(ctx))) {
            Cell word = *context_word_at(ctx, slot[f]);
            word_set_index(&word, int32_t(slot[f]));
            word_set_value_in(&word, value, ctx, true);
            return;
        }
        if (context_kind(ctx) == CTX_KIND_OBJECT) context_mark_changed(ctx, slot[f]);
        *at(f) = *value;
    }
    void set_int(Field f, int32_t n) const {
        Cell v;
        set_integer(&v, n);
        set(f, &v);
    }
    void set_flag(Field f, bool on) const {
        Cell v;
        set_logic(&v, on);
        set(f, &v);
    }

    // A field's value that must be of type t for the step that reads it.
    const Cell* of_type(Field f, TypeId t) const {
        const Cell* v = at(f);
        if (!cell_is(v, t)) {
            Cell word = *context_word_at(ctx, slot[f]);
            word.header = (word.header & ~0xFFu) | T_WORD;
            raise_error(err::script::wrong_type, &word);
        }
        return v;
    }
};

// A field of one object read by its word, its slot remembered while no node
// was freed and no buffer moved, as the terminal's are.
struct FieldOf {
    const char* name;
    int32_t symbol = 0;
    NodeRef ctx = 0;
    uint64_t epoch = 0;
    int32_t slot = -1;

    explicit FieldOf(const char* n) : name(n) {}
    Cell* in(NodeRef context) {
        if (context != ctx || epoch != buffer_epoch) {
            if (!symbol) symbol = symbol_from_cstring(name);
            slot = context_find_symbol(context, symbol, true);
            ctx = context;
            epoch = buffer_epoch;
        }
        if (slot < 0) return nullptr;
        return context_values(context) + slot;
    }
    Cell* of(const Cell* v) { return v && cell_is(v, T_OBJECT) ? in(object_context(v)) : nullptr; }
};

// `any [hist system/console/history]`: the history ask keeps lines in.
void history_of(const Cell* hist, Cell* out) {
    *out = *hist;
    if (is_truthy(hist)) return;
    static FieldOf system("system"), console("console"), history("history");
    if (const Cell* v = history.of(console.of(system.in(global_context())))) *out = *v;
}

// `hide?` leaves a typed line shown: none, false, or 0 (`0 = hide?`).
bool shown(const Cell* hide) {
    if (!is_truthy(hide)) return true;
    Cell zero;
    set_integer(&zero, 0);
    return compare_values(&zero, hide, CMP_EQUAL);
}

// What `append series value`, `insert series value` and `clear series` do,
// done in place for the terminal's own unwatched blocks and vector; a series
// an owner watches, or of another kind, takes the action itself.
bool unwatched(const Cell* series, TypeId type) {
    return cell_is(series, type) && !ownership_node_owned(series_node(series));
}

void series_action(Act act, const Cell* series, const Cell* value) {
    StackScope scope;
    Cell* args = stack_push_copy(series);
    if (value) stack_push_copy(value);
    action_call(act, args, value ? 2 : 1);
}

void append_value(const Cell* series, const Cell* value) {
    Cell* block = stack_push_copy(series);
    bool done = cell_is(block, T_BLOCK) && block_append_unwatched(block, value);
    vstack.top = block;
    if (!done) series_action(Act::append, series, value);
}

void append_zero(const Cell* vector) {
    if (unwatched(vector, T_VECTOR) && vector_element_type(vector) == T_INTEGER &&
        node_buffer(series_node(vector))->unit() == 4) {
        Cell* v = stack_push_copy(vector);
        vector_append_int32(v, 0);
        vstack.top = v;
    } else {
        Cell zero;
        set_integer(&zero, 0);
        series_action(Act::append, vector, &zero);
    }
}

void clear_series(const Cell* series) {
    if (unwatched(series, T_BLOCK)) block_clear_rest(series);
    else series_action(Act::clear, series, nullptr);
}

// The face's field set as a set-path sets it: its on-change* hears of it.
void set_face_flag(const Cell* face, FieldOf& field, bool on) {
    NodeRef ctx = object_context(face);
    field.in(ctx);
    Cell word = *context_word_at(ctx, uint32_t(field.slot));
    word_set_index(&word, field.slot);
    Cell v;
    set_logic(&v, on);
    word_set_value_in(&word, &v, ctx, true);
}

// `redraw-console`: a console that has a native view is drawn again.
void redraw_console(const Cell* console) {
    if (!cell_is(console, T_OBJECT)) return;
    const Cell* state = face_field(console, FACE_STATE);
    uint32_t handle;
    if (state && cell_is(state, T_BLOCK) && face_window_handle(console, &handle)) backend().redraw(handle);
}

}  // namespace

// `enter-pasted-line* terminal question hist hide? console caret`: the line the
// terminal's ask answers, or none when the line is to take the full round
// (nothing pasted is waiting, the paste's last line, an open printed line, a
// hidden line). The clipboard field holds the rest of a paste, its carriage
// returns already taken out.
void enter_pasted_line_star(NativeCall& c, int32_t) {
    Cell* term = c.args;
    const Cell* question = c.args + 1;
    const Cell* console = c.args + 4;
    const Cell* caret = c.args + 5;
    Terminal t(term);
    const Cell* clip = t.at(CLIPBOARD);
    int32_t p = cell_is(clip, T_STRING) ? string_find_char(clip, '\n') : -1;
    // A line feed with a character after it: more is to come.
    if (is_truthy(t.at(PRIN_Q)) || p < 0 || uint32_t(p) + 1 >= string_rest_length(clip) || !shown(c.args + 3)) {
        set_none(c.args);
        return;
    }
    Cell hist;
    history_of(c.args + 2, &hist);
    t.set(HISTORY, &hist);
    uint32_t start = series_index(clip);
    bool ends_in_escape = p > 0 && string_char_at(clip, uint32_t(p) - 1) == 0x1B;
    Cell* piece = series_push_copy(clip, start, uint32_t(p));
    Cell* rest = stack_push_copy(t.at(CLIPBOARD));
    series_set_index(rest, start + uint32_t(p) + 1);
    t.set(CLIPBOARD, rest);

    // The new line: the prompt, then the piece; `line` is the piece's place in it.
    Cell* s = string_push(8);
    string_concatenate(s, question, -1, 0, CONCAT_APPEND);
    uint32_t prompt = string_length_from_head(s);
    string_concatenate(s, piece, -1, 0, CONCAT_APPEND);
    Cell* line = stack_push_copy(s);
    series_set_index(line, prompt);
    t.set(LINE, line);

    // While the window has room, add-line would only append. The lines
    // before the window count too: their room is reclaimed only by add-line.
    const Cell* max = t.at(MAX_LINES);
    if (cell_is(max, T_INTEGER) &&
        int64_t(get_integer(max)) - 1 > int64_t(series_full_length(t.of_type(LINES, T_BLOCK)))) {
        append_value(t.at(LINES), s);
        append_zero(t.at(FLAGS));
        t.set_flag(FULL_Q, false);
    } else {
        t.set_flag(BATCH_Q, true);
        Cell* fn = stack_push_copy(t.at(ADD_LINE));
        call_with_args(fn, s, 1);
        if (pending_exit) exit_as_exception();
        t.set_flag(BATCH_Q, false);
    }
    t.set_int(POS, int32_t(string_length(piece)));
    t.set_int(LINE_POS, int32_t(series_rest_length(const_cast<Cell*>(t.of_type(LINES, T_BLOCK)))));
    t.set_int(REDRAW_CNT, 0);
    clear_series(t.at(UNDO_STACK));
    clear_series(t.at(REDO_STACK));
    static FieldOf enabled_q("enabled?");
    if (const Cell* enabled = enabled_q.of(caret); enabled && is_truthy(enabled)) set_face_flag(caret, enabled_q, false);

    // The history keeps a piece unless it is empty, ends in an escape or is
    // the newest entry already.
    const Cell* history = t.at(HISTORY);
    if (p > 0 && !ends_in_escape && cell_is(history, T_BLOCK)) {
        Cell newest;
        if (block_length(history) > 0) newest = *block_head(history);
        else set_none(&newest);
        if (!compare_values(piece, &newest, CMP_STRICT_EQUAL)) series_action(Act::insert, history, piece);
    }

    int32_t pasted = get_integer(t.of_type(PASTE_CNT, T_INTEGER)) + 1;
    t.set_int(PASTE_CNT, pasted);
    if (pasted >= 100) {
        redraw_console(console);
        t.set_int(PASTE_CNT, 0);
    }
    // One turn of the event loop: keys and timers that came meanwhile are
    // taken between two lines, as between two rounds.
    t.set_flag(ASK_Q, true);
    if (platform_filled()) backend().do_events(true);
    t.set_flag(ASK_Q, false);
    c.args[0] = *t.at(LINE);
}

// ------------------------------------------------------------------ printed lines

namespace {

// The first measure of a vector of counts, 0 at its tail (`any [pick v 1 0]`).
int32_t first_count(const Cell* v) {
    if (series_at_tail(v)) return 0;
    SeriesBuffer* b = node_buffer(series_node(v));
    Cell out;
    vector_read_element(b->head_ptr() + (size_t(series_index(v)) << unit_shift(b->unit())), b->unit(),
                        vector_element_type(v), &out);
    return cell_is(&out, T_INTEGER) ? get_integer(&out) : 0;
}

// `next`: a position one further on, or the tail where it stays.
void step_on(Terminal& t, Field f) {
    Cell v = *t.at(f);
    if (!series_at_tail(&v)) series_set_index(&v, series_index(&v) + 1);
    t.set(f, &v);
}

}  // namespace

// `add-printed-line* terminal str win console`: a short whole printed line
// stored as vprint with add-line would store it, measured when something
// looks; false, nothing changed, when vprint's own steps are to take it (an
// open printed line, a line feed or a long text in it, a hidden window to
// show, a full window whose sliding would move a selection, push the typed
// line out or reclaim the room before the window).
void add_printed_line_star(NativeCall& c, int32_t) {
    Terminal t(c.args);
    const Cell* str = c.args + 1;
    const Cell* win = c.args + 2;
    const Cell* console = c.args + 3;
    static FieldOf visible_q("visible?"), state("state");
    bool taken = false;
    const Cell* lines = t.of_type(LINES, T_BLOCK);
    const Cell* max = t.at(MAX_LINES);
    int64_t limit = cell_is(max, T_INTEGER) && get_integer(max) > 0 ? get_integer(max) : 1;
    int64_t count = series_rest_length(const_cast<Cell*>(lines));
    bool slides = count == limit;
    // add-line reclaims the room before the window once its first line is
    // past the limit.
    int64_t first_after = int64_t(series_index(lines)) + (slides ? 2 : 1);
    if (!is_truthy(t.at(PRIN_Q)) && string_rest_length(str) < 2400 && string_find_char(str, '\n') < 0 &&
        count <= limit && first_after <= limit) {
        const Cell* shown = visible_q.of(win);
        const Cell* made = state.of(win);
        taken = !(cell_is(win, T_OBJECT) && shown && !is_truthy(shown) && made && cell_is(made, T_BLOCK));
        if (taken && slides)
            taken = series_at_tail(t.of_type(SELECTS, T_BLOCK)) && get_integer(t.of_type(LINE_POS, T_INTEGER)) != 1 &&
                    cell_is(t.at(NLINES), T_VECTOR) &&
                    cell_is(t.at(HEIGHTS), T_VECTOR) && cell_is(t.at(FLAGS), T_VECTOR) &&
                    cell_is(t.at(LINE_CNT), T_INTEGER) && cell_is(t.at(TOP), T_INTEGER);
    }
    if (!taken) {
        set_logic(c.args, false);
        return;
    }
    int32_t redraws = get_integer(t.of_type(REDRAW_CNT, T_INTEGER));
    t.set_flag(NEWLINE_Q, true);
    Cell* text = series_push_copy(str, series_index(str), string_rest_length(str));
    // The oldest line leaves the window before the new one comes in.
    if (slides) {
        t.set_int(LINE_CNT, get_integer(t.at(LINE_CNT)) - first_count(t.at(NLINES)));
        if (get_integer(t.at(TOP)) > 1) t.set_int(TOP, get_integer(t.at(TOP)) - 1);
        for (Field f : {LINES, NLINES, HEIGHTS, FLAGS}) step_on(t, f);
        t.set_int(LINE_POS, get_integer(t.at(LINE_POS)) - 1);
    }
    append_value(t.at(LINES), text);
    append_zero(t.at(FLAGS));
    t.set_flag(FULL_Q, limit == int64_t(series_rest_length(const_cast<Cell*>(t.at(LINES)))));
    t.set_flag(BATCH_Q, false);
    if (redraws > 20) {
        redraw_console(console);
        t.set_int(REDRAW_CNT, 0);
    } else {
        t.set_int(REDRAW_CNT, redraws + 1);
    }
    set_logic(c.args, true);
}

}  // namespace tev::view
