// Fonts, paragraphs and faces' text as plain descriptions for the back ends.
#include "view/text_description.h"
#include <cmath>
#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "datatypes/pair.h"
#include "datatypes/point2d.h"
#include "datatypes/point_common.h"
#include "datatypes/string.h"
#include "datatypes/tuple.h"
#include "runtime/handles.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "view/face_model.h"

namespace tev::view {

namespace {

// A `style` word, alone or in a block: any kind of word counts.
void apply_style_word(const Cell* w, FontSpec* f) {
    // Flags are only ever set, never cleared, so a repeated word is harmless, and a value spelled
    // as none of these four leaves the spec as it was.
    if (word_spelled(w, "bold")) f->bold = true;
    else if (word_spelled(w, "italic")) f->italic = true;
    else if (word_spelled(w, "underline")) f->underline = true;
    else if (word_spelled(w, "strike")) f->strike = true;
}

// A number as a finite double: 0 for anything else.
double finite_or_zero(const Cell* v) {
    // Integers are widened and floats taken as they are. A null or any other type becomes NaN, so
    // the one isfinite test below turns it into 0, together with infinite and NaN floats.
    double d = !v ? NAN : cell_is(v, T_INTEGER) ? double(get_integer(v)) : cell_is(v, T_FLOAT) ? get_float(v) : NAN;
    return std::isfinite(d) ? d : 0;
}

// The native at position i of a font's `state` block, when it is a handle of `kind`.
const Cell* kept_handle(const Cell* state, uint32_t i, HandleKind kind) {
    // Null, a non-block, or a block too short to reach position i all give nullptr, so a font
    // whose state was never filled reads as having no kept natives.
    if (!state || !cell_is(state, T_BLOCK) || block_length(state) <= i) return nullptr;
    const Cell* h = block_at(state, i);
    // A handle of another kind at that position is ignored in the same way.
    return cell_is(h, T_HANDLE) && handle_kind(h) == kind ? h : nullptr;
}

}  // namespace

std::u32string code_points(const Cell* text) {
    std::u32string out;
    // Null or a non-string type yields an empty result rather than failing.
    if (!text || !type_is_string(cell_type(text))) return out;
    uint32_t n = string_length(text);
    out.reserve(n);
    // Each character becomes one element, so a character above U+FFFF stays one code point and the
    // reserve of n is exact.
    for (uint32_t i = 0; i < n; ++i) out.push_back(char32_t(string_char_at(text, i)));
    return out;
}

FontSpec font_spec_of(const Cell* font) {
    FontSpec f;
    // A null or non-object returns the default spec with `given` false. Past here `given` is true
    // even when every field below is missing or of the wrong type.
    if (!font || !cell_is(font, T_OBJECT)) return f;
    f.given = true;
    const Cell* name = font_field(font, FONT_NAME);
    if (name && cell_is(name, T_STRING)) f.name = code_points(name);
    const Cell* size = font_field(font, FONT_SIZE);
    // Only positive integers count; zero, negatives and floats keep the spec's default size.
    if (size && cell_is(size, T_INTEGER) && get_integer(size) > 0) f.size = get_integer(size);
    const Cell* style = font_field(font, FONT_STYLE);
    // A block sets every flag it names, item by item; a single value is tried as one word.
    if (style && cell_is(style, T_BLOCK)) {
        for (uint32_t i = 0, n = block_length(style); i < n; ++i) apply_style_word(block_at(style, i), &f);
    } else if (style) {
        apply_style_word(style, &f);
    }
    const Cell* angle = font_field(font, FONT_ANGLE);
    if (angle && cell_is(angle, T_INTEGER)) f.angle = get_integer(angle);
    const Cell* aa = font_field(font, FONT_ANTI_ALIAS_Q);
    // A logic value picks on or off; otherwise only the word ClearType changes the setting, and
    // any other value keeps the default.
    if (aa && cell_is(aa, T_LOGIC)) f.anti_alias = get_logic(aa) ? FontSpec::AntiAlias::on : FontSpec::AntiAlias::off;
    else if (word_spelled(aa, "ClearType")) f.anti_alias = FontSpec::AntiAlias::clear_type;
    const Cell* color = font_field(font, FONT_COLOR);
    if (color && cell_is(color, T_TUPLE)) {
        f.has_color = true;
        f.color = tuple_draw_color(color);
    }
    const Cell* state = font_field(font, FONT_STATE);
    // Positions 0, 1 and 2 of `state` hold the font, the text format and font_96, the same slots
    // keep_font_natives writes. The format is read back from the handle cell's w3 word as its
    // table slot.
    if (const Cell* h = kept_handle(state, 0, HANDLE_FONT)) f.kept.font = handle_value(h);
    if (const Cell* h = kept_handle(state, 1, HANDLE_TEXT_FORMAT)) f.kept.format = int32_t(h->w3);
    if (const Cell* h = kept_handle(state, 2, HANDLE_FONT)) f.kept.font_96 = handle_value(h);
    return f;
}

ParaSpec para_spec_of(const Cell* para) {
    ParaSpec p;
    // As with fonts, a non-object gives a spec with `given` false.
    if (!para || !cell_is(para, T_OBJECT)) return p;
    p.given = true;
    using A = ParaSpec::Align;
    using V = ParaSpec::VAlign;
    const Cell* a = para_field(para, PARA_ALIGN);
    // A missing or unrecognized word maps to `other`, not to left or top.
    p.align = word_spelled(a, "left") ? A::left : word_spelled(a, "center") ? A::center
            : word_spelled(a, "right") ? A::right : A::other;
    const Cell* va = para_field(para, PARA_V_ALIGN);
    p.v_align = word_spelled(va, "top") ? V::top : word_spelled(va, "middle") ? V::middle
              : word_spelled(va, "bottom") ? V::bottom : V::other;
    const Cell* wrap = para_field(para, PARA_WRAP_Q);
    // Wrapping is on unless the field is the logic false: missing, none and non-logic values all
    // wrap. wrap_true records only an explicit true, so the pair tells the unset case (wrap true,
    // wrap_true false) from a stated true.
    p.wrap = !(wrap && cell_is(wrap, T_LOGIC) && !get_logic(wrap));
    p.wrap_true = wrap && cell_is(wrap, T_LOGIC) && get_logic(wrap);
    return p;
}

TextSpec::Kind text_kind_of(const Cell* face) {
    // Checked in order: rich-text first, then the three painted types; every other face type,
    // unknown ones included, is laid out as a widget caption.
    if (face_type_is(face, "rich-text")) return TextSpec::Kind::rich;
    if (face_type_is(face, "base") || face_type_is(face, "window") || face_type_is(face, "panel"))
        return TextSpec::Kind::painted;
    return TextSpec::Kind::widget;
}

TextSpec text_spec_of(const Cell* face, const Cell* text, TextSpec::Kind kind) {
    TextSpec t;
    t.kind = kind;
    // A caller's text overrides the face's own text facet; null falls back to that facet.
    if (!text) text = face_field(face, FACE_TEXT);
    t.text = code_points(text);
    const Cell* font = face_field(face, FACE_FONT);
    // Only a value is_font accepts is described; anything else leaves t.font at its default with
    // `given` false.
    if (is_font(font)) t.font = font_spec_of(font);
    t.para = para_spec_of(face_field(face, FACE_PARA));
    facet_xy(face_field(face, FACE_SIZE), &t.width, &t.height);
    face_window_handle(face, &t.window);
    if (t.kind == TextSpec::Kind::rich) {
        // Only rich layouts read tabs and line-spacing from the face's extras; a missing,
        // non-numeric or non-finite value becomes 0.
        t.tabs = finite_or_zero(face_extra_named(face, "tabs"));
        t.line_spacing = finite_or_zero(face_extra_named(face, "line-spacing"));
        // Runs are read only when the text is a string, since they are laid against its
        // characters.
        if (text && type_is_string(cell_type(text))) t.runs = read_style_runs(face_field(face, FACE_DATA), text);
    }
    return t;
}

void keep_font_natives(const Cell* font, const NewFontNatives& made) {
    // Nothing made: the state is not touched and nothing is allocated.
    if (!made.any()) return;
    // The block lives in a pushed stack cell so it stays rooted while block_make and block_append
    // allocate.
    StackScope scope;
    Cell* block = stack_push();
    const Cell* state = font_field(font, FONT_STATE);
    if (state && cell_is(state, T_BLOCK)) {
        *block = *state;
    } else if (state) {
        block_make(block, 4);
        *font_field(font, FONT_STATE) = *block;
    } else {
        // No `state` field at all: the block stays none, so nothing is kept and a new format is
        // released below.
        set_none(block);
    }
    // Pads with none up to three items so positions 0 to 2 exist; a longer block keeps its extra
    // items.
    while (cell_is(block, T_BLOCK) && block_length(block) < 3) {
        Cell none;
        set_none(&none);
        block_append(block, &none);
    }
    // Nothing allocates from here on: a format's slot is marked once its handle is in the block.
    bool kept = cell_is(block, T_BLOCK);
    if (kept && made.font) handle_make_cell(block_at(block, 0), made.font, HANDLE_FONT);
    if (kept && made.font_96) handle_make_cell(block_at(block, 2), made.font_96, HANDLE_FONT);
    // Without a format there is nothing to register in the handle table.
    if (!made.format) return;
    // The format gets a table slot only when there is a block to keep it in; a negative slot (no
    // block, or a full table) releases the native rather than leaving it unowned.
    int32_t slot = kept ? handle_table_alloc(made.format, made.format_kind) : -1;
    if (slot < 0) {
        handle_table_release(made.format_kind, made.format);
        return;
    }
    Cell* cell = block_at(block, 1);
    cell_init(cell, T_HANDLE);
    // Slot 1 becomes a text-format handle to the table slot, which font_spec_of reads back from
    // the cell.
    handle_set(cell, HANDLE_TEXT_FORMAT, uint32_t(slot), slot);
}

void keep_face_font_natives(const Cell* face, const NewFontNatives& made) {
    if (!made.any()) return;
    StackScope scope;
    Cell* font = stack_push();
    const Cell* f = face_field(face, FACE_FONT);
    // The face's font is copied into a pushed stack cell so it stays rooted through the
    // allocations in keep_font_natives; a face with no font field passes none.
    if (f) *font = *f;
    else set_none(font);
    keep_font_natives(font, made);
}

void append_utf16(std::u16string* out, char32_t c) {
    uint32_t cp = uint32_t(c);
    // Code points up to 0xFFFF go out as a single unit.
    if (cp <= 0xFFFF) {
        out->push_back(char16_t(cp));
        return;
    }
    // Example: U+1F600 minus 0x10000 is 0xF600; its top ten bits 0x3D give 0xD83D and its low ten
    // bits 0x200 give 0xDE00.
    cp -= 0x10000;
    out->push_back(char16_t(0xD800 + (cp >> 10)));
    out->push_back(char16_t(0xDC00 + (cp & 0x3FF)));
}

std::u16string utf16_units(std::u32string_view text, bool crlf) {
    std::u16string out;
    // The reserve is a lower bound: surrogate pairs and inserted carriage returns can grow the
    // result past it.
    out.reserve(text.size());
    for (char32_t c : text) {
        // Only a line feed triggers the insertion; any carriage return already in the text passes
        // through unchanged.
        if (c == U'\n' && crlf) out.push_back(u'\r');
        append_utf16(&out, c);
    }
    return out;
}

}  // namespace tev::view
