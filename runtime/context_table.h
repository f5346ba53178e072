// Contexts: a table of words paired with their values; the global context, every object and every function call have one.
//
// A context is the node of a series of cells: cell 0 the context! cell (word 1
// the word table, a kind-2 hash table whose key block holds one word! per slot
// in slot order; word 2, for a function context, the value stack position of
// the running call's first argument + 1, 0 when no call runs; word 3, in an
// object's context, the changed markers of its first 32 slots), cell 1 the
// self cell (the owner's value), then the values in slot order unless they
// live on the value stack. Values in the context's own series make an object
// one allocation (its word table is mostly shared, see below), and the
// collector marks them as the series' cells.
//
// An object made from another of at most 32 words uses the other's word table
// until a word is added to either: most objects are made from a prototype and
// never gain a word, and the table with its hash index was most of their
// memory. A shared table's words may be bound to the context that made it, so
// a word handed out of a context is bound to it first (context_word), and every
// writer that adds a word takes its own copy first. Values are never shared.
// Cell* results point into series buffers: valid until the next allocation.
#pragma once
#include <cstdint>
#include "runtime/cell.h"
#include "runtime/hash_table.h"
#include "runtime/memory.h"

namespace tev {

constexpr int CTX_KIND_SHIFT = 11;
constexpr uint32_t CTX_KIND_MASK = 3u << CTX_KIND_SHIFT;
constexpr uint32_t CTX_ON_STACK = 0x400000;   // values live on the value stack
constexpr uint32_t CTX_OBJECT = 0x1000000;    // an object's context
constexpr uint32_t CTX_WORDS_SHARED = 0x800000;  // the word table may be another context's too
// The changed markers of slots below this live in the context cell, so objects
// of at most this many words can share a word table.
constexpr uint32_t CTX_CHANGED_BITS = 32;
enum ContextKind : int { CTX_KIND_GLOBAL = 0, CTX_KIND_FUNCTION = 1, CTX_KIND_OBJECT = 2 };

// Start-up, after the symbol table block exists.
void global_context_init();
NodeRef global_context();

// Inline: field access and binding read these once per word or path step.
inline Cell* context_cell(NodeRef ctx) { return node_buffer(ctx)->cells(); }
inline Cell* context_self(NodeRef ctx) { return node_buffer(ctx)->cells() + 1; }
inline int context_kind(NodeRef ctx) { return int((context_cell(ctx)->header & CTX_KIND_MASK) >> CTX_KIND_SHIFT); }
inline bool context_on_stack(NodeRef ctx) { return (context_cell(ctx)->header & CTX_ON_STACK) != 0; }
// Whether the values can be read: always, but for a function context whose
// call is not running.
inline bool context_has_values(NodeRef ctx) {
    const Cell* c = context_cell(ctx);
    return !(c->header & CTX_ON_STACK) || context_cell_values(c) != 0;
}
// The cells before a context's values.
constexpr uint32_t CTX_VALUES_AT = 2;
// The values of a context that keeps them off the value stack, in slot order.
inline Cell* context_values(NodeRef ctx) { return node_buffer(ctx)->cells() + CTX_VALUES_AT; }
inline uint32_t context_value_count(NodeRef ctx) { return node_buffer(ctx)->cell_count() - CTX_VALUES_AT; }
// The word table's key block.
inline NodeRef context_words_node(NodeRef ctx) { return hash_table_desc(context_cell_table(context_cell(ctx)))->key_block; }
inline uint32_t context_word_count(NodeRef ctx) {
    SeriesBuffer* b = node_buffer(context_words_node(ctx));
    return (b->tail - b->head) / sizeof(Cell);
}
// Word n as stored: its symbol and slot are the context's, its binding may be
// another context's (a shared table). Read symbols through it; hand words out
// through context_word.
inline Cell* context_word_at(NodeRef ctx, uint32_t n) { return node_buffer(context_words_node(ctx))->cells() + n; }
// Word n bound to ctx, without the changed marker.
inline Cell context_word(NodeRef ctx, uint32_t n) {
    Cell w = *context_word_at(ctx, n);
    w.header &= ~FLAG_SLOT_SET;
    word_set_context(&w, ctx);
    return w;
}
// An object field's changed marker: set by an assignment, cleared by make and
// by modify.
inline bool context_slot_changed(NodeRef ctx, uint32_t n) {
    if (n < CTX_CHANGED_BITS) return (context_cell(ctx)->w3 >> n) & 1;
    return cell_has_flag(context_word_at(ctx, n), FLAG_SLOT_SET);
}
inline void context_mark_changed(NodeRef ctx, uint32_t n) {
    if (n < CTX_CHANGED_BITS) context_cell(ctx)->w3 |= 1u << n;
    else cell_set_flag(context_word_at(ctx, n), FLAG_SLOT_SET);  // never a shared table: it has more words
}
void context_clear_changed(NodeRef ctx);
// A function context's arguments: set by the interpreter around a call (nullptr: none).
void context_set_stack_args(NodeRef ctx, Cell* first_arg);
Cell* context_stack_args(NodeRef ctx);

// source: a context whose words the new one starts with, or 0: an object's
// context shares an object source's table of at most CTX_CHANGED_BITS words,
// any other gets a copy bound to it. Both start with the source's changed markers.
NodeRef context_make(uint32_t slots, bool on_stack, bool object, NodeRef source, int kind);
// An object context on the word table of source, an object context of n
// words (1 to CTX_CHANGED_BITS: context_make shares no more), its values for
// the caller to fill before anything else allocates; no field marked
// changed, or (_marked) those marked in source.
NodeRef context_make_unfilled(NodeRef source, uint32_t n);
NodeRef context_make_unfilled_marked(NodeRef source, uint32_t n);
// One slot per word, get-word, lit-word and refinement of the spec block (case
// variants of a word already there add nothing).
NodeRef context_make_from_spec(const Cell* spec, bool on_stack, bool object, int kind);
// A new context for an object! or function value, with the old one's words;
// the value then refers to it (so it must be a cell that does not move: on
// the value stack or a RootCell).
NodeRef context_clone(Cell* value, int kind);

int32_t context_find_symbol(NodeRef ctx, int32_t symbol, bool nocase);
// The existing slot, or -1 after appending a word bound to the context (its slot
// in *out_index). The word has no value slot yet: see context_fill_values.
int32_t context_add_symbol(NodeRef ctx, int32_t symbol, bool nocase, int32_t* out_index);
// Gives each word of a context made empty and filled by context_add_symbol its
// value slot, unset: as many values as words, so that the
// collector marks what is stored there (nothing for a context on the stack).
void context_fill_values(NodeRef ctx);
// The word's slot (nocase), added with an unset value when absent.
int32_t context_add_word(NodeRef ctx, const Cell* word);
// Adds the word with a copy of value when absent: its new slot; -1 when present (nothing changed).
int32_t context_add_word_value(NodeRef ctx, const Cell* word, const Cell* value);
void context_put_word_value(NodeRef ctx, const Cell* word, const Cell* value);
// Adds every set-word of the block from its index (clamped to the tail, and
// written back) on; true when the context gained words.
bool context_collect_set_words(NodeRef ctx, Cell* block);
// The value cell of a symbol known to be present (nocase); a function context
// stands for the global one.
Cell* context_get_symbol_value(int32_t symbol, NodeRef ctx);
// Binds the word to ctx when ctx has its symbol (nocase): the slot, else -1 (word unchanged).
int32_t context_bind_word(NodeRef ctx, Cell* word);
// Deep binding of the block's words from its index on; nested lists too,
// each list once however often it contains itself. With self_flag, the word
// `self` reaches the context's self cell. With an inner context, the block is
// bound as if to ctx and then to inner, in one walk.
void context_bind_block(const Cell* block, NodeRef ctx, bool self_flag, NodeRef inner = 0);
// context_bind_block(block, ctx, true) where ctx may share the word table of
// twin (a context made from it): the words bound to twin then move to ctx
// without a lookup.
void context_bind_block_from(const Cell* block, NodeRef ctx, NodeRef twin);

// ---------------------------------------------------------------- words and values

// The word for a symbol in the global context (added when absent). A word
// bound to the global context holds nothing the collector must keep, so it is
// returned by value.
Cell word_intern_global(int32_t symbol, bool nocase, bool keep_spelling);
Cell word_from_symbol(int32_t symbol);
// The word of a NUL-terminated UTF-8 name in the global context (added when
// absent); a case variant keeps its spelling and shares the first spelling's slot.
Cell word_from_cstring(const char* name);
Cell refinement_from_cstring(const char* name);  // unbound
Cell word_lookup_in_context(NodeRef ctx, int32_t symbol);
int32_t self_symbol();

Cell* word_get_value_in(const Cell* word, NodeRef ctx);
Cell* word_get_value(const Cell* word);
// Sets the word's slot. When an object's change handler runs (notify) the
// values may have moved, so no slot address is handed back: read it again.
void word_set_value_in(Cell* word, const Cell* value, NodeRef ctx, bool notify);
void word_set_value(Cell* word, const Cell* value);
// The store of an object's field `index` (word: its word) while its self cell
// has change handlers: value stored, then the notifier called. The caller has
// checked the slot and marked it changed.
void context_store_notifying(NodeRef ctx, uint32_t index, const Cell* word, const Cell* value);

// The object layer's on-change* caller: self, word, old value, new value, all on
// the value stack, the last three in turn (the handler's arguments as they
// lie), the cell below the word free for the handler itself.
using ChangeNotifyFn = void (*)(Cell* self, Cell* word, Cell* old_value, Cell* new_value);
void context_set_change_notifier(ChangeNotifyFn fn);
ChangeNotifyFn context_change_notifier();

}  // namespace tev
