// The draw dialect interpreter: one pass over the command block, one renderer
// call per command. The block is read by index on every access (never through
// a held buffer pointer), so a collection between two reads moves nothing
// under it; every argument is copied into a typed value before it is used.
#include "view/draw/draw_dialect.h"
#include <cmath>
#include <unordered_map>
#include "datatypes/block.h"
#include "datatypes/object.h"
#include "datatypes/point_common.h"
#include "datatypes/tuple.h"
#include "interpreter/interpreter.h"
#include "runtime/context_table.h"
#include "runtime/cycle_guard.h"
#include "runtime/errors.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "view/draw/draw_geometry.h"
#include "view/paint_description.h"

namespace tev {

namespace {

// ================================================================== vocabulary

enum class Word : uint8_t {
    // none_ is what word_of gives for any word outside the vocabulary. The order counts:
    // draw_block refuses every word at or after move, so shape-only and argument words must stay
    // after push, and a new top-level command must be added before move.
    none_,
    // commands
    pen, fill_pen, line_width, line_join, line_cap, line_pattern, anti_alias, font,
    line, triangle, polygon, box, circle, ellipse, arc, curve, spline, text, image,
    shadow, clip, shape, rotate, scale, translate, skew, transform, matrix,
    reset_matrix, invert_matrix, push,
    // shape commands not already above
    move, hline, vline, curv, qcurve, qcurv, close,
    // argument words
    off, linear, radial, diamond, pattern, bitmap, pad, repeat, reflect,
    tile, flip_x, flip_y, flip_xy, clamp, miter, miter_bevel, round, bevel, flat, square,
    closed, inset, border, crop, sweep, large,
    replace, intersect, union_, xor_, exclude,
};

// Maps each spelling to its Word; a hyphen in a spelling becomes an underscore in the name, and
// union and xor take a trailing underscore. If two spellings fold to one alias, the later entry
// wins in draw_symbols_init.
const struct { const char* spelling; Word word; } vocabulary[] = {
    {"pen", Word::pen}, {"fill-pen", Word::fill_pen}, {"line-width", Word::line_width},
    {"line-join", Word::line_join}, {"line-cap", Word::line_cap}, {"line-pattern", Word::line_pattern},
    {"anti-alias", Word::anti_alias}, {"font", Word::font}, {"line", Word::line},
    {"triangle", Word::triangle}, {"polygon", Word::polygon}, {"box", Word::box},
    {"circle", Word::circle}, {"ellipse", Word::ellipse}, {"arc", Word::arc}, {"curve", Word::curve},
    {"spline", Word::spline}, {"text", Word::text}, {"image", Word::image}, {"shadow", Word::shadow},
    {"clip", Word::clip}, {"shape", Word::shape}, {"rotate", Word::rotate}, {"scale", Word::scale},
    {"translate", Word::translate}, {"skew", Word::skew}, {"transform", Word::transform},
    {"matrix", Word::matrix}, {"reset-matrix", Word::reset_matrix},
    {"invert-matrix", Word::invert_matrix}, {"push", Word::push},
    {"move", Word::move}, {"hline", Word::hline}, {"vline", Word::vline}, {"curv", Word::curv},
    {"qcurve", Word::qcurve}, {"qcurv", Word::qcurv}, {"close", Word::close},
    {"off", Word::off}, {"linear", Word::linear}, {"radial", Word::radial}, {"diamond", Word::diamond},
    {"pattern", Word::pattern}, {"bitmap", Word::bitmap}, {"pad", Word::pad}, {"repeat", Word::repeat},
    {"reflect", Word::reflect}, {"tile", Word::tile}, {"flip-x", Word::flip_x}, {"flip-y", Word::flip_y},
    {"flip-xy", Word::flip_xy}, {"clamp", Word::clamp}, {"miter", Word::miter},
    {"miter-bevel", Word::miter_bevel}, {"round", Word::round}, {"bevel", Word::bevel},
    {"flat", Word::flat}, {"square", Word::square}, {"closed", Word::closed}, {"inset", Word::inset},
    {"border", Word::border}, {"crop", Word::crop}, {"sweep", Word::sweep}, {"large", Word::large},
    {"replace", Word::replace}, {"intersect", Word::intersect}, {"union", Word::union_},
    {"xor", Word::xor_}, {"exclude", Word::exclude},
};

// Keyed by the case-folded alias, so `PEN`, `pen` and `Pen` are one command.
// Interning a symbol allocates, so every symbol the interpreter looks up is
// interned by draw_symbols_init before any cell of a block is read.
std::unordered_map<int32_t, Word> vocabulary_table;

// Both lists must stay nine long: draw_symbols_init interns them with a fixed count of 9 into the
// two symbol arrays below, and has_fields takes an array of exactly nine.
const char* const font_fields[] = {"name", "size", "style", "angle", "color", "anti-alias?", "shadow", "state",
                                   "parent"};
const char* const rich_text_fields[] = {"type", "size", "text", "data", "para", "font", "tabs", "line-spacing",
                                        "handles"};
int32_t font_field_symbols[9], rich_text_field_symbols[9];

void draw_symbols_init() {
    // The table is filled last, so it is non-empty only after every field symbol and every
    // vocabulary symbol has been interned; any later call then does nothing.
    if (!vocabulary_table.empty()) return;
    for (int k = 0; k < 9; ++k) {
        font_field_symbols[k] = symbol_from_cstring(font_fields[k]);
        rich_text_field_symbols[k] = symbol_from_cstring(rich_text_fields[k]);
    }
    // Built in a local map and moved in whole, so if an interning throws partway the shared table
    // stays empty and the next call starts over.
    std::unordered_map<int32_t, Word> t;
    for (const auto& v : vocabulary) t[symbol_resolve_alias(symbol_from_cstring(v.spelling))] = v.word;
    vocabulary_table = std::move(t);
}

// Any word whose folded symbol is not in the table, a user's own word included, gives none_; each
// caller decides whether that is an error or falls through to reading a value.
Word word_of(const Cell* c) {
    auto it = vocabulary_table.find(symbol_resolve_alias(word_symbol(c)));
    return it == vocabulary_table.end() ? Word::none_ : it->second;
}

// A draw error under system/view/silent?: no error is made, the drawing ends
// quietly where the outermost draw catches it.
struct DrawAbandon {};

// ================================================================== values

bool is_point(const Cell* c) { return cell_is(c, T_PAIR) || cell_is(c, T_POINT2D); }
bool is_number(const Cell* c) { return cell_is(c, T_INTEGER) || cell_is(c, T_FLOAT); }
// A percent! counts as a factor too; need_factor reads it through get_float.
bool is_factor(const Cell* c) { return is_number(c) || cell_is(c, T_PERCENT); }

DrawPoint point_of(const Cell* c) {
    // A pair keeps its first coordinate in w2 and its second in w3; they are cast to int32_t so a
    // negative coordinate keeps its sign, e.g. -5x3 gives (-5.0, 3.0).
    if (cell_is(c, T_PAIR)) return {double(int32_t(c->w2)), double(int32_t(c->w3))};
    return {double(point_coord(c, 0)), double(point_coord(c, 1))};
}
// Anything not integer! is read as a float, so callers check is_number or is_factor first.
double number_of(const Cell* c) { return cell_is(c, T_INTEGER) ? double(get_integer(c)) : get_float(c); }

// The value a word refers to when it is of that type (an unbound or unset
// word refers to nothing here: the caller reports the word as invalid input).
const Cell* referred(const Cell* c, TypeId type) {
    // Only a word is followed, and only one step: its value is returned when it has the type, else
    // null, so a word bound to another word is refused.
    if (cell_is(c, type)) return c;
    if (!cell_is(c, T_WORD)) return nullptr;
    const Cell* v = word_value_plain(c);
    return v && cell_is(v, type) ? v : nullptr;
}

DrawColor color_of(const Cell* tuple) {
    uint8_t b[TUPLE_MAX];
    tuple_bytes(tuple, b);
    bool alpha = tuple_count(tuple) >= 4;
    return {uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | (alpha ? uint32_t(b[3]) << 24 : 0), alpha};
}

// True when the object has every one of the fields.
bool has_fields(const Cell* obj, const int32_t (&symbols)[9]) {
    // Stops at the first missing field.
    for (int32_t symbol : symbols)
        if (!object_field(obj, symbol)) return false;
    return true;
}
// font! and the rich-text face: the renderer reads these fields, so an object
// that lacks one of them is not a font (or such a face) for the dialect.
bool is_font_object(const Cell* c) { return cell_is(c, T_OBJECT) && has_fields(c, font_field_symbols); }
bool is_rich_text_face(const Cell* c) { return cell_is(c, T_OBJECT) && has_fields(c, rich_text_field_symbols); }

// The z part of (a - o) × (b - o): zero when the three points lie on one line, its sign telling
// which way a turns to b around o.
double cross(DrawPoint o, DrawPoint a, DrawPoint b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// A placement by three or four corners maps the image's unit square onto the
// quadrilateral through a projective matrix; it has none (a division by zero
// in its making) when three corners lie on one line or the area is empty.
bool perspective_is_degenerate(const std::vector<DrawPoint>& points) {
    // p is then read as four corners, each tested against its two neighbours, e.g. i = 0 checks
    // p[1] and p[3], so any three consecutive corners on one line make the placement degenerate.
    std::vector<DrawPoint> p = placement_corners(points);
    // corners in the order top-left, top-right, bottom-right, bottom-left
    const double eps = 1e-9;
    for (int i = 0; i < 4; ++i)
        if (std::fabs(cross(p[i], p[(i + 1) % 4], p[(i + 3) % 4])) < eps) return true;
    // Even with no collinear corners, a failed matrix for the unit square still marks the
    // placement as degenerate.
    return !perspective_matrix(1, 1, p[0], p[1], p[2], p[3]);
}

// ================================================================== the interpreter

class DrawParser {
public:
    // silent_ picks, in invalid and infinite, between ending the whole drawing quietly and raising
    // a script error.
    DrawParser(Renderer& r, bool silent) : r_(r), silent_(silent) {}

    // parse-draw over one block (nested blocks share the renderer's state).
    void draw_block(const Cell* block);

private:
    Renderer& r_;
    bool silent_;

    // One block being walked: a copy of its cell on the value stack (stack
    // cells never move) and the offset of the value being read.
    struct Cursor {
        // The value-stack copy of the block; the cursor never keeps a pointer into the block's
        // data.
        Cell* block;
        uint32_t i = 0;
        // The length is read on each call, so a block shortened while a command runs ends the walk
        // with null rather than a read past its end.
        const Cell* at(uint32_t k) const { return k < block_length(block) ? block_at(block, k) : nullptr; }
        const Cell* peek() const { return at(i); }
    };

    // Neither returns: each either throws DrawAbandon or raises an error, which is why callers go
    // on as if the checked value were valid.
    [[noreturn]] void invalid(const Cursor& c, uint32_t k);
    [[noreturn]] void infinite(const Cell* block);

    // Argument readers: the value at c.i of the class, consumed; else draw-invalid there.
    DrawPoint need_point(Cursor& c);
    double need_number(Cursor& c);
    double need_factor(Cursor& c);
    DrawColor need_color(Cursor& c);
    Word need_word(Cursor& c);
    const Cell* color_at(const Cursor& c) const;
    bool take_word(Cursor& c, Word w);
    std::optional<DrawPoint> opt_point(Cursor& c);
    std::vector<DrawPoint> points(Cursor& c);

    void set_word(Cursor& c);
    void command(Cursor& c, Word w, ClipMode& mode);
    void pen(Cursor& c, BrushSide side);
    void gradient(Cursor& c, BrushSide side, GradientKind kind);
    void stops(Cursor& c, Gradient& g);
    BrushArea brush_area(Cursor& c);
    void image(Cursor& c);
    void shadow(Cursor& c);
    void clip(Cursor& c, ClipMode& mode);
    TransformTarget transform_target(Cursor& c);
    void transformation(Cursor& c, Word w);
    void nested_in_state(Cursor& c, uint32_t k);
    void shape_block(const Cell* block, bool for_clip, bool nested);
    void shape_command(Cursor& c, Word w, bool relative);
};

void DrawParser::invalid(const Cursor& c, uint32_t k) {
    if (silent_) throw DrawAbandon{};
    StackScope scope;
    // The error's value is a copy of the block moved forward by k from its own index, so it shows
    // the offending value and what follows; cursor offsets are relative to that index.
    Cell* at = stack_push_copy(c.block);
    series_set_index(at, series_index(at) + k);
    raise_error(err::script::draw_invalid, at);
}

void DrawParser::infinite(const Cell* block) {
    if (silent_) throw DrawAbandon{};
    raise_error(err::script::draw_infinite, block);
}

// ------------------------------------------------------------------ readers

DrawPoint DrawParser::need_point(Cursor& c) {
    // The value is checked before the offset moves, so on error c.i still names the bad value; a
    // null from past the end is reported at the end of the block.
    const Cell* v = c.peek();
    if (!v || !is_point(v)) invalid(c, c.i);
    ++c.i;
    return point_of(v);
}

double DrawParser::need_number(Cursor& c) {
    const Cell* v = c.peek();
    if (!v || !is_number(v)) invalid(c, c.i);
    ++c.i;
    return number_of(v);
}

double DrawParser::need_factor(Cursor& c) {
    const Cell* v = c.peek();
    if (!v || !is_factor(v)) invalid(c, c.i);
    ++c.i;
    // Same as number_of but for the wider factor class: a percent! is not integer!, so it goes
    // through get_float.
    return cell_is(v, T_INTEGER) ? double(get_integer(v)) : get_float(v);
}

const Cell* DrawParser::color_at(const Cursor& c) const {
    // Only looks: the tuple, literal or referred to by a word, is not consumed, so callers use
    // this both to test for a colour and to read it.
    const Cell* v = c.peek();
    return v ? referred(v, T_TUPLE) : nullptr;
}

DrawColor DrawParser::need_color(Cursor& c) {
    const Cell* t = color_at(c);
    if (!t) invalid(c, c.i);
    ++c.i;
    return color_of(t);
}

Word DrawParser::need_word(Cursor& c) {
    // Consumes any word, known or not; an unknown one yields none_, which callers such as
    // line-join report at the offset they saved before the call.
    const Cell* v = c.peek();
    if (!v || !cell_is(v, T_WORD)) invalid(c, c.i);
    ++c.i;
    return word_of(v);
}

bool DrawParser::take_word(Cursor& c, Word w) {
    // An optional keyword: consumed only when it is exactly w, otherwise the cursor stays.
    const Cell* v = c.peek();
    if (v && cell_is(v, T_WORD) && word_of(v) == w) {
        ++c.i;
        return true;
    }
    return false;
}

std::optional<DrawPoint> DrawParser::opt_point(Cursor& c) {
    const Cell* v = c.peek();
    if (!v || !is_point(v)) return std::nullopt;
    ++c.i;
    return point_of(v);
}

// Every consecutive point.
std::vector<DrawPoint> DrawParser::points(Cursor& c) {
    // Greedy: reads points until the first other value or the end, which is left in place; an
    // empty result is possible and each caller enforces its own minimum.
    std::vector<DrawPoint> out;
    while (auto p = opt_point(c)) out.push_back(*p);
    return out;
}

// ------------------------------------------------------------------ main loop

void DrawParser::draw_block(const Cell* block) {
    // cycle_find sees the blocks walked by every enclosing draw_block and shape_block, so a block
    // that holds itself, directly or through others, is reported as draw-infinite instead of
    // recursing without end.
    if (cycle_find(series_node(block))) infinite(block);
    StackScope scope;
    Cursor c{stack_push_copy(block)};
    // Registers the block for as long as this walk lasts, so nested calls can find it.
    CycleGuard guard(series_node(c.block));
    // A mode picked by clip stays for later clips of this level only; each nested block gets its
    // own variable starting at replace.
    ClipMode mode = ClipMode::replace;  // clip's combine mode, per block level
    while (const Cell* v = c.peek()) {
        switch (cell_type(v)) {
        case T_WORD: {
            Word w = word_of(v);
            // none_ and every word from move on (shape-only and argument words) are not top-level
            // commands.
            if (w == Word::none_ || w >= Word::move) invalid(c, c.i);
            ++c.i;
            command(c, w, mode);
            break;
        }
        case T_SET_WORD:
            set_word(c);
            break;
        case T_BLOCK: {
            StackScope inner;
            Cell* nested = stack_push_copy(v);
            // The cursor moves past the block before recursing, so the walk resumes after it.
            ++c.i;
            draw_block(nested);
            break;
        }
        default:
            invalid(c, c.i);
        }
    }
}

// The word is set to the block at the value after it; nothing is drawn.
void DrawParser::set_word(Cursor& c) {
    StackScope scope;
    Cell* word = stack_push_copy(c.peek());
    Cell* position = stack_push_copy(c.block);
    series_set_index(position, series_index(position) + c.i + 1);
    word_assign(word, position);
    ++c.i;
}

// The block that must follow at c.i, drawn between a saved and a restored
// state; the state comes back also when the block raises an error.
struct StateRestore {
    // Every user creates this right after push_state, so each saved state is popped exactly once,
    // whether the command returns or throws.
    Renderer& r;
    explicit StateRestore(Renderer& r) : r(r) {}
    ~StateRestore() { r.pop_state(); }
};

void DrawParser::command(Cursor& c, Word w, ClipMode& mode) {
    switch (w) {
    case Word::pen: return pen(c, BrushSide::pen);
    case Word::fill_pen: return pen(c, BrushSide::fill);
    case Word::line_width: return r_.set_line_width(need_number(c));
    case Word::line_join: {
        // k is taken before need_word moves the cursor, so an unknown join word is reported at
        // itself.
        uint32_t k = c.i;
        switch (need_word(c)) {
        case Word::miter: return r_.set_line_join(LineJoin::miter);
        case Word::miter_bevel: return r_.set_line_join(LineJoin::miter_bevel);
        case Word::round: return r_.set_line_join(LineJoin::round);
        case Word::bevel: return r_.set_line_join(LineJoin::bevel);
        default: invalid(c, k);
        }
    }
    case Word::line_cap: {
        uint32_t k = c.i;
        switch (need_word(c)) {
        case Word::flat: return r_.set_line_cap(LineCap::flat);
        case Word::square: return r_.set_line_cap(LineCap::square);
        case Word::round: return r_.set_line_cap(LineCap::round);
        default: invalid(c, k);
        }
    }
    case Word::line_pattern: {
        std::vector<double> dashes;
        // Only integer! values are dashes; the run ends at the first other value, and with none
        // given the renderer gets an empty list.
        while (const Cell* v = c.peek()) {
            if (!cell_is(v, T_INTEGER)) break;
            // a negative length has no meaning as a dash or a gap
            if (get_integer(v) < 0) invalid(c, c.i);
            dashes.push_back(double(get_integer(v)));
            ++c.i;
        }
        return r_.set_line_pattern(dashes);
    }
    case Word::anti_alias: {
        const Cell* v = c.peek();
        // Any word but off turns anti-aliasing on, unknown words included; a non-word is refused.
        if (!v || !cell_is(v, T_WORD)) invalid(c, c.i);
        ++c.i;
        return r_.set_anti_alias(word_of(v) != Word::off);
    }
    case Word::font: {
        const Cell* v = c.peek();
        // A font object may be a literal or come through a word, and must carry every font field;
        // the copy is held on the stack while the renderer uses it.
        const Cell* f = v ? referred(v, T_OBJECT) : nullptr;
        if (!f || !is_font_object(f)) invalid(c, c.i);
        StackScope scope;
        Cell* held = stack_push_copy(f);
        ++c.i;
        return view::set_drawing_font(r_, held);
    }
    case Word::line: {
        uint32_t k = c.i;
        std::vector<DrawPoint> p = points(c);
        if (p.size() < 2) invalid(c, k + uint32_t(p.size()));
        return r_.line(p);
    }
    case Word::triangle: {
        DrawPoint a = need_point(c), b = need_point(c), d = need_point(c);
        return r_.triangle(a, b, d);
    }
    case Word::polygon: {
        uint32_t k = c.i;
        std::vector<DrawPoint> p = points(c);
        if (p.size() < 3) invalid(c, k + uint32_t(p.size()));
        return r_.polygon(p);
    }
    case Word::box: {
        DrawPoint a = need_point(c), b = need_point(c);
        std::optional<double> radius;
        // The corner radius is optional and only a number is taken as one.
        if (const Cell* v = c.peek(); v && is_number(v)) radius = need_number(c);
        return r_.box(a, b, radius);
    }
    case Word::circle: {
        DrawPoint centre = need_point(c);
        // One number gives rx equal to ry; a second number gives its own vertical radius.
        double rx = need_number(c), ry = rx;
        if (const Cell* v = c.peek(); v && is_number(v)) ry = need_number(c);
        return r_.circle(centre, rx, ry);
    }
    case Word::ellipse: {
        // The second point is the size, not the opposite corner.
        DrawPoint a = need_point(c), size = need_point(c);
        return r_.ellipse(a, size);
    }
    case Word::arc: {
        DrawPoint centre = need_point(c), radii = need_point(c);
        double start = need_number(c), sweep = need_number(c);
        // Start and sweep are plain numbers; closed is optional.
        bool closed = take_word(c, Word::closed);
        return r_.arc(centre, radii, start, sweep, closed);
    }
    case Word::curve: {
        // Three or four points; a fifth is left to the main loop, which refuses a point as a
        // command.
        DrawPoint a = need_point(c), b = need_point(c), d = need_point(c);
        std::vector<DrawPoint> p{a, b, d};
        if (auto e = opt_point(c)) p.push_back(*e);
        return r_.curve(p);
    }
    case Word::spline: {
        uint32_t k = c.i;
        std::vector<DrawPoint> p = points(c);
        if (p.size() < 2) invalid(c, k + uint32_t(p.size()));
        // Two or more points, then an optional closed.
        return r_.spline(p, take_word(c, Word::closed));
    }
    case Word::text: {
        DrawPoint at = need_point(c);
        uint32_t k = c.i;
        const Cell* v = c.peek();
        // A string or a rich-text face given as a literal object, no word followed; an error here,
        // also from a failed draw_text_of, is reported at that value.
        if (!v || !(cell_is(v, T_STRING) || is_rich_text_face(v))) invalid(c, k);
        StackScope scope;
        Cell* held = stack_push_copy(v);
        ++c.i;
        if (!view::draw_text_of(r_, at, held)) invalid(c, k);
        return;
    }
    case Word::image: return image(c);
    case Word::shadow: return shadow(c);
    case Word::clip: return clip(c, mode);
    case Word::shape: {
        // The block goes through the shape sub-dialect at top level, so it begins and ends its own
        // path.
        const Cell* v = c.peek();
        if (!v || !cell_is(v, T_BLOCK)) invalid(c, c.i);
        StackScope scope;
        Cell* block = stack_push_copy(v);
        ++c.i;
        return shape_block(block, false, false);
    }
    case Word::push: {
        const Cell* v = c.peek();
        // The block is checked before push_state, so a missing block leaves the saved states
        // untouched; from push_state on, restore pops the state whether the block draws or throws.
        if (!v || !cell_is(v, T_BLOCK)) invalid(c, c.i);
        r_.push_state();
        StateRestore restore(r_);
        return nested_in_state(c, c.i);
    }
    default:
        // Only the transformation words reach this: every other command word before move has its
        // own case above.
        return transformation(c, w);
    }
}

// Draws the block at c.i (the state already saved by the caller).
void DrawParser::nested_in_state(Cursor& c, uint32_t k) {
    StackScope scope;
    // c.at(k) is the block the caller checked; the cursor moves past it before the draw so the
    // outer walk resumes after it.
    Cell* block = stack_push_copy(c.at(k));
    c.i = k + 1;
    draw_block(block);
}

// ------------------------------------------------------------------ pens

void DrawParser::pen(Cursor& c, BrushSide side) {
    const Cell* v = c.peek();
    // The first cases are keywords; any other word, such as one bound to a colour, and any tuple
    // fall through to need_color at the bottom. A word spelled like a keyword is always the
    // keyword, whatever its value.
    if (!v) invalid(c, c.i);
    if (cell_is(v, T_WORD)) {
        switch (word_of(v)) {
        case Word::off: ++c.i; return r_.set_solid(side, std::nullopt);
        case Word::linear: ++c.i; return gradient(c, side, GradientKind::linear);
        case Word::radial: ++c.i; return gradient(c, side, GradientKind::radial);
        case Word::diamond: ++c.i; return gradient(c, side, GradientKind::diamond);
        case Word::pattern: {
            ++c.i;
            DrawPoint size = need_point(c);
            BrushArea area = brush_area(c);
            const Cell* b = c.peek();
            if (!b || !cell_is(b, T_BLOCK)) invalid(c, c.i);
            StackScope scope;
            Cell* block = stack_push_copy(b);
            ++c.i;
            // From begin_pattern on the renderer builds the pattern; any throw, DrawAbandon
            // included, ends it with false before passing on, and a normal end passes true.
            r_.begin_pattern(side, size, area);
            try {
                draw_block(block);
            } catch (...) {
                r_.end_pattern(false);
                throw;
            }
            return r_.end_pattern(true);
        }
        case Word::bitmap: {
            ++c.i;
            const Cell* w = c.peek();
            // a literal image is refused: only a word that refers to one
            const Cell* img = w && cell_is(w, T_WORD) ? referred(w, T_IMAGE) : nullptr;
            // The image comes only through a word and is held on the stack before the brush area
            // is read.
            if (!img) invalid(c, c.i);
            StackScope scope;
            Cell* held = stack_push_copy(img);
            ++c.i;
            BrushArea area = brush_area(c);
            return r_.set_bitmap_brush(side, held, area);
        }
        default: break;
        }
    }
    r_.set_solid(side, need_color(c));
}

// [point (start) [point (end)]] [tile mode word]
BrushArea DrawParser::brush_area(Cursor& c) {
    BrushArea a;
    // The end point is read only when a start point was given; a word that is no tile mode is left
    // for the next command.
    if ((a.start = opt_point(c))) a.end = opt_point(c);
    if (const Cell* v = c.peek(); v && cell_is(v, T_WORD)) {
        switch (word_of(v)) {
        case Word::tile: a.tile = TileMode::tile; break;
        case Word::flip_x: a.tile = TileMode::flip_x; break;
        case Word::flip_y: a.tile = TileMode::flip_y; break;
        case Word::flip_xy: a.tile = TileMode::flip_xy; break;
        case Word::clamp: a.tile = TileMode::clamp; break;
        default: return a;
        }
        ++c.i;
    }
    return a;
}

// Colour stops, each a colour with an optional float! offset; at least two.
void DrawParser::stops(Cursor& c, Gradient& g) {
    std::vector<std::optional<double>> given;
    // Each colour may be a tuple or a word referring to one; an offset must be float!, so an
    // integer after a colour is no offset and ends the stops.
    while (const Cell* t = color_at(c)) {
        g.stops.push_back({color_of(t), 0});
        ++c.i;
        std::optional<double> at;
        if (const Cell* v = c.peek(); v && cell_is(v, T_FLOAT)) {
            at = get_float(v);
            ++c.i;
        }
        given.push_back(at);
    }
    // Fewer than two colours is refused at the first value that is not a stop.
    if (g.stops.size() < 2) invalid(c, c.i);
    // A stop without its own offset takes the running one, which then grows by
    // one step; a given offset becomes the running one.
    double step = 1.0 / double(g.stops.size() - 1), running = 0;
    for (size_t k = 0; k < g.stops.size(); ++k) {
        if (given[k]) {
            running = *given[k];
            g.stops[k].position = running;
        } else {
            g.stops[k].position = running;
            running += step;
        }
    }
}

void DrawParser::gradient(Cursor& c, BrushSide side, GradientKind kind) {
    Gradient g;
    g.kind = kind;
    const Cell* v = c.peek();
    // A point first picks the positional form; otherwise the stops come first and the geometry
    // after them.
    if (v && is_point(v)) {
        // positional: origin, start and stop offsets, up to three numbers, stops
        g.positional = true;
        g.origin = need_point(c);
        // Start then stop, each required and integer! only.
        for (int32_t* offset : {&g.start, &g.stop}) {
            const Cell* o = c.peek();
            if (!o || !cell_is(o, T_INTEGER)) invalid(c, c.i);
            *offset = get_integer(o);
            ++c.i;
        }
        // Angle, then x scale, then y scale; the run stops at the first non-number, leaving the
        // rest at their defaults.
        for (double* n : {&g.angle, &g.scale_x, &g.scale_y}) {
            const Cell* o = c.peek();
            if (!o || !is_number(o)) break;
            *n = need_number(c);
        }
        // The positional form returns here, so no spread word is read for it.
        stops(c, g);
        return r_.set_gradient(side, g);
    }
    stops(c, g);
    // Geometry is optional: with no point after the stops the gradient has none.
    if (auto first = opt_point(c)) {
        g.geometry.push_back(*first);
        switch (kind) {
        case GradientKind::linear:
            g.geometry.push_back(need_point(c));
            break;
        case GradientKind::radial:
            g.radius = need_number(c);
            if (auto focal = opt_point(c)) g.geometry.push_back(*focal);
            break;
        // c.i - 1 is the first point, already consumed by opt_point.
        case GradientKind::diamond:
            // its explicit geometry has no meaning of its own: refused
            invalid(c, c.i - 1);
        }
    }
    // An optional spread word; any other word is left for the main loop.
    if (const Cell* s = c.peek(); s && cell_is(s, T_WORD)) {
        switch (word_of(s)) {
        case Word::pad: g.spread = GradientSpread::pad; ++c.i; break;
        case Word::repeat: g.spread = GradientSpread::repeat; ++c.i; break;
        case Word::reflect: g.spread = GradientSpread::reflect; ++c.i; break;
        default: break;
        }
    }
    r_.set_gradient(side, g);
}

// ------------------------------------------------------------------ image, shadow, clip

void DrawParser::image(Cursor& c) {
    const Cell* v = c.peek();
    // The image may be a literal or a word that refers to one, unlike the bitmap pen.
    const Cell* img = v ? referred(v, T_IMAGE) : nullptr;
    if (!img) invalid(c, c.i);
    StackScope scope;
    Cell* held = stack_push_copy(img);
    ++c.i;
    ImagePlacement place;
    uint32_t first = c.i;
    // Zero to four placement points; with three or four the corners must allow a projective
    // mapping, else the placement is refused at its first point.
    place.points = points(c);
    // a placement by five or more points has no meaning
    if (place.points.size() > 4) invalid(c, first + 4);
    if (place.points.size() >= 3 && perspective_is_degenerate(place.points)) invalid(c, first);
    // An optional key colour, then at most one of border or crop; crop needs an offset point and a
    // size point.
    if (const Cell* t = color_at(c)) {
        place.key = color_of(t);
        ++c.i;
    }
    if (take_word(c, Word::border)) {
        place.border = true;
    } else if (take_word(c, Word::crop)) {
        place.cropped = true;
        place.crop_offset = need_point(c);
        place.crop_size = need_point(c);
    }
    // A false result from the renderer raises no-memory, not draw-invalid, and silent mode does
    // not turn it into a quiet end.
    if (!r_.image(held, place)) raise_error(err::internal::no_memory);
}

void DrawParser::shadow(Cursor& c) {
    const Cell* v = c.peek();
    // off is the only word accepted; otherwise the offset must be a pair!, so a point2d is
    // refused.
    if (v && cell_is(v, T_WORD)) {
        if (word_of(v) != Word::off) invalid(c, c.i);
        ++c.i;
        return r_.set_shadow(std::nullopt);
    }
    if (!v || !cell_is(v, T_PAIR)) invalid(c, c.i);
    Shadow s;
    s.offset = point_of(v);
    ++c.i;
    // Blur, then spread, both integer!; spread is read only after a blur.
    if (const Cell* b = c.peek(); b && cell_is(b, T_INTEGER)) {
        s.blur = get_integer(b);
        ++c.i;
        if (const Cell* sp = c.peek(); sp && cell_is(sp, T_INTEGER)) {
            s.spread = get_integer(sp);
            ++c.i;
        }
    }
    // inset right after the numbers means no colour is read; otherwise a colour may come first and
    // inset after it. A colour after inset is left for the main loop.
    if (!take_word(c, Word::inset)) {
        if (const Cell* t = color_at(c)) {
            s.color = color_of(t);
            ++c.i;
        }
        s.inset = take_word(c, Word::inset);
    } else {
        s.inset = true;
    }
    r_.set_shadow(s);
}

void DrawParser::clip(Cursor& c, ClipMode& mode) {
    const Cell* v = c.peek();
    // The area is either a shape block or two corner points.
    bool by_shape = v && cell_is(v, T_BLOCK);
    StackScope scope;
    Cell* shape = nullptr;
    DrawPoint a, b;
    if (by_shape) {
        shape = stack_push_copy(v);
        ++c.i;
    } else {
        a = need_point(c);
        b = need_point(c);
    }
    // A mode word sets the caller's mode, which then holds for later clips in the same block level
    // too.
    if (const Cell* m = c.peek(); m && cell_is(m, T_WORD)) {
        switch (word_of(m)) {
        case Word::replace: mode = ClipMode::replace; ++c.i; break;
        case Word::intersect: mode = ClipMode::intersect; ++c.i; break;
        case Word::union_: mode = ClipMode::union_; ++c.i; break;
        case Word::xor_: mode = ClipMode::xor_; ++c.i; break;
        case Word::exclude: mode = ClipMode::exclude; ++c.i; break;
        default: break;
        }
    }
    const Cell* after = c.peek();
    // With a block after, the clip holds for that block only, inside a saved state; without one it
    // is pushed into the current state.
    bool with_block = after && cell_is(after, T_BLOCK);
    auto push = [&] {
        if (by_shape) {
            // The clip shape is built without shape_end, since push_clip_shape takes the path.
            shape_block(shape, true, false);
            r_.push_clip_shape(mode);
        } else {
            r_.push_clip_rect(a, b, mode);
        }
    };
    if (!with_block) return push();
    r_.push_state();
    StateRestore restore(r_);
    push();
    // the state's restore removes the clip also when the block fails
    nested_in_state(c, c.i);
    // pop_clip runs before restore's destructor pops the state; if the block throws, only the
    // state restore runs.
    r_.pop_clip();
}

// ------------------------------------------------------------------ transformations

// A leading lit-word of `pen` or `fill-pen` transforms that brush; another
// lit-word is left in place, where the argument check then refuses it.
TransformTarget DrawParser::transform_target(Cursor& c) {
    const Cell* v = c.peek();
    // Only a lit-word is looked at; a plain word belongs to the next command, not to the target.
    if (!v || !cell_is(v, T_LIT_WORD)) return TransformTarget::drawing;
    switch (word_of(v)) {
    case Word::pen: ++c.i; return TransformTarget::pen;
    case Word::fill_pen: ++c.i; return TransformTarget::fill;
    default: return TransformTarget::drawing;
    }
}

void DrawParser::transformation(Cursor& c, Word w) {
    TransformTarget t = transform_target(c);
    switch (w) {
    case Word::matrix: {
        const Cell* v = c.peek();
        // Six numbers in one block; any bad part is reported at the block itself, not at the
        // element.
        if (!v || !cell_is(v, T_BLOCK) || block_length(v) != 6) invalid(c, c.i);
        double m[6];
        for (uint32_t k = 0; k < 6; ++k) {
            const Cell* n = block_at(v, k);
            if (!is_number(n)) invalid(c, c.i);
            m[k] = number_of(n);
        }
        ++c.i;
        return r_.set_matrix(t, m);
    }
    // reset-matrix and invert-matrix read nothing beyond the optional target, and neither takes a
    // block.
    case Word::reset_matrix: return r_.reset_matrix(t);
    case Word::invert_matrix: return r_.invert_matrix(t);
    default: break;
    }
    // the transformations that may take a block: their arguments first
    // the arguments are all read before the state is saved for a block
    struct Step {
        // transform reads its optional centre before its numbers, while rotate, scale and skew
        // take it last; translate uses only by.
        double a = 0, b = 0, c = 0;
        std::optional<DrawPoint> centre;
        DrawPoint by;
    } s;
    switch (w) {
    case Word::rotate:
        s.a = need_number(c);
        s.centre = opt_point(c);
        break;
    case Word::scale:
        s.a = need_factor(c);
        s.b = need_factor(c);
        s.centre = opt_point(c);
        break;
    case Word::translate:
        s.by = need_point(c);
        break;
    case Word::skew:
        s.a = need_number(c);
        // skew's second number is optional and stays 0 without it.
        if (const Cell* v = c.peek(); v && is_number(v)) s.b = need_number(c);
        s.centre = opt_point(c);
        break;
    case Word::transform:
        s.centre = opt_point(c);
        s.a = need_number(c);
        s.b = need_factor(c);
        s.c = need_factor(c);
        s.by = need_point(c);
        break;
    default:
        // Every word command forwards here is one of the cases above; invalid ends the command if
        // this is reached anyway.
        TEV_ASSERT(false);
        invalid(c, c.i);
    }
    auto apply = [&] {
        switch (w) {
        case Word::rotate: return r_.rotate(t, s.a, s.centre);
        case Word::scale: return r_.scale(t, s.a, s.b, s.centre);
        case Word::translate: return r_.translate(t, s.by);
        case Word::skew: return r_.skew(t, s.a, s.b, s.centre);
        default: return r_.transform(t, s.centre, s.a, s.b, s.c, s.by);
        }
    };
    const Cell* v = c.peek();
    // Without a block the transformation changes the current state for the rest of the level; with
    // one it is applied inside a saved state that restore drops after the block.
    if (!v || !cell_is(v, T_BLOCK)) return apply();
    r_.push_state();
    StateRestore restore(r_);
    apply();
    nested_in_state(c, c.i);
}

// ------------------------------------------------------------------ shape sub-dialect

void DrawParser::shape_block(const Cell* block, bool for_clip, bool nested) {
    // the same cycle stack as the main loop: a shape block holding itself ends
    if (cycle_find(series_node(block))) infinite(block);
    StackScope scope;
    Cursor c{stack_push_copy(block)};
    CycleGuard guard(series_node(c.block));
    // Only the outermost shape block begins a path; nested blocks add to it, and a clip path is
    // never ended here because push_clip_shape takes it.
    if (!nested) r_.shape_begin(for_clip);
    while (const Cell* v = c.peek()) {
        switch (cell_type(v)) {
        case T_WORD:
        case T_LIT_WORD: {
            // A lit-word, such as 'line, passes relative as true to the renderer; a plain word
            // passes false.
            bool relative = cell_is(v, T_LIT_WORD);
            Word w = word_of(v);
            switch (w) {
            case Word::move: case Word::line: case Word::hline: case Word::vline: case Word::arc:
            case Word::curve: case Word::curv: case Word::qcurve: case Word::qcurv: case Word::close:
                ++c.i;
                shape_command(c, w, relative);
                break;
            default:
                invalid(c, c.i);
            }
            break;
        }
        case T_SET_WORD:
            set_word(c);
            break;
        case T_BLOCK: {
            StackScope held;
            Cell* inner = stack_push_copy(v);
            ++c.i;
            shape_block(inner, for_clip, true);
            break;
        }
        default:
            invalid(c, c.i);
        }
    }
    // A path the renderer refuses to end is reported at the end of the block.
    if (!nested && !for_clip && !r_.shape_end()) invalid(c, c.i);
}

void DrawParser::shape_command(Cursor& c, Word w, bool relative) {
    switch (w) {
    case Word::move: return r_.shape_move(need_point(c), relative);
    case Word::line: {
        std::vector<DrawPoint> p = points(c);
        // At least one point; the error falls on the first non-point.
        if (p.empty()) invalid(c, c.i);
        return r_.shape_lines(p, relative);
    }
    case Word::hline: return r_.shape_hv_line(true, need_number(c), relative);
    case Word::vline: return r_.shape_hv_line(false, need_number(c), relative);
    case Word::arc: {
        DrawPoint end = need_point(c);
        double rx = need_number(c), ry = need_number(c), angle = need_number(c);
        bool sweep = false, large = false;
        // sweep and large may come in either order, each at most once; two passes are enough to
        // read both.
        for (int k = 0; k < 2; ++k) {
            if (!sweep && take_word(c, Word::sweep)) sweep = true;
            else if (!large && take_word(c, Word::large)) large = true;
        }
        return r_.shape_arc(end, rx, ry, angle, sweep, large, relative);
    }
    case Word::close: return r_.shape_close();
    default: break;
    }
    ShapeCurve kind = w == Word::curve ? ShapeCurve::curve
                      : w == Word::curv ? ShapeCurve::curv
                      : w == Word::qcurve ? ShapeCurve::qcurve : ShapeCurve::qcurv;
    // Points per segment: curve 3, curv 2, qcurve 2, qcurv 1. Example: curve with four points
    // leaves 4 % 3 = 1 and is refused at the value after the last point.
    size_t per = kind == ShapeCurve::curve ? 3 : kind == ShapeCurve::qcurv ? 1 : 2;
    std::vector<DrawPoint> p = points(c);
    // whole segments only: a short last one is refused where its point is missing
    if (p.empty() || p.size() % per != 0) invalid(c, c.i);
    r_.shape_curves(kind, p, relative);
}

// ------------------------------------------------------------------ entries

void run(Renderer& renderer, const Cell* commands, const DrawOptions& options, bool open) {
    // Symbols are interned before any cell of the block is read, as the vocabulary table's rule
    // requires.
    draw_symbols_init();
    // An explicit silent option wins over system/view/silent?.
    bool silent = options.silent ? *options.silent : draw_silent_default();
    // The frame depth at entry, so a caught error can unwind the frames the drawing left open.
    uint32_t frames = frame_depth();
    // a drawing that did not open has nothing to draw into and nothing to close
    if (open && !renderer.begin()) return;
    // Closer ends an opened drawing whichever way run leaves, the DrawAbandon return and a
    // rethrown error included.
    struct Closer {
        Renderer& r;
        bool open;
        ~Closer() { if (open) r.end(); }
    } closer{renderer, open};
    try {
        // A value that is not a block draws nothing, yet an opened drawing is still begun and
        // ended.
        if (cell_is(commands, T_BLOCK)) DrawParser(renderer, silent).draw_block(commands);
    } catch (const DrawAbandon&) {
        return;  // what was drawn so far stays
    } catch (const LanguageThrow& t) {
        if (!options.catch_errors) throw;
        frames_unwind_to(frames);
        // Only errors are reported, and only when a report callback is given; other throws caught
        // here are dropped after the unwind.
        if (t.code == THROW_ERROR && options.report) options.report(thrown_value());
    }
}

}  // namespace

bool draw_silent_default() {
    // every symbol interned before any value cell is held
    Cell sys = word_from_cstring("system");
    int32_t view_symbol = symbol_from_cstring("view"), silent_symbol = symbol_from_cstring("silent?");
    const Cell* s = word_value_plain(&sys);
    // Each link that is missing or not an object gives false, as does an absent silent? field.
    if (!s || !cell_is(s, T_OBJECT)) return false;
    const Cell* view = object_field(s, view_symbol);
    if (!view || !cell_is(view, T_OBJECT)) return false;
    const Cell* silent = object_field(view, silent_symbol);
    return silent && is_truthy(silent);
}

void draw_print_error(const Cell* error) {
    StackScope scope;
    Cell* held = stack_push_copy(error);
    Cell* print = stack_push();
    *print = word_from_cstring("print");
    const Cell* fn = word_value_plain(print);
    // Without a callable print the error is dropped quietly; otherwise the word cell is
    // overwritten with the function value and called with the held copy as its one argument.
    if (!fn || !(cell_is(fn, T_NATIVE) || cell_is(fn, T_FUNCTION))) return;
    *print = *fn;
    call_with_args(print, held, 1);
}

void draw_commands(Renderer& renderer, const Cell* commands, const DrawOptions& options) {
    // Without a window target an empty or non-block command list opens nothing; a window target is
    // opened and closed even then.
    if (!options.window_target && (!cell_is(commands, T_BLOCK) || block_length(commands) == 0)) return;
    run(renderer, commands, options, true);
}

void draw_into_open(Renderer& renderer, const Cell* commands, const DrawOptions& options) {
    // The renderer is already open: run neither begins nor ends it.
    run(renderer, commands, options, false);
}

}  // namespace tev
