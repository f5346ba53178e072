// The fonts of faces with native views. The view layer owns what a font!
// holds for them: its `state` (the natives a back end made for it, which
// every view using it shares) and its `parent` (the faces whose views use
// it, kept at its tail as the language level keeps it). A back end makes
// natives from a FontSpec (Backend::make_font) and frees them by their
// handles (Backend::free_font); it never reads or writes the font.
#pragma once
#include <cstdint>
#include "runtime/cell.h"
#include "view/backend.h"

namespace tev::view {

// Before the view of `face` (rooted) is made or given its font: natives
// made for its font! when it keeps none.
void ready_face_font(const Cell* face);
// After the view of face `id` took the face's font (made, or updated with
// its font): the face linked into the font's `parent` when the font has
// natives, and the font! the view had before, when the face left it and no
// face uses it any more, freed.
void face_font_applied(const Cell* face, uint32_t id);
// After the views of faces were destroyed (the faces already out of their
// fonts' `parent`): for face `id`, its font! and the one its view was given
// last freed when no face uses them any more.
void face_font_released(const Cell* face, uint32_t id);
// The natives of a font! freed; its `state` becomes none when it had any.
void free_font_natives(const Cell* font);

}  // namespace tev::view
