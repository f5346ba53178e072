// The draw dialect interpreter: walks a command block, checks each command's
// arguments and hands one typed call per command to a Renderer.
//
// It evaluates nothing: only a word standing where a colour, a font or an
// image is expected is replaced by its value, and a set-word is set to the
// command block at the value that follows it.
#pragma once
#include <optional>
#include "runtime/cell.h"
#include "view/draw/renderer.h"

namespace tev {

struct DrawOptions {
    // A window is drawn even for an empty command block; an image is not.
    bool window_target = false;
    // The paint paths (a face's draw facet, the drawing event, to-image): an
    // error is shown through `report` (when given) and never goes on.
    bool catch_errors = false;
    void (*report)(const Cell* error) = nullptr;
    // Whether a draw error abandons the drawing without any error being made;
    // unset: system/view/silent? decides (false while it does not exist).
    std::optional<bool> silent;
};

// The whole drawing: renderer.begin(), the commands, renderer.end() (always,
// also after an error); then a draw error goes on to the caller unless the
// options stop it. Nothing at all is done for an image target when
// `commands` is not a block or is empty. `commands` must be rooted.
void draw_commands(Renderer& renderer, const Cell* commands, const DrawOptions& options);

// The commands alone, into a drawing the caller has open (the drawing event of
// a base face): errors are handled as by draw_commands.
void draw_into_open(Renderer& renderer, const Cell* commands, const DrawOptions& options);

// system/view/silent? when it exists and is true.
bool draw_silent_default();

// The paint paths' `report`: the error printed by the language's `print`, as
// the GUI prints the errors of its actors.
void draw_print_error(const Cell* error);

}  // namespace tev
