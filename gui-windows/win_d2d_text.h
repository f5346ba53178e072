// Text for the Direct2D renderer: a font's DirectWrite text format (made
// once, kept by the view layer), and the layout of a string ready to draw.
#pragma once
#include <dwrite.h>
#include <optional>
#include <string>
#include <string_view>
#include "view/backend.h"
#include "view/draw/renderer.h"

namespace tev::gui_windows {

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

// A string laid out unbounded in `format` (nullptr: the default font); the
// layout is the caller's.
struct TextRun {
    IDWriteTextLayout* layout = nullptr;
    size_t length = 0;  // UTF-16 units
};
TextRun text_run(std::u32string_view text, IDWriteTextFormat* format);

// The family a format is made with: the name when the system has it, else an
// installed one (a family that is missing makes layouts that measure nothing).
std::wstring installed_family(const std::wstring& name);

}  // namespace tev::gui_windows
