// error!: the catalogue object, making errors (from a code, a block or a text),
// the report that form writes, field access and comparison.
#include "datatypes/error.h"
#include <algorithm>
#include <cstring>
#include <string>
#include "datatypes/block.h"
#include "datatypes/callable.h"
#include "datatypes/dispatch.h"
#include "datatypes/evaluation_hooks.h"
#include "datatypes/object.h"
#include "datatypes/registry.h"
#include "datatypes/string.h"
#include "runtime/context_table.h"
#include "runtime/cycle_guard.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"

namespace tev {

// ================================================================== catalogue

struct CatalogLine { bool is_type; const char* word; const char* text; };
// One entry per ERR_TYPE or ERR line of the catalogue, in file order. errors_init relies on that
// order: each type line starts a new type object, and the message lines after it become that
// type's fields in sequence.
static const CatalogLine catalog_lines[] = {
#define ERR_TYPE(t, word, caption) {true, word, caption},
#define ERR(t, c_name, word, message) {false, word, message},
#include "runtime/error_catalog.def"
#undef ERR
#undef ERR_TYPE
};

// GC roots (rooted once in errors_init), so the catalogue and the prototype outlive the stack
// scope that builds them.
static Cell catalog_cell;       // object!: one field per error type
static Cell error_proto;        // object!: the ten error fields, all none
// Set only after both objects exist; error_make_for_raise checks it so that raising before
// start-up yields nullptr instead of touching an empty catalogue.
static bool ready = false;

bool errors_ready() { return ready; }
Cell* error_catalog() { return &catalog_cell; }

// Same order as ErrorField, so the prototype's field k is ERR_FIELD k and error_field can index
// values directly by the enum.
static const char* const field_names[ERR_FIELD_COUNT] = {
    "code", "type", "id", "arg1", "arg2", "arg3", "near", "where", "stack", "files"};

// The string is pushed first so it stays rooted while block_append may allocate; it is popped once
// the block holds it.
static void append_text(Cell* block, const char* s, size_t n) {
    Cell* str = stack_push();
    string_make(str, uint32_t(n));
    string_append_utf8(str, s, n);
    block_append(block, str);
    stack_pop(1);
}

// A catalogue message is a string, a word, or a block of strings and argument words.
static void message_value(const char* text, Cell* out) {
    // Parses the catalogue's message syntax. Quoted text becomes a string, ":name" a get-word, a
    // bare name a word, and "[...]" a nested block. Only the first top-level item is kept: a
    // message like ["Expected" :arg1] yields that block, while "Math error" alone yields a string.
    Cell* holder = block_push_new(4);
    Cell* target = holder;
    const char* p = text;
    while (*p) {
        if (*p == ' ') { ++p; continue; }
        // The nested block is pushed on the stack and filled until its closing bracket appends it
        // to the holder.
        if (*p == '[') { target = block_push_new(4); ++p; continue; }
        if (*p == ']') { block_append(holder, target); target = holder; ++p; continue; }
        if (*p == '"') {
            const char* s = ++p;
            while (*p && *p != '"') ++p;
            append_text(target, s, size_t(p - s));
            if (*p) ++p;
            continue;
        }
        TypeId type = T_WORD;
        if (*p == ':') { type = T_GET_WORD; ++p; }
        const char* s = p;
        while (*p && *p != ' ' && *p != ']') ++p;
        // word_from_symbol makes a plain word; the header is then overwritten so a leading colon
        // gives a get-word.
        Cell w = word_from_symbol(symbol_from_cstring(std::string(s, size_t(p - s)).c_str()));
        w.header = type;
        block_append(target, &w);
    }
    // An empty message text gives none.
    if (block_length(holder)) *out = *block_at(holder, 0);
    else set_none(out);
    // Drops the holder and any nested blocks from the stack; *out must be a cell below them to
    // stay rooted.
    vstack.top = holder;
}

// Stores value under the field named by a C string, in the context ctx.
static void put_field(NodeRef ctx, const char* name, const Cell* value) {
    Cell w = word_from_symbol(symbol_from_cstring(name));
    context_put_word_value(ctx, &w, value);
}

// Rooting happens once, so a second call rebuilds both objects without registering the roots
// again.
void errors_init() {
    static bool rooted = false;
    if (!rooted) {
        rooted = true;
        set_none(&catalog_cell);
        set_none(&error_proto);
        gc_add_root(&catalog_cell);
        gc_add_root(&error_proto);
    }
    StackScope scope;
    // The catalogue object gets one field per type line; each field holds that type's object.
    Cell* catalog = object_push_new(T_OBJECT, 0, 10);
    catalog_cell = *catalog;
    Cell* type_obj = nullptr;
    int type_pos = -1;
    Cell* v = stack_push();
    for (const CatalogLine& line : catalog_lines) {
        if (line.is_type) {
            // Type positions count from 0 in catalogue order and give the hundreds of every code
            // in the type.
            ++type_pos;
            // Trims the previous type object from the stack; the catalogue field already holds it.
            vstack.top = v + 1;
            type_obj = object_push_new(T_OBJECT, 0, 8);
            // Every type object starts with field 0 "code" (position * 100) and field 1 "type"
            // (the caption string). Message fields therefore begin at 2, which is why codes decode
            // with id field = code % 100 + 2.
            set_integer(v, type_pos * 100);
            put_field(object_context(type_obj), "code", v);
            string_make(v, 16);
            string_append_utf8(v, line.text, std::strlen(line.text));
            put_field(object_context(type_obj), "type", v);
            *context_self(object_context(type_obj)) = *type_obj;
            put_field(object_context(catalog), line.word, type_obj);
            continue;
        }
        // A message line lands in the most recent type object; its field position minus 2 is the
        // id part of its code.
        message_value(line.text, v);
        put_field(object_context(type_obj), line.word, v);
    }
    *context_self(object_context(catalog)) = *catalog;
    // Pops only v; the catalogue cell pushed before it stays until the scope ends.
    vstack.top = v;
    // The prototype has the ten ErrorField fields, all none; every error is made from its context.
    Cell* proto = object_push_new(T_OBJECT, 0, ERR_FIELD_COUNT);
    Cell none;
    set_none(&none);
    for (const char* name : field_names) put_field(object_context(proto), name, &none);
    error_proto = *proto;
    ready = true;
}

// ================================================================== making

static Cell* values_of(const Cell* obj) { return context_values(object_context(obj)); }

// A pointer into the error's field values, indexed by the ErrorField position.
Cell* error_field(const Cell* error, ErrorField field) { return values_of(error) + field; }

// The number of catalogue types, counted as fields of the catalogue object.
static uint32_t type_count() { return context_word_count(object_context(&catalog_cell)); }

// The type object at a catalogue position.
static Cell* catalog_type(uint32_t pos) { return values_of(&catalog_cell) + pos; }

// Example: code 302 is type position 3, field 4. It is known when there are more than 3 types and
// type 3 has at least 5 fields (code, type and three messages).
bool error_code_known(uint32_t code) {
    uint32_t type_pos = code / 100, id_field = code % 100 + 2;
    if (type_pos >= type_count()) return false;
    return id_field < context_word_count(object_context(catalog_type(type_pos)));
}

// A new error object with its fields unset: its maker fills every one.
static Cell* error_push_unfilled() {
    // The error is built from the prototype's context and has exactly ERR_FIELD_COUNT fields.
    Cell* e = object_push_new(T_ERROR, object_context(&error_proto), ERR_FIELD_COUNT);
    object_set_class_id(e, 1);
    *context_self(object_context(e)) = *e;
    return e;
}

// A new error object with every field none.
static Cell* error_push_blank() {
    // Used by make error!, which fills only some fields.
    Cell* e = error_push_unfilled();
    Cell* f = values_of(e);
    for (uint32_t k = 0; k < ERR_FIELD_COUNT; ++k) set_none(f + k);
    return e;
}

// The inverse of the decoding in error_code_known. For example, type position 4 and field 4 give
// code 402. The type and id fields take the catalogue's own words at those positions.
static void set_code_fields(Cell* e, uint32_t type_pos, uint32_t id_field) {
    Cell* f = values_of(e);
    set_integer(f + ERR_FIELD_CODE, int32_t(type_pos * 100 + id_field - 2));
    f[ERR_FIELD_TYPE] = context_word(object_context(&catalog_cell), type_pos);
    f[ERR_FIELD_ID] = context_word(object_context(catalog_type(type_pos)), id_field);
}

// Every raised error is made here: the fields are written once each.
Cell* error_push_from_code(uint32_t code, const Cell* a1, const Cell* a2, const Cell* a3) {
    // The arguments, held on the stack across the allocations (they may
    // point at the cells pushed here).
    Cell args[3];
    // Absent arguments become none, so all three argument fields are always set.
    const Cell* given[3] = {a1, a2, a3};
    for (int k = 0; k < 3; ++k) {
        if (given[k]) args[k] = *given[k];
        else set_none(&args[k]);
    }
    // The three copies are pushed so they stay rooted while the error object is allocated.
    Cell* held = stack_push_copy(&args[0]);
    stack_push_copy(&args[1]);
    stack_push_copy(&args[2]);
    Cell* e = error_push_unfilled();
    set_code_fields(e, code / 100, code % 100 + 2);
    Cell* f = values_of(e);
    f[ERR_FIELD_ARG1] = held[0];
    f[ERR_FIELD_ARG2] = held[1];
    f[ERR_FIELD_ARG3] = held[2];
    // near is the evaluator's current value; an unset one is stored as none.
    f[ERR_FIELD_NEAR] = *evaluation_hooks.current_evaluation();
    if (cell_is(f + ERR_FIELD_NEAR, T_UNSET)) set_none(f + ERR_FIELD_NEAR);
    set_none(f + ERR_FIELD_WHERE);
    set_none(f + ERR_FIELD_STACK);
    set_none(f + ERR_FIELD_FILES);
    *held = *e;
    vstack.top = held + 1;
    return held;
}

// make error! 400, make error! [math zero-divide], make error! [type: 'math id: 'positive],
// make error! "text"
static void error_make(ActionFrame& f) {
    // f.args holds the datatype and f.args + 1 the spec. The result is written over f.args.
    Cell* spec = f.args + 1;
    if (cell_is(spec, T_STRING)) {
        // A text spec makes a user message error with the text as arg1. Its near is cleared
        // because the position of make itself would mean nothing.
        Cell* e = error_push_from_code(err::user::message.code, spec, nullptr, nullptr);
        set_none(error_field(e, ERR_FIELD_NEAR));
        *f.args = *e;
        return;
    }
    if (cell_is(spec, T_INTEGER)) {
        int32_t code = get_integer(spec);
        // Rejects negative codes before the unsigned cast, then codes with no catalogue entry.
        if (code < 0) raise_error(err::script::out_of_range, spec);
        if (!error_code_known(uint32_t(code))) raise_error(err::script::out_of_range, spec);
        uint32_t type_pos = uint32_t(code) / 100, id_field = uint32_t(code) % 100 + 2;
        Cell* e = error_push_blank();
        set_code_fields(e, type_pos, id_field);
        *error_field(e, ERR_FIELD_NEAR) = *evaluation_hooks.current_evaluation();
        *f.args = *e;
        return;
    }
    if (!cell_is(spec, T_BLOCK)) {
        Cell proto;
        set_datatype(&proto, T_ERROR);
        raise_error(err::script::bad_make_arg, &proto, spec);
    }
    Cell* e = error_push_blank();
    Cell type_w, id_w;
    // Word form [type id]: a lone word raises invalid-spec-field for id, and a non-word id raises
    // invalid-arg.
    if (block_length(spec) && cell_is(block_at(spec, 0), T_WORD)) {
        type_w = *block_at(spec, 0);
        if (block_length(spec) < 2) {
            Cell w = word_from_symbol(symbol_from_cstring("id"));
            raise_error(err::script::invalid_spec_field, &w);
        }
        id_w = *block_at(spec, 1);
        if (!cell_is(&id_w, T_WORD)) raise_error(err::script::invalid_arg, &id_w);
    } else if (block_length(spec) && cell_is(block_at(spec, 0), T_SET_WORD)) {
        // Set-word form: the spec is bound to the new error so its set-words write the error's own
        // fields. It is then evaluated, its result dropped, and type and id read back.
        context_bind_block(spec, object_context(e), true);
        Cell* mark = vstack.top;
        evaluation_hooks.eval_block(spec);
        vstack.top = mark;
        type_w = *error_field(e, ERR_FIELD_TYPE);
        id_w = *error_field(e, ERR_FIELD_ID);
    } else {
        // An empty block, or one that starts with anything else, is refused.
        raise_error(err::internal::invalid_error);
    }
    // A field index in the catalogue is a type position; -1 means the type is not a word or is not
    // in the catalogue.
    int32_t type_slot = cell_is(&type_w, T_WORD) ? context_find_symbol(object_context(&catalog_cell), word_symbol(&type_w), true) : -1;
    if (type_slot < 0) {
        Cell w = word_from_symbol(symbol_from_cstring("type"));
        raise_error(err::script::invalid_spec_field, &w);
    }
    Cell type_obj = *catalog_type(uint32_t(type_slot));
    int32_t id_slot = cell_is(&id_w, T_WORD) ? context_find_symbol(object_context(&type_obj), word_symbol(&id_w), true) : -1;
    // Positions 0 and 1 are the code and type fields present in every type object, not message
    // ids. So [math code] is refused the same way as an unknown id.
    if (id_slot < 2) {
        Cell w = word_from_symbol(symbol_from_cstring("id"));
        raise_error(err::script::invalid_spec_field, &w);
    }
    Cell* fl = values_of(e);
    // Example: type position 4, id field 4 gives code 402.
    set_integer(fl + ERR_FIELD_CODE, type_slot * 100 + id_slot - 2);
    // The spec's own words are stored, not the catalogue's.
    fl[ERR_FIELD_TYPE] = type_w;
    fl[ERR_FIELD_ID] = id_w;
    fl[ERR_FIELD_NEAR] = *evaluation_hooks.current_evaluation();
    *f.args = *e;
}

// ================================================================== the report

// Appends v formed or molded, cut at `cut` characters. A report never fails: a
// value that cannot be shown appears as its datatype's name.
static int32_t append_cut(Cell* out, const Cell* v_in, bool mold, bool only, int32_t cut, int32_t limit) {
    // Both the value copy and the scratch text live on the stack, so they stay rooted during form
    // or mold.
    Cell* v = stack_push_copy(v_in);
    Cell* tmp = stack_push();
    string_make(tmp, 32);
    try {
        // cut is passed as the limit, and the text is also cut to cut characters below. The mold
        // is flat and never /all.
        if (mold) mold_dispatch(v, tmp, only, false, true, cut);
        else form_dispatch(v, tmp, cut);
    } catch (const LanguageThrow&) {
        // Drops whatever the failed form or mold left above tmp, then refills tmp with the type's
        // name.
        vstack.top = tmp + 1;
        string_make(tmp, 16);
        const char* name = datatype_name(cell_type(v));
        string_append_cstr(tmp, name ? name : "?");
    }
    uint32_t n = string_length(tmp);
    if (n > uint32_t(cut)) n = uint32_t(cut);
    for (uint32_t k = 0; k < n; ++k) string_append_codepoint(out, string_char_at(tmp, k));
    stack_pop(2);
    // The limit drops by the characters actually copied, at most cut.
    return limit - int32_t(n);
}

// The limit drops by the byte length of s; the callers pass ASCII literals.
static int32_t append_str(Cell* out, const char* s, int32_t limit) {
    string_append_cstr(out, s);
    return limit - int32_t(std::strlen(s));
}

// ================================================================== call traces

int32_t error_trace_level() {
    // Any missing or wrongly typed link in system/state/stack-trace gives level 0, which disables
    // the Stack line.
    Cell system = word_from_cstring("system");
    int32_t state = symbol_from_cstring("state"), level = symbol_from_cstring("stack-trace");
    Cell* v = word_get_value(&system);
    if (!v || !cell_is(v, T_OBJECT) || !(v = object_field(v, state)) || !cell_is(v, T_OBJECT)) return 0;
    v = object_field(v, level);
    return v && cell_is(v, T_INTEGER) ? get_integer(v) : 0;
}

// The frame records up to `end` outlive the frames themselves until a new
// call reuses them: an error caught by try still finds the calls that were
// active where it was raised, as long as nothing has been called since.
void error_collect_trace(int32_t level, Cell* block, uint32_t end) {
    // end is clamped to the number of frame records kept.
    if (end > FRAME_STACK_RECORDS) end = FRAME_STACK_RECORDS;
    Cell* word = stack_push();
    for (uint32_t k = 0; k < end; ++k) {
        const CallFrame f = *frame_at(k);
        // Frames without a symbol (unnamed calls) are left out.
        if (!f.symbol) continue;
        *word = word_from_symbol(int32_t(f.symbol));
        const Cell* value = word_get_value(word);
        // At level 1 or below, only words whose value is a function! are kept; above level 1,
        // every named frame is kept.
        if (level <= 1 && !(value && cell_is(value, T_FUNCTION))) continue;
        block_append(block, word);
    }
    stack_pop(1);
}

// The Stack line: the calls recorded by the error's frame marker, or the
// block a capture left, while system/state/stack-trace asks for it.
static int32_t append_trace(Cell* out, const Cell* stack, int32_t limit) {
    // Nothing is appended at level 0 or below, or when the stack field is neither a frame marker
    // (integer) nor a captured block.
    int32_t level = error_trace_level();
    if (level <= 0 || (!cell_is(stack, T_INTEGER) && !cell_is(stack, T_BLOCK))) return limit;
    limit = append_str(out, "\n*** Stack: ", limit);
    if (cell_is(stack, T_BLOCK)) {
        // A captured block is formed as it stands, and the limit drops by the characters it added.
        Cell* text = stack_push_copy(stack);
        uint32_t before = string_length(out);
        form_dispatch(text, out);
        stack_pop(1);
        return limit - int32_t(string_length(out) - before);
    }
    Cell* calls = block_push_new(20);
    // A negative marker is clamped to 0, which collects no frames.
    error_collect_trace(level, calls, uint32_t(std::max(get_integer(stack), 0)));
    uint32_t n = block_length(calls);
    Cell* text = stack_push();
    for (uint32_t k = 0; k < n; ++k) {
        *text = *block_at(calls, k);
        uint32_t before = string_length(out);
        form_dispatch(text, out);
        limit -= int32_t(string_length(out) - before);
        // Each call word is followed by a space, the last one included.
        limit = append_str(out, " ", limit);
    }
    stack_pop(2);
    return limit;
}

// The report has the caption line, then Where, Near, an optional Stack line and, when files is a
// block, a Files line. The limit drops by what each part appends.
int32_t error_form_report(const Cell* error_in, Cell* out, int32_t limit) {
    StackScope scope;
    Cell* e = stack_push_copy(error_in);
    limit = append_str(out, "*** ", limit);
    Cell* f = values_of(e);
    Cell type_w = f[ERR_FIELD_TYPE], id_w = f[ERR_FIELD_ID];
    // Used when type or id names no catalogue entry. It rewrites the error's code, type and id to
    // internal invalid-error and puts the offending word in arg1, so the report still has a
    // message.
    auto invalid = [&](const Cell* bad) {
        Cell b = *bad;
        Cell* fl = values_of(e);
        fl[ERR_FIELD_ARG1] = b;
        set_code_fields(e, err::internal::invalid_error.code / 100, err::internal::invalid_error.code % 100 + 2);
    };
    int32_t type_slot = type_is_word(cell_type(&type_w)) ? context_find_symbol(object_context(&catalog_cell), word_symbol(&type_w), true) : -1;
    // An unknown type falls back to the internal type's position.
    if (type_slot < 0) { invalid(&type_w); type_slot = int32_t(err::internal::invalid_error.code / 100); }
    Cell* type_obj = stack_push_copy(catalog_type(uint32_t(type_slot)));
    // Read again because invalid() may have just replaced the id with the invalid-error id.
    id_w = values_of(e)[ERR_FIELD_ID];
    int32_t id_slot = type_is_word(cell_type(&id_w)) ? context_find_symbol(object_context(type_obj), word_symbol(&id_w), true) : -1;
    // As in error_make, fields 0 and 1 are not ids; the fallback switches both the type object and
    // the slot to invalid-error.
    if (id_slot < 2) {
        invalid(&id_w);
        *type_obj = *catalog_type(err::internal::invalid_error.code / 100);
        id_slot = int32_t(err::internal::invalid_error.code % 100 + 2);
    }
    Cell* message = stack_push_copy(values_of(type_obj) + id_slot);
    // A message that is a single word names an error field, such as arg1, whose value is then
    // shown. If no field matches, the word stays, and the report shows no message.
    if (cell_is(message, T_WORD)) {
        int32_t s = context_find_symbol(object_context(e), word_symbol(message), true);
        if (s >= 0) *message = values_of(e)[s];
    }
    // Field 1 of a type object holds its caption string.
    Cell* caption = stack_push_copy(values_of(type_obj) + 1);
    form_dispatch(caption, out);
    limit -= int32_t(string_length(caption));
    limit = append_str(out, ": ", limit);
    // Arguments of syntax errors are formed rather than molded, so source text appears without
    // mold syntax.
    bool syntax = type_slot == int32_t(err::syntax::invalid.code / 100);
    if (cell_is(message, T_STRING)) {
        form_dispatch(message, out);
        limit -= int32_t(string_length(message));
    } else if (cell_is(message, T_BLOCK)) {
        uint32_t n = block_length(message);
        for (uint32_t k = 0; k < n; ++k) {
            Cell m = *block_at(message, k);
            if (cell_is(&m, T_STRING)) {
                form_dispatch(&m, out);
                limit -= int32_t(string_length(&m));
            } else if (cell_is(&m, T_WORD) || cell_is(&m, T_GET_WORD)) {
                int32_t s = context_find_symbol(object_context(e), word_symbol(&m), true);
                if (s >= 0) {
                    Cell* arg = stack_push_copy(values_of(e) + s);
                    // Each argument is shown up to 80 characters; a word that names no field of
                    // the error shows nothing.
                    limit = append_cut(out, arg, !syntax, false, 80, limit);
                    stack_pop(1);
                }
            }
            // A space separates message parts but does not follow the last one.
            if (k + 1 < n) limit = append_str(out, " ", limit);
        }
    }
    limit = append_str(out, "\n*** Where: ", limit);
    Cell* where = stack_push_copy(values_of(e) + ERR_FIELD_WHERE);
    if (type_is_word(cell_type(where)) || cell_is(where, T_STRING)) {
        form_dispatch(where, out);
    } else {
        limit = append_str(out, "???", limit);
    }
    limit = append_str(out, "\n*** Near : ", limit);
    Cell* near = stack_push_copy(values_of(e) + ERR_FIELD_NEAR);
    // near is molded without outer brackets and cut at 40 characters.
    limit = append_cut(out, near, true, true, 40, limit);
    Cell* trace = stack_push_copy(values_of(e) + ERR_FIELD_STACK);
    limit = append_trace(out, trace, limit);
    Cell* files = stack_push_copy(values_of(e) + ERR_FIELD_FILES);
    if (cell_is(files, T_BLOCK)) {
        limit = append_str(out, "\n*** Files: ", limit);
        limit = append_cut(out, files, true, true, 40, limit);
    }
    return limit;
}

// The /part argument is not used; form is the full report.
static int32_t error_form(const Cell* v, Cell* out, const Cell*, int32_t limit) {
    return error_form_report(v, out, limit);
}

static int32_t error_mold(const Cell* v, Cell* out, bool only, bool all, bool flat, const Cell*,
                          int32_t limit, int32_t indent) {
    // An error that holds itself (e/arg1: e) ends the walk at the inner occurrence.
    if (cycle_find(object_context(v))) {
        const char* marker = cycle_marker(T_ERROR, true);
        string_append_cstr(out, marker);
        return limit - int32_t(std::strlen(marker));
    }
    if (!only) {
        string_append_cstr(out, "make error! [");
        // 13 is the length of "make error! [".
        limit -= 13;
    }
    limit = object_mold_body(v, out, false, all, flat, limit, true, indent + 1, true);
    // A nested mold puts the closing bracket on its own indented line.
    if (indent > 0) limit = mold_indent(out, indent, limit);
    if (!only) {
        string_append_cstr(out, "]");
        --limit;
    }
    return limit;
}

// Only another error! can be compared. Both cells are retagged as object! copies, so the object
// comparison decides over their fields.
static int error_compare(const Cell* a, const Cell* b, int op) {
    if (!cell_is(b, T_ERROR)) return CMP_NOT_COMPARABLE;
    Cell x = *a, y = *b;
    x.header = T_OBJECT;
    y.header = T_OBJECT;
    CompareFn fn = action_or_skip<Act::compare>(T_OBJECT);
    return fn ? fn(&x, &y, op) : CMP_NOT_COMPARABLE;
}

// nullptr before errors_init has run; see the ready flag.
Cell* error_make_for_raise(uint32_t code, const Cell* arg1, const Cell* arg2, const Cell* arg3) {
    return errors_ready() ? error_push_from_code(code, arg1, arg2, arg3) : nullptr;
}

// -1 when the code field is not an integer, which a set-word spec can cause.
int32_t error_code_of(const Cell* error) {
    Cell* code = error_field(error, ERR_FIELD_CODE);
    return cell_is(code, T_INTEGER) ? get_integer(code) : -1;
}

// error! gives make, form, mold and compare, and leaves put and modify without an implementation.
template <> void register_type<T_ERROR>() {
    register_datatype(T_ERROR, {
        .make = error_make, .form = error_form, .mold = error_mold, .compare = error_compare,
        .put = nullptr, .modify = nullptr
    });
}

}  // namespace tev
