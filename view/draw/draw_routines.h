// The draw dialect's routine for scripts that test it (the calls a command
// block makes of the recording renderer, as a block), and the drawing entries
// of a back end that has no renderer of its own.
#pragma once
#include <cstdint>
#include <span>
#include "interpreter/routine_entries.h"
#include "runtime/cell.h"

namespace tev {

// `draw-image` and `draw-face` without a renderer: every command is read and
// checked against the recording renderer (its state only) and nothing is
// drawn. A bad command is the script's error under `draw-image`; under
// `draw-face`, the painting's entry, it is printed.
void draw_image_unrendered(Cell* image, Cell* cmds);
void draw_face_unrendered(Cell* face, uint32_t handle, Cell* cmds);

// `draw-calls*`, bound with the other global routines at start-up.
std::span<const RoutineDef> draw_routines();

}  // namespace tev
