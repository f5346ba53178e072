// Kept layouts of rich-text faces.
#include "view/kept_layout.h"
#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "datatypes/string.h"
#include "runtime/compare_ops.h"
#include "runtime/handles.h"
#include "runtime/value_stack.h"
#include "view/face_model.h"

namespace tev::view {

namespace {

// The table slot of a layout of `kind` named by `handles`, or -1.
int32_t kept_slot(const Cell* handles, uint32_t kind) {
    if (!kind || !handles || !cell_is(handles, T_BLOCK) || block_length(handles) < 4) return -1;
    const Cell* h = block_at(handles, 0);
    if (!cell_is(h, T_HANDLE) || handle_kind(h) != HANDLE_RICH_TEXT) return -1;
    int32_t slot = int32_t(h->w3);
    if (slot < 0 || uint32_t(slot) >= handle_table_capacity()) return -1;
    uint32_t flags = handle_table_flags(slot);
    return !(flags & HANDLE_FREE) && (flags & HANDLE_KIND_MASK) == kind ? slot : -1;
}

Cell* handles_of(const Cell* box) { return face_extra_named(box, "handles"); }

}  // namespace

void* kept_layout(const Cell* box, uint32_t kind) {
    int32_t slot = kept_slot(handles_of(box), kind);
    return slot < 0 ? nullptr : handle_table_pointer(slot);
}

bool layout_stale(const Cell* box, const Cell* text) {
    const Cell* handles = handles_of(box);
    if (!handles || !cell_is(handles, T_BLOCK) || block_length(handles) == 0) return true;
    uint32_t n = block_length(handles);
    const Cell* last = block_at(handles, n - 1);
    if (!cell_is(block_at(handles, 0), T_HANDLE) || (cell_is(last, T_LOGIC) && get_logic(last))) return true;
    const Cell* laid_out = n >= 3 ? block_at(handles, 2) : nullptr;
    return laid_out && cell_is(laid_out, T_STRING) && string_compare_text(laid_out, text, CMP_STRICT_EQUAL, false) != 0;
}

bool keep_layout(Cell* box, uint32_t kind, const std::function<void*(const Cell* text)>& make) {
    const Cell* text = face_field(box, FACE_TEXT);
    if (!handles_of(box) || !text || !cell_is(text, T_STRING)) return false;
    StackScope scope;
    Cell* copy = string_push(string_length(text));
    string_concatenate(copy, face_field(box, FACE_TEXT), -1, 0, CONCAT_APPEND);
    if (kept_slot(handles_of(box), kind) < 0) {
        Cell* fresh = block_push_new(4);
        Cell v;
        set_none(&v);
        for (int i = 0; i < 3; ++i) block_append(fresh, &v);
        set_logic(&v, true);
        block_append(fresh, &v);
        *handles_of(box) = *fresh;
    }
    void* layout = make(copy);
    // Nothing allocates from here on: a new slot is marked only once its
    // handle is in the block.
    Cell* handles = handles_of(box);
    *block_at(handles, 2) = *copy;
    set_logic(block_at(handles, 3), false);
    int32_t slot = kept_slot(handles, kind);
    if (!layout) {
        if (slot >= 0) handle_table_free(slot, true);
        set_none(block_at(handles, 0));
        return false;
    }
    if (slot >= 0) {
        handle_table_replace(slot, layout);
    } else {
        slot = handle_table_alloc(layout, kind);
        if (slot < 0) {
            handle_table_release(kind, layout);
            set_none(block_at(handles, 0));
            return false;
        }
        Cell* h = block_at(handles, 0);
        handle_make_cell(h, uint32_t(slot), HANDLE_RICH_TEXT);
        handle_set(h, HANDLE_RICH_TEXT, uint32_t(slot), slot);
    }
    return true;
}

}  // namespace tev::view
