// Faces as plain descriptions for the back ends' views.
#include "view/view_description.h"
#include "runtime/symbols.h"
#include "view/face_flags.h"
#include "view/face_model.h"
#include "view/text_description.h"

namespace tev::view {

namespace {

// A pair! or point2D! facet: true with its numbers; *is_pair tells which.
bool number_pair(const Cell* v, double* x, double* y, bool* is_pair) {
    *is_pair = v && cell_is(v, T_PAIR);
    return facet_xy(v, x, y);
}

bool logic_is(const Cell* v, bool which) { return v && cell_is(v, T_LOGIC) && get_logic(v) == which; }

// The facets of `facets` (bits) described into *v.
void describe(const Cell* face, uint32_t facets, ViewSpec* v) {
    face_window_handle(face, &v->window);
    v->type = face_type_symbol(face);
    v->face = face;
    if (facets & facet_bit(FACE_OFFSET))
        v->has_offset = number_pair(face_field(face, FACE_OFFSET), &v->x, &v->y, &v->offset_is_pair);
    if (facets & facet_bit(FACE_SIZE))
        v->has_size = number_pair(face_field(face, FACE_SIZE), &v->width, &v->height, &v->size_is_pair);
    if (facets & facet_bit(FACE_TEXT)) {
        const Cell* text = face_field(face, FACE_TEXT);
        v->has_text = text && type_is_string(cell_type(text));
        if (v->has_text) v->text = code_points(text);
    }
    if (facets & facet_bit(FACE_ENABLED_Q)) v->enabled = !logic_is(face_field(face, FACE_ENABLED_Q), false);
    if (facets & facet_bit(FACE_VISIBLE_Q)) v->visible = logic_is(face_field(face, FACE_VISIBLE_Q), true);
    if (facets & facet_bit(FACE_FLAGS)) v->flags = get_flags(face);
}

}  // namespace

ViewSpec view_spec_of(const Cell* face, uint32_t parent) {
    ViewSpec v;
    v.parent = parent;
    describe(face, ~0u, &v);
    return v;
}

ViewChanges view_changes_of(const Cell* face, uint32_t changed) {
    ViewChanges c;
    c.changed = changed;
    describe(face, changed, &c.now);
    return c;
}

bool facet_change_of(const Cell* args, FacetChange* out) {
    const Cell* owner = args;
    const Cell* word = args + 1;
    if (word_spelled(word, "pane")) {
        out->facet = FacetChange::Facet::pane;
    } else if (word_spelled(word, "data") && (face_type_is(owner, "text-list") || face_type_is(owner, "drop-list") ||
                                              face_type_is(owner, "drop-down") || face_type_is(owner, "tab-panel"))) {
        out->facet = FacetChange::Facet::items;
    } else {
        return false;
    }
    describe(owner, 0, &out->owner);
    out->target = args + 2;
    const Cell* action = args + 3;
    out->action = type_is_word(cell_type(action)) ? symbol_text(symbol_resolve_alias(word_symbol(action))) : std::string();
    out->index = cell_is(args + 5, T_INTEGER) ? get_integer(args + 5) : 0;
    out->part = cell_is(args + 6, T_INTEGER) ? get_integer(args + 6) : 0;
    return true;
}

}  // namespace tev::view
