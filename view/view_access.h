// Reading `system/view` and its fields from C++, by name: they are made by
// the GUI's sections. Faces, fonts, paragraphs and scrollers are read by
// position, through the face model (view/face_model.h).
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

}  // namespace tev::view
