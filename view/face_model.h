// The face model: the one C++ place that reads and writes the GUI's objects,
// face!, font!, para! and scroller!, by the positions tools/gen_face_fields.py
// generates from gui/faces.tev (FACE_TEXT, FONT_SIZE, ...). Start-up checks
// those positions against the prototypes it made.
//
// A face made from face! keeps the prototype's words first and in order, so a
// field is one indexed read. An object laid out otherwise (made by hand, not
// from the prototype) is read by the field's word instead: the answer is the
// same, only slower. Field pointers point into the object's values: valid
// until the next allocation.
#pragma once
#include <cstdint>
#include <string>
#include "face_fields_generated.h"
#include "runtime/cell.h"
#include "view/facet_bits.h"

namespace tev::view {

// The field cell, or nullptr when `object` is not an object or lacks the field.
Cell* face_field(const Cell* face, FaceField field);
Cell* font_field(const Cell* font, FontField field);
Cell* para_field(const Cell* para, ParaField field);
Cell* scroller_field(const Cell* scroller, ScrollerField field);

// A facet's value as a path to it gives it, when reading it is all the path
// does: nullptr for a missing field, an unset one (an error) and a function
// (which the path would call), which callers leave to the language's code,
// so that it does what it always did, errors included.
const Cell* plain_facet(const Cell* face, FaceField facet);

// The fields a face type adds after face!'s own: the n-th one (0-based:
// a scroller's `steps`), or by its word (a rich-text's `handles`); nullptr
// when the face has none.
Cell* face_extra_field(const Cell* face, uint32_t n);
Cell* face_extra_named(const Cell* face, const char* word);

// A pair! or point2D! facet (`offset`, `size`) as two numbers; false for
// anything else.
bool facet_xy(const Cell* v, double* x, double* y);

// A number facet (integer!, float! or percent!: a ratio, a step) as a
// double; false for anything else.
bool facet_number(const Cell* v, double* out);

// Writes a point facet in the kind the script gave it: a pair! stays one
// (rounded when asked, clamped to the integer range), anything else becomes
// a point2D!.
void write_face_point(const Cell* face, FaceField facet, double x, double y, bool round);

// The facet a word names in a face that holds face!'s fields at their
// positions (the word's field, any case); -1 for other words and faces.
int face_field_of_word(const Cell* face, const Cell* word);

// The face's `type` word is spelled `spelling`.
bool face_type_is(const Cell* face, const char* spelling);
// The symbol of the face's `type` word, its alias resolved (so any case
// reads the same); 0 when the face has no word there.
int32_t face_type_symbol(const Cell* face);
// A face's `state` block, when it has one: [handle mask queue loop?].
bool face_state(const Cell* face, Cell* state);
// The window handle value of a face with a native view (first state value a
// non-null handle!); false when it has none.
bool face_window_handle(const Cell* face, uint32_t* handle);

// A font! object: one that keeps its faces in `parent` and its native fonts
// in `state`. Any other object in a face's `font` facet (a para!, say) is none.
bool is_font(const Cell* v);

// Takes `face` (by identity) out of the `parent` block of the font or para in
// its facet `facet` (FACE_FONT or FACE_PARA), as a destroyed view no longer uses it.
void unlink_from_owner(const Cell* face, FaceField facet);

// True when every prototype holds its fields at the generated positions;
// else *wrong names the first prototype that does not.
bool prototype_fields_hold(const char** wrong);
// Start-up's check: a mismatch ends the process as a failed assertion.
void check_prototype_fields();

}  // namespace tev::view
