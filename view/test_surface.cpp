// `view-headless*`: the script side of a windowless platform's test surface.
// Arguments are read here and handed to the back end as plain data.
#include "view/test_surface.h"
#include "datatypes/block.h"
#include "datatypes/dispatch.h"
#include "datatypes/event.h"
#include "datatypes/pair.h"
#include "datatypes/point2d.h"
#include "datatypes/point_common.h"
#include "datatypes/registry.h"
#include "datatypes/string.h"
#include "datatypes/file.h"
#include "interpreter/natives.h"
#include "runtime/autoload.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "view/dialog_description.h"
#include "view/face_ids.h"
#include "view/face_model.h"
#include "view/text_description.h"
#include "view/view.h"

namespace tev::view {

namespace {

const TestSurface* surface = nullptr;

bool is_command(const Cell* w, const char* spelling) {
    return symbol_resolve_alias(word_symbol(w)) == symbol_resolve_alias(symbol_from_cstring(spelling));
}

[[noreturn]] void bad_arg(const Cell* v) { raise_error(err::script::invalid_arg, v); }

int32_t integer_arg(const Cell* v) {
    if (!cell_is(v, T_INTEGER)) bad_arg(v);
    return get_integer(v);
}

bool coordinate_of(const Cell* v, double* x, double* y) {
    if (cell_is(v, T_PAIR)) {
        *x = pair_x(v);
        *y = pair_y(v);
        return true;
    }
    if (cell_is(v, T_POINT2D)) {
        *x = point_coord(v, 0);
        *y = point_coord(v, 1);
        return true;
    }
    return false;
}

std::vector<ScreenInfo> screens_from_block(const Cell* list) {
    if (!cell_is(list, T_BLOCK)) bad_arg(list);
    std::vector<ScreenInfo> screens;
    for (uint32_t i = 0; i < block_length(list); ++i) {
        const Cell* one = block_at(list, i);
        if (!cell_is(one, T_BLOCK) || block_length(one) < 3 || !cell_is(block_at(one, 0), T_PAIR) ||
            !cell_is(block_at(one, 1), T_PAIR) || !cell_is(block_at(one, 2), T_FLOAT))
            bad_arg(one);
        ScreenInfo s;
        s.x = pair_x(block_at(one, 0));
        s.y = pair_y(block_at(one, 0));
        s.width = pair_x(block_at(one, 1));
        s.height = pair_y(block_at(one, 1));
        s.scale = get_float(block_at(one, 2));
        s.handle = i + 1;
        screens.push_back(s);
    }
    return screens;
}

// A requester's answer as a script gives it: none cancels; a file! or
// string! is one path and a block of them several (each in the system's
// form, as a dialog gives them); a font! is the font chosen.
RequesterAnswer answer_of(const Cell* value) {
    RequesterAnswer a;
    if (cell_is(value, T_NONE)) return a;
    if (cell_is(value, T_OBJECT)) {
        FontSpec f = font_spec_of(value);
        a.kind = RequesterAnswer::Kind::font;
        a.font.name = f.name;
        a.font.size = f.size;
        a.font.bold = f.bold;
        a.font.italic = f.italic;
        return a;
    }
    bool one = cell_is(value, T_FILE) || cell_is(value, T_STRING);
    if (!one && !cell_is(value, T_BLOCK)) bad_arg(value);
    a.kind = RequesterAnswer::Kind::paths;
    for (uint32_t i = 0, n = one ? 1 : block_length(value); i < n; ++i) {
        const Cell* v = one ? value : block_at(value, i);
        if (!cell_is(v, T_FILE) && !cell_is(v, T_STRING)) bad_arg(v);
        a.paths.push_back(system_path_of(v, local_path_style()));
    }
    return a;
}

// The face of a reported fact's [face value] block, copied to the value stack
// (the block's buffer may move once the report allocates).
const Cell* report_face(const Cell* arg) {
    if (!cell_is(arg, T_BLOCK) || block_length(arg) != 2 || !cell_is(block_at(arg, 0), T_OBJECT)) bad_arg(arg);
    return stack_push_copy(block_at(arg, 0));
}

// A back end reports facts only about faces it made views for: by their ids.
uint32_t reported_id(const Cell* arg) {
    uint32_t id = face_id_of(report_face(arg));
    if (!id) bad_arg(arg);
    return id;
}

void headless_routine(NativeCall& c, int32_t) {
    // The tests drive a platform whose GUI engine was made: its start-up
    // (`init`) is not to land in the log they are about to read.
    if (autoload_pending) autoload(symbol_from_cstring("view"));
    const TestSurface& s = *surface;
    const Cell* command = c.args;
    Cell* arg = c.args + 1;
    if (is_command(command, "queue")) {
        if (!cell_is(arg, T_BLOCK)) bad_arg(arg);
        set_integer(c.args, int32_t(queue_event(s, arg)));
    } else if (is_command(command, "queued")) {
        set_integer(c.args, int32_t(s.queued_count()));
    } else if (is_command(command, "screens")) {
        s.set_screens(screens_from_block(arg));
        set_none(c.args);
    } else if (is_command(command, "dpi")) {
        s.set_dpi(integer_arg(arg));
        set_none(c.args);
    } else if (is_command(command, "version")) {
        if (!cell_is(arg, T_BLOCK) || block_length(arg) != 4) bad_arg(arg);
        int32_t v[4];
        for (uint32_t i = 0; i < 4; ++i) v[i] = integer_arg(block_at(arg, i));
        s.set_version(v[0], v[1], v[2], v[3]);
        set_none(c.args);
    } else if (is_command(command, "answer")) {
        s.add_answer(answer_of(arg));
        set_none(c.args);
    } else if (is_command(command, "fail-update")) {
        s.fail_updates(integer_arg(arg));
        set_none(c.args);
    } else if (is_command(command, "log")) {
        const std::vector<std::string>& log = s.call_log();
        Cell* list = block_push_new(uint32_t(log.size()));
        for (const std::string& name : log) {
            Cell w = word_from_cstring(name.c_str());
            block_append(list, &w);
        }
        c.args[0] = *list;
    } else if (is_command(command, "clear-log")) {
        s.clear_log();
        set_none(c.args);
    } else if (is_command(command, "loop")) {
        const LoopCounters& loops = loop_counters();
        Cell* list = block_push_new(3);
        Cell v;
        for (int32_t n : {loops.depth, loops.pending_exits, loops.running}) {
            set_integer(&v, n);
            block_append(list, &v);
        }
        c.args[0] = *list;
    } else if (is_command(command, "held")) {
        set_logic(c.args, event_records().find(uint32_t(integer_arg(arg))) != nullptr);
    } else if (is_command(command, "moved") || is_command(command, "resized")) {
        uint32_t id = reported_id(arg);
        double x, y;
        if (!coordinate_of(block_at(arg, 1), &x, &y)) bad_arg(arg);
        if (is_command(command, "moved")) face_moved(id, x, y);
        else face_resized(id, x, y);
        set_none(c.args);
    } else if (is_command(command, "typed") || is_command(command, "widget-text")) {
        const Cell* face = report_face(arg);
        const Cell* text = block_at(arg, 1);
        if (!cell_is(text, T_STRING)) bad_arg(arg);
        std::u32string t;
        for (uint32_t i = 0, n = string_rest_length(text); i < n; ++i) t.push_back(char32_t(string_char_at(text, i)));
        uint32_t handle;
        if (is_command(command, "typed")) text_typed(reported_id(arg), t);
        else if (face_window_handle(face, &handle)) s.set_widget_text(handle, t);
        else bad_arg(arg);
        set_none(c.args);
    } else if (is_command(command, "reset")) {
        s.reset();
        set_none(c.args);
    } else {
        bad_arg(command);
    }
}

}  // namespace

uint32_t queue_event(const TestSurface& s, const Cell* spec) {
    Cell* args = stack_push();
    Cell* copy = stack_push_copy(spec);
    set_datatype(args, T_EVENT);
    ActionFrame f{};
    f.args = args;
    f.type = T_EVENT;
    for (int8_t& r : f.refs) r = -1;
    action_required<Act::make>(T_EVENT)(f);
    NativeEvent r = sent_event_of(args, 0).record;
    // A word for picked names a menu item.
    int32_t picked_key = symbol_resolve_alias(symbol_from_cstring("picked"));
    for (uint32_t i = 0; i + 1 < block_length(copy); ++i) {
        const Cell* k = block_at(copy, i);
        const Cell* v = block_at(copy, i + 1);
        if (cell_is(k, T_SET_WORD) && symbol_resolve_alias(word_symbol(k)) == picked_key &&
            (cell_is(v, T_LIT_WORD) || cell_is(v, T_WORD)))
            r.picked_symbol = word_symbol(v);
    }
    // What a widget would carry in the event's own code (an index + 1, a tab, a menu id).
    if (!(r.flags & EVENT_CODE_MASK) && r.type != EVT_KEY && r.type != EVT_KEY_DOWN && r.type != EVT_KEY_UP)
        r.flags |= uint32_t(int32_t(r.picked_value)) & 0xFFFF;
    // The faces as given, with or without views: a test may queue an event
    // for a face no back end would name.
    Cell* face = stack_push();
    Cell* window = stack_push();
    event_field(args, EVFIELD_FACE, face);
    event_field(args, EVFIELD_WINDOW, window);
    uint32_t id = record_event_with(r, face, window);
    s.enqueue(id);
    vstack.top = args;
    return id;
}

std::span<const RoutineDef> test_routines(const TestSurface* given) {
    surface = given;
    static const RoutineDef routines[] = {
        {"view-headless*", R"~("Internal Use Only: drives the headless platform in tests" command [word!] arg [any-type!])~", headless_routine},
    };
    return routines;
}

}  // namespace tev::view
