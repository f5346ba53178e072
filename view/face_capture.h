// `to image!` of a face: what the face shows, as a new image!.
//
// Decided here once for every back end: a `base` face is drawn afresh from
// its `draw` block into an image of its size (its colour, or white, below);
// a face without a native view gives none; any other face asks the back
// end's `capture` entry with plain facts (view/backend.h) and its pixels
// become the image. A camera's capture waits for a fresh frame.
#pragma once
#include "runtime/cell.h"

namespace tev::view {

// The hook datatypes/image.cpp calls for an object: false when it is no face
// (the object lacks a face's facets); else the image, or none, in *out.
bool face_to_image(const Cell* object, Cell* out);

}  // namespace tev::view
