// The draw dialect's routine for scripts that test it (the calls a command
// block makes of the recording renderer, as a block), and the drawing entries
// of a back end that has no renderer of its own.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace tev {

// `draw-image` and `draw-face` without a renderer: every command is read and
// checked against the recording renderer (its state only) and nothing is
// drawn. A bad command is the script's error under `draw-image`; under
// `draw-face`, the painting's entry, it is printed.
void draw_image_unrendered(Cell* image, Cell* cmds);
void draw_face_unrendered(Cell* face, uint32_t handle, Cell* cmds);

// Start-up, with the other global routines: binds `draw-calls*`.
void draw_routines_bind();

}  // namespace tev
