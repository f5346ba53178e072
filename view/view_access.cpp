// Reading the GUI's objects from C++ by field name.
#include "view/view_access.h"
#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "datatypes/object.h"
#include "interpreter/interpreter.h"
#include "runtime/autoload.h"
#include "runtime/context_table.h"
#include "runtime/symbols.h"

namespace tev::view {

Cell* object_field_named(const Cell* object, const char* name) {
    if (!cell_is(object, T_OBJECT)) return nullptr;
    return object_field(object, symbol_from_cstring(name));
}

bool view_object(Cell* out) {
    // The GUI engine is made on its first use, this one included.
    if (autoload_pending) autoload(symbol_from_cstring("view"));
    Cell sys = word_from_cstring("system");
    const Cell* system = word_value_plain(&sys);
    if (!system) return false;
    const Cell* v = object_field_named(system, "view");
    if (!v || !cell_is(v, T_OBJECT)) return false;
    *out = *v;
    return true;
}

bool view_object_field(const char* name, Cell* out) {
    Cell view;
    if (!view_object(&view)) return false;
    const Cell* f = object_field_named(&view, name);
    if (!f) return false;
    *out = *f;
    return true;
}

bool face_state(const Cell* face, Cell* state) {
    const Cell* s = object_field_named(face, "state");
    if (!s || !cell_is(s, T_BLOCK)) return false;
    *state = *s;
    return true;
}

bool face_window_handle(const Cell* face, uint32_t* handle) {
    Cell state;
    if (!face_state(face, &state) || block_length(&state) < 1) return false;
    const Cell* h = block_at(&state, 0);
    if (!cell_is(h, T_HANDLE) || handle_value(h) == 0) return false;
    *handle = handle_value(h);
    return true;
}

bool face_type_is(const Cell* face, const char* spelling) {
    const Cell* t = object_field_named(face, "type");
    return t && type_is_word(cell_type(t)) &&
           symbol_resolve_alias(word_symbol(t)) == symbol_resolve_alias(symbol_from_cstring(spelling));
}

void unlink_from_parent_of(const Cell* face, const char* facet) {
    const Cell* owner = object_field_named(face, facet);
    if (!owner || !cell_is(owner, T_OBJECT)) return;
    const Cell* parent = object_field_named(owner, "parent");
    if (!parent || !cell_is(parent, T_BLOCK)) return;
    // The language level keeps the block at its tail: walk it from its head.
    Cell block = *parent;
    series_set_index(&block, 0);
    NodeRef ctx = object_context(face);
    uint32_t n = block_length(&block);
    for (uint32_t i = n; i-- > 0;) {
        const Cell* v = block_at(&block, i);
        if (cell_is(v, T_OBJECT) && object_context(v) == ctx) {
            // Shift the rest down over it: no allocation, the block keeps its node.
            Cell* head = block_head(&block);
            for (uint32_t j = i; j + 1 < n; ++j) head[j] = head[j + 1];
            block_remove_last(&block);
            --n;
        }
    }
    if (Cell* p = object_field_named(owner, "parent"); p && series_index(p) > n) series_set_index(p, n);
}

}  // namespace tev::view
