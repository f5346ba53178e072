// Reading the GUI's objects from C++: `system/view`, its fields, and the
// facets of faces, fonts and paragraphs by name. The face prototypes are made
// by the GUI's sections, so their fields are found by word, and a face
// without a facet reads as having none.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace tev::view {

// `system/view` into *out; false when it is not an object yet.
bool view_object(Cell* out);
// `system/view/<name>` into *out; false when there is no such field.
bool view_object_field(const char* name, Cell* out);
// The field cell of an object (valid until the next allocation), or nullptr.
Cell* object_field_named(const Cell* object, const char* name);

// A face's `state` block, when it has one: [handle mask queue loop?].
bool face_state(const Cell* face, Cell* state);
// The window handle value of a face with a native view (first state value a
// non-null handle!); false when it has none.
bool face_window_handle(const Cell* face, uint32_t* handle);
// The face's `type` word is spelled `spelling`.
bool face_type_is(const Cell* face, const char* spelling);

// Removes `face` (by identity) from the `parent` block of the object in the
// face's facet `facet` (`font` or `para`), as a destroyed view no longer uses them.
void unlink_from_parent_of(const Cell* face, const char* facet);

}  // namespace tev::view
