// The draw dialect's routine for scripts that test it (the calls a command
// block makes of the recording renderer, as a block), and the renderer of a
// back end that cannot draw.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include "interpreter/routine_entries.h"
#include "runtime/cell.h"
#include "view/draw/renderer.h"

namespace tev {

// A renderer that draws nothing: every command is still read and checked
// against the recording renderer's state, so a script meets the same errors
// as where it draws. `image` is the image drawn into, nullptr for a window.
std::shared_ptr<Renderer> checking_renderer(const Cell* image);

// `draw-calls*`, bound with the other global routines at start-up.
std::span<const RoutineDef> draw_routines();

}  // namespace tev
