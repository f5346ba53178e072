// What a back end reports upward: the user moved, resized or typed into a
// native view, or the view went. Each fact is written into the face here, by
// one rule for every back end, so the headless platform and Windows cannot drift.
#include <cmath>
#include "datatypes/pair.h"
#include "datatypes/point2d.h"
#include "datatypes/string.h"
#include "runtime/value_stack.h"
#include "view/backend.h"
#include "view/face_ids.h"
#include "view/face_model.h"

namespace tev::view {

namespace {

// The facet of the face of `face_id` moved or resized (held on the value stack meanwhile).
void report_point(uint32_t face_id, FaceField facet, double x, double y, bool round) {
    Cell* face = stack_push();
    if (face_of_id(face_id, face)) write_face_point(face, facet, x, y, round);
    vstack.top = face;
}

}  // namespace

void face_moved(uint32_t face_id, double x, double y) { report_point(face_id, FACE_OFFSET, x, y, true); }

void face_resized(uint32_t face_id, double width, double height) { report_point(face_id, FACE_SIZE, width, height, false); }

void view_gone(uint32_t face_id) { face_id_release(face_id); }

namespace {

void append_text(Cell* str, std::u32string_view text) {
    for (char32_t c : text) string_append_codepoint(str, uint32_t(c));
}

}  // namespace

void text_typed(uint32_t face_id, std::u32string_view text) {
    Cell* face = stack_push();
    if (face_of_id(face_id, face)) {
        Cell* s = string_push(uint32_t(text.size()));
        append_text(s, text);
        if (Cell* f = face_field(face, FACE_TEXT)) *f = *s;
    }
    vstack.top = face;
}

void text_read_back(const Cell* face, std::u32string_view text) {
    Cell* s = stack_push();
    const Cell* old = face_field(face, FACE_TEXT);
    if (old && cell_is(old, T_STRING)) {
        *s = *old;
        string_reset(s);
    } else {
        string_make(s, uint32_t(text.size()));
    }
    append_text(s, text);
    if (Cell* f = face_field(face, FACE_TEXT)) *f = *s;
    vstack.top = s;
}

}  // namespace tev::view
