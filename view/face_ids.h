// Face ids: the plain numbers by which a back end names the face of a native
// view (kept in its window, carried by its event records and its reports),
// so that no back end holds a face. The view layer gives a face its id when
// it makes the face's view and maps ids back to faces; a face keeps one id
// while it has a view.
//
// An id carries a generation, so an id whose face has gone maps to nothing
// even after its entry holds another face: a window that outlives its face's
// view for a few messages, or an event record made before, can never reach
// the wrong face.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace tev::view {

// The id of `face` (rooted), given now if it has none.
uint32_t face_id_bind(const Cell* face);
// The id of `face`, 0 when it has none.
uint32_t face_id_of(const Cell* face);
// The face of `id` into *out; false (and *out untouched) when the id is 0 or gone.
bool face_of_id(uint32_t id, Cell* out);
// The face of `id` no longer has a view: its id goes (nothing when it is gone already).
void face_id_release(uint32_t id);
// (face_id_held and view_gone, all a back end needs, are in view/backend.h.)
// Faces holding an id, for tests.
uint32_t face_ids_held();

}  // namespace tev::view
