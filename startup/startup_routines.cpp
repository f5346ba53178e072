// Start-up's wiring of the routines: each layer lists its own beside the code
// they reach (interpreter/, io/, view/), and these two steps bind the lists in
// turn, then fill the system object's own fields (system/words, the error
// catalogue, the build record, the command line).
#include "startup/startup_routines.h"
#include "startup/build_date.h"
#include <cstring>
#include "datatypes/block.h"
#include "datatypes/error.h"
#include "datatypes/object.h"
#include "datatypes/word.h"
#include "interpreter/codec_routines.h"
#include "interpreter/console_routines.h"
#include "interpreter/interpreter.h"
#include "interpreter/language_routines.h"
#include "interpreter/preprocessor_walk.h"
#include "interpreter/profiler.h"
#include "interpreter/text_passes.h"
#include "io/io_routines.h"
#include "io/process.h"
#include "loader/lexer.h"
#include "os/os.h"
#include "runtime/context_table.h"
#include "runtime/value_stack.h"
#include "view/draw/draw_routines.h"
#include "view/backend.h"
#include "view/headless/headless.h"
#include "view/view.h"

namespace tev {

// The order of the lists is the order their words first meet the global
// context, which words-of system/words shows: a list joins at the end.
void startup_routines_bind() {
    routines_bind(language_routines());
    routines_bind(io_routines());
    routines_bind(codec_routines());
    routines_bind(text_pass_routines());
    routines_bind(preprocessor_routines());
    routines_bind(profiler_routines());
    routines_bind(console_routines());
    type_predicates_bind();
    routines_bind(draw_routines());
    routines_bind(view::view_routines());
    if (std::strcmp(view::backend().name, "headless") == 0) routines_bind(view::test_routines(view::headless::test_surface()));
}

static bool system_filled = false;

// The platform the program runs on and when it was built, for about and
// system/build.
static void fill_build_record() {
    const char* text = build_date_text();
    Cell* built = stack_push();
    transcode_utf8(built, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    if (block_length(built) == 1) set_path_from_text("system/build/date", stack_push_copy(block_at(built, 0)));
    Cell* platform = stack_push();
    *platform = word_from_cstring(os::platform_name());
    set_path_from_text("system/platform", platform);
    set_path_from_text("system/build/config/OS", platform);
}

void startup_system_fill(uint32_t) {
    view::system_fill();
    if (system_filled) {
        console_system_fill();
        return;
    }
    Cell sys = word_from_cstring("system");
    const Cell* value = word_value_cell(&sys);
    if (!cell_is(value, T_OBJECT)) return;
    system_filled = true;
    StackScope scope;
    // system/words: an object over the global context itself.
    Cell* words = stack_push();
    cell_init(words, T_OBJECT);
    object_set_context(words, global_context());
    object_set_class_id(words, -1);
    *context_self(global_context()) = *words;
    set_path_from_text("system/words", words);
    set_path_from_text("system/catalog/errors", error_catalog());
    routines_set_paths(language_field_routines());
    routines_set_paths(io_field_routines());
    fill_build_record();
    // The raw command line reaches the language here, split by the library.
    Cell* line = stack_push();
    os_command_line(line);
    set_path_from_text("system/script/args", line);
    static const char split_text[] = "extract-boot-args";
    Cell* split = stack_push();
    transcode_utf8(split, reinterpret_cast<const uint8_t*>(split_text), sizeof split_text - 1);
    eval_block(split);
}

}  // namespace tev
