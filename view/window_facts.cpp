// What a window's own messages read of its face, the screen it moves to and
// the views it lays out again: decided here, so a back end gets numbers and
// views and every platform follows one rule.
#include <algorithm>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "runtime/value_stack.h"
#include "view/backend.h"
#include "view/face_ids.h"
#include "view/face_model.h"
#include "view/view_access.h"

namespace tev::view {

// Resolves the face by id and reads what its window's messages need: whether it has a state,
// whether parent is an object, whether offset and size are pairs (their coordinates read through
// facet_xy), and the window handle of the selected face as focus.
WindowFacets window_facets(uint32_t face_id) {
    WindowFacets out;
    StackScope scope;
    Cell* face = stack_push();
    // An id that names no face returns `out` as WindowFacets constructs it, with nothing read.
    if (!face_of_id(face_id, face)) return out;
    Cell state;
    out.has_state = face_state(face, &state);
    const Cell* parent = face_field(face, FACE_PARENT);
    out.parent_is_face = parent && cell_is(parent, T_OBJECT);
    const Cell* offset = face_field(face, FACE_OFFSET);
    out.offset_is_pair = offset && cell_is(offset, T_PAIR);
    facet_xy(offset, &out.x, &out.y);
    const Cell* size = face_field(face, FACE_SIZE);
    out.size_is_pair = size && cell_is(size, T_PAIR);
    facet_xy(size, &out.width, &out.height);
    const Cell* sel = face_field(face, FACE_SELECTED);
    // Focus is set only when `selected` holds an object that has a window handle.
    if (sel && cell_is(sel, T_OBJECT)) face_window_handle(sel, &out.focus);
    return out;
}

namespace {

// Takes the face (by identity) out of a pane in place.
void remove_from_pane(const Cell* pane, NodeRef face) {
    Cell block = *pane;
    uint32_t n = block_length(&block);
    // Matches by context node and stops at the first match, so only one occurrence is removed.
    for (uint32_t i = 0; i < n; ++i) {
        const Cell* v = block_at(&block, i);
        if (cell_is(v, T_OBJECT) && object_context(v) == face) {
            block_remove_at(&block, i);
            return;
        }
    }
}

}  // namespace

// Moves the face into the pane of the screen whose state begins with a handle equal to `monitor`,
// and makes that screen its parent.
void window_on_monitor(uint32_t face_id, uint32_t monitor) {
    StackScope scope;
    Cell* face = stack_push();
    if (!face_of_id(face_id, face)) return;
    Cell* screens = stack_push();
    Cell* target = stack_push();
    bool found = false;
    if (view_object_field("screens", screens) && cell_is(screens, T_BLOCK)) {
        // The loop ends at the first match, leaving `target` holding that screen.
        for (uint32_t i = 0; i < block_length(screens) && !found; ++i) {
            *target = *block_at(screens, i);
            Cell state;
            found = cell_is(target, T_OBJECT) && face_state(target, &state) && block_length(&state) > 0 &&
                    cell_is(block_at(&state, 0), T_HANDLE) && handle_value(block_at(&state, 0)) == monitor;
        }
    }
    const Cell* parent = face_field(face, FACE_PARENT);
    // Nothing changes when no screen matches, the parent is not an object, or the face already
    // sits under the matching screen.
    if (!found || !parent || !cell_is(parent, T_OBJECT) || object_context(parent) == object_context(target)) return;
    const Cell* old_pane = face_field(parent, FACE_PANE);
    if (old_pane && cell_is(old_pane, T_BLOCK)) remove_from_pane(old_pane, object_context(face));
    Cell* new_pane = stack_push();
    const Cell* pane = face_field(target, FACE_PANE);
    if (pane && cell_is(pane, T_BLOCK)) {
        *new_pane = *pane;
    } else {
        // A screen with no pane block gets a new block, stored in its pane field before the face
        // is appended.
        block_make(new_pane, 4);
        if (Cell* f = face_field(target, FACE_PANE)) *f = *new_pane;
    }
    block_append(new_pane, face);
    if (Cell* f = face_field(face, FACE_PARENT)) *f = *target;
}

namespace {

// `views` collects the views in walk order; `fonts_seen` holds each font object met so far.
struct LayOutWalk {
    std::vector<ViewToLayOut> views;
    std::vector<NodeRef> fonts_seen;  // font! objects by context node
};

// Visits the pane depth-first, each face before its own pane, with depth one higher per level; a
// face with no window handle is skipped along with everything under it. For a pane [a [b] c], the
// order is a (depth 0), b (depth 1), then c (depth 0).
void walk_pane(LayOutWalk& walk, const Cell* owner, uint32_t depth) {
    const Cell* p = face_field(owner, FACE_PANE);
    if (!p || !cell_is(p, T_BLOCK)) return;
    StackScope scope;
    Cell* pane = stack_push_copy(p);
    Cell* face = stack_push();
    for (uint32_t i = 0; i < block_length(pane); ++i) {
        *face = *block_at(pane, i);
        if (!cell_is(face, T_OBJECT)) continue;
        ViewToLayOut v;
        if (!face_window_handle(face, &v.window)) continue;
        v.face_id = face_id_of(face);
        v.depth = depth;
        facet_xy(face_field(face, FACE_OFFSET), &v.x, &v.y);
        v.sized = facet_xy(face_field(face, FACE_SIZE), &v.width, &v.height);
        const Cell* font = face_field(face, FACE_FONT);
        if (font && cell_is(font, T_OBJECT)) {
            NodeRef node = object_context(font);
            // Only the first view met with a given font object gets remake_font true; later views
            // sharing that object get false.
            v.remake_font = std::find(walk.fonts_seen.begin(), walk.fonts_seen.end(), node) == walk.fonts_seen.end();
            if (v.remake_font) walk.fonts_seen.push_back(node);
        }
        walk.views.push_back(v);
        walk_pane(walk, face, depth + 1);
    }
}

}  // namespace

// The window itself is not listed, only faces under it, starting at depth 0; an unknown id gives
// an empty list.
std::vector<ViewToLayOut> views_to_lay_out(uint32_t window_face_id) {
    LayOutWalk walk;
    StackScope scope;
    Cell* face = stack_push();
    if (face_of_id(window_face_id, face)) walk_pane(walk, face, 0);
    return std::move(walk.views);
}

}  // namespace tev::view
