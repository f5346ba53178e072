// The word family: six datatypes sharing one cell layout, differing in evaluation role and text prefix.
#include "datatypes/word.h"
#include <algorithm>
#include <cstring>
#include <string>
#include "datatypes/evaluation_hooks.h"
#include "datatypes/registry.h"
#include "datatypes/string.h"
#include "datatypes/string_internal.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/symbols.h"
#include "runtime/unicode.h"
#include "runtime/value_stack.h"

namespace tev {

// ================================================================ making

Cell* word_make_global(int32_t symbol, Cell* cell) {
    // A temporary word carrying the symbol is added to the global context to get its slot number.
    // Only then is the target cell retyped and bound to that slot, so the context already holds
    // the word that the target refers to.
    Cell w;
    cell_init(&w, T_WORD);
    word_set_symbol(&w, symbol);
    int32_t slot = context_add_word(global_context(), &w);
    // Only the type bits are replaced. The other header bits of the caller's cell survive, unlike
    // the whole-header assignments in word_make and issue_make.
    cell->header = (cell->header & ~CELL_TYPE_MASK) | T_WORD;
    word_set(cell, global_context(), symbol, slot);
    return cell;
}

void word_append_global(int32_t symbol, Cell* block) {
    Cell w;
    cell_init(&w, T_WORD);
    word_make_global(symbol, &w);  // bound to the global context: nothing to root
    // The finished word is copied into the cell at the tail, and tail then grows by exactly one
    // cell's bytes. Room is ensured first, so the write lands inside the buffer.
    SeriesBuffer* b = series_ensure_room(series_node(block), sizeof(Cell));
    *reinterpret_cast<Cell*>(b->tail_ptr()) = w;
    b->tail += sizeof(Cell);
}

// The new stack top becomes a word bound to a global slot, which is added if needed.
Cell* word_push_global(int32_t symbol) {
    Cell* c = stack_push();
    return word_make_global(symbol, c);
}

// Unlike word_make_global, no slot is added to the global context. The issue is bound with
// WORD_NO_INDEX, so index? on it finds no index.
Cell* issue_make_cell(Cell* cell, const char* name) {
    int32_t symbol = symbol_from_cstring(name);
    cell_init(cell, T_ISSUE);
    word_set(cell, global_context(), symbol, WORD_NO_INDEX);
    return cell;
}

Cell* issue_push_cstring(const char* name) {
    Cell* c = stack_push();
    return issue_make_cell(c, name);
}

// ================================================================ pushing

Cell* word_push(const Cell* word) { return stack_push_copy(word); }

// context_word returns the word by value, and that local copy is what gets pushed.
Cell* word_push_slot(NodeRef ctx, uint32_t n) {
    Cell w = context_word(ctx, n);
    return stack_push_copy(&w);
}

// The symbol and binding are kept and only the type changes. For example, a word pushed as
// T_LIT_WORD still refers to the same slot.
Cell* word_push_as(const Cell* word, TypeId type) {
    Cell* c = stack_push_copy(word);
    cell_set_type(c, type);
    return c;
}

Cell* word_push_slot_as(NodeRef ctx, uint32_t n, TypeId type) {
    Cell w = context_word(ctx, n);
    return word_push_as(&w, type);
}

// The work is done on a local copy, so the word stays readable after the push even if `word`
// points into the stack. The same copy is reported in the error.
Cell* word_push_value(const Cell* word) {
    Cell w = *word;
    Cell* v = stack_push_copy(word_get_value(&w));
    if (cell_is(v, T_UNSET)) {
        // The pushed unset copy is popped before raising, so the stack is as it was when the error
        // unwinds.
        stack_pop(1);
        raise_error(err::script::no_value, &w);
    }
    return v;
}

// Same as word_push_value but without the unset check, so an unset value is pushed as it is.
Cell* get_word_push_value(const Cell* word) {
    Cell w = *word;
    return stack_push_copy(word_get_value(&w));
}

Cell* word_push_slot_value(NodeRef ctx, uint32_t n) {
    // A context that keeps no values cannot answer for any slot. The error names the word at slot
    // n.
    if (!context_has_values(ctx)) {
        Cell w = context_word(ctx, n);
        raise_error(err::script::not_defined, &w);
    }
    // A context living on the stack keeps its values among its stack arguments, so slot n is read
    // there instead of from the values array.
    if (context_on_stack(ctx)) return stack_push_copy(context_stack_args(ctx) + n);
    return stack_push_copy(context_slot_address_raw(ctx, n));
}

// The spelling is copied into a std::string, and its UTF-8 bytes are loaded as a new string.
Cell* word_push_as_string(const Cell* word) {
    std::string text = symbol_text(word_symbol(word));
    return string_load(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), nullptr, 0);
}

// ================================================================ slots

Cell* word_at_slot(NodeRef ctx, uint32_t n) { return context_word_at(ctx, n); }

// There is no check here. The caller must know that ctx has values and that n is a valid slot.
Cell* context_slot_address_raw(NodeRef ctx, uint32_t n) {
    return context_values(ctx) + n;
}

// Only object contexts record which slots were assigned. Other kinds skip the bookkeeping.
static void mark_slot_assigned(NodeRef ctx, uint32_t n) {
    if (context_kind(ctx) == CTX_KIND_OBJECT) context_mark_changed(ctx, n);
}

// The value is copied from the stack top, which is left in place.
void word_set_slot_value(NodeRef ctx, uint32_t n) {
    *context_slot_address_raw(ctx, n) = *stack_top();
    mark_slot_assigned(ctx, n);
}

// The new value is saved before the push, because the push changes what stack_top means. The old
// value is pushed before the slot is overwritten, leaving the new value with the old one above it
// on the stack.
void word_set_slot_keep_old(NodeRef ctx, uint32_t n) {
    Cell taken = *stack_top();
    stack_push_copy(context_slot_address_raw(ctx, n));
    *context_slot_address_raw(ctx, n) = taken;
    mark_slot_assigned(ctx, n);
}

// args[0] is the set-word and args[1] its value. After the assignment the word's cell is replaced
// by the value, so the expression yields what was assigned.
void set_word_eval(Cell* args) {
    if (cell_is(args + 1, T_UNSET)) raise_error(err::script::need_value, args);
    word_set_value(args, args + 1);
    args[0] = args[1];
}

// ================================================================ form and mold

// Appends the spelling (at most `limit` characters with /part) and returns the
// budget left. The spelling is copied first: the symbol table is never touched,
// so an error unwinding through here leaves every symbol entry as it was.
static int32_t word_form(const Cell* value, Cell* out, const Cell* arg, int32_t limit) {
    // For example, spelling "héllo" with /part limit 3 gives 5 chars. keep is 3, so the 4 bytes of
    // "hél" are appended and 3 - 5 = -2 is returned. A negative limit keeps nothing, and chars is
    // capped so the subtraction cannot overflow int32.
    std::string text = symbol_text(word_symbol(value));
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text.data());
    uint32_t chars = utf8_count_chars(s, s + text.size());
    size_t bytes = text.size();
    if (arg) {
        uint32_t keep = std::min<uint32_t>(chars, uint32_t(std::max(limit, 0)));
        bytes = size_t(utf8_skip_chars(s, s + text.size(), keep) - s);
    }
    string_append_utf8(out, text.data(), bytes);
    return limit - int32_t(std::min<uint32_t>(chars, INT32_MAX));
}

// The three flags and the last argument are ignored, so molding a word is exactly forming it.
static int32_t word_mold(const Cell* value, Cell* out, bool, bool, bool, const Cell* arg, int32_t limit, int32_t) {
    return word_form(value, out, arg, limit);
}

static int32_t mold_with_prefix(const Cell* value, Cell* out, const Cell* arg, int32_t limit, char prefix) {
    Cell w = *value;  // value may lie in a buffer that the append moves
    string_append_ascii(out, &prefix, 1);
    // The prefix takes one character of the budget. It is appended even when the budget is already
    // zero or below.
    return word_form(&w, out, arg, limit) - 1;
}

// No local copy is needed here: word_form reads the spelling before appending anything, and the
// colon is added only afterwards. The colon costs one character of the budget.
static int32_t mold_set_word(const Cell* value, Cell* out, bool, bool, bool, const Cell* arg, int32_t limit, int32_t) {
    limit = word_form(value, out, arg, limit);
    string_append_ascii(out, ":", 1);
    return limit - 1;
}
static int32_t mold_lit_word(const Cell* value, Cell* out, bool, bool, bool, const Cell* arg, int32_t limit, int32_t) {
    return mold_with_prefix(value, out, arg, limit, '\'');
}
static int32_t mold_get_word(const Cell* value, Cell* out, bool, bool, bool, const Cell* arg, int32_t limit, int32_t) {
    return mold_with_prefix(value, out, arg, limit, ':');
}
static int32_t mold_refinement(const Cell* value, Cell* out, bool, bool, bool, const Cell* arg, int32_t limit, int32_t) {
    return mold_with_prefix(value, out, arg, limit, '/');
}
static int32_t mold_issue(const Cell* value, Cell* out, bool, bool, bool, const Cell* arg, int32_t limit, int32_t) {
    return mold_with_prefix(value, out, arg, limit, '#');
}

// ================================================================ compare

static int word_compare(const Cell* a, const Cell* b, int op) {
    TypeId ta = cell_type(a), tb = cell_type(b);
    // b must be a word type. An issue on the right only compares with an issue on the left.
    if (!type_is_word(tb) || (tb == T_ISSUE && ta != T_ISSUE)) return CMP_NOT_COMPARABLE;
    int32_t sa = word_symbol(a), sb = word_symbol(b);
    auto differ = [](bool same) { return same ? 0 : 1; };
    bool word_vs_lit = (ta == T_WORD && tb == T_LIT_WORD) || (ta == T_LIT_WORD && tb == T_WORD);
    switch (op) {
        case CMP_EQUAL: case CMP_NOT_EQUAL: case CMP_FIND:
            // Loose equality ignores both type and binding. It compares symbols after alias
            // resolution.
            return differ(symbol_resolve_alias(sa) == symbol_resolve_alias(sb));
        case CMP_STRICT_EQUAL:
            // Strict equality needs the same type and the exact same symbol, but ignores binding.
            return differ(ta == tb && sa == sb);
        case CMP_SAME:
            // Sameness also needs the same context, so two words spelled alike but bound
            // differently are not the same.
            return differ(sa == sb && word_context(a) == word_context(b) && ta == tb);
        case CMP_EQUAL_10:
            // Word and lit-word count as one type here. Any other pair of differing types is
            // unequal.
            return differ((word_vs_lit || ta == tb) && sa == sb);
        case CMP_EQUAL_11:
            return differ((word_vs_lit || ta == tb) && symbol_resolve_alias(sa) == symbol_resolve_alias(sb));
        default:
            // Ordering comparisons go by the symbols alone.
            return symbol_compare(sa, sb, op);
    }
}

static int issue_compare(const Cell* a, const Cell* b, int op) {
    // Issues compare only with issues, whichever side the other value is on.
    if (!cell_is(b, T_ISSUE)) return CMP_NOT_COMPARABLE;
    return word_compare(a, b, op);
}

// ================================================================ make and to

// The first value the text holds, as the lexer loads it (words bound to the
// global context); none when it holds none or is not valid syntax.
static Cell scan_first_value(const std::string& text) {
    // The pushed cell is scratch for the lexer. Its content is returned by value.
    StackScope scope;
    Cell* out = stack_push();
    load_hooks.first_value_utf8(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return *out;  // a word holds nothing the collector must keep
}

// A text that can only scan as one plain word: a letter, then letters, digits
// and hyphens. Its spelling is interned as the lexer interns it, without
// running the lexer; any other text goes through it. False when the text has
// another shape or is longer than `room`.
static bool plain_word_text(const Cell* str, uint8_t* out, uint32_t room, uint32_t* length) {
    TextView t = text_view(str);
    uint32_t n = t.length;
    // Empty text, or text too long for the caller's buffer, is left to the lexer.
    if (n == 0 || n > room) return false;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t c = t[k];
        // OR-ing 0x20 folds ASCII upper case onto lower. Only the two ASCII letter ranges pass
        // this test.
        bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        // The first character must be a letter, and later ones may also be digits or hyphens. So
        // "a-1" passes while "1a" and "a b" do not.
        if (!letter && (k == 0 || !((c >= '0' && c <= '9') || c == '-'))) return false;
        out[k] = uint8_t(c);
    }
    *length = n;
    return true;
}

// The code point is encoded as UTF-8 into at most four bytes.
static std::string char_text(uint32_t cp) {
    uint8_t buf[4];
    int n = utf8_encode_char(cp, buf);
    return std::string(reinterpret_cast<char*>(buf), size_t(n));
}

static void word_make(ActionFrame& f) {
    Cell* spec = f.args + 1;
    TypeId target = f.type;
    Cell result;
    TypeId st = cell_type(spec);
    // The word, lit-word, set-word and get-word type ids are taken as one contiguous range. Such a
    // spec is copied with its binding and then only retyped.
    if (st >= T_WORD && st <= T_GET_WORD) {
        result = *spec;
    } else if (st == T_ISSUE || st == T_REFINEMENT) {
        // An issue or refinement is accepted only when its spelling scans as one of those four
        // word types. It is then rebound to the global context.
        Cell scanned = scan_first_value(symbol_text(word_symbol(spec)));
        if (cell_type(&scanned) < T_WORD || cell_type(&scanned) > T_GET_WORD)
            return frame_raise_type(f, err::script::bad_to_arg, target, spec);
        result = *spec;
        context_bind_word(global_context(), &result);
    } else if (st == T_STRING || st == T_CHAR) {
        // Plain spellings under 64 bytes are interned directly. Longer or other texts go through
        // the lexer, so "foo:" scans as a set-word before the retyping below.
        uint8_t text[64];
        uint32_t n = 0;
        if (st == T_STRING && plain_word_text(spec, text, sizeof text, &n))
            result = word_intern_global(symbol_from_utf8(text, n), true, true);
        else
            result = scan_first_value(st == T_CHAR ? char_text(get_char(spec)) : string_to_utf8(spec));
        // A scan that yields no value or a non-word value raises invalid_chars.
        if (!type_is_word(cell_type(&result))) return frame_raise(f, err::script::invalid_chars);
    } else if (st == T_DATATYPE) {
        TypeId t = get_datatype(spec);
        // The id is checked for range and for having a name before type_names is indexed.
        if (t < 1 || t > T_MAX_ID || !type_names[t].name) return frame_raise_type(f, err::script::bad_to_arg, target, spec);
        result = word_from_cstring(type_names[t].name);
    } else if (st == T_LOGIC) {
        result = word_from_cstring(get_logic(spec) ? "true" : "false");
    } else {
        return frame_raise_type(f, err::script::bad_to_arg, target, spec);
    }
    // The whole header is set to the requested type, so make and to of any word type share this
    // code.
    result.header = target;
    f.args[0] = result;
}

// Strings and chars are interned as they stand without scanning, so any text can become an issue.
static void issue_make(ActionFrame& f) {
    Cell* spec = f.args + 1;
    TypeId st = cell_type(spec);
    if (st == T_STRING || st == T_CHAR) {
        std::string text = st == T_CHAR ? char_text(get_char(spec)) : string_to_utf8(spec);
        int32_t symbol = symbol_from_utf8(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
        cell_init(f.args, T_ISSUE);
        word_set(f.args, global_context(), symbol, WORD_NO_INDEX);
        return;
    }
    if (type_is_word(st)) {
        f.args[0] = *spec;
        // Word types keep their symbol and binding, and only the header changes. Every other spec
        // falls through to word_make.
        f.args[0].header = T_ISSUE;
        return;
    }
    word_make(f);
}

// ================================================================ index?

static void word_index_q(ActionFrame& f) {
    // Slots are zero-based inside the context but reported one-based. A word without an index
    // gives none.
    int32_t index = word_index(f.args);
    if (index == WORD_NO_INDEX) set_none(f.args);
    else set_integer(f.args, index + 1);
}

// ================================================================ registration

template <> void register_type<T_WORD>() {
    // word! supplies every handler. The other word types register only what they override.
    register_datatype(T_WORD, {
        .make = word_make, .to = word_make, .form = word_form, .mold = word_mold, .compare = word_compare,
        .index_q = word_index_q
    });
}
// The other word types differ from word! in their mold (and issue! and refinement! have no index?).
template <> void register_type<T_LIT_WORD>() { register_datatype(T_LIT_WORD, {.mold = mold_lit_word}); }
template <> void register_type<T_SET_WORD>() { register_datatype(T_SET_WORD, {.mold = mold_set_word}); }
template <> void register_type<T_GET_WORD>() { register_datatype(T_GET_WORD, {.mold = mold_get_word}); }
template <> void register_type<T_REFINEMENT>() {
    register_datatype(T_REFINEMENT, {.mold = mold_refinement, .index_q = nullptr});
}
template <> void register_type<T_ISSUE>() {
    // The issue type has its own make, to and compare, so issues take the stricter comparability
    // check.
    register_datatype(T_ISSUE, {
        .make = issue_make, .to = issue_make, .mold = mold_issue, .compare = issue_compare, .index_q = nullptr
    });
}

}  // namespace tev
