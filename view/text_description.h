// Plain descriptions of fonts, paragraphs and faces' text for the back ends
// (view/backend.h: FontSpec, ParaSpec, TextSpec), made here from the GUI's
// objects by the face model's positions, and the natives a back end made for
// a font kept back in the font's `state`.
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include "runtime/cell.h"
#include "view/backend.h"

namespace tev::view {

// A string of any kind from its position as code points; empty for anything else.
std::u32string code_points(const Cell* text);

// A font! (or any object with a font's fields) as plain data; anything else
// is the default font (`given` false). The natives the font keeps come along.
FontSpec font_spec_of(const Cell* font);
// A para! as plain data; anything else is none given.
ParaSpec para_spec_of(const Cell* para);

// How the face lays its text out: a rich-text face with its runs, the faces
// the platform paints itself (base, window, panel) in their box, any other
// as a control's caption.
TextSpec::Kind text_kind_of(const Cell* face);
// The face's `text`, or `text` when given (a string!; rooted), to lay out
// as `kind` says. For a rich layout the runs are read from the face's `data`,
// which raises draw-invalid at a value that is no attribute.
TextSpec text_spec_of(const Cell* face, const Cell* text, TextSpec::Kind kind);

// Keeps what a back end made for a font in its `state` (a block made when
// missing); a format that cannot be kept (no `state` field, a full handle
// table) is released. `font` is rooted; this may allocate.
void keep_font_natives(const Cell* font, const NewFontNatives& made);
// The same for the font in a face's `font` facet (`face` rooted).
void keep_face_font_natives(const Cell* face, const NewFontNatives& made);

// A code point as UTF-16 units: one, or a surrogate pair above U+FFFF.
void append_utf16(std::u16string* out, char32_t c);
// Code points as UTF-16 units, a character above U+FFFF as its surrogate
// pair; with `crlf` a carriage return before each line feed.
std::u16string utf16_units(std::u32string_view text, bool crlf);

}  // namespace tev::view
