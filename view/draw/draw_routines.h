// The draw dialect's routine for scripts that test it: the calls a command
// block makes of the recording renderer, as a block.
#pragma once

namespace tev {

// Start-up, with the other global routines: binds `draw-calls*`.
void draw_routines_bind();

}  // namespace tev
