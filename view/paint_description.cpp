// Base faces as plain descriptions for painting and placing (see paint_description.h).
#include "view/paint_description.h"
#include "datatypes/block.h"
#include "datatypes/error.h"
#include "runtime/errors.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "view/draw/draw_dialect.h"
#include "view/face_ids.h"
#include "view/face_model.h"
#include "view/kept_layout.h"
#include "view/style_runs.h"
#include "view/text_description.h"
#include "view/view_access.h"

namespace tev::view {

namespace {

std::optional<bool> logic_of(const Cell* v) {
    // A missing or non-logic value gives nullopt, which leaves `visible` or `enabled` unset in
    // FacePlace.
    if (!v || !cell_is(v, T_LOGIC)) return std::nullopt;
    return get_logic(v) != 0;
}

// The window of the face an option block names after `caret`.
uint32_t caret_target_in(const Cell* options) {
    if (!options || !cell_is(options, T_BLOCK)) return 0;
    uint32_t n = block_length(options);
    // The bound i + 1 < n stops before a `caret` at the very end, which has no value. The first
    // `caret` wins, and a value with no window gives 0.
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const Cell* key = block_at(options, i);
        if (!type_is_word(cell_type(key)) || !word_spelled(key, "caret")) continue;
        uint32_t h = 0;
        return face_window_handle(block_at(options, i + 1), &h) ? h : 0;
    }
    return 0;
}

}  // namespace

FacePaint face_paint_of(const Cell* face) {
    FacePaint p;
    const Cell* color = face_field(face, FACE_COLOR);
    if (color && cell_is(color, T_TUPLE)) p.color = tuple_draw_color(color);
    const Cell* image = face_field(face, FACE_IMAGE);
    if (image && cell_is(image, T_IMAGE)) p.image = image;
    p.has_size = facet_xy(face_field(face, FACE_SIZE), &p.width, &p.height);
    const Cell* text = face_field(face, FACE_TEXT);
    p.has_text = text && cell_is(text, T_STRING);
    p.base = face_type_is(face, "base");
    // `window` is tested only when `base` is false, so at most one of the two is set.
    p.window = !p.base && face_type_is(face, "window");
    return p;
}

TextSpec painted_text_of(const Cell* face) { return text_spec_of(face, nullptr, TextSpec::Kind::painted); }

namespace {

// A rich-text face's kept layout, laid out again when its text changed or
// the platform can no longer draw it; nullptr when none can be made.
const LaidOutText* current_kept_layout(Cell* face, const Cell* text) {
    // A stale layout is made first. One the platform reports as not current is made once more, and
    // kept_layout is read again after each.
    if (layout_stale(face, text)) lay_out_text_box(face);
    LaidOutText* kept = kept_layout(face);
    if (kept && !kept->current()) kept = lay_out_text_box(face);
    return kept;
}

bool draw_face_text(Renderer& r, DrawPoint at, Cell* face) {
    // asked at every paint of every face with text: the word is found once
    static const int32_t rich_text = symbol_resolve_alias(symbol_from_cstring("rich-text"));
    TextDrawing d;
    const Cell* color = face_field(face, FACE_COLOR);
    // The fill needs both a tuple colour and a size, which also gives the area it covers.
    if (color && cell_is(color, T_TUPLE) && facet_xy(face_field(face, FACE_SIZE), &d.fill_size.x, &d.fill_size.y))
        d.fill = tuple_draw_color(color);
    // fill_only is the default, so a face whose text is not a string draws only its fill.
    d.source = TextDrawing::Source::fill_only;
    TextSpec spec;
    NewFontNatives made;
    bool laid_out = true;
    const Cell* text = face_field(face, FACE_TEXT);
    if (text && cell_is(text, T_STRING)) {
        bool rich = face_type_symbol(face) == rich_text;
        if (rich && keeps_layout(face)) {
            d.kept = current_kept_layout(face, text);
            // When the kept layout cannot be made, the fill is still drawn but the result is
            // false.
            laid_out = d.kept != nullptr;
            if (laid_out) d.source = TextDrawing::Source::kept;
        } else {
            // The text is copied onto the value stack within the caller's scope, so the renderer's
            // spec names a rooted value.
            spec = text_spec_of(face, stack_push_copy(text), rich ? TextSpec::Kind::rich : TextSpec::Kind::painted);
            d.source = TextDrawing::Source::face;
            d.spec = &spec;
            d.made = &made;
        }
    }
    bool drawn = r.text(at, d);
    // Natives are kept whether or not the renderer drew anything.
    keep_face_font_natives(face, made);
    return drawn && laid_out;
}

}  // namespace

bool draw_text_of(Renderer& r, DrawPoint at, const Cell* text) {
    // An object is drawn as a face, held on the stack for the draw. Any other value is drawn as
    // plain code points in the renderer's current font.
    if (cell_is(text, T_OBJECT)) {
        StackScope scope;
        return draw_face_text(r, at, stack_push_copy(text));
    }
    TextSpec spec;
    spec.text = code_points(text);
    TextDrawing d;
    d.spec = &spec;
    return r.text(at, d);
}

void set_drawing_font(Renderer& r, const Cell* font) {
    NewFontNatives made;
    r.set_font(font_spec_of(font), &made);
    keep_font_natives(font, made);
}

void print_paint_out_of_memory() {
    StackScope scope;
    // The error is printed only when one could be pushed.
    if (const Cell* error = error_push_from_code(err::internal::no_memory.code, nullptr, nullptr, nullptr))
        draw_print_error(error);
}

bool gpu_wanted() {
    StackScope scope;
    Cell* view = stack_push();
    // Without a view object, or with `GPU?` missing or not a logic!, the answer is true. Only an
    // explicit false turns the GPU off.
    if (!view_object(view)) return true;
    const Cell* gpu = object_field_named(view, "GPU?");
    return !gpu || !cell_is(gpu, T_LOGIC) || get_logic(gpu);
}

FacePlace face_place_of(const Cell* face) {
    FacePlace p;
    p.has_offset = facet_xy(face_field(face, FACE_OFFSET), &p.x, &p.y);
    p.has_size = facet_xy(face_field(face, FACE_SIZE), &p.width, &p.height);
    p.visible = logic_of(face_field(face, FACE_VISIBLE_Q));
    p.enabled = logic_of(face_field(face, FACE_ENABLED_Q));
    p.caret_target = caret_target_in(face_field(face, FACE_OPTIONS));
    return p;
}

bool face_draws(const Cell* face) {
    const Cell* draw = face_field(face, FACE_DRAW);
    return draw && cell_is(draw, T_BLOCK);
}

bool face_paint_of(uint32_t face_id, FacePaint* out) {
    StackScope scope;
    Cell* face = stack_push();
    if (!face_of_id(face_id, face)) return false;
    *out = face_paint_of(face);
    return true;
}

TextSpec painted_text_of(uint32_t face_id) {
    StackScope scope;
    Cell* face = stack_push();
    return face_of_id(face_id, face) ? painted_text_of(face) : TextSpec{};
}

bool face_id_draws(uint32_t face_id) {
    StackScope scope;
    Cell* face = stack_push();
    return face_of_id(face_id, face) && face_draws(face);
}

FacePainted paint_face(Renderer& r, uint32_t face_id) {
    // held for the whole paint: a command may run a script that unviews the
    // face, which lets go of its id
    StackScope scope;
    Cell* face = stack_push();
    if (!face_of_id(face_id, face)) return FacePainted::gone;
    FacePaint paint = face_paint_of(face);
    // The image is stretched from 0x0 to the face's size, so a face without a size shows no image.
    if (paint.has_size && paint.image) {
        ImagePlacement place;
        place.points = {{0, 0}, {paint.width, paint.height}};
        // A refused image prints no-memory and stops the paint before the text and the draw block.
        if (!r.image(paint.image, place)) {
            print_paint_out_of_memory();
            return FacePainted::stopped;
        }
    }
    // A window's text is left for the back end, as FacePaint describes.
    if (!paint.window && paint.has_text) draw_text_of(r, {0, 0}, face);
    const Cell* draw = face_field(face, FACE_DRAW);
    if (!draw || !cell_is(draw, T_BLOCK)) return FacePainted::no_block;
    // The block is copied onto the stack so it stays held even if a command replaces the face's
    // `draw`.
    paint_drawing(r, stack_push_copy(draw));
    return FacePainted::drawn;
}

namespace {

void walk_below(const Cell* face, Cell* child,
                const std::function<void(uint32_t, const FacePlace&, const Cell*)>& fn) {
    const Cell* pane = face_field(face, FACE_PANE);
    for (uint32_t i = 0; pane && cell_is(pane, T_BLOCK) && i < block_length(pane); ++i) {
        *child = *block_at(pane, i);
        if (cell_is(child, T_OBJECT)) {
            uint32_t window = 0;
            // `fn` runs before the walk goes down, so parents come before their faces. A face
            // without a window is still searched below.
            if (face_window_handle(child, &window)) fn(window, face_place_of(child), child);
            Cell* next = stack_push();
            walk_below(child, next, fn);
            vstack.top = next;
        }
        pane = face_field(face, FACE_PANE);  // re-read: nothing above may keep a buffer address
    }
}

}  // namespace

void each_viewed_face_below(const Cell* face,
                            const std::function<void(uint32_t, const FacePlace&, const Cell*)>& fn) {
    StackScope scope;
    Cell* held = stack_push_copy(face);
    walk_below(held, stack_push(), fn);
}

void each_view_below(uint32_t face_id, const std::function<void(uint32_t, const FacePlace&)>& fn) {
    StackScope scope;
    Cell* face = stack_push();
    if (!face_of_id(face_id, face)) return;
    walk_below(face, stack_push(), [&](uint32_t window, const FacePlace& place, const Cell*) { fn(window, place); });
}

// mark_ is declared first, so it is taken before the push. The destructor then drops held_ and
// everything pushed after it.
HeldFace::HeldFace(const Cell* face) : mark_(vstack.top), held_(stack_push_copy(face)) {}

HeldFace::HeldFace(uint32_t face_id) : mark_(vstack.top), held_(stack_push()) {
    // An id whose face has gone leaves none in the slot, which found() reports as false.
    if (!face_of_id(face_id, held_)) set_none(held_);
}

FacePlace face_place_of_id(uint32_t face_id) {
    HeldFace held(face_id);
    return held.found() ? face_place_of(held.get()) : FacePlace{};
}

// Restoring the top drops everything pushed since construction, so HeldFaces must end in the
// reverse order of their making.
HeldFace::~HeldFace() { vstack.top = mark_; }

}  // namespace tev::view
