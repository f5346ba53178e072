// Kept layouts of rich-text faces.
#include "view/kept_layout.h"
#include <algorithm>
#include <memory>
#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "datatypes/object.h"
#include "datatypes/string.h"
#include "datatypes/vector.h"
#include "runtime/compare_ops.h"
#include "runtime/errors.h"
#include "runtime/handles.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "view/face_model.h"
#include "view/style_runs.h"
#include "view/text_description.h"

namespace tev::view {

namespace {

uint32_t layout_kind = 0;
void release_layout(void* pointer) { delete static_cast<LaidOutText*>(pointer); }
// Until the registration succeeds, layout_kind stays 0 and each call tries again. After that,
// every slot of this kind frees its LaidOutText through release_layout.
uint32_t kind() {
    if (!layout_kind) layout_kind = handle_registry_add("text-layout", release_layout);
    return layout_kind;
}

// The table slot of a layout of `kind` named by `handles`, or -1.
int32_t kept_slot(const Cell* handles, uint32_t kind) {
    // A zero kind, a missing or non-block `handles`, or a block shorter than the four values
    // [layout target text-copy stale?] names no slot.
    if (!kind || !handles || !cell_is(handles, T_BLOCK) || block_length(handles) < 4) return -1;
    const Cell* h = block_at(handles, 0);
    if (!cell_is(h, T_HANDLE) || handle_kind(h) != HANDLE_RICH_TEXT) return -1;
    // The handle's w3 is taken as the slot index and checked against the table's capacity before
    // its flags are read.
    int32_t slot = int32_t(h->w3);
    if (slot < 0 || uint32_t(slot) >= handle_table_capacity()) return -1;
    uint32_t flags = handle_table_flags(slot);
    // A freed slot, or one now holding another kind, answers -1, so an old handle never yields
    // another kind's pointer.
    return !(flags & HANDLE_FREE) && (flags & HANDLE_KIND_MASK) == kind ? slot : -1;
}

// Its symbol is looked up once: measuring a printed line asks for the
// field several times, and a long paste measures thousands of lines.
Cell* handles_of(const Cell* box) {
    static const int32_t handles = symbol_from_cstring("handles");
    return cell_is(box, T_OBJECT) ? object_field(box, handles) : nullptr;
}

}  // namespace

bool keeps_layout(const Cell* box) { return handles_of(box) != nullptr; }

LaidOutText* kept_layout(const Cell* box) {
    int32_t slot = kept_slot(handles_of(box), kind());
    return slot < 0 ? nullptr : static_cast<LaidOutText*>(handle_table_pointer(slot));
}

bool layout_stale(const Cell* box, const Cell* text) {
    const Cell* handles = handles_of(box);
    if (!handles || !cell_is(handles, T_BLOCK) || block_length(handles) == 0) return true;
    uint32_t n = block_length(handles);
    const Cell* last = block_at(handles, n - 1);
    // A first value that is not a handle (none after a refused layout) or a true last value means
    // stale. The last value is read wherever the block ends.
    if (!cell_is(block_at(handles, 0), T_HANDLE) || (cell_is(last, T_LOGIC) && get_logic(last))) return true;
    // The text is compared only when a third value exists and is a string. For example, a kept
    // "ab" against a face text of "abc" compares unequal, so the face is stale.
    const Cell* laid_out = n >= 3 ? block_at(handles, 2) : nullptr;
    return laid_out && cell_is(laid_out, T_STRING) && string_compare_text(laid_out, text, CMP_STRICT_EQUAL, false) != 0;
}

bool keep_layout(Cell* box, const std::function<LaidOutText*(const Cell* text)>& make) {
    uint32_t kind = view::kind();
    const Cell* text = face_field(box, FACE_TEXT);
    // This test comes before anything is pushed, so a face that cannot keep a layout costs
    // nothing.
    if (!handles_of(box) || !text || !cell_is(text, T_STRING)) return false;
    StackScope scope;
    Cell* copy = string_push(string_length(text));
    // The field is read again rather than using `text`, since string_push may have moved what that
    // pointer named.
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
    // `make` may allocate, so the block's address is taken again below instead of being kept from
    // before.
    LaidOutText* layout = make(copy);
    // Nothing allocates from here on: a new slot is marked only once its
    // handle is in the block.
    Cell* handles = handles_of(box);
    *block_at(handles, 2) = *copy;
    set_logic(block_at(handles, 3), false);
    int32_t slot = kept_slot(handles, kind);
    if (!layout) {
        // On a refusal the old slot is freed and the first value set to none. layout_stale then
        // answers true and kept_layout nullptr.
        if (slot >= 0) handle_table_free(slot, true);
        set_none(block_at(handles, 0));
        return false;
    }
    if (slot >= 0) {
        // A live slot takes the new layout in place, so the handle already in the block stays
        // valid.
        handle_table_replace(slot, layout);
    } else {
        slot = handle_table_alloc(layout, kind);
        // If the table takes no new slot, the layout is freed through its kind and the block names
        // none.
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

LaidOutText* lay_out_text_box(Cell* box) {
    NewFontNatives made;
    // The natives the back end made for the face's font are kept even when keep_layout refused.
    // The result is read back from the block, so it is nullptr after a refusal.
    keep_layout(box, [&](const Cell* copy) { return backend().layout_text(text_spec_of(box, copy, TextSpec::Kind::rich), &made); });
    keep_face_font_natives(box, made);
    return kept_layout(box);
}

void text_box_query(Cell* box, const Cell* arg, int32_t code, Cell* out) {
    const Cell* text = face_field(box, FACE_TEXT);
    set_none(out);
    if (!text || !cell_is(text, T_STRING)) return;
    if (handles_of(box)) {
        // A stale layout is made again before answering; otherwise the kept one answers as it is.
        LaidOutText* kept = layout_stale(box, text) ? lay_out_text_box(box) : kept_layout(box);
        if (kept) text_box_answer(kept->metrics, arg, code, out);
        return;
    }
    // A face with no `handles` is laid out for this query only. The copy of its text stays rooted
    // while the back end works, and unique_ptr frees the layout afterwards.
    StackScope scope;
    Cell* held = stack_push_copy(text);
    NewFontNatives made;
    std::unique_ptr<LaidOutText> once(backend().layout_text(text_spec_of(box, held, TextSpec::Kind::rich), &made));
    keep_face_font_natives(box, made);
    if (once) text_box_answer(once->metrics, arg, code, out);
}

bool text_box_line_counts(Cell* box, const Cell* lines, uint32_t count, Cell* counts) {
    // The count is clipped to the block's length. Zero appends nothing and answers true.
    count = std::min(count, block_length(lines));
    if (count == 0) return true;
    StackScope scope;
    Cell* text = stack_push();
    TextSpec spec;
    bool spec_due = true;
    for (uint32_t i = 0; i < count; ++i) {
        *text = *block_at(lines, i);
        if (!cell_is(text, T_STRING)) raise_error(err::script::invalid_arg, text);
        // Setting the copy's index to 0 makes each line measured from its head.
        series_set_index(text, 0);
        // The last line is not laid out here: it goes through text_box_query below, so the face
        // keeps its layout for it.
        if (i + 1 == count) break;
        // Only the text and its runs change from line to line, unless the
        // back end made natives for the font: the spec then names them.
        if (spec_due) {
            spec = text_spec_of(box, text, TextSpec::Kind::rich);
            spec_due = false;
        } else {
            spec.text = code_points(text);
            spec.runs = read_style_runs(face_field(box, FACE_DATA), text);
        }
        NewFontNatives made;
        std::unique_ptr<LaidOutText> once(backend().layout_text(spec, &made));
        // Once natives are made, the next line rebuilds the whole spec so that it names them.
        if (made.any()) {
            keep_face_font_natives(box, made);
            spec_due = true;
        }
        if (!once) return false;
        vector_append_int32(counts, int32_t(once->metrics.line_count()));
    }
    Cell* field = face_field(box, FACE_TEXT);
    if (!field) return false;
    *field = *text;
    Cell* code = stack_push();
    set_integer(code, 0);
    Cell* out = stack_push();
    // Code 4, with the integer 0 as its argument, is the query whose integer answer is appended as
    // the last line's count.
    text_box_query(box, code, 4, out);
    if (!cell_is(out, T_INTEGER)) return false;
    vector_append_int32(counts, get_integer(out));
    return true;
}

}  // namespace tev::view
