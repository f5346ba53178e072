// A rich-text face keeps its laid-out text in the handle table, named by the
// first value of its `handles` block: [layout target text-copy stale?]. Every
// back end keeps it the same way; only what a layout is differs (its kind's
// release routine frees it when the slot is reused or no longer marked).
#pragma once
#include <cstdint>
#include <functional>
#include "runtime/cell.h"

namespace tev::view {

// The layout of `kind` the face's `handles` names, or nullptr (no block, no
// handle, a freed slot or one of another kind).
void* kept_layout(const Cell* box, uint32_t kind);

// The face's layout is to be made again: its `handles` names none, asks for
// it (last value true), or was made from another text than `text`, the
// face's own (a text changed in place tells no one).
bool layout_stale(const Cell* box, const Cell* text);

// Lays the face's text out again and keeps the result: `make` gets a copy of
// the face's `text` (rooted) and answers the new layout, or nullptr when the
// system refused it (the block then names none, so nothing uses a layout that
// failed). A block that already names a layout keeps its table slot for the
// new one. `make` may allocate (the copy and the block are rooted) and may
// raise: then nothing changes. Nothing is done when the
// face has no `handles` or no string `text`; false then and on refusal.
bool keep_layout(Cell* box, uint32_t kind, const std::function<void*(const Cell* text)>& make);

}  // namespace tev::view
