// object!: making from specs and prototypes, copying, field access through paths, the
// change-handler protocol (on-change*, on-deep-change*), form, mold, compare, reflect, modify.
#include "datatypes/object.h"
#include <algorithm>
#include <cstring>
#include "datatypes/block.h"
#include "datatypes/callable.h"
#include "datatypes/dispatch.h"
#include "datatypes/evaluation_hooks.h"
#include "datatypes/registry.h"
#include "datatypes/series.h"
#include "datatypes/string.h"
#include "runtime/autoload.h"
#include "runtime/check.h"
#include "runtime/context_table.h"
#include "runtime/cycle_guard.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/ownership.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "runtime/word_tables.h"

namespace tev {

static int32_t class_counter = 1000000;
ChangeShortcut object_change_shortcut = nullptr;
DeepChangeShortcut object_deep_change_shortcut = nullptr;
int32_t object_new_class_id() { return ++class_counter; }

// Valid until the next allocation.
static Cell* object_values(NodeRef ctx) { return context_values(ctx); }

static bool is_symbol(const Cell* word, RtSym s) {
    return symbol_resolve_alias(word_symbol(word)) == symbol_resolve_alias(runtime_symbol(s));
}

static int32_t handler_symbol(RtWord w) { return symbol_resolve_alias(word_symbol(runtime_word(w))); }

Cell* object_push_new(TypeId type, NodeRef proto_ctx, uint32_t slots) {
    Cell* obj = stack_push();
    NodeRef ctx = context_make(slots, false, true, proto_ctx, CTX_KIND_OBJECT);
    cell_init(obj, type);
    object_set_context(obj, ctx);
    object_set_class_id(obj, object_new_class_id());
    *context_self(ctx) = *obj;
    return obj;
}

// ================================================================== change-handler record

static int32_t handler_position(const Cell* obj, int which) {
    if (!object_handlers(obj)) return -1;
    return handler_entry_position(node_buffer(object_handlers(obj))->cells() + which);
}

static uint32_t count_locals(const Cell* fn) {
    Cell spec;
    callable_spec(fn, &spec);
    uint32_t n = block_length(&spec), count = 0;
    static const int32_t local_sym = symbol_resolve_alias(symbol_from_cstring("local"));
    bool seen = false;
    for (uint32_t k = 0; k < n; ++k) {
        const Cell* v = block_at(&spec, k);
        if (!seen) {
            if (cell_is(v, T_REFINEMENT) && symbol_resolve_alias(word_symbol(v)) == local_sym) seen = true, count = 1;
        } else if (cell_is(v, T_WORD)) {
            ++count;
        }
    }
    return count;
}

// The object owns the series reachable from its fields (each through its field word).
static void bind_as_owner(const Cell* obj) {
    StackScope scope;
    Cell* none = stack_push();
    set_none(none);
    ownership_bind(obj, obj, none);
}

// The positions of on-change* and on-deep-change* in a context's words (-1:
// absent). The last word table's answer is kept while no node has been freed
// and no buffer moved (buffer_epoch): objects made from one prototype share
// their table, and a table only ever gains words at its end.
static struct {
    uint64_t epoch;
    NodeRef table;
    uint32_t count;
    int32_t pos[2];
} last_handler_positions = {};

[[gnu::noinline]] static void find_handler_positions(NodeRef ctx, NodeRef table, uint32_t n, int32_t pos[2]) {
    int32_t change_sym = handler_symbol(RtWord::on_change), deep_sym = handler_symbol(RtWord::on_deep_change);
    pos[0] = pos[1] = -1;
    for (uint32_t k = 0; k < n; ++k) {
        int32_t s = symbol_resolve_alias(word_symbol(context_word_at(ctx, k)));
        if (s == change_sym) pos[0] = int32_t(k);
        else if (s == deep_sym) pos[1] = int32_t(k);
    }
    last_handler_positions = {buffer_epoch, table, n, {pos[0], pos[1]}};
}

__attribute__((always_inline)) static inline void handler_positions(NodeRef ctx, int32_t pos[2]) {
    NodeRef table = context_cell_table(context_cell(ctx));
    uint32_t n = context_word_count(ctx);
    const auto& last = last_handler_positions;
    if (last.epoch != buffer_epoch || last.table != table || last.count != n) return find_handler_positions(ctx, table, n, pos);
    pos[0] = last.pos[0], pos[1] = last.pos[1];
}

// Whether the record reads these positions and locals.
static bool record_says(NodeRef record, const int32_t pos[2], const uint32_t locals[2]) {
    const Cell* e = node_buffer(record)->cells();
    for (int h = 0; h < 2; ++h) {
        Cell want;
        handler_entry_set(&want, pos[h], locals[h]);
        if (e[h].header != want.header || e[h].w1 != want.w1) return false;
    }
    return true;
}

// A record for these positions and locals. Nothing writes into a record once
// it is made, so objects whose records read the same share one: the record
// the object came with from its prototype, else the last one made while it
// is sure to be alive (no node freed since), else a new one. Faces made from
// one style share theirs instead of each holding its own block.
static NodeRef record_for(NodeRef had, const int32_t pos[2], const uint32_t locals[2]) {
    static struct {
        uint64_t epoch;
        NodeRef record;
    } last = {};
    if (had && record_says(had, pos, locals)) return had;
    if (last.epoch == buffer_epoch && record_says(last.record, pos, locals)) return last.record;
    Cell* record = block_push_new(2);
    for (int h = 0; h < 2; ++h) {
        Cell entry;
        handler_entry_set(&entry, pos[h], locals[h]);
        block_append(record, &entry);
    }
    NodeRef made = series_node(record);
    stack_pop(1);
    last = {buffer_epoch, made};
    return made;
}

// Builds the record from the handler fields of the object (on the stack), or
// leaves it without one; an object with on-deep-change* owns its series.
void object_finish_handlers(Cell* obj) {
    NodeRef ctx = object_context(obj);
    int32_t pos[2];
    handler_positions(ctx, pos);
    // The record the object came with stays on it (so alive) until replaced.
    NodeRef had = object_handlers(obj);
    if (pos[0] < 0 && pos[1] < 0) {
        object_set_handlers(obj, 0);
        *context_self(ctx) = *obj;
        return;
    }
    uint32_t locals[2] = {0, 0};
    for (int h = 0; h < 2; ++h) {
        if (pos[h] < 0) continue;
        Cell v = object_values(ctx)[pos[h]];
        if (!cell_is(&v, T_FUNCTION) && !cell_is(&v, T_ROUTINE)) {
            Cell word = context_word(ctx, uint32_t(pos[h]));
            word.header = T_WORD;
            Cell type;
            set_datatype(&type, cell_type(&v));
            object_set_handlers(obj, 0);
            raise_error(err::script::bad_field_set, &word, &type);
        }
        locals[h] = count_locals(&v);
    }
    object_set_handlers(obj, record_for(had, pos, locals));
    *context_self(ctx) = *obj;
    if (pos[1] >= 0) bind_as_owner(obj);
}

// object_finish_handlers for a new object, without the call when its words
// (their positions cached by word table) name no handler and it has no record.
__attribute__((always_inline)) static inline void finish_new_handlers(Cell* obj) {
    int32_t pos[2];
    handler_positions(object_context(obj), pos);
    if (pos[0] >= 0 || pos[1] >= 0 || object_handlers(obj)) return object_finish_handlers(obj);
    *context_self(object_context(obj)) = *obj;
}

// Calls the handler function at field `pos` of obj with count arguments from
// args (on the stack, the cell below them free: the handler goes there).
static inline void call_handler(const Cell* obj, int32_t pos, Cell* args, uint32_t count) {
    StackScope scope;
    args[-1] = object_values(object_context(obj))[pos];
    evaluation_hooks.call_handler(args - 1, count);
}

// on-change*: word, old and new value, in turn on the value stack (the
// handler's arguments; the word is made the object's own there), after the store.
static void fire_on_change(Cell* self, Cell* word, Cell* old_value, Cell* new_value) {
    TEV_ASSERT(old_value == word + 1 && new_value == word + 2);
    int32_t pos = handler_position(self, 0);
    if (pos < 0) return;
    if (!cell_is(object_values(object_context(self)) + pos, T_FUNCTION)) {
        Cell bad = object_values(object_context(self))[pos];
        raise_error(err::script::invalid_obj_evt, &bad);
    }
    word->header = (word->header & ~0xFFu) | T_WORD;
    if (word_context(word) != object_context(self)) context_bind_word(object_context(self), word);
    if (object_change_shortcut &&
        object_change_shortcut(self, object_values(object_context(self)) + pos, word, old_value, new_value))
        return;
    call_handler(self, pos, word, 3);
}

void object_fire_on_change(const Cell* obj, const Cell* word, const Cell* old_value, const Cell* new_value) {
    StackScope scope;
    Cell* self = stack_push_copy(obj);
    stack_push();  // the handler's place
    Cell* held[3] = {stack_push_copy(word), stack_push_copy(old_value), stack_push_copy(new_value)};
    fire_on_change(self, held[0], held[1], held[2]);
}

// The word naming a change, as word_from_symbol makes it. Its symbol and slot in
// the global context are remembered per change kind: that context only grows,
// so a slot that still holds the symbol is the word's.
static Cell change_action_word(ChangeWord action) {
    static struct { int32_t symbol; uint32_t slot; } made[32];
    static_assert(int(ChangeWord::lowercase) < 32);
    auto& m = made[int(action)];
    NodeRef global = global_context();
    if (m.symbol && m.slot < context_word_count(global)) {
        Cell w = *context_word_at(global, m.slot);
        if (word_symbol(&w) == m.symbol) return w;
    }
    if (!m.symbol) m.symbol = symbol_from_cstring(change_word_spelling(action));
    Cell w = word_from_symbol(m.symbol);
    m.slot = uint32_t(context_find_symbol(global, m.symbol, false));
    return w;
}

// on-deep-change*: owner, word, target, action, new value, index, part, on
// the value stack from args with the action's place still empty. An owner
// that has no record (made an owner by modify) has nothing to call.
static void fire_on_deep_change(Cell* args, ChangeWord action) {
    const Cell* owner = args;
    if (!cell_is(owner, T_OBJECT) && !cell_is(owner, T_ERROR) && !cell_is(owner, T_PORT)) return;
    int32_t pos = handler_position(owner, 1);
    if (pos < 0) return;
    if (!cell_is(object_values(object_context(owner)) + pos, T_FUNCTION)) return;
    if (object_deep_change_shortcut &&
        object_deep_change_shortcut(owner, object_values(object_context(owner)) + pos, args + 1))
        return;
    args[3] = change_action_word(action);
    call_handler(owner, pos, args, 7);
}

// The ownership walk over an object's fields: each field value is bound to (or
// unbound from) owner through the field's own word. A field holding the owner
// itself is not descended into.
static void walk_object_fields(const Cell* object, const Cell* owner_in, const Cell*, bool bind) {
    StackScope scope;
    Cell* obj = stack_push_copy(object);
    Cell* owner = owner_in ? stack_push_copy(owner_in) : nullptr;
    uint32_t n = context_word_count(object_context(obj));
    for (uint32_t k = 0; k < n; ++k) {
        Cell* value = stack_push_copy(object_values(object_context(obj)) + k);
        if (bind) {
            if (!(cell_is(value, T_OBJECT) && object_context(value) == object_context(owner))) {
                Cell w = context_word(object_context(obj), k);
                Cell* word = stack_push_copy(&w);
                ownership_bind_value(value, owner, word);
            }
        } else {
            ownership_unbind(value);
        }
        stack_drop_to(value);
    }
}

// ================================================================== copying and rebinding

static bool copied_by_clone(TypeId t) {
    switch (t) {
    case T_BLOCK: case T_PAREN: case T_STRING: case T_FILE: case T_URL: case T_PATH: case T_LIT_PATH:
    case T_SET_PATH: case T_GET_PATH: case T_TAG: case T_EMAIL: case T_REF:
        return true;
    default:
        return false;
    }
}

static bool copied_by_make(TypeId t) {
    return copied_by_clone(t) || t == T_HASH || t == T_BINARY || t == T_VECTOR || t == T_IMAGE;
}

// Replaces *v (on the stack) by its copy through its type's copy action.
static void copy_value_in_place(Cell* v, bool deep) {
    ActionFn copy = action_or_skip<Act::copy>(cell_type(v));
    if (!copy) return;
    StackScope scope;
    // What the series and list actions do with no refinement but /deep, without their frame.
    if (copy == series_copy) {
        uint32_t start, count;
        series_copy_range(v, nullptr, &start, &count);
        *v = *series_push_copy(v, start, count);
        return;
    }
    if (deep && copy == action_or_skip<Act::copy>(T_BLOCK)) {
        *v = *block_push_copy_deep(v);
        return;
    }
    Cell* args = stack_push_copy(v);
    stack_push();
    stack_push();
    ActionFrame f = action_frame(args, cell_type(args));
    if (deep) f.refs[ref::copy_deep] = 0;
    copy(f);
    *v = *args;
}

// Whether binding the function's body to the object ctx (as a function made
// anew for it binds: its arguments first, then the object's words and `self`)
// would change it: a nested list always counts, since each object needs its own.
static bool binding_changes_body(const Cell* fn, NodeRef ctx) {
    NodeRef args = function_context(fn);
    const Cell* body = function_body(fn);
    SeriesBuffer* b = node_buffer(series_node(body));
    const Cell* c = b->cells();
    int32_t self = self_symbol();
    for (uint32_t i = series_index(body), n = b->cell_count(); i < n; ++i) {
        TypeId t = cell_type(c + i);
        if (type_is_list(t)) return true;
        if (t < T_WORD || t > T_REFINEMENT) continue;
        int32_t slot = context_find_symbol(args, word_symbol(c + i), true);
        if (slot >= 0) {
            if (word_context(c + i) != args || word_index(c + i) != slot) return true;
        } else if ((t == T_WORD && word_symbol(c + i) == self) || context_find_symbol(ctx, word_symbol(c + i), true) >= 0) {
            return true;
        }
    }
    return false;
}

// binding_changes_body's answers for the last bodies asked about, kept while
// no buffer moved: objects made from one prototype (faces of one style) ask
// it for the same handler bodies against the same shared word table, one
// object after another. The answer depends on the body's cells, the
// function's own context and the object's words, so all of them make the key.
static bool binding_changes_body_memo(const Cell* fn, NodeRef ctx) {
    struct Entry {
        uint64_t epoch;
        NodeRef body, args, table;
        uint32_t index, cells, words;
        bool changes;
    };
    static Entry memo[4];
    static uint32_t next = 0;
    const Cell* body = function_body(fn);
    Entry key = {buffer_epoch,
                 series_node(body),
                 function_context(fn),
                 context_cell_table(context_cell(ctx)),
                 series_index(body),
                 node_buffer(series_node(body))->cell_count(),
                 context_word_count(ctx),
                 false};
    for (const Entry& e : memo) {
        if (e.epoch == key.epoch && e.body == key.body && e.args == key.args && e.table == key.table &&
            e.index == key.index && e.cells == key.cells && e.words == key.words)
            return e.changes;
    }
    key.changes = binding_changes_body(fn, ctx);
    memo[next++ & 3] = key;
    return key.changes;
}

// A function field made anew for the object ctx: a deep copy of its body bound
// to the object, or the body it has when that binding would change nothing.
static void rebind_function(Cell* fn, NodeRef ctx) {
    Cell body0 = *function_body(fn);
    if (!cell_is(&body0, T_BLOCK)) raise_error(err::script::bad_func_def, fn);
    StackScope scope;
    Cell* held = stack_push_copy(fn);
    self_symbol();  // interned before the walk reads the body
    if (!binding_changes_body_memo(held, ctx)) {
        Cell same_body = *function_body(held);
        *fn = *function_push_for_object(held, &same_body, 0);
        return;
    }
    Cell* body = stack_push();
    Cell* old_body = stack_push_copy(function_body(held));
    block_copy_deep(old_body, body);
    *fn = *function_push_for_object(held, body, ctx);
}

static void rebind_function_fields(NodeRef ctx) {
    uint32_t n = context_word_count(ctx);
    for (uint32_t k = 0; k < n; ++k) {
        // Only a rebind allocates: the values are read once for each function found.
        const Cell* values = object_values(ctx);
        while (k < n && !cell_is(values + k, T_FUNCTION)) ++k;
        if (k == n) return;
        StackScope scope;
        Cell* fn = stack_push_copy(object_values(ctx) + k);
        rebind_function(fn, ctx);
        object_values(ctx)[k] = *fn;
    }
}

static uint64_t types_mask(const Cell* types) {
    if (cell_is(types, T_DATATYPE)) return 1ull << get_datatype(types);
    if (cell_is(types, T_TYPESET)) return typeset_cell_mask(types);
    return 0;
}

// Pushes a copy of source with its own context (same words, values as they are).
static Cell* object_clone(const Cell* source_in, bool deep, const Cell* types, bool fresh_handlers) {
    Cell* result = stack_push();
    StackScope scope;
    Cell* source = stack_push_copy(source_in);
    uint64_t mask = types ? types_mask(types) : 0;
    uint32_t n = context_word_count(object_context(source));
    // A context on the source's words needs no unset values: all are copied below.
    NodeRef from = object_context(source);
    bool share = n > 0 && n <= CTX_CHANGED_BITS && context_kind(from) == CTX_KIND_OBJECT;
    NodeRef shared = share ? context_make_unfilled_marked(from, n) : 0;
    Cell* obj = shared ? stack_push() : object_push_new(cell_type(source), object_context(source), n);
    if (shared) {
        object_new_class_id();  // as object_push_new takes one
        cell_store(obj, cell_type(source), shared, 0, 0);
    }
    object_set_class_id(obj, object_class_id(source));
    object_set_handlers(obj, fresh_handlers ? 0 : object_handlers(source));
    bool functions = false;  // to rebind: the copies below are of series only
    {
        const Cell* from = object_values(object_context(source));  // nothing allocates in the loop
        Cell* to = object_values(object_context(obj));
        for (uint32_t k = 0; k < n; ++k) {
            to[k] = from[k];
            functions |= cell_is(to + k, T_FUNCTION);
        }
    }
    *context_self(object_context(obj)) = *obj;
    if (deep && !types) {
        if (cycle_find(object_context(source))) {
            cycle_reset();
            raise_error(err::internal::no_cycle);
        }
        CycleGuard guard(object_context(source));
        for (uint32_t k = 0; k < n; ++k) {
            if (!copied_by_clone(cell_type(object_values(object_context(obj)) + k))) continue;
            Cell* v = stack_push_copy(object_values(object_context(obj)) + k);
            copy_value_in_place(v, true);
            object_values(object_context(obj))[k] = *v;
            stack_drop_to(v);
        }
    } else if (types) {
        for (uint32_t k = 0; k < n; ++k) {
            TypeId t = cell_type(object_values(object_context(obj)) + k);
            if (!(mask & (1ull << t)) || !type_is_series(t)) continue;
            Cell* v = stack_push_copy(object_values(object_context(obj)) + k);
            copy_value_in_place(v, deep);
            object_values(object_context(obj))[k] = *v;
            stack_drop_to(v);
        }
    }
    if (functions) rebind_function_fields(object_context(obj));
    if (fresh_handlers) object_finish_handlers(obj);
    *result = *obj;
    return result;
}

// Whether binding the list from its index would change nothing: it holds no
// word and no list.
__attribute__((always_inline)) static inline bool binds_nothing(const Cell* list) {
    SeriesBuffer* b = node_buffer(series_node(list));
    const Cell* e = b->cells();
    for (uint32_t j = series_index(list), m = b->cell_count(); j < m; ++j) {
        TypeId t = cell_type(e + j);
        if (type_is_list(t) || (t >= T_WORD && t <= T_REFINEMENT)) return false;
    }
    return true;
}

// The series fields of source copied deep into target's fields (lists then bound
// to target); the other fields only with copy_all.
static void object_copy_values(NodeRef source, NodeRef target, bool copy_all) {
    // Copying adds no word to either.
    uint32_t n = std::min(context_word_count(source), context_word_count(target));
    for (uint32_t k = 0; k < n; ++k) {
        TypeId t = cell_type(object_values(source) + k);
        if (!copied_by_make(t)) {
            if (copy_all) object_values(target)[k] = object_values(source)[k];
            continue;
        }
        StackScope scope;
        Cell* v = stack_push_copy(object_values(source) + k);
        copy_value_in_place(v, true);
        if (type_is_list(t) && !binds_nothing(v)) context_bind_block(v, target, true);
        object_values(target)[k] = *v;
    }
}

// The words of source set into target by name (added when missing); then its
// series fields get fresh copies and its functions are rebound. True when target grew.
static bool object_extend(Cell* target, const Cell* source_in) {
    StackScope scope;
    Cell* source = stack_push_copy(source_in);
    uint32_t before = context_word_count(object_context(target));
    uint32_t n = context_word_count(object_context(source));
    for (uint32_t k = 0; k < n; ++k) {
        Cell w = context_word(object_context(source), k);
        Cell* word = stack_push_copy(&w);
        Cell* value = stack_push_copy(object_values(object_context(source)) + k);
        context_put_word_value(object_context(target), word, value);
        stack_drop_to(word);
    }
    uint32_t m = context_word_count(object_context(target));
    for (uint32_t k = 0; k < m; ++k) {
        if (!copied_by_make(cell_type(object_values(object_context(target)) + k))) continue;
        Cell* v = stack_push_copy(object_values(object_context(target)) + k);
        copy_value_in_place(v, true);
        object_values(object_context(target))[k] = *v;
        stack_drop_to(v);
    }
    rebind_function_fields(object_context(target));
    return m > before;
}

static void clear_changed_flags(NodeRef ctx) { context_clear_changed(ctx); }

// A field's value does not keep the new-line marker it had in the spec.
static void clear_new_lines(NodeRef ctx) {
    Cell* v = object_values(ctx);
    for (uint32_t k = 0, n = context_word_count(ctx); k < n; ++k) cell_clear_flag(v + k, FLAG_NEW_LINE);
}

// ================================================================== make, construct

__attribute__((always_inline)) static inline bool is_object_context(NodeRef ctx) {
    if (!ctx) return false;
    const Cell* cc = context_cell(ctx);
    return cell_is(cc, T_CONTEXT) && !(cc->header & CTX_ON_STACK) && context_kind(ctx) == CTX_KIND_OBJECT;
}

// The context that a spec block's first set-word is bound to (the object last
// made from it, as a rule) when its words are the block's set-words exactly,
// in order and spelling: collecting them into a new context would make the
// same words, so its table serves. Otherwise 0.
static NodeRef spec_shape(const Cell* spec) {
    SeriesBuffer* b = node_buffer(series_node(spec));
    const Cell* cells = b->cells();
    uint32_t total = (b->tail - b->head) / sizeof(Cell);
    NodeRef shape = 0;
    const Cell* words = nullptr;  // nothing allocates during the walk
    uint32_t matched = 0, count = 0;
    for (uint32_t i = series_index(spec); i < total; ++i) {
        if (!cell_is(cells + i, T_SET_WORD)) continue;
        if (!shape) {
            shape = word_context(cells + i);
            if (!is_object_context(shape)) return 0;
            count = context_word_count(shape);
            words = context_word_at(shape, 0);
        }
        if (matched == count) return 0;
        const Cell* word = words + matched++;
        if ((word->header & ~FLAG_SLOT_SET) != T_WORD || word_symbol(word) != word_symbol(cells + i)) return 0;
    }
    return matched == count ? shape : 0;
}

// The context that a spec block's set-words are all bound to when it uses
// ctx's word table (an object made before from the same prototype, as a
// rule): they then name ctx's words at their own slots, so collecting them
// would add nothing. Otherwise 0.
static NodeRef spec_twin(const Cell* spec, NodeRef ctx) {
    SeriesBuffer* b = node_buffer(series_node(spec));
    const Cell* cells = b->cells();
    NodeRef twin = 0;
    for (uint32_t i = series_index(spec), n = b->cell_count(); i < n; ++i) {
        if (!cell_is(cells + i, T_SET_WORD)) continue;
        if (!twin) {
            twin = word_context(cells + i);
            if (twin == ctx || !is_object_context(twin) ||
                context_cell_table(context_cell(twin)) != context_cell_table(context_cell(ctx)))
                return 0;
        }
        if (word_context(cells + i) != twin || word_index(cells + i) == WORD_NO_INDEX) return 0;
    }
    return twin;
}

// A new object for a spec block: with the words of the spec's shape when it
// has one (then *shape names it), else empty for the spec's set-words to be collected.
static Cell* object_push_for_spec(const Cell* spec, NodeRef* shape_out) {
    NodeRef shape = spec_shape(spec);
    *shape_out = shape;
    if (!shape) return object_push_new(T_OBJECT, 0, 4);
    Cell* obj = object_push_new(T_OBJECT, shape, context_word_count(shape));
    clear_changed_flags(object_context(obj));  // the shape's markers are not the new object's
    return obj;
}

// The value types that an expression step gives back as they are, each
// stored as the step stores it (the cell copied, flags and all).
static constexpr struct ConstantTypes {
    bool is[256] = {};
    constexpr ConstantTypes() {
        for (TypeId t : {T_INTEGER, T_FLOAT, T_STRING, T_BLOCK, T_CHAR, T_NONE, T_LOGIC, T_DATATYPE, T_PERCENT,
                         T_FILE, T_URL, T_TIME, T_PAIR, T_TUPLE})
            is[t] = true;
    }
} constant_types;

// Whether a spec is only `word: constant` pairs and evaluating it would show
// nothing but the fields it sets: each step stores its constant and none can
// fail, and nothing could see the steps, since the object has no handlers to
// call yet and no trace is reporting them.
static bool constant_spec(const Cell* spec, const Cell* obj) {
    if (object_handlers(obj)) return false;
    if (evaluation_hooks.tracing && *evaluation_hooks.tracing) return false;
    SeriesBuffer* b = node_buffer(series_node(spec));
    const Cell* c = b->cells();
    uint32_t n = b->cell_count(), i = series_index(spec);
    if (i > n || (n - i) % 2) return false;
    for (uint32_t k = i; k < n; k += 2) {
        if (!cell_is(c + k, T_SET_WORD) || !constant_types.is[cell_type(c + k + 1)]) return false;
    }
    return true;
}

// Whether a spec's value is a constant that binding the spec would leave
// as it is: no list holding words or lists.
__attribute__((always_inline)) static inline bool constant_unbound(const Cell* v) {
    TypeId t = cell_type(v);
    return constant_types.is[t] && (!type_is_list(t) || binds_nothing(v));
}

// Fills the fields of ctx from a constant spec bound to it, as evaluating it
// would. False, with nothing set, when a set-word is not bound to a field of ctx.
static bool fill_constant_spec(const Cell* spec, NodeRef ctx) {
    SeriesBuffer* b = node_buffer(series_node(spec));
    const Cell* c = b->cells();
    uint32_t n = b->cell_count(), i = series_index(spec);
    uint32_t slots = context_value_count(ctx);
    for (uint32_t k = i; k < n; k += 2) {
        if (word_context(c + k) != ctx || uint32_t(word_index(c + k)) >= slots) return false;
    }
    Cell* v = context_values(ctx);
    for (uint32_t k = i; k < n; k += 2) v[word_index(c + k)] = c[k + 1];
    return true;
}

// The shape of a spec made again as it was: the context its first set-word is
// bound to, when the spec is only `word: constant` pairs (constant_spec) whose
// set-words are that context's words in order and spelling (spec_shape), each
// bound to it at its own slot and none naming `self`, with no list value
// holding words or lists (constant_unbound). Binding the spec to a new
// object from the shape and evaluating it would then only move the set-words
// to the object and store the values, which one walk does. Otherwise 0, and
// the spec takes the general route.
static NodeRef constant_shape(const Cell* spec) {
    if (evaluation_hooks.tracing && *evaluation_hooks.tracing) return 0;
    int32_t self = self_symbol();
    SeriesBuffer* b = node_buffer(series_node(spec));
    const Cell* c = b->cells();
    uint32_t n = b->cell_count(), i = series_index(spec);
    if (i >= n || (n - i) % 2 || !cell_is(c + i, T_SET_WORD)) return 0;
    NodeRef shape = word_context(c + i);
    if (!is_object_context(shape) || context_word_count(shape) != (n - i) / 2) return 0;
    const Cell* words = context_word_at(shape, 0);  // nothing allocates during the walk
    for (uint32_t k = i, slot = 0; k < n; k += 2, ++slot) {
        const Cell* w = c + k;
        if (!cell_is(w, T_SET_WORD) || word_context(w) != shape || word_index(w) != int32_t(slot)) return 0;
        int32_t symbol = word_symbol(w);
        if ((words[slot].header & ~FLAG_SLOT_SET) != T_WORD || word_symbol(words + slot) != symbol || symbol == self)
            return 0;
        if (!constant_unbound(w + 1)) return 0;
    }
    return shape;
}

// The object for a spec with a constant shape: its fields the spec's values
// (without their new-line markers), the spec's set-words bound to it.
static Cell* object_push_constant(const Cell* spec, NodeRef shape) {
    uint32_t count = context_word_count(shape);
    Cell* obj = stack_push();
    NodeRef ctx;
    if (count <= CTX_CHANGED_BITS) {
        ctx = context_make_unfilled(shape, count);
    } else {
        ctx = context_make(count, false, true, shape, CTX_KIND_OBJECT);
        clear_changed_flags(ctx);  // the shape's markers are not the new object's
    }
    // As the general route does: one class id from making, then the spec's own.
    cell_store(obj, T_OBJECT, ctx, uint32_t(object_new_class_id()), 0);
    Cell* c = node_buffer(series_node(spec))->cells() + series_index(spec);
    Cell* v = node_buffer(ctx)->cells();
    v[1] = *obj;
    object_set_class_id(obj, object_new_class_id());
    v += CTX_VALUES_AT;
    for (uint32_t slot = 0; slot < count; ++slot, c += 2) {
        word_set_context(c, ctx);
        v[slot] = c[1];
        cell_clear_flag(v + slot, FLAG_NEW_LINE);
    }
    finish_new_handlers(obj);
    return obj;
}

// Whether a spec cloned into obj from its prototype can be filled in one
// walk: no handler to call and no trace to report, the spec only `word:
// constant` pairs (constant_spec) whose set-words are all bound, at a slot of
// obj, to one other object on obj's word table (spec_twin), none naming
// `self` and no list value holding words or lists (constant_unbound).
// Then binding the spec and evaluating it would only move the set-words to
// obj and store the values. An empty spec has nothing to fill.
static bool constant_twin(const Cell* spec, const Cell* obj) {
    if (object_handlers(obj) || (evaluation_hooks.tracing && *evaluation_hooks.tracing)) return false;
    int32_t self = self_symbol();
    SeriesBuffer* b = node_buffer(series_node(spec));
    const Cell* c = b->cells();
    uint32_t n = b->cell_count(), i = series_index(spec);
    if (i == n) return true;
    if (i > n || (n - i) % 2 || !cell_is(c + i, T_SET_WORD)) return false;
    NodeRef ctx = object_context(obj), twin = word_context(c + i);
    if (twin == ctx || !is_object_context(twin) ||
        context_cell_table(context_cell(twin)) != context_cell_table(context_cell(ctx)))
        return false;
    uint32_t slots = context_value_count(ctx);
    for (uint32_t k = i; k < n; k += 2) {
        const Cell* w = c + k;
        if (!cell_is(w, T_SET_WORD) || word_context(w) != twin || uint32_t(word_index(w)) >= slots ||
            word_symbol(w) == self)
            return false;
        if (!constant_unbound(w + 1)) return false;
    }
    return true;
}

// The spec's set-words bound to ctx and its values stored in their fields.
static void fill_rebound_spec(const Cell* spec, NodeRef ctx) {
    SeriesBuffer* b = node_buffer(series_node(spec));
    Cell* c = b->cells();
    Cell* v = context_values(ctx);
    for (uint32_t k = series_index(spec), n = b->cell_count(); k < n; k += 2) {
        word_set_context(c + k, ctx);
        v[word_index(c + k)] = c[k + 1];
    }
}

// object_make's every route but a constant spec made again from its shape;
// proto and spec are on the stack, has_spec false when there is no spec.
__attribute__((noinline)) static void object_make_into(Cell* result, Cell* proto, Cell* spec, bool has_spec) {
    bool from_object = cell_is(proto, T_OBJECT);
    NodeRef shape = 0;  // kept alive by the spec's words bound to it
    Cell* obj = from_object                ? object_clone(proto, false, nullptr, false)
                : cell_is(spec, T_BLOCK) ? object_push_for_spec(spec, &shape)
                                         : object_push_new(T_OBJECT, 0, 4);
    if (cell_is(spec, T_OBJECT)) {
        bool grew = object_extend(obj, spec);
        if (grew || !from_object) object_set_class_id(obj, object_new_class_id());
    } else if (cell_is(spec, T_BLOCK) && from_object && constant_twin(spec, obj)) {
        object_copy_values(object_context(proto), object_context(obj), false);
        *context_self(object_context(obj)) = *obj;
        fill_rebound_spec(spec, object_context(obj));
        clear_changed_flags(object_context(obj));
        clear_new_lines(object_context(obj));
    } else if (cell_is(spec, T_BLOCK)) {
        // An object made from a prototype shares the prototype's table while it gains no word.
        NodeRef twin = shape ? shape : from_object ? spec_twin(spec, object_context(obj)) : 0;
        bool grew = !twin && context_collect_set_words(object_context(obj), spec);
        bool constant = constant_spec(spec, obj);
        if (twin) context_bind_block_from(spec, object_context(obj), twin);
        else context_bind_block(spec, object_context(obj), true);
        if (from_object) object_copy_values(object_context(proto), object_context(obj), false);
        *context_self(object_context(obj)) = *obj;
        if (!constant || !fill_constant_spec(spec, object_context(obj))) {
            Cell* mark = vstack.top;
            evaluation_hooks.eval_block(spec);
            vstack.top = mark;
            evaluation_hooks.raise_pending_exit();
        }
        clear_changed_flags(object_context(obj));
        clear_new_lines(object_context(obj));
        if (grew || !from_object) object_set_class_id(obj, object_new_class_id());
    } else if (has_spec) {
        raise_error(err::syntax::malconstruct, spec);
    }
    finish_new_handlers(obj);
    *result = *obj;
}

Cell* object_make(const Cell* proto_in, const Cell* spec_in) {
    Cell* result = stack_push();
    StackScope scope;
    Cell* proto = stack_push_copy(proto_in);
    Cell* spec = spec_in ? stack_push_copy(spec_in) : stack_push();
    NodeRef shape = !cell_is(proto, T_OBJECT) && cell_is(spec, T_BLOCK) ? constant_shape(spec) : 0;
    if (shape) *result = *object_push_constant(spec, shape);
    else object_make_into(result, proto, spec, spec_in != nullptr);
    return result;
}

Cell* object_field(const Cell* obj, int32_t symbol) {
    int32_t slot = context_find_symbol(object_context(obj), symbol, true);
    if (slot < 0) return nullptr;
    return object_values(object_context(obj)) + slot;
}

// Field slots found by name, remembered by word table while no node has been
// freed and no buffer moved (buffer_epoch): the table is then the same one,
// and its words only ever grow at the end, so a slot once found stays the
// slot of its name. A slot is the table's answer, not the context's: objects
// made from one prototype share its table, so a path over one face finds the
// slot that the same path over the face before it found.
struct FieldSlotEntry {
    uint64_t epoch;
    NodeRef table;
    int32_t symbol;
    int32_t slot;
};
static FieldSlotEntry field_slots[32];

static int32_t field_slot(NodeRef ctx, NodeRef table, int32_t symbol) {
    FieldSlotEntry& e = field_slots[(table ^ uint32_t(symbol) * 0x9E3779B1u) >> 27];
    if (e.epoch == buffer_epoch && e.table == table && e.symbol == symbol) return e.slot;
    int32_t slot = context_find_symbol(ctx, symbol, true);
    if (slot >= 0) e = FieldSlotEntry{buffer_epoch, table, symbol, slot};
    return slot;
}

static bool is_field_key(TypeId t) { return type_is_word(t) && t != T_REFINEMENT && t != T_ISSUE; }

PathFieldEntry path_fields[64];

// For a set through an entry: the field cell when the object has no change
// handlers, marked as set; nullptr when the handlers must run.
static Cell* plain_set(const PathFieldEntry& e) {
    if (object_handlers(e.context_cell + 1)) return nullptr;
    context_mark_changed(e.context, e.slot);
    return e.cell();
}

// object_path_field past its cache: the field found through the word table
// and remembered.
[[gnu::noinline]] static Cell* path_field_lookup(NodeRef ctx, int32_t symbol, bool setting) {
    Cell* cc = context_cell(ctx);
    if ((cc->header & CTX_ON_STACK) || context_kind(ctx) != CTX_KIND_OBJECT) return nullptr;
    int32_t slot = field_slot(ctx, context_cell_table(cc), symbol);
    if (slot < 0 || uint32_t(slot) >= context_value_count(ctx)) return nullptr;
    cc = context_cell(ctx);  // read again past the lookup
    PathFieldEntry& e = path_field_entry(ctx, symbol);
    uint32_t bit = uint32_t(slot) < CTX_CHANGED_BITS ? 1u << slot : 0;
    e = PathFieldEntry{buffer_epoch, ctx, symbol, cc, uint32_t(slot), bit};
    return setting ? plain_set(e) : e.cell();
}

Cell* object_path_field(const Cell* obj, const Cell* key, bool setting) {
    if (!is_field_key(cell_type(key))) return nullptr;
    NodeRef ctx = object_context(obj);
    int32_t symbol = word_symbol(key);
    const PathFieldEntry& e = path_field_entry(ctx, symbol);
    if (__builtin_expect(!path_field_hit(e, ctx, symbol), 0)) return path_field_lookup(ctx, symbol, setting);
    return setting ? plain_set(e) : e.cell();
}

bool object_path_set_watched(const Cell* obj, const Cell* key, const Cell* value) {
    if (!is_field_key(cell_type(key))) return false;
    NodeRef ctx = object_context(obj);
    int32_t symbol = word_symbol(key);
    // The path's own look at the field (object_path_field) has just found it.
    const PathFieldEntry& e = path_field_entry(ctx, symbol);
    int32_t slot;
    if (path_field_hit(e, ctx, symbol)) {
        if (!object_handlers(context_self(ctx))) return false;
        slot = int32_t(e.slot);
    } else {
        const Cell* cc = context_cell(ctx);
        if ((cc->header & CTX_ON_STACK) || context_kind(ctx) != CTX_KIND_OBJECT || !object_handlers(context_self(ctx)))
            return false;
        slot = field_slot(ctx, context_cell_table(cc), symbol);
        if (slot < 0 || uint32_t(slot) >= context_value_count(ctx)) return false;
    }
    object_field_set_watched(ctx, uint32_t(slot), value);
    return true;
}

void object_field_set_watched(NodeRef ctx, uint32_t slot, const Cell* value) {
    Cell w = context_word(ctx, slot);
    context_mark_changed(ctx, slot);
    context_store_notifying(ctx, slot, &w, value);
}

// A look at the whole object (its words, values, molded form) while some
// definitions wait for their first use: the fields still unset that they
// define are made first, so the object reads as if made at start-up.
static void autoload_fields(const Cell* obj_in) {
    if (!autoload_pending) return;
    Cell obj = *obj_in;
    for (uint32_t k = 0; autoload_pending && k < context_word_count(object_context(&obj)); ++k) {
        if (cell_is(object_values(object_context(&obj)) + k, T_UNSET))
            autoload(word_symbol(context_word_at(object_context(&obj), k)));
    }
}

Cell* object_values_block(const Cell* obj_in) {
    autoload_fields(obj_in);
    Cell obj = *obj_in;
    uint32_t n = context_word_count(object_context(&obj));
    Cell* out = block_push_new(n);
    for (uint32_t k = 0; k < n; ++k) {
        Cell v = object_values(object_context(&obj))[k];
        block_append(out, &v);
    }
    return out;
}

static bool is_handler_word(const Cell* w) {
    int32_t s = symbol_resolve_alias(word_symbol(w));
    return s == handler_symbol(RtWord::on_change) || s == handler_symbol(RtWord::on_deep_change);
}

void object_set_words(const Cell* obj_in, const Cell* value_in, bool any, bool only, bool some) {
    StackScope scope;
    Cell* obj = stack_push_copy(obj_in);
    Cell* value = stack_push_copy(value_in);
    uint32_t n = context_word_count(object_context(obj));
    bool by_field = !only && (cell_is(value, T_BLOCK) || cell_is(value, T_OBJECT));
    if (by_field && !some && !any) {
        for (uint32_t k = 0; k < n; ++k) {
            const Cell* v = nullptr;
            if (cell_is(value, T_BLOCK)) v = k < block_length(value) ? block_at(value, k) : nullptr;
            else if (k < context_word_count(object_context(value))) v = object_values(object_context(value)) + k;
            if (v && cell_is(v, T_UNSET)) {
                Cell w = context_word(object_context(obj), k);
                w.header = T_WORD;
                raise_error(err::script::need_value, &w);
            }
        }
    }
    bool has_record = object_handlers(obj) != 0;
    for (uint32_t k = 0; k < n; ++k) {
        Cell* v = stack_push();
        if (by_field && cell_is(value, T_BLOCK)) {
            if (k < block_length(value)) *v = *block_at(value, k);
            else set_none(v);
        } else if (by_field) {
            Cell* f = object_field(value, word_symbol(context_word_at(object_context(obj), k)));
            if (!f) { stack_drop_to(v); continue; }
            *v = *f;
        } else {
            *v = *value;
        }
        if (some && cell_is(v, T_NONE)) { stack_drop_to(v); continue; }
        Cell word = context_word(object_context(obj), k);
        Cell* w = stack_push_copy(&word);
        if (has_record && is_handler_word(w)) {
            context_mark_changed(object_context(obj), k);
            stack_drop_to(v);
            continue;
        }
        word_set_value(w, v);
        stack_drop_to(v);
    }
}

static const struct { RtSym sym; int logic; } construct_logic[] = {
    {RtSym::true_, 1}, {RtSym::yes, 1}, {RtSym::on, 1},
    {RtSym::false_, 0}, {RtSym::no, 0}, {RtSym::off, 0}, {RtSym::none, -1}};

Cell* object_construct(const Cell* spec_in, const Cell* proto_in, bool only) {
    Cell* result = stack_push();
    StackScope scope;
    Cell* spec = stack_push_copy(spec_in);
    Cell* obj;
    if (proto_in && cell_is(proto_in, T_OBJECT)) {
        obj = object_clone(proto_in, true, nullptr, true);
    } else {
        obj = object_push_new(T_OBJECT, 0, 4);
    }
    context_collect_set_words(object_context(obj), spec);
    uint32_t n = block_length(spec);
    for (uint32_t k = 0; k < n; ++k) {
        Cell w = *block_at(spec, k);
        if (!cell_is(&w, T_SET_WORD)) continue;
        uint32_t j = k + 1;
        while (j < n && cell_is(block_at(spec, j), T_SET_WORD)) ++j;
        Cell v;
        if (j < n) v = *block_at(spec, j);
        else set_none(&v);
        if (!only && cell_is(&v, T_WORD)) {
            for (const auto& lw : construct_logic) {
                if (!is_symbol(&v, lw.sym)) continue;
                if (lw.logic < 0) set_none(&v);
                else set_logic(&v, lw.logic != 0);
                break;
            }
        }
        int32_t slot = context_find_symbol(object_context(obj), word_symbol(&w), true);
        object_values(object_context(obj))[slot] = v;
    }
    *context_self(object_context(obj)) = *obj;
    *result = *obj;
    return result;
}

// ================================================================== actions

static void object_make_action(ActionFrame& f) {
    // object_make's own refusal, raised here in the frame (no unwind through the call)
    if (!cell_is(f.args + 1, T_BLOCK) && !cell_is(f.args + 1, T_OBJECT))
        return frame_raise(f, err::syntax::malconstruct, f.args + 1);
    // The spec is on the stack already: a constant one made again needs no copy of it.
    NodeRef shape = !cell_is(f.args, T_OBJECT) && cell_is(f.args + 1, T_BLOCK) ? constant_shape(f.args + 1) : 0;
    if (shape) {
        StackScope scope;
        *f.args = *object_push_constant(f.args + 1, shape);
        return;
    }
    Cell* r = object_make(f.args, f.args + 1);
    *f.args = *r;
}

static void object_copy(ActionFrame& f) {
    if (f.has(ref::copy_part)) {
        Cell part = *runtime_refinement(RtRefinement::part);
        raise_error(err::script::invalid_refine_arg, &part, f.ref_arg(ref::copy_part));
    }
    const Cell* types = f.has(ref::copy_types) ? f.ref_arg(ref::copy_types) : nullptr;
    Cell* r = object_clone(f.args, f.has(ref::copy_deep), types, true);
    *f.args = *r;
}

int32_t object_mold_body(const Cell* obj_in, Cell* out, bool only, bool all, bool flat, int32_t limit,
                                bool indent_on, int32_t level, bool leading_newline) {
    StackScope scope;
    Cell* obj = stack_push_copy(obj_in);
    uint32_t n = context_word_count(object_context(obj));
    if (!n) return limit;
    const char* separator = "\n";
    if (flat) {
        indent_on = false;
        separator = " ";
    } else if (leading_newline && !only) {
        string_append_cstr(out, "\n");
        --limit;
    }
    if (only) indent_on = false;
    CycleGuard guard(object_context(obj));
    bool first = true;
    for (uint32_t k = 0; k < n && limit > 0; ++k) {
        Cell w = context_word(object_context(obj), k);
        Cell* word = stack_push_copy(&w);
        if (!all && is_handler_word(word)) { stack_drop_to(word); continue; }
        if (!indent_on && !first) {
            string_append_cstr(out, separator);
            --limit;
        }
        first = false;
        if (indent_on) limit = mold_indent(out, level, limit);
        word->header = T_WORD;
        limit = mold_dispatch(word, out, false, false, false, limit, level);
        string_append_cstr(out, ": ");
        limit -= 2;
        Cell* v = stack_push_copy(object_values(object_context(obj)) + k);
        if (cell_type(v) == T_NONE_ID) set_unset(v);
        if (cell_is(v, T_WORD)) {
            string_append_cstr(out, "'");
            --limit;
        }
        limit = mold_dispatch(v, out, only, all, flat, limit, level);
        if (indent_on) {
            string_append_cstr(out, separator);
            --limit;
        }
        stack_drop_to(word);
    }
    return limit;
}

static int32_t cycle_ellipsis(Cell* out, TypeId t, bool mold, int32_t limit) {
    const char* marker = cycle_marker(t, mold);
    string_append_cstr(out, marker);
    return limit - int32_t(std::strlen(marker));
}

static int32_t object_form(const Cell* v, Cell* out, const Cell*, int32_t limit) {
    if (cycle_find(object_context(v))) return cycle_ellipsis(out, T_OBJECT, false, limit);
    autoload_fields(v);
    return object_mold_body(v, out, false, false, false, limit, false, 0, false);
}

static int32_t object_mold(const Cell* v, Cell* out, bool only, bool all, bool flat, const Cell*, int32_t limit,
                           int32_t indent) {
    if (cycle_find(object_context(v))) return cycle_ellipsis(out, T_OBJECT, true, limit);
    autoload_fields(v);
    if (!only) {
        string_append_cstr(out, "make object! [");
        limit -= 14;
    }
    limit = object_mold_body(v, out, only, all, flat, limit, true, indent + 1, true);
    if (!flat && indent > 0) limit = mold_indent(out, indent, limit);
    if (!only) {
        string_append_cstr(out, "]");
        --limit;
    }
    return limit;
}

static void object_eval_path(PathStep& step) {
    Cell* element = step.element;
    if (!is_field_key(cell_type(element))) return path_raise(step, err::script::invalid_path, step.path, element);
    NodeRef ctx = object_context(step.parent);
    int32_t slot = field_slot(ctx, context_cell_table(context_cell(ctx)), word_symbol(element));
    if (slot < 0) return path_raise(step, err::script::invalid_path, step.path, element);
    if (step.set) {
        Cell w = context_word(object_context(step.parent), uint32_t(slot));
        word_set_value(&w, step.set);
        *step.result = *step.set;
        return;
    }
    Cell* field = object_values(object_context(step.parent)) + slot;
    if (cell_is(field, T_UNSET) && autoload(word_symbol(element)))
        field = object_values(object_context(step.parent)) + slot;  // made on first use
    if (cell_is(field, T_UNSET)) return path_raise(step, err::script::unset_path, step.path, element);
    *step.result = *field;
}

static bool is_word_kind(TypeId t) { return type_is_word(t); }
static bool is_number_kind(TypeId t) { return t == T_INTEGER || t == T_FLOAT || t == T_PERCENT; }

static int object_compare(const Cell* a, const Cell* b, int op) {
    if (cell_type(b) != cell_type(a)) return CMP_NOT_COMPARABLE;
    if (object_context(a) == object_context(b)) return 0;
    if (op == CMP_SAME) return -1;
    if (cycle_find(object_context(a))) return cycle_find(object_context(b)) ? 0 : -1;
    uint32_t n = context_word_count(object_context(a)), m = context_word_count(object_context(b));
    if (n != m) return n < m ? -1 : 1;
    CycleGuard guard_a(object_context(a));
    CycleGuard guard_b(object_context(b));
    for (uint32_t k = 0; k < n; ++k) {
        int32_t sa = symbol_resolve_alias(word_symbol(context_word_at(object_context(a), k)));
        int32_t sb = symbol_resolve_alias(word_symbol(context_word_at(object_context(b), k)));
        if (sa != sb) return sa < sb ? -1 : 1;
        const Cell* x = object_values(object_context(a)) + k;
        const Cell* y = object_values(object_context(b)) + k;
        TypeId tx = cell_type(x), ty = cell_type(y);
        if (tx != ty && !(is_word_kind(tx) && is_word_kind(ty)) && !(is_number_kind(tx) && is_number_kind(ty)))
            return tx < ty ? -1 : 1;
        int r = compare_dispatch(x, y, op);
        if (r == CMP_NOT_COMPARABLE) return r;
        if (r != 0) return r;
    }
    return 0;
}

static bool field_is(const Cell* field, RtSym s) { return type_is_word(cell_type(field)) && is_symbol(field, s); }

static void object_reflect(ActionFrame& f) {
    autoload_fields(f.args);
    Cell* field = f.args + 1;
    NodeRef ctx = object_context(f.args);
    if (field_is(field, RtSym::values)) {
        *f.args = *object_values_block(f.args);
        return;
    }
    if (field_is(field, RtSym::class_)) {
        set_integer(f.args, object_class_id(f.args));
        return;
    }
    if (field_is(field, RtSym::owner)) {
        set_logic(f.args, cell_has_flag(context_cell(ctx), FLAG_OWNER));
        return;
    }
    if (field_is(field, RtSym::events_q)) {
        set_logic(f.args, object_handlers(f.args) != 0);
        return;
    }
    bool changed = type_is_word(cell_type(field)) && symbol_resolve_alias(word_symbol(field)) ==
                                                         symbol_resolve_alias(word_symbol(runtime_word(RtWord::changed)));
    bool words = field_is(field, RtSym::words), body = field_is(field, RtSym::body);
    if (!changed && !words && !body) raise_error(err::internal::not_done);
    uint32_t n = context_word_count(ctx);
    Cell* out = block_push_new(body ? 2 * n : n);
    for (uint32_t k = 0; k < n; ++k) {
        if (changed && !context_slot_changed(ctx, k)) continue;
        Cell w = context_word(ctx, k);
        w.header = (w.header & ~0xFFu) | (body ? T_SET_WORD : T_WORD);
        if (body) cell_set_flag(&w, FLAG_NEW_LINE);
        block_append(out, &w);
        if (body) {
            Cell v = object_values(ctx)[k];
            if (cell_is(&v, T_WORD)) v.header = (v.header & ~0xFFu) | T_LIT_WORD;
            else if (cell_is(&v, T_PATH)) v.header = (v.header & ~0xFFu) | T_LIT_PATH;
            block_append(out, &v);
        }
    }
    *f.args = *out;
}

static void object_modify(ActionFrame& f) {
    Cell* field = f.args + 1;
    Cell* value = f.args + 2;
    bool changed = type_is_word(cell_type(field)) && symbol_resolve_alias(word_symbol(field)) ==
                                                         symbol_resolve_alias(word_symbol(runtime_word(RtWord::changed)));
    if (changed) {
        if (!cell_is(value, T_NONE)) raise_error(err::script::invalid_arg, value);
        clear_changed_flags(object_context(f.args));
    } else if (field_is(field, RtSym::owner)) {
        bind_as_owner(f.args);
    } else if (field_is(field, RtSym::owned)) {
        if (cell_is(value, T_NONE)) {
            ownership_unbind(f.args);
        } else if (cell_is(value, T_BLOCK) && block_length(value) >= 2) {
            StackScope scope;
            Cell* owner = stack_push_copy(block_at(value, 0));
            Cell* word = stack_push_copy(block_at(value, 1));
            ownership_bind(f.args, owner, word);
        }
    }
    *f.args = *value;
}

static void object_select(ActionFrame& f) {
    Cell* key = f.args + 1;
    if (!type_is_word(cell_type(key))) raise_error_type(err::script::invalid_type, cell_type(key));
    Cell* v = object_field(f.args, word_symbol(key));
    if (v && cell_is(v, T_UNSET) && autoload(word_symbol(key))) v = object_field(f.args, word_symbol(key));
    if (v) *f.args = *v;
    else set_none(f.args);
}

static void object_put(ActionFrame& f) {
    Cell* key = f.args + 1;
    if (!cell_is(key, T_WORD)) raise_error_type(err::script::invalid_key_type, cell_type(key));
    int32_t slot = context_find_symbol(object_context(f.args), word_symbol(key), true);
    if (slot < 0) {
        Cell none;
        set_none(&none);
        raise_error(err::script::invalid_path, &none, key);
    }
    Cell w = context_word(object_context(f.args), uint32_t(slot));
    word_set_value_in(&w, f.args + 2, object_context(f.args), true);
    *f.args = f.args[2];
}

template <> void register_type<T_OBJECT>() {
    context_set_change_notifier(fire_on_change);
    ownership_deep_change_hook = fire_on_deep_change;
    ownership_object_walk_hook = walk_object_fields;
    register_datatype(T_OBJECT, {
        .make = object_make_action, .reflect = object_reflect, .form = object_form, .mold = object_mold,
        .eval_path = object_eval_path, .compare = object_compare, .copy = object_copy, .put = object_put,
        .select = object_select, .modify = object_modify
    });
}

}  // namespace tev
