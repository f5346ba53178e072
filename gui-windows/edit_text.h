// Text positions and the text limit of the edit controls (`field`, `area`).
// The face's text separates lines with a line feed and counts a character
// above 0xFFFF as one position; the control separates lines with CR LF and
// counts UTF-16 units. Portable: the text is given as code points.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tev::gui_windows {

// A character position (0-based, may be the length) as a control position.
uint32_t control_position(const std::vector<uint32_t>& text, uint32_t position);
// A control position as a character position. A position inside a CR LF or
// inside a surrogate pair counts as the character it falls in.
uint32_t character_position(const std::vector<uint32_t>& text, uint32_t units);

// The face's `selected` (1-based first, last) as the control's selection
// (start, end); reversed pairs are ordered; without a pair both are 0.
struct ControlSelection {
    uint32_t start = 0, end = 0;
};
ControlSelection selection_to_control(const std::vector<uint32_t>& text, int32_t first, int32_t last);
// The control's selection as `selected`: false when it is empty (none).
bool selection_from_control(const std::vector<uint32_t>& text, uint32_t start, uint32_t end, int32_t* first,
                            int32_t* last);

// What a lone surrogate (one without its other half) becomes when UTF-16 is
// read: text a user typed gets U+FFFD, a name the system gave (a file name
// may hold one) keeps it as a code point so that it goes back unchanged.
enum class LoneSurrogate { replace, keep };

// UTF-16 as code points: a surrogate pair is one character, a lone
// surrogate as `lone` says, and CR LF a line feed when `lf`.
std::u32string utf16_code_points(std::u16string_view units, LoneSurrogate lone, bool lf);

// The text limit rule: the limit to set when `limit` leaves no room for
// `extra` more units past `length`, or `limit` when it does.
uint32_t raised_text_limit(uint32_t limit, uint32_t length, uint32_t extra);

// Which scroll bars an `area` wants for its text (UTF-16, lines ended by CR LF
// or LF) in a client area of `client_w` x `client_h`, with the cell size of
// the letter "M". Lines are estimated at cell width per unit; only lines the
// estimate finds too wide are measured: `wrapped_height` (start, units) with
// wrapping, `width` (start, units) of the longest one without. With wrapping
// there is never a horizontal bar.
struct AreaBars {
    bool vertical = false, horizontal = false;
};
using TextMeasure = std::function<int(size_t start, size_t units)>;
AreaBars area_scroll_bars(const char16_t* text, size_t length, int client_w, int client_h, int cell_w, int cell_h,
                          bool wrap, const TextMeasure& wrapped_height, const TextMeasure& width);

}  // namespace tev::gui_windows
