// The fonts of faces with native views: natives made once a font and shared
// by every view that uses it, freed with the last of them.
#include "view/view_fonts.h"
#include <unordered_map>
#include "datatypes/block.h"
#include "runtime/memory.h"
#include "runtime/value_stack.h"
#include "view/face_ids.h"
#include "view/face_model.h"
#include "view/text_description.h"

namespace tev::view {

namespace {

// The font! each view was given last, by its face's id: the language level
// takes a face out of the font it leaves before the view hears of it, so the
// view layer keeps which one that was, to free it when no face uses it.
struct Applied {
    std::unordered_map<uint32_t, Cell> fonts;
    bool marking = false;
};
Applied applied;

void mark_applied() {
    for (const auto& [id, font] : applied.fonts) gc_mark_cell(&font);
}

void remember_applied(uint32_t id, const Cell* font) {
    if (!applied.marking) {
        applied.marking = true;
        gc_add_mark_hook(mark_applied);
    }
    applied.fonts[id] = *font;
}

bool same_object(const Cell* a, const Cell* b) {
    return cell_is(a, T_OBJECT) && cell_is(b, T_OBJECT) && object_context(a) == object_context(b);
}

// The font's `parent` from its head (the language level keeps it at its tail).
bool parent_from_head(const Cell* font, Cell* out) {
    const Cell* parent = font_field(font, FONT_PARENT);
    if (!parent || !cell_is(parent, T_BLOCK)) return false;
    *out = *parent;
    series_set_index(out, 0);
    return true;
}

uint32_t faces_using(const Cell* font) {
    Cell block;
    if (!parent_from_head(font, &block)) return 0;
    uint32_t n = block_length(&block), count = 0;
    for (uint32_t i = 0; i < n; ++i) count += cell_is(block_at(&block, i), T_OBJECT);
    return count;
}

// The face joins the font's `parent` (once), which stays at its tail.
void link_face(const Cell* font, const Cell* face) {
    StackScope scope;
    Cell* block = stack_push();
    if (parent_from_head(font, block)) {
        uint32_t n = block_length(block);
        for (uint32_t i = 0; i < n; ++i)
            if (same_object(block_at(block, i), face)) return;
    } else {
        block_make(block, 4);
    }
    block_append(block, face);
    series_set_index(block, block_length(block));
    if (Cell* p = font_field(font, FONT_PARENT)) *p = *block;
}

// Natives made for `font` (rooted) when it keeps none.
void ready_font(const Cell* font) {
    if (!backend().make_font) return;
    FontSpec spec = font_spec_of(font);
    if (spec.kept.font) return;
    NewFontNatives made;
    backend().make_font(spec, &made);
    keep_font_natives(font, made);
}

void free_when_unused(const Cell* font) {
    if (faces_using(font) == 0) free_font_natives(font);
}

}  // namespace

void ready_face_font(const Cell* face) {
    const Cell* f = face_field(face, FACE_FONT);
    if (!is_font(f)) return;
    StackScope scope;
    ready_font(stack_push_copy(f));
}

void face_font_applied(const Cell* face, uint32_t id) {
    StackScope scope;
    Cell* font = stack_push();
    set_none(font);
    if (const Cell* f = face_field(face, FACE_FONT); is_font(f)) {
        *font = *f;
        if (font_spec_of(font).kept.font) link_face(font, face);
    }
    if (!id) return;
    Cell* previous = stack_push();
    set_none(previous);
    if (auto it = applied.fonts.find(id); it != applied.fonts.end()) *previous = it->second;
    if (cell_is(font, T_OBJECT)) remember_applied(id, font);
    else applied.fonts.erase(id);
    if (cell_is(previous, T_OBJECT) && !same_object(font, previous)) free_when_unused(previous);
}

void face_font_released(const Cell* face, uint32_t id) {
    StackScope scope;
    if (const Cell* f = face_field(face, FACE_FONT); is_font(f)) free_when_unused(stack_push_copy(f));
    auto it = applied.fonts.find(id);
    if (it == applied.fonts.end()) return;
    Cell* previous = stack_push_copy(&it->second);
    applied.fonts.erase(it);
    free_when_unused(previous);
}

void free_font_natives(const Cell* font) {
    const Cell* state = font_field(font, FONT_STATE);
    if (!state || !cell_is(state, T_BLOCK)) return;
    FontNatives kept = font_spec_of(font).kept;
    if (!kept.font && !kept.font_96) return;  // a format alone stays with the font
    if (backend().free_font) backend().free_font(kept);
    if (Cell* s = font_field(font, FONT_STATE)) set_none(s);
}

FontNatives face_font_for_dpi(uint32_t face_id, bool remake, FontNatives* old) {
    *old = {};
    StackScope scope;
    Cell* face = stack_push();
    if (!face_of_id(face_id, face)) return {};
    const Cell* f = face_field(face, FACE_FONT);
    if (!is_font(f)) return {};
    Cell* font = stack_push_copy(f);
    Cell* state = font_field(font, FONT_STATE);
    if (remake && state && cell_is(state, T_BLOCK)) {
        FontNatives kept = font_spec_of(font).kept;
        old->font = kept.font;
        old->font_96 = kept.font_96;
        set_none(font_field(font, FONT_STATE));
    }
    ready_font(font);
    return font_spec_of(font).kept;
}

}  // namespace tev::view
