// Paragraph styles: a para!'s `align`, `v-align` and `wrap?` as the window
// styles of each kind of control, and as the text flags the back end's own
// text painter reads for `base` and `rich-text`. Portable (the style values
// are the system's, written out).
#pragma once
#include <cstdint>

namespace tev::gui_windows {

enum class ParaKind { button, check, edit, text, base, rich_text, other };
enum class Align { left, center, right, other };
enum class VAlign { top, middle, bottom, other };

// The styles (or text flags) one para gives a kind of control.
uint32_t para_styles(ParaKind kind, Align align, VAlign v_align, bool wrap);
// The bits update-para clears before setting the new ones.
uint32_t para_cleared_bits(ParaKind kind);

// Text flags of the back end's text painter.
constexpr uint32_t TEXT_CENTER = 1, TEXT_RIGHT = 2, TEXT_MIDDLE = 4, TEXT_BOTTOM = 8, TEXT_WRAP = 16;

}  // namespace tev::gui_windows
