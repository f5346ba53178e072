// Contexts: making them, binding words to them, and reading and writing a word's value.
#include "runtime/context_table.h"
#include <algorithm>
#include "runtime/check.h"
#include "runtime/cycle_guard.h"
#include "runtime/errors.h"
#include "runtime/hash_table.h"
#include "runtime/memory.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"

namespace tev {

namespace {

constexpr uint32_t GLOBAL_CONTEXT_SIZE = 4000;

NodeRef global_ctx = 0;
ChangeNotifyFn change_notifier = nullptr;

void mark_global_context() { gc_mark_node_ref(&global_ctx); }

// The word table is a hash table: everything it owns is marked with it. The
// values are the context series' own cells, marked as its cells are.
void mark_context_cell(const Cell* c) { gc_mark_hash_table(context_cell_table_slot(const_cast<Cell*>(c))); }

// Keeps a context alive while C++ code that made it allocates: a value stack
// cell, which costs a fraction of a registered root on the path of every new object.
struct HoldContext {
    StackScope scope;
    explicit HoldContext(NodeRef ctx) { set_series(stack_push(), T_BLOCK, ctx); }
};

NodeRef word_table(NodeRef ctx) { return context_cell_table(context_cell(ctx)); }

uint32_t cells_in(NodeRef node) {
    SeriesBuffer* b = node_buffer(node);
    return (b->tail - b->head) / sizeof(Cell);
}
void append_cell(NodeRef node, const Cell& value) {
    SeriesBuffer* b = series_ensure_room(node, sizeof(Cell));
    *reinterpret_cast<Cell*>(b->tail_ptr()) = value;
    b->tail += sizeof(Cell);
}

// A new last value (the caller holds ctx).
void append_value(NodeRef ctx, const Cell& value) { append_cell(ctx, value); }

// Gives the context `count` values, the new ones unset (the caller holds ctx).
void set_value_count(NodeRef ctx, uint32_t count) {
    SeriesBuffer* b = node_buffer(ctx);
    uint32_t had = b->cell_count() - CTX_VALUES_AT;
    if (count > had) b = series_ensure_room(ctx, (count - had) * uint32_t(sizeof(Cell)));
    Cell* v = b->cells() + CTX_VALUES_AT;
    for (uint32_t i = had; i < count; ++i) set_unset(v + i);
    b->tail = b->head + (CTX_VALUES_AT + count) * uint32_t(sizeof(Cell));
}

bool on_value_stack(const Cell* c) { return c >= vstack.begin && c < vstack.end; }

// Every word of the word table bound to ctx at its own slot.
void rebind_words(NodeRef ctx) {
    NodeRef words = context_words_node(ctx);
    Cell* w = node_buffer(words)->cells();
    for (uint32_t i = 0, n = cells_in(words); i < n; ++i) word_set_context(w + i, ctx);
}

// The slot a word already names, when ctx holds its exact spelling there:
// outside the global context a canonical spelling has one slot, so a lookup
// would find the same one. A word rebound to a context of the same shape (an
// object made again from one spec) is mostly this; a word of the global
// context names a slot no smaller context predicts.
inline int32_t slot_by_index(NodeRef ctx, const Cell* word) {
    NodeRef from = word_context(word);
    if (!from || from == global_ctx || context_kind(ctx) == CTX_KIND_GLOBAL) return -1;
    uint32_t index = uint32_t(word_index(word));
    if (index >= context_word_count(ctx)) return -1;
    return word_symbol(context_word_at(ctx, index)) == word_symbol(word) ? int32_t(index) : -1;
}

inline int32_t bind_word(NodeRef ctx, Cell* word) {
    int32_t slot = ctx == global_ctx ? -1 : slot_by_index(ctx, word);
    if (slot < 0) slot = context_find_symbol(ctx, word_symbol(word), true);
    if (slot >= 0) {
        word_set_context(word, ctx);
        word_set_index(word, slot);
    }
    return slot;
}

// The slots one bind of a block found by symbol (or -1, none): a block's
// words repeat, and the walk adds no words to the context, so an answer holds
// for the rest of it. An entry counts for the walk of its generation only.
struct BindMemo {
    struct Entry {
        uint32_t generation;
        int32_t symbol;
        int32_t slot;
    };
    uint32_t generation = 0;
    Entry entries[256] = {};
    void begin() {
        if (++generation == 0) {  // every old entry would count again
            for (Entry& e : entries) e = Entry{};
            generation = 1;
        }
    }
};
BindMemo bind_memo;

// A second memo, for the inner context of a walk that binds to two.
BindMemo inner_bind_memo;

// What a walk binds to, read once: binding never allocates, so the word
// table's cells stay where they are for the whole walk.
struct BindTarget {
    NodeRef ctx;
    const Cell* words;
    uint32_t count;
    bool global;
    BindMemo* memo;
    // A context with the same word table (or 0): a word bound to it has the
    // same slot in ctx, so moving it costs a store.
    NodeRef twin = 0;
    // A small context's words by their alias-resolved symbols, when no two
    // share one: a word then matches at most one of them, the one the table
    // would find, and comparing them all costs less than one probe.
    static constexpr uint32_t SMALL = 16;
    bool small = false;
    int32_t canon[SMALL];
    BindTarget(NodeRef c, BindMemo& m)
        : ctx(c), words(context_word_at(c, 0)), count(context_word_count(c)),
          global(c == global_ctx || context_kind(c) == CTX_KIND_GLOBAL), memo(&m) {
        if (global || count > SMALL) return;
        for (uint32_t k = 0; k < count; ++k) {
            canon[k] = symbol_resolve_alias(word_symbol(words + k));
            for (uint32_t j = 0; j < k; ++j)
                if (canon[j] == canon[k]) return;
        }
        small = true;
    }
};

int32_t small_slot(const BindTarget& t, int32_t symbol) {
    int32_t c = symbol_resolve_alias(symbol);
    for (uint32_t k = 0; k < t.count; ++k)
        if (t.canon[k] == c) return int32_t(k);
    return -1;
}

// The word's slot in the target (or -1) within a walk that memo.begin()
// started; the index-first guess as slot_by_index makes it.
inline int32_t slot_in_walk(const BindTarget& t, const Cell* word) {
    NodeRef from = word_context(word);
    uint32_t index = uint32_t(word_index(word));
    if (!t.global && from && from != global_ctx && index < t.count &&
        word_symbol(t.words + index) == word_symbol(word))
        return int32_t(index);
    int32_t symbol = word_symbol(word);
    BindMemo::Entry& e = t.memo->entries[uint32_t(symbol) & 255];
    if (e.generation != t.memo->generation || e.symbol != symbol)
        e = BindMemo::Entry{t.memo->generation, symbol,
                            t.small ? small_slot(t, symbol) : context_find_symbol(t.ctx, symbol, true)};
    return e.slot;
}

// Binds the word to the target when it has its symbol: false, the word unchanged, when not.
inline bool bind_in_walk(const BindTarget& t, Cell* word) {
    int32_t slot = slot_in_walk(t, word);
    if (slot < 0) return false;
    word_set_context(word, t.ctx);
    word_set_index(word, slot);
    return true;
}

// The lists a bind walk is inside, outermost first, each with the position
// to go on from. Binding never allocates and so never collects: the path can
// live on the machine stack, and a nested list costs a push instead of a call
// and the shared cycle guard's calls.
struct BindPath {
    struct Step {
        NodeRef node;
        uint32_t next;
    };
    Step steps[CYCLE_STACK_SIZE];
    uint32_t depth = 0;
    bool holds(NodeRef node) const {
        for (uint32_t i = 0; i < depth; ++i)
            if (steps[i].node == node) return true;
        return false;
    }
    void enter(NodeRef node, uint32_t index) {
        if (depth == CYCLE_STACK_SIZE - 1) raise_error(err::internal::too_deep);
        steps[depth++] = Step{node, index};
    }
};

// A list that contains itself is walked once, and the depth is bounded
// (too-deep) as every recursive walk over values bounds it. With an inner
// target, the walk binds to both at once, as binding to ctx and then to inner
// would: a word inner has goes to it, any other to ctx when ctx has it.
void bind_list(NodeRef node, uint32_t index, const BindTarget& ctx, bool self_flag, const BindTarget* inner) {
    int32_t self = self_flag ? self_symbol() : -1;
    BindPath path;
    path.enter(node, index);
    while (path.depth) {
        BindPath::Step& step = path.steps[path.depth - 1];
        // Binding never allocates, so the cells stay where they are.
        SeriesBuffer* b = node_buffer(step.node);
        Cell* c = b->cells();
        uint32_t n = (b->tail - b->head) / sizeof(Cell);
        uint32_t i = step.next;
        for (; i < n; ++i) {
            TypeId t = cell_type(c + i);
            if (type_is_list(t)) {
                NodeRef list = series_node(c + i);
                if (path.holds(list)) continue;
                step.next = i + 1;
                path.enter(list, series_index(c + i));
                break;
            }
            if (t < T_WORD || t > T_REFINEMENT) continue;
            // `self` takes the self cell even where the table has a field of its name.
            if (ctx.twin && word_context(c + i) == ctx.twin && word_index(c + i) != WORD_NO_INDEX &&
                word_symbol(c + i) != self) {
                word_set_context(c + i, ctx.ctx);
                continue;
            }
            if (inner && bind_in_walk(*inner, c + i)) continue;
            if (t == T_WORD && word_symbol(c + i) == self) {
                word_set_context(c + i, ctx.ctx);
                word_set_index(c + i, WORD_NO_INDEX);
            } else {
                bind_in_walk(ctx, c + i);
            }
        }
        if (i >= n) --path.depth;
    }
}

}  // namespace

// ---------------------------------------------------------------- the context record

void global_context_init() {
    if (global_ctx) return;
    gc_register_mark(T_CONTEXT, mark_context_cell);
    global_ctx = context_make(GLOBAL_CONTEXT_SIZE, false, false, 0, CTX_KIND_GLOBAL);
    gc_add_mark_hook(mark_global_context);
}

NodeRef global_context() { return global_ctx; }


void context_set_stack_args(NodeRef ctx, Cell* first_arg) {
    TEV_ASSERT(context_on_stack(ctx));
    context_cell_set_values(context_cell(ctx), first_arg ? uint32_t(first_arg - vstack.begin) + 1 : 0);
}
Cell* context_stack_args(NodeRef ctx) {
    uint32_t w2 = context_cell_values(context_cell(ctx));
    return w2 ? vstack.begin + (w2 - 1) : nullptr;
}

// Whether a new object context may use source's word table rather than a copy.
static bool shares_words(NodeRef source, bool on_stack, int kind) {
    return source && !on_stack && kind == CTX_KIND_OBJECT && context_kind(source) == CTX_KIND_OBJECT &&
           context_word_count(source) <= CTX_CHANGED_BITS;
}

// Makes ctx (just allocated, with room for source's n values) an object
// context on source's word table with these changed markers, its values left
// as they are. Nothing allocates here, so ctx needs no hold.
[[gnu::always_inline]] static inline void start_on_words_of(NodeRef ctx, NodeRef source, uint32_t n, bool object, uint32_t changed) {
    SeriesBuffer* record = node_buffer(ctx);
    Cell* c = record->cells();
    Cell* from = context_cell(source);
    from->header |= CTX_WORDS_SHARED;
    cell_store(c, T_CONTEXT | uint32_t(CTX_KIND_OBJECT) << CTX_KIND_SHIFT | CTX_WORDS_SHARED | (object ? CTX_OBJECT : 0),
               context_cell_table(from), 0, changed);
    set_unset(c + 1);
    record->tail = record->head + (CTX_VALUES_AT + n) * uint32_t(sizeof(Cell));
}

// ... and every value unset: objects made from one prototype come this way.
static NodeRef share_words_of(NodeRef ctx, NodeRef source, bool object) {
    uint32_t n = context_word_count(source);
    start_on_words_of(ctx, source, n, object, context_cell(source)->w3);
    Cell* v = context_values(ctx);
    for (uint32_t i = 0; i < n; ++i) set_unset(v + i);
    return ctx;
}

template <bool KEEP_CHANGED>
static NodeRef make_unfilled(NodeRef source, uint32_t n) {
    TEV_ASSERT(n == context_word_count(source) && context_kind(source) == CTX_KIND_OBJECT);
    NodeRef ctx = alloc_series_cells(CTX_VALUES_AT + n);
    start_on_words_of(ctx, source, n, true, KEEP_CHANGED ? context_cell(source)->w3 : 0);
    return ctx;
}

NodeRef context_make_unfilled(NodeRef source, uint32_t n) { return make_unfilled<false>(source, n); }
NodeRef context_make_unfilled_marked(NodeRef source, uint32_t n) { return make_unfilled<true>(source, n); }

NodeRef context_make(uint32_t slots, bool on_stack, bool object, NodeRef source, int kind) {
    uint32_t size = std::max<uint32_t>(slots, 1);
    bool share = shares_words(source, on_stack, kind);
    NodeRef ctx = alloc_series_cells(CTX_VALUES_AT + (on_stack ? 0 : size));
    if (share && context_word_count(source) <= size) return share_words_of(ctx, source, object);
    SeriesBuffer* record = node_buffer(ctx);
    record->tail = CTX_VALUES_AT * sizeof(Cell);
    Cell* c = record->cells();
    set_unset(c);
    set_unset(c + 1);
    c->header = T_CONTEXT;
    if (on_stack) c->header |= CTX_ON_STACK;
    HoldContext hold(ctx);
    NodeRef table;
    if (share) {
        table = word_table(source);
        context_cell(source)->header |= CTX_WORDS_SHARED;
    } else if (source) {
        NodeRef words = copy_series(context_words_node(source));
        table = hash_table_copy(word_table(source), words);
    } else {
        table = hash_table_create(size, 0, 0, HASH_KIND_WORDS, 2);
    }
    c = context_cell(ctx);
    context_cell_set_table(c, table);
    c->header |= uint32_t(kind) << CTX_KIND_SHIFT;
    if (object) c->header |= CTX_OBJECT;
    if (share) c->header |= CTX_WORDS_SHARED;
    if (source) {
        if (context_kind(source) == CTX_KIND_OBJECT) c->w3 = context_cell(source)->w3;
        if (!share) rebind_words(ctx);
        // Every copied word starts with an unset value.
        if (!on_stack) set_value_count(ctx, context_word_count(ctx));
    }
    return ctx;
}

NodeRef context_make_from_spec(const Cell* spec, bool on_stack, bool object, int kind) {
    NodeRef spec_node = series_node(spec);
    SeriesBuffer* b = node_buffer(spec_node);
    uint32_t total = (b->tail - b->head) / sizeof(Cell);
    uint32_t index = std::min(series_index(spec), total);
    NodeRef ctx = context_make(total - index, on_stack, object, 0, kind);
    HoldContext hold(ctx);
    for (uint32_t i = 0; i < cells_in(spec_node); ++i) {
        const Cell* c = node_buffer(spec_node)->cells() + i;
        TypeId t = cell_type(c);
        if (t != T_WORD && t != T_GET_WORD && t != T_LIT_WORD && t != T_REFINEMENT) continue;
        int32_t slot;
        context_add_symbol(ctx, word_symbol(c), true, &slot);
    }
    context_fill_values(ctx);
    return ctx;
}

void context_fill_values(NodeRef ctx) {
    if (context_on_stack(ctx)) return;
    TEV_ASSERT(context_value_count(ctx) == 0);
    HoldContext hold(ctx);
    set_value_count(ctx, context_word_count(ctx));
}

NodeRef context_clone(Cell* value, int kind) {
    NodeRef old = value_context(value);
    bool stack = context_on_stack(old);
    bool object = (context_cell(old)->header & CTX_OBJECT) != 0;
    NodeRef ctx = context_make(context_word_count(old), stack, object, old, kind);
    value_set_context(value, ctx);
    return ctx;
}

// ---------------------------------------------------------------- words in a context

int32_t context_find_symbol(NodeRef ctx, int32_t symbol, bool nocase) {
    return hash_table_find_word(word_table(ctx), symbol, nocase ? 1 : 0);
}

void context_clear_changed(NodeRef ctx) {
    context_cell(ctx)->w3 = 0;
    for (uint32_t k = CTX_CHANGED_BITS, n = context_word_count(ctx); k < n; ++k)
        cell_clear_flag(context_word_at(ctx, k), FLAG_SLOT_SET);
}

namespace {

// Gives a context that shares its word table a copy of its own, its words bound
// to it; the others keep the table as it was. The caller holds ctx.
void own_word_table(NodeRef ctx) {
    NodeRef words = copy_series(context_words_node(ctx));
    NodeRef table = hash_table_copy(word_table(ctx), words);
    Cell* c = context_cell(ctx);
    context_cell_set_table(c, table);
    c->header &= ~CTX_WORDS_SHARED;
    rebind_words(ctx);
}

// The existing slot, or -1 after appending a word (the caller holds ctx).
int32_t find_or_append_held(NodeRef ctx, int32_t symbol, bool nocase, int32_t* out_index) {
    if (context_cell(ctx)->header & CTX_WORDS_SHARED) {
        int32_t found = context_find_symbol(ctx, symbol, nocase);
        if (found >= 0) return *out_index = found;
        own_word_table(ctx);
    }
    return hash_table_find_or_append_word(word_table(ctx), symbol, nocase ? 1 : 0, ctx, out_index);
}

}  // namespace

int32_t context_add_symbol(NodeRef ctx, int32_t symbol, bool nocase, int32_t* out_index) {
    HoldContext hold(ctx);
    return find_or_append_held(ctx, symbol, nocase, out_index);
}

namespace {

// context_add_word for a context the caller holds across the allocations.
int32_t add_word_held(NodeRef ctx, const Cell* word) {
    int32_t slot;
    if (find_or_append_held(ctx, word_symbol(word), true, &slot) >= 0) return slot;
    if (!context_on_stack(ctx)) {
        Cell unset;
        set_unset(&unset);
        append_value(ctx, unset);
    }
    return slot;
}

}  // namespace

int32_t context_add_word(NodeRef ctx, const Cell* word) {
    HoldContext hold(ctx);
    return add_word_held(ctx, word);
}

int32_t context_add_word_value(NodeRef ctx, const Cell* word, const Cell* value) {
    Cell v = *value;  // the source stays reachable through the caller; its cell may move
    int32_t slot;
    if (context_add_symbol(ctx, word_symbol(word), true, &slot) >= 0) return -1;
    HoldContext hold(ctx);
    append_value(ctx, v);
    return slot;
}

void context_put_word_value(NodeRef ctx, const Cell* word, const Cell* value) {
    Cell v = *value;
    int32_t slot;
    if (context_add_symbol(ctx, word_symbol(word), true, &slot) >= 0) {
        context_values(ctx)[slot] = v;
        return;
    }
    HoldContext hold(ctx);
    append_value(ctx, v);
}

bool context_collect_set_words(NodeRef ctx, Cell* block) {
    NodeRef node = series_node(block);
    uint32_t total = cells_in(node);
    if (series_index(block) > total) series_set_index(block, total);
    // Most blocks set words the context has (an object made from a
    // prototype): looking them up allocates nothing, so nothing is held.
    const Cell* cells = node_buffer(node)->cells();
    uint32_t i = series_index(block);
    while (i < total && (!cell_is(cells + i, T_SET_WORD) || context_find_symbol(ctx, word_symbol(cells + i), true) >= 0))
        ++i;
    if (i == total) return false;
    uint32_t before = context_word_count(ctx);
    HoldContext hold(ctx);  // once for the walk: holding costs more than adding a word
    for (uint32_t i = series_index(block); i < cells_in(node); ++i) {
        Cell w = node_buffer(node)->cells()[i];
        if (cell_is(&w, T_SET_WORD)) add_word_held(ctx, &w);
    }
    return context_word_count(ctx) > before;
}

Cell* context_get_symbol_value(int32_t symbol, NodeRef ctx) {
    if (context_on_stack(ctx)) ctx = global_ctx;
    int32_t slot = context_find_symbol(ctx, symbol, true);
    TEV_ASSERT(slot >= 0 && "callers ask only for words known to be there");
    return context_values(ctx) + slot;
}


int32_t context_bind_word(NodeRef ctx, Cell* word) { return bind_word(ctx, word); }

void context_bind_block(const Cell* block, NodeRef ctx, bool self_flag, NodeRef inner) {
    self_symbol();  // interned before the walk: the walk must not allocate
    bind_memo.begin();
    BindTarget target(ctx, bind_memo);
    if (!inner) {
        bind_list(series_node(block), series_index(block), target, self_flag, nullptr);
        return;
    }
    inner_bind_memo.begin();
    BindTarget inner_target(inner, inner_bind_memo);
    bind_list(series_node(block), series_index(block), target, self_flag, &inner_target);
}

void context_bind_block_from(const Cell* block, NodeRef ctx, NodeRef twin) {
    self_symbol();
    bind_memo.begin();
    BindTarget target(ctx, bind_memo);
    if (twin && context_cell_table(context_cell(twin)) == context_cell_table(context_cell(ctx))) target.twin = twin;
    bind_list(series_node(block), series_index(block), target, true, nullptr);
}

// ---------------------------------------------------------------- the global context

int32_t self_symbol() {
    static int32_t id = 0;
    if (!id) id = symbol_from_cstring("self");
    return id;
}

Cell word_intern_global(int32_t symbol, bool nocase, bool keep_spelling) {
    int32_t slot;
    int32_t found = context_add_symbol(global_ctx, symbol, nocase, &slot);
    Cell word = *context_word_at(global_ctx, uint32_t(slot));
    if (found < 0) {
        if (symbol_alias_raw(symbol) > 0) {
            // A case variant shares the slot of the spelling met first.
            int32_t shared = context_find_symbol(global_ctx, symbol, true);
            word_set_index(&word, shared);
            word_set_index(context_word_at(global_ctx, uint32_t(slot)), shared);
        }
        Cell unset;
        set_unset(&unset);
        append_value(global_ctx, unset);
        return word;
    }
    if (nocase && keep_spelling && word_symbol(&word) != symbol) word_set_symbol(&word, symbol);
    return word;
}

Cell word_from_cstring(const char* name) {
    return word_intern_global(symbol_from_cstring(name), true, true);
}

Cell refinement_from_cstring(const char* name) {
    Cell r;
    cell_init(&r, T_REFINEMENT);
    word_set_symbol(&r, symbol_from_cstring(name));
    word_set_index(&r, WORD_NO_INDEX);
    return r;
}

// Every raised error names its call by a word looked up in the context the
// call was found in, and an argument of the wrong type by a global word:
// mostly the same words over and over, so each lookup tries the slot it last
// found first. A context never holds two words of one exact symbol, so a word
// of the symbol at that slot is the one the table would find, even when the
// node was renumbered or is another context by now.
namespace {
struct LastLookup { NodeRef ctx; int32_t symbol; uint32_t slot; };
LastLookup last_call_word, last_global_word;

// The word of the exact symbol in ctx, or null; the caller copies it before
// anything allocates.
__attribute__((always_inline)) inline const Cell* find_exact_word(LastLookup& last, NodeRef ctx, int32_t symbol) {
    if (ctx == last.ctx && symbol == last.symbol && last.slot < context_word_count(ctx)) {
        const Cell* w = context_word_at(ctx, last.slot);
        if (word_symbol(w) == symbol) return w;
    }
    int32_t slot = context_find_symbol(ctx, symbol, false);
    if (slot < 0) return nullptr;
    last = {ctx, symbol, uint32_t(slot)};
    return context_word_at(ctx, uint32_t(slot));
}
}  // namespace

Cell word_from_symbol(int32_t symbol) {
    const Cell* w = find_exact_word(last_global_word, global_ctx, symbol);
    return w ? *w : word_intern_global(symbol, false, false);
}

Cell word_lookup_in_context(NodeRef ctx, int32_t symbol) {
    const Cell* w = find_exact_word(last_call_word, ctx, symbol);
    return w ? *w : word_from_symbol(symbol);
}

// ---------------------------------------------------------------- word values

Cell* word_get_value_in(const Cell* word_in, NodeRef ctx) {
    Cell w = *word_in;  // interning self (once) may move the word's block
    const Cell* word = &w;
    int32_t index = word_index(word);
    if (index == -1) {
        if (word_symbol(word) == self_symbol() && word_context(word)) return context_self(word_context(word));
        raise_error(err::script::no_value, word);
    }
    if (!ctx || !context_has_values(ctx)) raise_error(err::script::not_in_context, word);
    if (context_on_stack(ctx)) {
        Cell* arg = context_stack_args(ctx) + index;
        if (uint32_t(index) >= context_word_count(ctx) || arg >= vstack.top)
            raise_error(err::script::not_in_context, word);
        return arg;
    }
    if (uint32_t(index) >= context_value_count(ctx)) raise_error(err::script::no_value, word);
    return context_values(ctx) + index;
}

Cell* word_get_value(const Cell* word) { return word_get_value_in(word, word_context(word)); }

void word_set_value_in(Cell* word, const Cell* value, NodeRef ctx, bool notify) {
    Cell w = *word, v = *value;
    if (!ctx) raise_error(err::script::not_defined, &w);
    int32_t index = word_index(&w);
    if (index == -1) {
        index = context_find_symbol(ctx, word_symbol(&w), false);
        if (index < 0) {
            // A function context has exactly its arguments: a new word there
            // would have its value written past them.
            if (context_on_stack(ctx)) raise_error(err::script::not_defined, &w);
            index = context_add_word(ctx, &w);
            if (on_value_stack(word)) word_set_index(word, index);
        } else {
            word_set_index(word, index);
        }
        word_set_index(&w, index);
    }
    // Nothing below allocates until the notifier runs: the context's cells are read once.
    if (!context_has_values(ctx)) raise_error(err::script::not_defined, &w);
    const Cell* cc = context_cell(ctx);
    if (cc->header & CTX_ON_STACK) {
        Cell* arg = context_stack_args(ctx) + index;
        if (uint32_t(index) >= context_word_count(ctx) || arg >= vstack.top)
            raise_error(err::script::not_defined, &w);
        *arg = v;
        return;
    }
    if (uint32_t(index) >= context_value_count(ctx)) raise_error(err::script::not_defined, &w);
    if (context_kind(ctx) == CTX_KIND_OBJECT) context_mark_changed(ctx, uint32_t(index));
    Cell* slot = context_values(ctx) + index;
    if (notify && change_notifier && object_handlers(cc + 1 /* the self cell */)) {
        context_store_notifying(ctx, uint32_t(index), &w, &v);
        return;
    }
    *slot = v;
}

void context_store_notifying(NodeRef ctx, uint32_t index, const Cell* word, const Cell* value) {
    StackScope scope;
    Cell w = *word, v = *value;
    // The five cells' room tested once: the pushes one by one would raise
    // the same overflow for the same top.
    if (vstack.top + 5 >= vstack.end) raise_stack_overflow();
    Cell* self = vstack.top;
    vstack.top += 5;
    self[0] = *context_self(ctx);
    set_unset(self + 1);  // the handler's place
    self[2] = w;
    self[3] = context_values(ctx)[index];
    self[4] = v;
    context_values(ctx)[index] = v;
    change_notifier(self, self + 2, self + 3, self + 4);
}

void word_set_value(Cell* word, const Cell* value) { word_set_value_in(word, value, word_context(word), true); }

void context_set_change_notifier(ChangeNotifyFn fn) { change_notifier = fn; }
ChangeNotifyFn context_change_notifier() { return change_notifier; }

}  // namespace tev
