// The platform routines of `system/view/platform` and the GUI's global
// routines: each checks its arguments, then calls one back-end entry.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/callable.h"
#include "datatypes/event.h"
#include "datatypes/handle.h"
#include "datatypes/image.h"
#include "datatypes/map.h"
#include "datatypes/object.h"
#include "datatypes/pair.h"
#include "datatypes/point2d.h"
#include "datatypes/point_common.h"
#include "datatypes/string.h"
#include "datatypes/tuple.h"
#include "datatypes/vector.h"
#include "interpreter/interpreter.h"
#include "interpreter/natives.h"
#include "interpreter/routine_entries.h"
#include "loader/lexer.h"
#include "os/os.h"
#include "runtime/autoload.h"
#include "runtime/compare_ops.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/ownership.h"
#include "runtime/platform.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "view/actor_calls.h"
#include "view/backend.h"
#include "view/dialog_description.h"
#include "view/face_changes.h"
#include "view/draw/draw_dialect.h"
#include "view/face_capture.h"
#include "view/view.h"
#include "view/face_ids.h"
#include "view/face_model.h"
#include "view/face_walk.h"
#include "view/rtd_compile.h"
#include "view/kept_layout.h"
#include "view/view_fonts.h"
#include "view/text_description.h"
#include "view/view_description.h"
#include "view/view_access.h"
#include "view/reports.h"
#include "view/terminal_paste.h"

namespace tev::view {

namespace {

const Backend& be() { return backend(); }

// ------------------------------------------------------------------ screens, text

void make_null_handle(NativeCall& c, int32_t) { handle_make_cell(c.args, 0, HANDLE_NULL); }

void fetch_all_screens(NativeCall& c, int32_t) {
    std::vector<ScreenInfo> screens;
    be().fetch_all_screens(&screens);
    Cell* list = block_push_new(uint32_t(screens.size()));
    for (const ScreenInfo& s : screens) {
        Cell* one = block_push_new(4);
        Cell v;
        pair_make_cell(&v, s.x, s.y);
        block_append(one, &v);
        pair_make_cell(&v, s.width, s.height);
        block_append(one, &v);
        set_float(&v, s.scale);
        block_append(one, &v);
        handle_make_cell(&v, s.handle, HANDLE_MONITOR);
        block_append(one, &v);
        block_append(list, one);
        vstack.top = one;
    }
    c.args[0] = *list;
}

void get_current_screen(NativeCall& c, int32_t) { handle_make_cell(c.args, be().current_screen(), HANDLE_MONITOR); }

void get_screen_size(NativeCall& c, int32_t) {
    int32_t w = 0, h = 0;
    be().screen_size(get_integer(c.args), &w, &h);
    pair_make_cell(c.args, w, h);
}

void size_text(NativeCall& c, int32_t) {
    Cell* face = c.args;
    Cell* text = c.args + 1;
    if (cell_is(text, T_NONE)) {
        const Cell* own = face_field(face, FACE_TEXT);
        if (own) *text = *own;
    } else if (!cell_is(text, T_STRING)) {
        raise_error_type(err::script::invalid_type, cell_type(text));
    }
    if (!cell_is(text, T_STRING)) {
        set_none(c.args);
        return;
    }
    // A rich-text face's size is its text's in its box, without its runs.
    TextSpec::Kind kind = text_kind_of(face);
    TextSpec spec = text_spec_of(face, text, kind == TextSpec::Kind::rich ? TextSpec::Kind::painted : kind);
    TextSize size;
    NewFontNatives made;
    bool measured = be().size_text(spec, &size, &made);
    keep_face_font_natives(face, made);
    if (!measured) {
        set_none(c.args);
        return;
    }
    point2d_make_cell(c.args, size.width, size.height);
}

// Any change to a rich-text face may change its layout, with or without a
// native view: a box kept only for measuring has no `state`, yet its next
// query must see its new text or size.
void mark_layout_stale(const Cell* face) {
    if (!face_type_is(face, "rich-text")) return;
    Cell* handles = face_extra_named(face, "handles");
    if (!handles || !cell_is(handles, T_BLOCK) || block_length(handles) == 0) return;
    set_logic(block_at(handles, block_length(handles) - 1), true);
}

void require_rich_text(const Cell* box) {
    if (face_type_is(box, "rich-text")) return;
    Cell type;
    const Cell* t = face_field(box, FACE_TYPE);
    if (t) type = *t;
    else set_none(&type);
    raise_error(err::script::face_type, &type);
}

void text_box_metrics(NativeCall& c, int32_t) {
    Cell* box = c.args;
    require_rich_text(box);
    const Cell* text = face_field(box, FACE_TEXT);
    if (!text || !cell_is(text, T_STRING)) {
        set_none(c.args);
        return;
    }
    Cell* out = stack_push();
    text_box_query(box, c.args + 1, get_integer(c.args + 2), out);
    c.args[0] = *out;
}

// A vector of the visual lines each of `count` lines takes in the box, or
// none when the system lays out nothing (as text-box-metrics answers).
void text_box_line_counts(NativeCall& c, int32_t) {
    require_rich_text(c.args);
    int32_t count = get_integer(c.args + 2);
    uint32_t n = count > 0 ? std::min(uint32_t(count), block_length(c.args + 1)) : 0;
    Cell* counts = stack_push();
    vector_make_cell(counts, n, T_INTEGER, 4);
    if (view::text_box_line_counts(c.args, c.args + 1, n, counts)) c.args[0] = *counts;
    else set_none(c.args);
}

// ------------------------------------------------------------------ native views

void update_one_view(Cell* face);

// A pane's faces and a list's items are followed in the view; any other
// change inside a facet's series brings the owner up to date as a whole.
void on_change_facet(NativeCall& c, int32_t) {
    FacetChange change;
    if (facet_change_of(c.args, &change)) {
        if (change.owner.window) {
            ReportsHeld reports;
            be().update_facet(change);
            reports.write();
        }
    } else {
        update_one_view(c.args);
    }
    set_none(c.args);
}

void update_text(NativeCall& c, int32_t) {
    uint32_t handle;
    std::u32string text;
    if (face_window_handle(c.args, &handle) && be().widget_text(handle, &text)) text_read_back(c.args, text);
    set_none(c.args);
}

void update_font(NativeCall& c, int32_t) {
    NewFontNatives made;
    if (be().update_font(font_spec_of(c.args), get_integer(c.args + 1), &made)) {
        if (Cell* state = font_field(c.args, FONT_STATE)) set_none(state);
        keep_font_natives(c.args, made);
    }
    set_none(c.args);
}

// A number field of a scroller as the bar takes it: an integer, a float or
// percent truncated; anything else leaves the bar's value alone.
void scroller_number(const Cell* scroller, ScrollerField at, bool* has, int32_t* out) {
    const Cell* v = scroller_field(scroller, at);
    if (v && cell_is(v, T_INTEGER)) *has = true, *out = get_integer(v);
    else if (v && (cell_is(v, T_FLOAT) || cell_is(v, T_PERCENT))) *has = true, *out = int32_t(get_float(v));
}

bool logic_not_false(const Cell* v) { return !(v && cell_is(v, T_LOGIC) && !get_logic(v)); }

void update_scroller(NativeCall& c, int32_t) {
    const Cell* scroller = c.args;
    ScrollerSpec spec;
    const Cell* parent = scroller_field(scroller, SCROLLER_PARENT);
    if (parent && cell_is(parent, T_OBJECT) && face_window_handle(parent, &spec.window)) {
        scroller_number(scroller, SCROLLER_POSITION, &spec.has_position, &spec.position);
        scroller_number(scroller, SCROLLER_PAGE_SIZE, &spec.has_page, &spec.page);
        scroller_number(scroller, SCROLLER_MIN_SIZE, &spec.has_min, &spec.min);
        scroller_number(scroller, SCROLLER_MAX_SIZE, &spec.has_max, &spec.max);
        spec.visible = logic_not_false(scroller_field(scroller, SCROLLER_VISIBLE_Q));
        spec.vertical = logic_not_false(scroller_field(scroller, SCROLLER_VERTICAL_Q));
        be().update_scroller(spec, get_integer(c.args + 1));
    }
    set_none(c.args);
}

// What a script sees of a destroyed view is decided here, the same for every
// back end. The faces that had a view (the face and, through `pane`, every
// face under it that has one) are collected in tree order, each once, into
// `faces` (rooted), and their views into *gone for the back end.
void collect_viewed_faces(const Cell* face, Cell* faces, std::vector<ViewSpec::Gone>* gone) {
    uint32_t handle;
    if (!face_window_handle(face, &handle)) return;
    NodeRef ctx = object_context(face);
    for (uint32_t i = 0; i < block_length(faces); ++i)
        if (object_context(block_at(faces, i)) == ctx) return;  // a pane that holds its own owner
    block_append(faces, face);
    size_t at = gone->size();
    gone->push_back({handle, face_type_symbol(face), 0});
    Cell* pane = stack_push();
    const Cell* p = face_field(face, FACE_PANE);
    if (p && cell_is(p, T_BLOCK)) {
        *pane = *p;
        series_set_index(pane, 0);
        Cell* child = stack_push();
        for (uint32_t i = 0; i < block_length(pane); ++i) {
            *child = *block_at(pane, i);
            if (cell_is(child, T_OBJECT)) collect_viewed_faces(child, faces, gone);
        }
    }
    vstack.top = pane;
    (*gone)[at].below = uint32_t(gone->size() - at - 1);
}

// The faces leave their font's and para's `parent` blocks before the back end
// runs, so that it sees which fonts no face uses any more; their `state`
// (and a window's `selected`) become none after it.
void destroy_view(NativeCall& c, int32_t) {
    bool last = get_logic(c.args + 1);
    Cell* faces = block_push_new(8);
    std::vector<ViewSpec::Gone> gone;
    collect_viewed_faces(c.args, faces, &gone);
    for (uint32_t i = 0; i < block_length(faces); ++i) {
        const Cell* face = block_at(faces, i);
        unlink_from_owner(face, FACE_FONT);
        unlink_from_owner(face, FACE_PARA);
    }
    ViewSpec spec = view_spec_of(c.args);
    spec.gone = std::move(gone);
    be().destroy_view(spec, last);
    // Their ids go with their views: a window the system keeps a moment
    // longer names no face any more.
    for (uint32_t i = 0; i < block_length(faces); ++i) {
        const Cell* face = block_at(faces, i);
        face_font_released(face, face_id_of(face));
        face = block_at(faces, i);
        face_id_release(face_id_of(face));
        if (face_type_is(face, "window"))
            if (Cell* sel = face_field(face, FACE_SELECTED)) set_none(sel);
        if (Cell* state = face_field(face, FACE_STATE)) set_none(state);
    }
    if (Cell* state = face_field(c.args, FACE_STATE)) set_none(state);
    if (last) loop_counters().last_window_closed();
    set_none(c.args);
}

void detach_image(NativeCall& c, int32_t) {
    ownership_unbind(c.args);
    set_none(c.args);
}

// The change mask of a face with a `state` block, cleared; false without one.
bool take_change_mask(const Cell* face, uint32_t* changed) {
    Cell state;
    if (!face_state(face, &state)) return false;
    *changed = 0;
    if (block_length(&state) >= 2 && cell_is(block_at(&state, 1), T_INTEGER)) {
        *changed = uint32_t(get_integer(block_at(&state, 1)));
        put_integer(block_at(&state, 1), 0);
    }
    return true;
}

// Adds bits to the face's change mask: after a failed update, so that the
// next show tries them again, or for a facet changed outside the mask.
void give_back_mask(const Cell* face, uint32_t changed) {
    Cell state;
    if (face_state(face, &state) && block_length(&state) >= 2 && cell_is(block_at(&state, 1), T_INTEGER)) {
        Cell* mask = block_at(&state, 1);
        put_integer(mask, int32_t(uint32_t(get_integer(mask)) | changed));
    }
}

// The face's change mask is cleared before the back end runs.
void update_one_view(Cell* face) {
    mark_layout_stale(face);
    uint32_t changed;
    if (!take_change_mask(face, &changed)) return;
    try {
        ReportsHeld reports;
        if (changed & facet_bit(FACE_MENU)) check_menu_bar(face);
        if (changed & facet_bit(FACE_OPTIONS)) check_cursor(face);
        bool font = changed & facet_bit(FACE_FONT);
        if (font) ready_face_font(face);
        ViewChanges changes = view_changes_of(face, changed);
        be().update_view(changes);
        if (font) face_font_applied(face, face_id_of(face));
        reports.write();
    } catch (const LanguageThrow&) {
        give_back_mask(face, changed);
        throw;
    }
}

// A block of faces handed to the back end in one call.
void update_views_together(const Cell* faces) {
    uint32_t n = block_length(faces);
    Cell* batch = block_push_new(n);
    std::vector<uint32_t> masks;
    Cell* one = stack_push();
    for (uint32_t i = 0; i < n; ++i) {
        *one = *block_at(faces, i);
        mark_layout_stale(one);
        uint32_t changed;
        if (!take_change_mask(one, &changed)) continue;
        masks.push_back(changed);
        block_append(batch, one);
    }
    // A description points at its face, which must stay put while the back
    // end allocates: the faces go on the value stack, whose cells never move.
    std::vector<ViewChanges> changes;
    changes.reserve(masks.size());
    Cell* held = vstack.top;  // where the copies below go, one after another
    for (uint32_t i = 0; i < masks.size(); ++i) stack_push_copy(block_at(batch, i));
    for (uint32_t i = 0; i < masks.size(); ++i)
        if (masks[i] & facet_bit(FACE_FONT)) ready_face_font(held + i);
    for (uint32_t i = 0; i < masks.size(); ++i) changes.push_back(view_changes_of(held + i, masks[i]));
    try {
        ReportsHeld reports;
        for (uint32_t i = 0; i < masks.size(); ++i)
            if (masks[i] & facet_bit(FACE_MENU)) check_menu_bar(held + i);
        for (uint32_t i = 0; i < masks.size(); ++i)
            if (masks[i] & facet_bit(FACE_OPTIONS)) check_cursor(held + i);
        be().update_views(changes.data(), uint32_t(changes.size()));
        for (uint32_t i = 0; i < changes.size(); ++i)
            if (masks[i] & facet_bit(FACE_FONT)) face_font_applied(held + i, face_id_of(held + i));
        reports.write();
    } catch (const LanguageThrow&) {
        for (uint32_t i = 0; i < masks.size(); ++i) give_back_mask(block_at(batch, i), masks[i]);
        throw;
    }
}

void update_view(NativeCall& c, int32_t) {
    Cell* face = c.args;
    if (cell_is(face, T_BLOCK)) {
        uint32_t n = block_length(face);
        for (uint32_t i = 0; i < n; ++i)
            if (!cell_is(block_at(face, i), T_OBJECT)) raise_error_type(err::script::invalid_type, cell_type(block_at(face, i)));
        if (be().update_views) {
            update_views_together(face);
        } else {
            Cell* one = stack_push();
            for (uint32_t i = 0; i < block_length(face); ++i) {
                *one = *block_at(face, i);
                if (cell_is(one, T_OBJECT)) update_one_view(one);
            }
        }
    } else if (cell_is(face, T_OBJECT)) {
        if (!face_type_is(face, "screen")) update_one_view(face);
    } else {
        raise_error_type(err::script::invalid_type, cell_type(face));
    }
    set_none(c.args);
}

}  // namespace

bool update_view_directly(const Cell* fn, const Cell* face) {
    if (!cell_is(fn, T_ROUTINE) || !cell_is(face, T_OBJECT)) return false;
    static const int32_t own_code = routine_entry_code(update_view);
    const Cell* more = callable_more_cells(fn);
    if (get_integer(more + 2) != own_code) return false;
    // The routine's own frame, so that an error raised below says where it
    // came from as it would from the call; an error unwinds it with the rest.
    static const uint32_t name = uint32_t(symbol_from_cstring("update-view"));
    Cell* held = stack_push_copy(face);
    frame_push(FRAME_NATIVE, 0, name, 0);
    if (!face_type_is(held, "screen")) update_one_view(held);
    frame_pop_drop();
    vstack.top = held;
    return true;
}

namespace {

void refresh_window(NativeCall& c, int32_t) {
    be().refresh_window(handle_value(c.args));
    set_none(c.args);
}

void redraw(NativeCall& c, int32_t) {
    uint32_t handle;
    if (face_window_handle(c.args, &handle)) be().redraw(handle);
    set_none(c.args);
}

// The para goes to the view now; the face's next update applies it once more
// with the rest of its facets (its para bit set whatever the back end did).
void update_para(NativeCall& c, int32_t) {
    Cell* face = c.args;
    uint32_t handle;
    ReportsHeld reports;
    if (face_window_handle(face, &handle) &&
        !be().update_para(handle, face_type_symbol(face), para_spec_of(face_field(face, FACE_PARA)))) {
        be().update_view(view_changes_of(face, facet_bit(FACE_PARA)));
    }
    reports.write();
    give_back_mask(face, facet_bit(FACE_PARA));
    set_none(c.args);
}

void show_window(NativeCall& c, int32_t) {
    be().show_window(handle_value(c.args));
    set_none(c.args);
}

// The face gets its id before its view is made: the first messages of a new
// window already name it. What the view starts from that the face does not
// say yet is written into it first, so every back end shows the same.
void make_view(NativeCall& c, int32_t) {
    if (be().knows_type && !be().knows_type(face_type_symbol(c.args))) {
        Cell type;
        const Cell* t = face_field(c.args, FACE_TYPE);
        if (t) type = *t;
        else set_none(&type);
        raise_error(err::script::face_type, &type);
    }
    ReportsHeld reports;
    scroller_made(c.args);
    check_menu_bar(c.args);
    check_cursor(c.args);
    ready_face_font(c.args);
    ViewSpec spec = view_spec_of(c.args, handle_value(c.args + 1));
    spec.face_id = face_id_bind(c.args);
    uint32_t handle = be().make_view(spec);
    if (!handle) face_id_release(spec.face_id);
    else face_font_applied(c.args, spec.face_id);
    reports.write();
    handle_make_cell(c.args, handle, HANDLE_WINDOW);
}

// ------------------------------------------------------------------ drawing

// What a bad command does is decided here for every back end: `draw` into
// an image is the script's own call, so the error is the script's; `draw-face`
// adds to a window's drawing that its paint or its `drawing` event opened,
// where no script waits for the error: it is printed and the drawing goes on.
DrawOptions window_drawing_options() {
    DrawOptions options;
    options.catch_errors = true;
    options.report = draw_print_error;
    return options;
}

void draw_image(NativeCall& c, int32_t) {
    Cell* image = c.args;
    if (image_width(image) == 0 || image_height(image) == 0) return;
    DrawTarget target;
    target.image = image;
    RendererLease lease = be().renderer_for(target);
    draw_commands(*lease.renderer, c.args + 1, DrawOptions{});
    ownership_notice(image, ChangeWord::poke, nullptr, 0, int32_t(image_pixel_count(image)));
}

void draw_face(NativeCall& c, int32_t) {
    DrawTarget target;
    if (face_window_handle(c.args, &target.window)) {
        RendererLease lease = be().renderer_for(target);
        draw_into_open(*lease.renderer, c.args + 1, window_drawing_options());
    }
    set_none(c.args);
}

}  // namespace

void paint_drawing(Renderer& renderer, const Cell* commands) {
    DrawOptions options = window_drawing_options();
    options.window_target = true;
    draw_into_open(renderer, commands, options);
}

namespace {

// ------------------------------------------------------------------ event loop, dialogs, appearance

void do_event_loop(NativeCall& c, int32_t) { set_logic(c.args, be().do_events(get_logic(c.args))); }

void exit_event_loop(NativeCall& c, int32_t) {
    be().exit_event_loop();
    set_none(c.args);
}

// The chosen font goes into the font! given (a new one from `request-font`),
// which is the answer.
void request_font(NativeCall& c, int32_t) {
    FontChoice chosen;
    if (!be().request_font(font_request_of(c.args + 1, get_logic(c.args + 2)), &chosen)) {
        set_none(c.args);
        return;
    }
    apply_font_choice(c.args, chosen);
}

void request_file(NativeCall& c, int32_t) {
    bool multi = get_logic(c.args + 4);
    FileRequest request = file_request_of(c.args, c.args + 1, c.args + 2, get_logic(c.args + 3), multi);
    std::vector<std::u32string> paths;
    FileAnswer answer = be().request_file(request, &paths);
    files_of_answer(answer, paths, multi, c.args);
}

void request_dir(NativeCall& c, int32_t) {
    std::u32string folder;
    if (be().request_dir(dir_request_of(c.args, c.args + 1, get_logic(c.args + 3)), &folder)) {
        folder_of_answer(folder, c.args);
    } else {
        set_none(c.args);
    }
}

void set_dark_mode(NativeCall& c, int32_t) {
    uint32_t handle;
    bool taken = face_window_handle(c.args, &handle) &&
                 be().set_dark_mode(handle, get_logic(c.args + 1), face_type_is(c.args, "window"));
    set_logic(c.args, taken);
}

void support_dark_mode_q(NativeCall& c, int32_t) { set_logic(c.args, be().support_dark_mode()); }

void toggle_gpu(NativeCall& c, int32_t) {
    bool renewed = false;
    if (be().toggle_gpu(&renewed)) set_logic(c.args, renewed);
    else set_none(c.args);
}

// ------------------------------------------------------------------ global routines

// What the back end's start-up reports goes to the platform context, the
// metrics and the default font.
void store_platform_info(Cell* platform, const PlatformInfo& info) {
    Cell* v = stack_push();
    uint8_t version[3] = {uint8_t(info.os_major), uint8_t(info.os_minor), 0};
    tuple_make_cell(v, 3, version);
    if (Cell* f = object_field_named(platform, "version")) *f = *v;
    if (Cell* f = object_field_named(platform, "build")) set_integer(f, info.os_build);
    if (Cell* f = object_field_named(platform, "product")) set_integer(f, info.os_product);
    Cell* metrics = stack_push();
    bool has_metrics = view_object_field("metrics", metrics);
    if (has_metrics)
        if (Cell* f = object_field_named(metrics, "dpi")) set_integer(f, info.dpi);
    if (has_metrics && info.has_system_metrics) {
        Cell* map = stack_push();
        Cell* key = stack_push();
        const Cell* misc = object_field_named(metrics, "misc");
        if (misc && cell_is(misc, T_MAP)) {
            *map = *misc;
            *key = word_from_cstring("scroller");
            pair_make_cell(v, info.scroller_width, info.scroller_height);
            map_path_put(map, key, v);
        }
        const Cell* colors = object_field_named(metrics, "colors");
        if (colors && cell_is(colors, T_MAP)) {
            *map = *colors;
            const struct { const char* name; const uint8_t* rgb; } rows[] = {
                {"text", info.text_color}, {"window", info.window_color}, {"panel", info.panel_color}};
            for (const auto& r : rows) {
                *key = word_from_cstring(r.name);
                tuple_make_cell(v, 3, r.rgb);
                map_path_put(map, key, v);
            }
        }
    }
    Cell* fonts = stack_push();
    if (view_object_field("fonts", fonts)) {
        Cell* name = string_push(uint32_t(info.font_name.size()));
        string_append_utf8(name, info.font_name.data(), info.font_name.size());
        if (Cell* f = object_field_named(fonts, "system")) *f = *name;
        if (Cell* f = object_field_named(fonts, "size")) set_integer(f, info.font_size);
    }
}

}  // namespace

void refresh_platform_info() {
    Cell* mark = vstack.top;
    Cell* platform = stack_push();
    if (view_object_field("platform", platform) && cell_is(platform, T_OBJECT)) {
        PlatformInfo info;
        be().init(&info);
        store_platform_info(platform, info);
    }
    vstack.top = mark;
}

namespace {

// `init`'s first step: the back end's start-up, its report stored.
void view_init_star(NativeCall& c, int32_t) {
    refresh_platform_info();
    set_none(c.args);
}

void event_q(NativeCall& c, int32_t) { set_logic(c.args, cell_is(c.args, T_EVENT)); }

}  // namespace

SentEvent sent_event_of(const Cell* event, uint32_t window) {
    SentEvent e;
    e.window = window;
    NativeEvent& r = e.record;
    r.type = event_type_code(event);
    r.flags = event_bits(event);
    Cell* v = stack_push();
    event_field(event, EVFIELD_FACE, v);
    r.face = face_id_of(v);
    event_field(event, EVFIELD_WINDOW, v);
    r.window = face_id_of(v);
    event_field(event, EVFIELD_OFFSET, v);
    if (cell_is(v, T_PAIR)) {
        e.has_offset = r.offset_is_pair = true;
        r.x = pair_x(v);
        r.y = pair_y(v);
    } else if (cell_is(v, T_POINT2D)) {
        e.has_offset = true;
        r.x = point_coord(v, 0);
        r.y = point_coord(v, 1);
    }
    event_field(event, EVFIELD_PICKED, v);
    if (cell_is(v, T_INTEGER)) {
        e.has_picked = true;
        r.picked_value = get_integer(v);
    }
    vstack.top = v;
    return e;
}

namespace {

// Only a made event whose face has a native view has a native form.
void send_event_os(NativeCall& c, int32_t) {
    const Cell* event = c.args;
    bool queued = get_logic(c.args + 1);
    Cell face;
    event_field(event, EVFIELD_FACE, &face);
    uint32_t handle;
    bool sendable = event_is_made(event) && cell_is(&face, T_OBJECT) && face_window_handle(&face, &handle);
    set_logic(c.args, sendable && be().send_event(sent_event_of(event, handle), queued));
}

bool same_word(const Cell* w, int32_t flag) { return symbol_resolve_alias(word_symbol(w)) == flag; }

bool has_flag(const Cell* facet, int32_t flag) {
    if (cell_is(facet, T_WORD)) return same_word(facet, flag);
    if (!cell_is(facet, T_BLOCK)) return false;
    uint32_t n = block_length(facet);
    for (uint32_t i = 0; i < n; ++i) {
        const Cell* v = block_at(facet, i);
        if ((cell_is(v, T_WORD) || cell_is(v, T_LIT_WORD)) && same_word(v, flag)) return true;
    }
    return false;
}

void find_flag_q(NativeCall& c, int32_t) {
    set_logic(c.args, has_flag(c.args, symbol_resolve_alias(word_symbol(c.args + 1))));
}

// ------------------------------------------------------------------ focus search

enum class Verdict { skip, ask };

// The focus search's test, `all [f/flags f/visible? f/enabled? find-flag?
// f/flags 'focusable]`, in the order it reads the facets.
Verdict focusable_verdict(const Cell* face, int32_t focusable) {
    const Cell* flags = plain_facet(face, FACE_FLAGS);
    if (!flags) return Verdict::ask;
    if (!is_truthy(flags)) return Verdict::skip;
    for (FaceField f : {FACE_VISIBLE_Q, FACE_ENABLED_Q}) {
        const Cell* v = plain_facet(face, f);
        if (!v) return Verdict::ask;
        if (!is_truthy(v)) return Verdict::skip;
    }
    return has_flag(flags, focusable) ? Verdict::ask : Verdict::skip;
}

// A face whose pane the search would enter: a block with something in it.
Verdict pane_verdict(const Cell* face) {
    const Cell* pane = plain_facet(face, FACE_PANE);
    if (!pane) return Verdict::ask;
    return cell_is(pane, T_BLOCK) && block_length(pane) > 0 ? Verdict::ask : Verdict::skip;
}

// Searching forward, a face is looked at for focus first, then for its pane;
// backward, a tab-panel's pane is the selected tab's (left to the Tev code),
// then the pane, then the focus.
Verdict forward_verdict(const Cell* face, int32_t focusable) {
    if (focusable_verdict(face, focusable) == Verdict::ask) return Verdict::ask;
    return pane_verdict(face);
}

Verdict backward_verdict(const Cell* face, int32_t focusable, int32_t tab_panel) {
    const Cell* type = plain_facet(face, FACE_TYPE);
    if (!type || !cell_is(type, T_WORD) || same_word(type, tab_panel)) return Verdict::ask;
    if (pane_verdict(face) == Verdict::ask) return Verdict::ask;
    return focusable_verdict(face, focusable);
}

// The focus search passes over every face of a window; most are neither
// focusable nor containers. This gives the position, from `pos` toward the
// tail (or, backward, before `pos` toward the head), of the next face the Tev
// search has to look at, or none: the faces it skips are those on which the
// search's own tests, which only read facets, would do nothing.
void focus_candidate_star(NativeCall& c, int32_t) {
    static const int32_t focusable = symbol_resolve_alias(symbol_from_cstring("focusable"));
    static const int32_t tab_panel = symbol_resolve_alias(symbol_from_cstring("tab-panel"));
    bool back = get_logic(c.args + 1);
    Cell* pos = c.args;
    uint32_t index = series_index(pos);
    uint32_t count = node_buffer(series_node(pos))->count();
    const Cell* cells = node_buffer(series_node(pos))->cells();
    if (back) {
        for (uint32_t i = std::min(index, count); i-- > 0;) {
            if (cell_is(cells + i, T_OBJECT) && backward_verdict(cells + i, focusable, tab_panel) == Verdict::ask) {
                series_set_index(pos, i);
                return;
            }
        }
    } else {
        for (uint32_t i = index; i < count; ++i) {
            if (cell_is(cells + i, T_OBJECT) && forward_verdict(cells + i, focusable) == Verdict::ask) {
                series_set_index(pos, i);
                return;
            }
        }
    }
    set_none(c.args);
}

// ------------------------------------------------------------------ tables

// In the platform context's slot order (fields 5, 6 and 32 are its functions).
// The routines' specs are the spec blocks the GUI's source leaves in these
// fields (lexed with the boot image, so start-up transcodes nothing).
struct PlatformRoutine {
    const char* name;
    RoutineFn fn;
};

const PlatformRoutine platform_routines[] = {
    {"make-null-handle", make_null_handle},
    {"fetch-all-screens", fetch_all_screens},
    {"get-current-screen", get_current_screen},
    {"get-screen-size", get_screen_size},
    {"size-text", size_text},
    {"on-change-facet", on_change_facet},
    {"update-text", update_text},
    {"update-font", update_font},
    {"update-para", update_para},
    {"destroy-view", destroy_view},
    {"detach-image", detach_image},
    {"update-view", update_view},
    {"refresh-window", refresh_window},
    {"redraw", redraw},
    {"show-window", show_window},
    {"make-view", make_view},
    {"draw-image", draw_image},
    {"draw-face", draw_face},
    {"do-event-loop", do_event_loop},
    {"exit-event-loop", exit_event_loop},
    {"request-font", request_font},
    {"request-file", request_file},
    {"request-dir", request_dir},
    {"text-box-metrics", text_box_metrics},
    {"text-box-line-counts", text_box_line_counts},
    {"update-scroller", update_scroller},
    {"set-dark-mode", set_dark_mode},
    {"support-dark-mode?", support_dark_mode_q},
    {"toggle-GPU", toggle_gpu},
};
static_assert(sizeof platform_routines / sizeof platform_routines[0] == 29, "the platform context holds 29 routines");

const RoutineDef global_routines[] = {
    {"event?", R"~("Returns true if the value is this type" value [any-type!] return: [logic!])~", event_q},
    {"send-event-os", "event [event!] queued? [logic!] return: [logic!]", send_event_os},
    {"find-flag?", R"~("Checks a flag in a face object" facet [any-type!] flag [word!] return: [logic!])~", find_flag_q},
    {"view-init*", R"~("Internal Use Only: starts the GUI's platform")~", view_init_star},
    {"focus-candidate*", R"~("Internal Use Only: the next face the focus search looks at" pos [block!] back? [logic!] return: [block! none!])~", focus_candidate_star},
    {"enter-pasted-line*", R"~("Internal Use Only: the GUI console's ask for a pasted line that more lines follow" terminal [object!] question [string!] hist [block! none!] hide? console [object! none!] caret [object!] return: [string! none!])~", enter_pasted_line_star},
    {"add-printed-line*", R"~("Internal Use Only: the GUI console's vprint for a short whole line" terminal [object!] str [string!] win console [object! none!] return: [logic!])~", add_printed_line_star},
    {"run-actor*", R"~("Internal Use Only: runs a face's actor for an event as do-safe would" face [object!] event [event! none!] name [word!])~", run_actor_star},
    {"run-event-funcs*", R"~("Internal Use Only: runs the global event functions for an event as awake does; the event passed on, or the answer that ends the dispatch" handlers face [object!] event [event!])~", run_event_funcs_star},
    {"walk-pane*", R"~("Internal Use Only: walk-faces's loop over a pane" pane [block!] post? [logic! none!] body [block!])~", walk_pane_star},
    {"rtd-compile*", R"~("Internal Use Only: rtd-layout's compiler for sources of text, plain styles and colours; none for any other, which the dialect's rules take" spec [block!] plain [block!] other [block!] return: [block! none!])~", rtd_compile_star},
    {"run-parent-actors*", R"~("Internal Use Only: runs the actors of a face's parents for an event as awake does; true when one answered stop" face [object!] event [event!] answer [any-type!] type name names return: [logic!])~", run_parent_actors_star},
};

bool filled = false;

bool live_field_hook(const Cell* event, int field, Cell* out) { return live_field(event, field, out); }

// `wait`: the event loop runs until the time is up, timers included, so
// windows stay alive and what is typed or clicked meanwhile reaches them in
// order. Each round dispatches everything pending; a round that found
// nothing sleeps until the next message or the end.
void wait_in_loop(double seconds) {
    if (!filled) {
        if (seconds > 0) sys_sleep(seconds);
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    for (;;) {
        bool took = be().do_events(true);
        if (os::interrupt_pending()) return;
        double left = seconds - std::chrono::duration<double>(Clock::now() - start).count();
        if (!(left > 0)) return;
        if (!took) os::wait_for_message(sleep_milliseconds(left));
    }
}

}  // namespace

void install_hooks() {
    event_hooks.live_field = live_field_hook;
    set_wait_hook(wait_in_loop);
    image_face_hook = face_to_image;
}

std::span<const RoutineDef> view_routines() { return global_routines; }

bool platform_filled() { return filled; }

void system_fill() {
    // While the GUI engine waits for its first use there is nothing to fill:
    // its making ends with this again.
    if (filled || !backend_selected() || autoload_pending) return;
    StackScope scope;
    Cell* platform = stack_push();
    if (!view_object_field("platform", platform) || !cell_is(platform, T_OBJECT)) return;
    filled = true;
    check_prototype_fields();
    register_face_handlers();
    Cell* spec = stack_push();
    for (const PlatformRoutine& r : platform_routines) {
        Cell* field = object_field_named(platform, r.name);
        if (!field || !cell_is(field, T_BLOCK)) continue;
        *spec = *field;
        Cell* fn = routine_push(spec, nullptr, routine_entry_code(r.fn), 0, false);
        if ((field = object_field_named(platform, r.name))) *field = *fn;
        vstack.top = spec + 1;
    }
    Cell* init = stack_push();
    if (Cell* f = object_field_named(platform, "init")) *init = *f;
    if (cell_is(init, T_FUNCTION)) {
        call_with_args(init, nullptr, 0);
        if (pending_exit) exit_as_exception();
    }
}

}  // namespace tev::view
