// object!: a value naming a context of its own whose words are the fields.
// Cell: w1 the context node, w2 the class id, w3 the change-handler record (0: none),
// a 2-cell block describing on-change* and on-deep-change*.
#pragma once
#include <cstdint>
#include "runtime/cell.h"
#include "runtime/context_table.h"

namespace tev {

// The change-handler record: cell 0 for on-change*, cell 1 for on-deep-change*,
// each a pair!-typed cell whose word 1 holds the handler's field position in
// its upper 16 bits (0xFFFF: absent) and its local slot count in the lower 16.
constexpr uint32_t HANDLER_ABSENT = 0xFFFF;
inline void handler_entry_set(Cell* e, int32_t position, uint32_t locals) {
    cell_init(e, T_PAIR);
    e->w1 = (position < 0 ? HANDLER_ABSENT << 16 : uint32_t(position) << 16) | (locals & 0xFFFF);
}
inline int32_t handler_entry_position(const Cell* e) {
    uint32_t pos = e->w1 >> 16;
    return pos == HANDLER_ABSENT ? -1 : int32_t(pos);
}

int32_t object_new_class_id();
// Pushes a new object of `type` (object!, error!) on a fresh context with the
// words of `proto_ctx` (0: none) and room for `slots`; its self cell refers to it.
Cell* object_push_new(TypeId type, NodeRef proto_ctx, uint32_t slots);
// make object! / make an-object: collects the set-words of spec, binds and
// evaluates it. Pushes the object; check pending_exit afterwards.
Cell* object_make(const Cell* proto, const Cell* spec);
// Reads the object's (rooted) on-change* and on-deep-change* fields into its
// change-handler record; a handler field that holds no function raises bad-field-set.
void object_finish_handlers(Cell* obj);
// The field's value cell, or nullptr when the object has no such field.
Cell* object_field(const Cell* obj, int32_t symbol);
// The field cell a one-step path reads or sets over obj (an object!) for key,
// when the step is no more than a copy: key a word kind a path accepts, naming
// a field (any case). For a set, also only while the object has no change
// handlers; the field is then marked as set and the caller stores into it
// before the next allocation. nullptr otherwise: the path action decides.
Cell* object_path_field(const Cell* obj, const Cell* key, bool setting);

// The field cells paths last reached, by context and name, kept while no
// buffer moved: the context's cells are then where they were, so a path
// over an object it met before (a face's facets, one after another) reads
// no context cell and no table. A set finds there all it needs: the
// context's first cell holds the changed markers (changed_bit: the field's,
// 0 for a field past them), the next is the self cell, whose handlers are
// read at each set (an object gains them at the end of its make, after its
// spec's own sets may have filled an entry). Those of the self cell are the
// handlers that run, as for any assignment to the field: an object value
// copied before its record was built holds none.
struct PathFieldEntry {
    uint64_t epoch;
    NodeRef context;
    int32_t symbol;
    Cell* context_cell;
    uint32_t slot;
    uint32_t changed_bit;
    Cell* cell() const { return context_cell + CTX_VALUES_AT + slot; }
};
extern PathFieldEntry path_fields[64];
inline PathFieldEntry& path_field_entry(NodeRef ctx, int32_t symbol) {
    return path_fields[((ctx * 0x9E3779B1u) ^ uint32_t(symbol)) & 63];
}
inline bool path_field_hit(const PathFieldEntry& e, NodeRef ctx, int32_t symbol) {
    return e.epoch == buffer_epoch && e.context == ctx && e.symbol == symbol;
}
// The set a one-step path makes over obj when object_path_field leaves it to
// the change handlers: the field stored and its handlers run, as the path
// action would, without the action's step. False, having done nothing, when
// the object has no handlers or key names no field: the action decides then.
bool object_path_set_watched(const Cell* obj, const Cell* key, const Cell* value);
// Its set once the field is known (slot of the object context ctx, whose
// object has change handlers): the field marked, stored, and the handlers run.
void object_field_set_watched(NodeRef ctx, uint32_t slot, const Cell* value);
// Pushes a block of copies of the field values.
Cell* object_values_block(const Cell* obj);
// The `set` native on an object: a block or object value goes field by field,
// anything else to every field.
void object_set_words(const Cell* obj, const Cell* value, bool any, bool only, bool some);
// Calls the object's on-change* (when it has one) with the word, old and new value.
void object_fire_on_change(const Cell* obj, const Cell* word, const Cell* old_value, const Cell* new_value);
// A C++ stand-in for a family of change handlers (the GUI's faces): asked with
// the object's handler function before it is called, it answers true when it
// has done all the handler would do for this change, which is then not called.
// It answers false, having changed nothing, for every other handler and change.
// `word` is bound to the object; all cells live on the value stack.
using ChangeShortcut = bool (*)(const Cell* obj, const Cell* handler, const Cell* word, const Cell* old_value,
                                const Cell* new_value);
// The same before an on-deep-change* call: the owner, its handler, the field word.
using DeepChangeShortcut = bool (*)(const Cell* owner, const Cell* handler, const Cell* word);
extern ChangeShortcut object_change_shortcut;
extern DeepChangeShortcut object_deep_change_shortcut;
// The fields as "word: value" (handler fields only with all): with indent_on each on
// its own line at `level` (after a leading line feed when asked), else separated by
// line feeds (blanks with flat). Returns the limit left.
int32_t object_mold_body(const Cell* obj, Cell* out, bool only, bool all, bool flat, int32_t limit,
                         bool indent_on, int32_t level, bool leading_newline);
// `construct`: fields from an unevaluated spec; the logic words are evaluated unless only.
Cell* object_construct(const Cell* spec, const Cell* proto, bool only);

}  // namespace tev
