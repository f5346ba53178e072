// `draw-calls*`: runs the draw dialect against the recording renderer.
#include "view/draw/draw_routines.h"
#include <cstring>
#include "datatypes/callable.h"
#include "interpreter/interpreter.h"
#include "interpreter/routine_entries.h"
#include "loader/lexer.h"
#include "runtime/context_table.h"
#include "runtime/value_stack.h"
#include "view/draw/draw_dialect.h"
#include "view/draw/recording_renderer.h"

namespace tev {

namespace {

// target (an image!, or none for a window), commands: the block of calls, or
// the draw error the commands raise.
void draw_calls(NativeCall& c, int32_t) {
    const Cell* target = c.args;
    RecordingRenderer renderer(cell_is(target, T_IMAGE) ? target : nullptr);
    DrawOptions options;
    options.window_target = !cell_is(target, T_IMAGE);
    draw_commands(renderer, c.args + 1, options);
    c.args[0] = *renderer.push_calls_block();
}

}  // namespace

std::shared_ptr<Renderer> checking_renderer(const Cell* image) {
    auto renderer = std::make_shared<RecordingRenderer>(image);
    renderer->recording = false;
    return renderer;
}

std::span<const RoutineDef> draw_routines() {
    static const RoutineDef routines[] = {
        {"draw-calls*", R"~("Internal Use Only: the renderer calls a draw block makes" target [image! none!] commands [block!])~", draw_calls},
    };
    return routines;
}

}  // namespace tev
