// Text for the Direct2D renderer: a font! object's DirectWrite text format
// (made once, kept in the font's `state` through the handle table), and the
// layout of a string or a face's text ready to draw.
#pragma once
#include <dwrite.h>
#include <optional>
#include <string>
#include "runtime/cell.h"
#include "view/backend.h"
#include "view/draw/renderer.h"

namespace tev::gui_windows {

// A tuple! as a draw colour (R, G, B and transparency); none for anything else.
std::optional<DrawColor> tuple_color(const Cell* v);

// A font's format (one reference for the caller), or none when the system
// refuses; the font's colour and decorations beside it.
struct FontFormat {
    IDWriteTextFormat* format = nullptr;
    std::optional<DrawColor> color;
    bool underline = false, strike = false;
};
// From a font's description: a format the font keeps, else one made, which
// goes to *made (one reference for it) for the view layer to keep.
FontFormat font_text_format(const view::FontSpec& font, view::NewFontNatives* made);
// `font` is a rooted font! object (the natives made kept in it); nullptr: the default font.
FontFormat font_text_format(const Cell* font);

// A string! or a face's text laid out in `format` (nullptr: the default
// font), or, for a face, its own font; the layout is the caller's.
struct TextRun {
    IDWriteTextLayout* layout = nullptr;
    size_t length = 0;                     // UTF-16 units
    std::optional<DrawColor> color;        // a face font's colour
    std::optional<DrawColor> background;   // a face's colour, over its size
    DrawPoint size;
};
TextRun text_run(const Cell* text, IDWriteTextFormat* format);

// The family a format is made with: the name when the system has it, else an
// installed one (a family that is missing makes layouts that measure nothing).
std::wstring installed_family(const std::wstring& name);

}  // namespace tev::gui_windows
