// native!, action! and op!: making them, their cached specs, form, mold, compare and reflect.
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include "datatypes/block.h"
#include "datatypes/callable.h"
#include "datatypes/dispatch.h"
#include "datatypes/evaluation_hooks.h"
#include "datatypes/registry.h"
#include "datatypes/string.h"
#include "datatypes/word.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"

namespace tev {

// ================================================================== typesets

static constexpr uint64_t bit(TypeId t) { return 1ull << t; }
// Bit t of a mask stands for type id t, so a mask covers type ids 0 to 63; these masks are built
// from fixed ids, while the typesets below that track the type list use its class masks.
static constexpr uint64_t ANY_WORD = bit(T_WORD) | bit(T_SET_WORD) | bit(T_LIT_WORD) | bit(T_GET_WORD);
static constexpr uint64_t ANY_PATH = bit(T_PATH) | bit(T_LIT_PATH) | bit(T_SET_PATH) | bit(T_GET_PATH);
static constexpr uint64_t ANY_LIST = bit(T_BLOCK) | bit(T_PAREN) | bit(T_HASH);
// Includes both char and date among the scalars; immediate! below adds T_DATE again, which the OR
// leaves unchanged.
static constexpr uint64_t SCALAR = bit(T_INTEGER) | bit(T_FLOAT) | bit(T_PERCENT) | bit(T_POINT2D) |
                                   bit(T_POINT3D) | bit(T_MONEY) | bit(T_CHAR) | bit(T_PAIR) |
                                   bit(T_TUPLE) | bit(T_TIME) | bit(T_DATE);

// The typesets that match a class of the type list take it from there, so a
// new string or series type joins them by its list line.
struct TypesetName { const char* name; uint64_t mask; };
// Typeset names first: the map below is filled from this table before the datatypes, and emplace
// keeps the first entry for a key, which is how a typeset's spelling wins.
static const TypesetName typeset_names[] = {
    {"any-type!", TYPESET_ANY_TYPE},
    {"any-list!", ANY_LIST},
    {"any-block!", LIST_TYPES},
    {"any-function!", bit(T_NATIVE) | bit(T_ACTION) | bit(T_OP) | bit(T_FUNCTION) | bit(T_ROUTINE)},
    {"any-object!", bit(T_OBJECT) | bit(T_ERROR) | bit(T_PORT)},
    {"any-path!", ANY_PATH},
    {"any-string!", STRING_TYPES},
    {"any-word!", ANY_WORD},
    {"series!", SERIES_TYPES},
    {"number!", NUMBER_TYPES},
    {"immediate!", WORD_TYPES | SCALAR | bit(T_NONE) | bit(T_LOGIC) | bit(T_DATATYPE) | bit(T_TYPESET) |
                       bit(T_HANDLE) | bit(T_DATE)},
    {"scalar!", SCALAR},
    {"all-word!", WORD_TYPES},
    {"any-point!", bit(T_PAIR) | bit(T_POINT2D) | bit(T_POINT3D)},
    {"planar!", bit(T_PAIR) | bit(T_POINT2D)},
};

// By spelling, from one table built at first use: every argument's type spec
// names typesets and datatypes, hundreds of them at start-up, where a scan of
// both lists by text cost more than the rest of making the cached specs.
// A typeset's name wins over a datatype's of the same spelling.
uint64_t typeset_mask_by_name(std::string_view name, bool* found) {
    // Built once, on the first call, by a static initializer. The keys are views of the table
    // strings, not copies.
    static const std::unordered_map<std::string_view, uint64_t> masks = [] {
        std::unordered_map<std::string_view, uint64_t> m;
        for (const auto& t : typeset_names) m.emplace(t.name, t.mask);
        // Id 0 and rows without a name are skipped, so an empty or unnamed row never becomes a
        // key.
        for (int t = 1; t < TYPE_TABLE_ROWS; ++t)
            if (type_list_names.by_id[t]) m.emplace(type_list_names.by_id[t], bit(TypeId(t)));
        return m;
    }();
    // An unknown spelling sets *found to false and gives 0, so callers must test *found rather
    // than the mask, since a known typeset could also be empty.
    auto at = masks.find(name);
    *found = at != masks.end();
    return *found ? at->second : 0;
}

// Looks the symbol up by its exact spelling; no alias is resolved here.
uint64_t typeset_mask_by_symbol(int32_t symbol, bool* found) {
    uint32_t length;
    const uint8_t* spelling = symbol_spelling(symbol, &length);
    return typeset_mask_by_name(std::string_view(reinterpret_cast<const char*>(spelling), length), found);
}

// A typeset's bit for type id t is 0x80 >> (t mod 8) in byte t div 8 of the
// payload: byte k is the mask's byte k with its bits in the other order.
static inline uint8_t bits_reversed(uint8_t b) {
    // Swaps the nibbles, then the bit pairs, then the single bits. For example, 0x01 becomes 0x10,
    // then 0x40, then 0x80.
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Type id 3 is bit 3 of mask byte 0 (0x08), which is reversed to 0x10, and 0x10 is 0x80 >> 3.
// Payload bytes past the eighth stay zero.
void typeset_cell_from_mask(Cell* out, uint64_t mask) {
    uint8_t bytes[12] = {};
    for (int k = 0; k < 8; ++k) bytes[k] = bits_reversed(uint8_t(mask >> (8 * k)));
    cell_init(out, T_TYPESET);
    // The header comes from cell_init; only the payload is overwritten.
    std::memcpy(cell_payload(out), bytes, CELL_PAYLOAD_BYTES);
}

// The inverse of typeset_cell_from_mask: only the first eight payload bytes are read back, so bits
// for ids above 63 are dropped.
uint64_t typeset_cell_mask(const Cell* ts) {
    uint8_t bytes[12];
    std::memcpy(bytes, cell_payload(ts), CELL_PAYLOAD_BYTES);
    uint64_t mask = 0;
    for (int k = 0; k < 8; ++k) mask |= uint64_t(bits_reversed(bytes[k])) << (8 * k);
    return mask;
}

// ================================================================== spec cache

static bool is_arg_word(TypeId t) { return t == T_WORD || t == T_LIT_WORD || t == T_GET_WORD; }

// The types named by a spec's type block.
static uint64_t type_block_mask(const Cell* types) {
    // Each entry adds to the mask. A word is tried first as a bound value (a datatype or a
    // typeset), then by its spelling in the typeset and datatype table, and only then is it an
    // error.
    uint64_t mask = 0;
    uint32_t n = block_length(types);
    for (uint32_t k = 0; k < n; ++k) {
        Cell v = *block_at(types, k);
        if (cell_is(&v, T_WORD)) {
            const Cell* value = nullptr;
            if (word_context(&v)) {
                // An unbound word is not looked up, and a language throw from the lookup counts as
                // no value, so the spelling route below still gets its chance.
                try { value = evaluation_hooks.word_value(&v); } catch (const LanguageThrow&) { value = nullptr; }
            }
            if (value && cell_is(value, T_DATATYPE)) { mask |= bit(get_datatype(value)); continue; }
            if (value && cell_is(value, T_TYPESET)) { mask |= typeset_cell_mask(value); continue; }
            bool found;
            // For example, an unbound series! or integer! in a native's text spec is resolved here
            // by name.
            uint64_t m = typeset_mask_by_symbol(word_symbol(&v), &found);
            if (found) { mask |= m; continue; }
            // A word with no value and no known spelling is reported as having no value; one bound
            // to some other kind of value (an integer, say) is reported as an invalid type spec.
            if (!value || cell_is(value, T_UNSET)) raise_error(err::script::no_value, &v);
            raise_error(err::script::invalid_type_spec, value);
        }
        if (cell_is(&v, T_DATATYPE)) { mask |= bit(get_datatype(&v)); continue; }
        if (cell_is(&v, T_TYPESET)) { mask |= typeset_cell_mask(&v); continue; }
        raise_error(err::script::invalid_type_spec, &v);
    }
    return mask;
}

void spec_cache_build(const Cell* spec_in, Cell* out) {
    Cell* spec = stack_push_copy(spec_in);
    // Cache layout: an info integer, then one typeset per argument, a refinement cell per
    // refinement, and a final locals cell if there is a /local.
    Cell* cache = block_push_new(8);
    Cell info;
    cell_init(&info, T_INTEGER);
    block_append(cache, &info);
    uint32_t n = block_length(spec);
    uint32_t plain = 0, refinements = 0;
    bool in_refinement = false, default_types = true;
    // Resolved through aliases so that any alias of `local` also starts the locals.
    int32_t local_sym = symbol_resolve_alias(symbol_from_cstring("local"));
    for (uint32_t k = 0; k < n; ++k) {
        Cell v = *block_at(spec, k);
        TypeId t = cell_type(&v);
        if (is_arg_word(t)) {
            uint64_t mask = TYPESET_DEFAULT;
            // A type block right after an argument word belongs to it and is skipped over. An
            // empty block keeps the default typeset.
            if (k + 1 < n && cell_is(block_at(spec, k + 1), T_BLOCK)) {
                Cell types = *block_at(spec, k + 1);
                if (block_length(&types)) mask = type_block_mask(&types);
                ++k;
            }
            Cell entry;
            typeset_cell_from_mask(&entry, mask);
            // word gives an evaluated argument, get-word a get argument and lit-word a literal
            // one. The kind is kept in the header bits above CACHE_KIND_SHIFT.
            uint32_t kind = t == T_WORD ? ARG_EVALUATED : t == T_GET_WORD ? ARG_GET : ARG_LITERAL;
            entry.header |= kind << CACHE_KIND_SHIFT;
            spec_cache_set_arg_symbol(&entry, word_symbol(&v));
            block_append(cache, &entry);
            // Only arguments before the first refinement count as plain, and only they decide
            // whether the call uses the default types.
            if (!in_refinement) {
                ++plain;
                if ((mask & TYPESET_DEFAULT) != TYPESET_DEFAULT) default_types = false;
            }
        } else if (t == T_REFINEMENT) {
            if (symbol_resolve_alias(word_symbol(&v)) == local_sym) {
                // The count is the /local slot itself plus each argument word after it up to the
                // first set-word. For /local x y it is 3.
                uint32_t count = 1;
                for (uint32_t j = k + 1; j < n; ++j) {
                    TypeId u = cell_type(block_at(spec, j));
                    if (u == T_SET_WORD) break;
                    if (is_arg_word(u)) ++count;
                }
                Cell locals;
                set_integer(&locals, 0);
                spec_cache_set_local_count(&locals, count);
                block_append(cache, &locals);
                // Nothing after /local reaches the cache.
                break;
            }
            Cell entry;
            cell_init(&entry, T_REFINEMENT);
            word_set_symbol(&entry, word_symbol(&v));
            // Ordinals start at 0 in spec order. Going past MAX_CALL_REFINEMENTS raises an error
            // after this entry has taken its ordinal.
            spec_cache_set_refinement_ordinal(&entry, refinements++);
            if (refinements > MAX_CALL_REFINEMENTS) raise_error(err::script::bad_func_def, spec);
            block_append(cache, &entry);
            in_refinement = true;
        } else if (t == T_SET_WORD && k + 1 < n && cell_is(block_at(spec, k + 1), T_BLOCK)) {
            // Skips the type block of a set-word such as `return:`, so its words are not read as
            // arguments.
            ++k;  // return: [types]
        }
        // strings and attribute blocks: documentation
    }
    // The counts go in the info cell, taken by reference from the block's head, so the plan bits
    // below are set on the cached copy.
    Cell* first = block_cell_from_head(cache, 0);
    spec_cache_set_counts(first, plain, refinements);
    // What a call without refinements pushes after its plain arguments: a false
    // for each refinement and the /local slot, a none for each of their words.
    bool simple = true;
    // Worked example: for [a b /only c /local x y] the plain count is 2. /only sets bit 0 (tail
    // becomes 1), c makes tail 2, and the locals cell (count 3) sets bit 2 and makes tail 5. The
    // fill is therefore false none false none none.
    uint32_t tail = 0, tail_false = 0;
    uint32_t entries = block_length(cache);
    for (uint32_t e = 1; e < entries; ++e) {
        const Cell* entry = block_at(cache, e);
        if (cell_is(entry, T_TYPESET)) {
            if (e <= plain) {
                // Plain entries are cache indexes 1 to plain. A get or literal plain argument
                // rules out the simple plan.
                if (((entry->header >> CACHE_KIND_SHIFT) & 3) != ARG_EVALUATED) simple = false;
                continue;
            }
            ++tail;
        } else if (cell_is(entry, T_REFINEMENT)) {
            // Bit positions wrap at 32 through `& 31`.
            tail_false |= 1u << (tail & 31);
            ++tail;
        } else {  // /local and its words
            // A locals cell with count 0 adds nothing to the tail.
            if (spec_cache_local_count(entry)) tail_false |= 1u << (tail & 31);
            tail += spec_cache_local_count(entry);
        }
    }
    // With too long a tail, no plan bits are set and the info cell keeps only its counts.
    if (tail > CALL_PLAN_TAIL_MAX) simple = false;
    if (simple) {
        // The tail length is packed next to the flags, and the default-types flag goes with the
        // simple plan only.
        first->header |= CALL_PLAN_SIMPLE | (tail << CALL_PLAN_TAIL_SHIFT) | (default_types ? CALL_PLAN_DEFAULT_TYPES : 0);
        spec_cache_set_tail_falses(first, tail_false);
    }
    *out = *cache;
    // Drops the copied spec and the cache block together; *out already holds the cache.
    vstack.top = spec;
}

// native_make_value appends the context cell and then the spec cache, so index 1 of the extra
// cells is the cache.
NodeRef callable_spec_cache(const Cell* fn) {
    const Cell* more = callable_more_cells(fn);
    return series_node(&more[1]);
}

// Gives a block at index 0 over the callable's own spec series; no copy is made.
void callable_spec(const Cell* fn, Cell* out) { set_series(out, T_BLOCK, callable_spec_node(fn), 0); }

// Holds the lookups make relies on: native_spec gives a native's spec text or null for an empty
// slot, and action_has_entry tells whether an action slot is filled.
CallableTableHooks callable_table_hooks;

// ================================================================== spec text

// Reads a spec written as source text: words, 'words, :words, /refinements,
// set-words, [blocks of words] and "documentation strings" (without escapes).
// Native and action specs are fixed data of the program, so the reader only
// needs these forms.
static void push_word_cell(Cell* block, TypeId type, const std::string& text) {
    // Assigning the header outright leaves only the type, with no flags from word_from_symbol.
    Cell w = word_from_symbol(symbol_from_cstring(text.c_str()));
    w.header = type;
    block_append(block, &w);
}

// Only one level of brackets is read: a "[" opens the inner block and a "]" closes it into the
// spec. For example, "a [integer!] /only b" becomes word a, block [integer!], refinement /only,
// word b.
void spec_from_text(Cell* out, const char* text) {
    Cell* spec = block_push_new(8);
    Cell* inner = nullptr;
    const char* p = text;
    while (*p) {
        if (*p == ' ') { ++p; continue; }
        if (*p == '"') {
            // A string runs to the next quote, or to the end of the text if there is none.
            const char* s = ++p;
            while (*p && *p != '"') ++p;
            Cell* doc = stack_push();
            string_make(doc, uint32_t(p - s));
            string_append_utf8(doc, s, size_t(p - s));
            block_append(inner ? inner : spec, doc);
            stack_pop(1);
            if (*p) ++p;
            continue;
        }
        if (*p == '[') {
            inner = block_push_new(4);
            ++p;
            continue;
        }
        if (*p == ']') {
            // Copied before the pop, because the pop frees the stack slot that holds the inner
            // block.
            Cell b = *inner;
            block_append(spec, &b);
            stack_pop(1);
            inner = nullptr;
            ++p;
            continue;
        }
        TypeId type = T_WORD;
        if (*p == '\'') { type = T_LIT_WORD; ++p; }
        else if (*p == ':') { type = T_GET_WORD; ++p; }
        else if (*p == '/') { type = T_REFINEMENT; ++p; }
        const char* s = p;
        while (*p && *p != ' ' && *p != ']') ++p;
        std::string name(s, size_t(p - s));
        // A trailing colon makes a set-word only for a plain word, so "return:" becomes the
        // set-word return.
        if (!name.empty() && name.back() == ':' && type == T_WORD) {
            name.pop_back();
            type = T_SET_WORD;
        }
        Cell* target = inner ? inner : spec;
        push_word_cell(target, type, name);
    }
    *out = *spec;
    stack_pop(1);
}

// ================================================================== make

void native_make_value(Cell* out, const Cell* spec_in, uint32_t index, TypeId type) {
    // An index whose slot is empty is refused with the datatype and index as the error's
    // arguments.
    bool ok = type == T_NATIVE ? callable_table_hooks.native_spec(index) != nullptr
                               : callable_table_hooks.action_has_entry(index);
    if (!ok) {
        Cell proto, arg;
        set_datatype(&proto, type);
        set_integer(&arg, int32_t(index));
        raise_error(err::script::bad_make_arg, &proto, &arg);
    }
    // Restores the stack on return, so every cell pushed below lives only until the native cell
    // holds the nodes.
    StackScope scope;
    Cell* spec = stack_push_copy(spec_in);
    // A spec not at its head is copied into a new block, so the stored spec starts at index 0.
    if (series_index(spec)) {
        Cell* copy = block_push_cells(block_head(spec), block_length(spec));
        *spec = *copy;
    }
    Cell* more = block_push_new(2);
    // The extra block holds the function context first and then the spec cache;
    // callable_spec_cache reads the cache at index 1.
    NodeRef ctx = context_make_from_spec(spec, true, false, CTX_KIND_FUNCTION);
    Cell* ctx_cell = stack_push_copy(node_buffer(ctx)->cells());
    block_append(more, ctx_cell);
    Cell* cache = stack_push();
    spec_cache_build(spec, cache);
    block_append(more, cache);
    cell_init(out, type);
    native_set_parts(out, index, series_node(spec), series_node(more));
}

// An op needs exactly two arguments before any refinement other than /local or /extern.
static bool spec_usable_as_op(const Cell* spec) {
    // For example, [a b /local x] passes, while [a b /only], ['a b] and [a] are refused: a
    // lit-word or get-word must follow a plain word, and the count must be exactly 2.
    uint32_t n = block_length(spec), count = 0;
    bool plain_seen = false;
    int32_t local_sym = symbol_resolve_alias(symbol_from_cstring("local"));
    int32_t extern_sym = symbol_resolve_alias(symbol_from_cstring("extern"));
    for (uint32_t k = 0; k < n; ++k) {
        const Cell* v = block_at(spec, k);
        TypeId t = cell_type(v);
        if (t == T_WORD) { ++count; plain_seen = true; }
        else if (t == T_LIT_WORD || t == T_GET_WORD) {
            if (!plain_seen) return false;
            ++count;
        } else if (t == T_SET_WORD) break;
        else if (t == T_REFINEMENT) {
            int32_t s = symbol_resolve_alias(word_symbol(v));
            // /local and /extern end the argument list, and anything after them is not counted.
            if (s == local_sym || s == extern_sym) break;
            return false;
        }
    }
    return count == 2;
}

// Only action!, native!, function! and routine! can become ops; any other type raises invalid_type
// with that type.
void op_make_value(Cell* out, const Cell* from_in) {
    Cell from = *from_in;
    TypeId t = cell_type(&from);
    if (t != T_ACTION && t != T_NATIVE && t != T_FUNCTION && t != T_ROUTINE) {
        Cell type;
        set_datatype(&type, t);
        raise_error(err::script::invalid_type, &type);
    }
    Cell spec;
    callable_spec(&from, &spec);
    if (!spec_usable_as_op(&spec)) raise_error(err::script::bad_op_spec);
    *out = from;
    // The cell keeps the source's payload. Only the header changes, and op_source_type later reads
    // the source type back from it.
    out->header = op_header(t);
    // A function made for an object keeps no cell for its op source.
    if ((t == T_FUNCTION || t == T_ROUTINE) && node_buffer(callable_more(&from))->cell_count() > 3)
        callable_more_cells(&from)[3] = from;
}

// ================================================================== actions

// Two cached specs ask for the same arguments: same counts, kinds and refinements
// in the same places (names, documentation and types aside).
static bool same_call_shape(const Cell* a, const Cell* b) {
    // Blocks of different lengths differ at once. After that, cells are compared by type, kind and
    // counts only, so refinement names and typeset masks never affect the result.
    uint32_t n = block_length(a);
    if (block_length(b) != n) return false;
    for (uint32_t k = 0; k < n; ++k) {
        const Cell* x = block_at(a, k);
        const Cell* y = block_at(b, k);
        if (cell_type(x) != cell_type(y)) return false;
        if (cell_is(x, T_TYPESET) && (x->header >> CACHE_KIND_SHIFT & 3) != (y->header >> CACHE_KIND_SHIFT & 3))
            return false;
        // The counts cell and the /local cell both keep their counts in these two words.
        if (cell_is(x, T_INTEGER) && (spec_cache_plain_count(x) != spec_cache_plain_count(y) ||
                                      spec_cache_refinement_count(x) != spec_cache_refinement_count(y)))
            return false;
    }
    return true;
}

// make native! [spec index], make action! [spec index]. Only a filled slot
// can be made, and always with its own spec: the entry reads its arguments by
// position and trusts their types, so a spec of another shape is refused and
// the types checked are the entry's own.
static void native_make(ActionFrame& f) {
    // f.args holds the target's datatype and is overwritten by the result. The argument to make is
    // the next cell.
    Cell* arg = f.args + 1;
    TypeId target = f.type;
    Cell proto;
    set_datatype(&proto, target);
    // make op! takes any callable that op_make_value accepts, not a [spec index] block.
    if (target == T_OP) {
        op_make_value(f.args, arg);
        return;
    }
    if (!cell_is(arg, T_BLOCK) || block_length(arg) != 2 || !cell_is(block_at(arg, 0), T_BLOCK) ||
        !cell_is(block_at(arg, 1), T_INTEGER))
        raise_error(err::script::bad_make_arg, &proto, arg);
    int32_t index = get_integer(block_at(arg, 1));
    // For an action, action_specs is read only after action_has_entry confirms the slot.
    const char* own_text = target == T_NATIVE ? callable_table_hooks.native_spec(uint32_t(index))
                           : callable_table_hooks.action_has_entry(uint32_t(index)) ? action_specs[index]
                                                                                    : nullptr;
    if (!own_text) raise_error(err::script::bad_make_arg, &proto, arg);
    StackScope scope;
    Cell* given = stack_push_copy(block_at(arg, 0));
    Cell* own = stack_push();
    spec_from_text(own, own_text);
    Cell* given_cache = stack_push();
    spec_cache_build(given, given_cache);
    Cell* own_cache = stack_push();
    spec_cache_build(own, own_cache);
    // For example, a given spec [value] against an own spec "value /deep" differs by the
    // refinement entry, so it is refused.
    if (!same_call_shape(given_cache, own_cache)) raise_error(err::script::bad_make_arg, &proto, arg);
    // The given spec only passes the shape check; the value is built from the slot's own text
    // spec.
    native_make_value(f.args, own, uint32_t(index), target);
}

// Returns what remains of the limit, which can go below zero; the text is appended whole.
static int32_t fixed_form(Cell* out, const char* text, int32_t limit) {
    string_append_cstr(out, text);
    return limit - int32_t(std::strlen(text));
}

// Forms as a fixed marker with no spec; any type other than native or action is formed as an op.
static int32_t native_form(const Cell* v, Cell* out, const Cell*, int32_t limit) {
    switch (cell_type(v)) {
    case T_NATIVE: return fixed_form(out, "?native?", limit);
    case T_ACTION: return fixed_form(out, "?action?", limit);
    default: return fixed_form(out, "?op?", limit);
    }
}

// The spec block's own mold adds its brackets, so a native molds as make native! [[spec]].
static int32_t mold_spec_of(const Cell* fn, Cell* out, bool all, bool flat, int32_t limit, int32_t indent) {
    Cell* spec = stack_push();
    callable_spec(fn, spec);
    limit = action_required<Act::mold>(T_BLOCK)(spec, out, false, all, flat, nullptr, limit, indent);
    stack_pop(1);
    return limit;
}

static int32_t native_mold(const Cell* v_in, Cell* out, bool only, bool all, bool flat, const Cell* arg,
                           int32_t limit, int32_t indent) {
    // The value is copied onto the stack so that it stays alive while the molds allocate.
    Cell* v = stack_push_copy(v_in);
    TypeId t = cell_type(v);
    if (t == T_OP) {
        string_append_cstr(out, "make op! ");
        // 9 is the length of "make op! "; the 5 below is the length of "func ".
        limit -= 9;
        TypeId from = op_source_type(v);
        if (from == T_FUNCTION) {
            string_append_cstr(out, "func ");
            limit = mold_spec_of(v, out, all, flat, limit - 5, indent);
            Cell* body = stack_push_copy(function_body(v));
            // The body is molded only when it is a block; otherwise only the spec follows "func ".
            if (cell_is(body, T_BLOCK)) limit = mold_dispatch(body, out, false, all, flat, limit, indent);
        } else {
            string_append_cstr(out, "[");
            limit = mold_spec_of(v, out, all, flat, limit - 1, indent);
            string_append_cstr(out, "]");
            --limit;
        }
    } else {
        const char* head = t == T_NATIVE ? "make native! [" : "make action! [";
        string_append_cstr(out, head);
        limit = mold_spec_of(v, out, all, flat, limit - int32_t(std::strlen(head)), indent);
        string_append_cstr(out, "]");
        --limit;
    }
    stack_pop(1);
    return limit;
}

// Natives and actions compare by their index (the same in every build), ops by
// the word they were made from.
static int native_compare(const Cell* a, const Cell* b, int op) {
    // Different types are never comparable, and neither are ordering operations; only unordered
    // operations give an answer.
    if (cell_type(a) != cell_type(b)) return CMP_NOT_COMPARABLE;
    if (!is_unordered_op(op)) return CMP_NOT_COMPARABLE;
    uint32_t x = native_index(a), y = native_index(b);
    // Ops made from different source types are ordered by source type id before anything else.
    if (cell_is(a, T_OP) && op_source_type(a) != op_source_type(b))
        return op_source_type(a) < op_source_type(b) ? -1 : 1;
    // Ops made from functions are compared by their extra-cells node rather than by index.
    if (cell_is(a, T_OP) && op_source_type(a) == T_FUNCTION) { x = callable_more(a); y = callable_more(b); }
    return x < y ? -1 : x > y ? 1 : 0;
}

static void native_reflect(ActionFrame& f) {
    Cell* v = f.args;
    Cell* field = f.args + 1;
    // A field that is not a word gives an empty name, which falls through to not_done.
    std::string name = type_is_word(cell_type(field)) ? symbol_text(word_symbol(field)) : "";
    if (name == "spec") {
        Cell spec;
        callable_spec(v, &spec);
        *f.args = spec;
        return;
    }
    if (name == "body") {
        TypeId from = op_source_type(v);
        if (cell_is(v, T_OP) && (from == T_FUNCTION || from == T_ROUTINE)) {
            Cell body = *function_body(v);
            // A body that is not a block is returned as it is.
            if (!cell_is(&body, T_BLOCK)) {  // a routine without a body
                *f.args = body;
                return;
            }
            // The body is returned as a copy of its cells, so changes to the result do not reach
            // the function.
            Cell* copy = block_push_cells(block_head(&body), block_length(&body));
            *f.args = *copy;
            return;
        }
        // Natives, actions and ops made from them answer `body` with their index.
        set_integer(f.args, int32_t(native_index(v)));
        return;
    }
    raise_error(err::internal::not_done);
}

// The shared actions are registered for native!; action! and op! are registered with empty tables.
template <> void register_type<T_NATIVE>() {
    register_datatype(T_NATIVE, {
        .make = native_make, .reflect = native_reflect, .form = native_form, .mold = native_mold,
        .compare = native_compare
    });
}
template <> void register_type<T_ACTION>() { register_datatype(T_ACTION, {}); }
template <> void register_type<T_OP>() { register_datatype(T_OP, {}); }

}  // namespace tev
