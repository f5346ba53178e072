// A rich-text face keeps its laid-out text in the handle table, named by the
// first value of its `handles` block: [layout target text-copy stale?]. The
// view layer keeps what a back end's `layout_text` made (a LaidOutText, freed
// when the slot is reused or no longer marked) and answers the metrics
// queries from it, so every back end keeps and answers the same way.
#pragma once
#include <cstdint>
#include <functional>
#include "runtime/cell.h"
#include "view/backend.h"

namespace tev::view {

// The face has a `handles` field to keep its layout in.
bool keeps_layout(const Cell* box);

// The layout the face's `handles` names, or nullptr (no block, no handle, a
// freed slot or one of another kind).
LaidOutText* kept_layout(const Cell* box);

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
bool keep_layout(Cell* box, const std::function<LaidOutText*(const Cell* text)>& make);

// The face laid out afresh by the back end and kept as above (the natives
// made for its font kept in the font); its layout, or nullptr when the face
// keeps none. `box` is rooted; raises as its runs do (draw-invalid).
LaidOutText* lay_out_text_box(Cell* box);

// A metrics query (codes 0 to 6, view/text_metrics.h) on a rich-text face
// with a string `text`, into *out: from its kept layout, made first when
// stale; a face with no `handles` to keep one in is laid out for the query.
// None when the system lays out nothing.
void text_box_query(Cell* box, const Cell* arg, int32_t code, Cell* out);

// The visual lines each of the first `count` strings of `lines` (from its
// index) takes in the rich-text face `box`, appended to the integer vector
// *counts (rooted): what setting each one's head as the face's text in turn
// and asking text_box_query for the line count gives, the face left as that
// leaves it, holding the last one. The lines before the last are laid out
// and dropped: a long paste measures thousands. False, with the counts so
// far, when the system lays out nothing; invalid-arg for a value that is not
// a string!.
bool text_box_line_counts(Cell* box, const Cell* lines, uint32_t count, Cell* counts);

}  // namespace tev::view
