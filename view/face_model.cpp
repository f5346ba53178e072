// The face model: faces, fonts, paragraphs and scrollers read by the
// generated positions, and the start-up check that those positions hold.
#include "view/face_model.h"
#include <array>
#include <cmath>
#include <cstdio>
#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "datatypes/object.h"
#include "datatypes/pair.h"
#include "datatypes/point2d.h"
#include "datatypes/point_common.h"
#include "interpreter/interpreter.h"
#include "runtime/context_table.h"
#include "runtime/fatal.h"
#include "runtime/symbols.h"

namespace tev::view {

namespace {

// One prototype's field list with its words' symbols, interned on first use
// (the GUI's sections interned them already, so that allocates nothing).
struct Layout {
    const char* proto;
    const char* const* names;
    int count;
    std::array<int32_t, 32> symbols{};
    bool interned = false;

    int32_t symbol(int field) {
        if (!interned) {
            for (int n = 0; n < count; ++n) symbols[size_t(n)] = symbol_from_cstring(names[n]);
            interned = true;
        }
        return symbols[size_t(field)];
    }
};

Layout face_layout{"face!", face_field_names, FACE_FIELD_COUNT};
Layout font_layout{"font!", font_field_names, FONT_FIELD_COUNT};
Layout para_layout{"para!", para_field_names, PARA_FIELD_COUNT};
Layout scroller_layout{"scroller!", scroller_field_names, SCROLLER_FIELD_COUNT};
static_assert(FACE_FIELD_COUNT <= 32 && FONT_FIELD_COUNT <= 32 && PARA_FIELD_COUNT <= 32 && SCROLLER_FIELD_COUNT <= 32);

// The word at `field` is the field's own when the object was made from the
// prototype; otherwise the field is looked up by its word.
Cell* field_of(const Cell* object, Layout& layout, int field) {
    if (!cell_is(object, T_OBJECT)) return nullptr;
    int32_t symbol = layout.symbol(field);
    NodeRef ctx = object_context(object);
    if (context_word_count(ctx) > uint32_t(field) && word_symbol(context_word_at(ctx, uint32_t(field))) == symbol)
        return context_values(ctx) + field;
    return object_field(object, symbol);
}

// The prototype holds every field of the list at its position.
bool at_position(const Cell* proto, Layout& layout) {
    NodeRef ctx = object_context(proto);
    if (context_word_count(ctx) < uint32_t(layout.count)) return false;
    for (int n = 0; n < layout.count; ++n)
        if (context_find_symbol(ctx, layout.symbol(n), true) != n) return false;
    return true;
}

}  // namespace

Cell* face_field(const Cell* face, FaceField field) { return field_of(face, face_layout, field); }
Cell* font_field(const Cell* font, FontField field) { return field_of(font, font_layout, field); }
Cell* para_field(const Cell* para, ParaField field) { return field_of(para, para_layout, field); }
Cell* scroller_field(const Cell* scroller, ScrollerField field) { return field_of(scroller, scroller_layout, field); }

const Cell* plain_facet(const Cell* face, FaceField facet) {
    const Cell* v = face_field(face, facet);
    if (!v) return nullptr;
    switch (cell_type(v)) {
    case T_UNSET: case T_NATIVE: case T_ACTION: case T_OP: case T_FUNCTION: case T_ROUTINE: return nullptr;
    default: return v;
    }
}

Cell* face_extra_field(const Cell* face, uint32_t n) {
    if (!cell_is(face, T_OBJECT)) return nullptr;
    NodeRef ctx = object_context(face);
    uint32_t at = uint32_t(FACE_FIELD_COUNT) + n;
    return context_word_count(ctx) > at ? context_values(ctx) + at : nullptr;
}

Cell* face_extra_named(const Cell* face, const char* word) {
    return cell_is(face, T_OBJECT) ? object_field(face, symbol_from_cstring(word)) : nullptr;
}

int face_field_of_word(const Cell* face, const Cell* word) {
    if (!cell_is(face, T_OBJECT)) return -1;
    NodeRef ctx = object_context(face);
    int32_t slot = context_find_symbol(ctx, word_symbol(word), true);
    if (slot < 0 || slot >= FACE_FIELD_COUNT) return -1;
    return word_symbol(context_word_at(ctx, uint32_t(slot))) == face_layout.symbol(slot) ? slot : -1;
}

bool face_type_is(const Cell* face, const char* spelling) {
    const Cell* t = face_field(face, FACE_TYPE);
    return t && type_is_word(cell_type(t)) &&
           symbol_resolve_alias(word_symbol(t)) == symbol_resolve_alias(symbol_from_cstring(spelling));
}

bool facet_xy(const Cell* v, double* x, double* y) {
    if (v && cell_is(v, T_PAIR)) {
        *x = pair_x(v);
        *y = pair_y(v);
        return true;
    }
    if (v && cell_is(v, T_POINT2D)) {
        *x = point_coord(v, 0);
        *y = point_coord(v, 1);
        return true;
    }
    return false;
}

bool facet_number(const Cell* v, double* out) {
    if (v && cell_is(v, T_INTEGER)) return *out = double(get_integer(v)), true;
    if (v && (cell_is(v, T_FLOAT) || cell_is(v, T_PERCENT))) return *out = get_float(v), true;
    return false;
}

int32_t face_type_symbol(const Cell* face) {
    const Cell* t = face_field(face, FACE_TYPE);
    return t && type_is_word(cell_type(t)) ? symbol_resolve_alias(word_symbol(t)) : 0;
}

bool face_state(const Cell* face, Cell* state) {
    const Cell* s = face_field(face, FACE_STATE);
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

bool is_font(const Cell* v) {
    return v && cell_is(v, T_OBJECT) && font_field(v, FONT_ANTI_ALIAS_Q) && font_field(v, FONT_STATE) &&
           font_field(v, FONT_PARENT);
}

// The `parent` field of a font or para (they keep it at different positions).
Cell* owner_parent(const Cell* owner, FaceField facet) {
    return facet == FACE_FONT ? font_field(owner, FONT_PARENT) : para_field(owner, PARA_PARENT);
}

void unlink_from_owner(const Cell* face, FaceField facet) {
    const Cell* owner = face_field(face, facet);
    if (!owner || !cell_is(owner, T_OBJECT)) return;
    const Cell* parent = owner_parent(owner, facet);
    if (!parent || !cell_is(parent, T_BLOCK)) return;
    // The language level keeps the block at its tail: walk it from its head.
    Cell block = *parent;
    series_set_index(&block, 0);
    NodeRef ctx = object_context(face);
    uint32_t n = block_length(&block);
    for (uint32_t i = n; i-- > 0;) {
        const Cell* v = block_at(&block, i);
        if (cell_is(v, T_OBJECT) && object_context(v) == ctx) {
            block_remove_at(&block, i);
            --n;
        }
    }
    if (Cell* p = owner_parent(owner, facet); p && series_index(p) > n) series_set_index(p, n);
}

bool prototype_fields_hold(const char** wrong) {
    for (Layout* layout : {&face_layout, &font_layout, &para_layout, &scroller_layout}) {
        Cell w = word_from_cstring(layout->proto);
        const Cell* proto = word_value_plain(&w);
        if (!proto || !cell_is(proto, T_OBJECT) || !at_position(proto, *layout)) {
            *wrong = layout->proto;
            return false;
        }
    }
    return true;
}

void check_prototype_fields() {
    const char* wrong = nullptr;
    if (prototype_fields_hold(&wrong)) return;
    std::fprintf(stderr, "the fields of %s are not where the face model reads them\n", wrong);
    report_runtime_error(RT_ASSERTION_FAILED, 0);
}

namespace {

// A logical coordinate as a pair! component: NaN reads 0, and values beyond
// the integer range stop at its ends rather than wrapping.
int32_t pair_component(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

}  // namespace

// The facet keeps the kind of value the script gave it: a pair! stays one.
void write_face_point(const Cell* face, FaceField facet, double x, double y, bool round) {
    Cell* f = face_field(face, facet);
    if (!f) return;
    if (cell_is(f, T_PAIR)) {
        if (round) x = std::round(x), y = std::round(y);
        pair_make_cell(f, pair_component(x), pair_component(y));
    } else {
        point2d_make_cell(f, x, y);
    }
}

}  // namespace tev::view
