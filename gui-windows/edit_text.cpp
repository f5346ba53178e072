// Edit-control positions (LF against CR LF, characters against UTF-16 units) and the text limit.
#include "gui-windows/edit_text.h"
#include <algorithm>

namespace tev::gui_windows {

namespace {
// A line feed becomes CR LF in the control and a code point above 0xFFFF becomes a surrogate pair,
// so each takes two units; every other code point takes one.
uint32_t units_of(uint32_t cp) { return cp == '\n' ? 2 : cp > 0xFFFF ? 2 : 1; }
}  // namespace

uint32_t control_position(const std::vector<uint32_t>& text, uint32_t position) {
    uint32_t n = std::min<uint32_t>(position, uint32_t(text.size()));
    // e.g. text {'a', '\n'} at position 4: n = 2, units = 2 for the positions past the end, plus 1
    // + 2 for the two characters, giving 5.
    uint32_t units = position - n;  // past the end: one unit a position
    for (uint32_t i = 0; i < n; ++i) units += units_of(text[i]);
    return units;
}

std::u32string utf16_code_points(std::u16string_view units, LoneSurrogate lone, bool lf) {
    std::u32string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        // The check is computed before the CR test but only affects the pair branch.
        bool next_low = i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        // Only the CR of a CR LF pair is dropped and the LF is kept; a lone CR passes through
        // unchanged.
        if (lf && u == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') continue;
        if (u >= 0xD800 && u <= 0xDBFF && next_low) {
            // e.g. D83D DE00: (0x3D << 10) + 0x10000 + 0x200 = 0x1F600; ++i consumes the low half.
            u = 0x10000 + ((u - 0xD800) << 10) + (char32_t(units[++i]) - 0xDC00);
        } else if (u >= 0xD800 && u <= 0xDFFF && lone == LoneSurrogate::replace) {
            u = 0xFFFD;
        }
        out.push_back(u);
    }
    return out;
}

uint32_t character_position(const std::vector<uint32_t>& text, uint32_t units) {
    uint32_t at = 0;
    uint32_t i = 0;
    for (; i < text.size(); ++i) {
        uint32_t next = at + units_of(text[i]);
        // Returns the index of the character whose units straddle the position; e.g. {'a', '\n',
        // 'b'} at units 2: 'a' ends at 1 and the LF would end at 3 > 2, so the answer is 1.
        if (next > units) return i;
        at = next;
    }
    // Units past the text's end count as one position each, mirroring control_position.
    return i + (units - at);
}

ControlSelection selection_to_control(const std::vector<uint32_t>& text, int32_t first, int32_t last) {
    // Done in 64 bits so that subtracting 1 from INT32_MIN cannot overflow; the 1-based first
    // becomes a 0-based start, and last serves as the exclusive end; e.g. 2..3 gives 1..3, and
    // negative bounds clamp to 0.
    int64_t a = std::min(first, last) - int64_t(1), b = std::max(first, last);
    ControlSelection s;
    s.start = control_position(text, uint32_t(std::max<int64_t>(a, 0)));
    s.end = control_position(text, uint32_t(std::max<int64_t>(b, 0)));
    return s;
}

bool selection_from_control(const std::vector<uint32_t>& text, uint32_t start, uint32_t end, int32_t* first,
                            int32_t* last) {
    // An empty control selection has no `selected` pair.
    if (start == end) return false;
    if (start > end) std::swap(start, end);
    *first = int32_t(character_position(text, start)) + 1;
    *last = int32_t(character_position(text, end));
    return true;
}

// Computed in 64 bits so that length + extra cannot wrap.
uint32_t raised_text_limit(uint32_t limit, uint32_t length, uint32_t extra) {
    uint64_t needed = uint64_t(length) + extra;
    if (limit >= needed) return limit;
    // Adds 32768 units of headroom beyond the need, then caps at 0x7FFFFFFE; e.g. limit 100,
    // length 90, extra 20 gives 110 + 32768 = 32878.
    uint64_t raised = needed + 32768;
    return raised > 0x7FFFFFFE ? 0x7FFFFFFE : uint32_t(raised);
}

AreaBars area_scroll_bars(const char16_t* text, size_t length, int client_w, int client_h, int cell_w, int cell_h,
                          bool wrap, const TextMeasure& wrapped_height, const TextMeasure& width) {
    AreaBars bars;
    int64_t height = 0;
    bool too_wide = false;
    size_t longest_start = 0, longest_units = 0;
    for (size_t start = 0;;) {
        size_t end = start;
        while (end < length && text[end] != u'\n') ++end;
        size_t units = end - start;
        // A CR before the LF is not counted in the line's width.
        if (units && text[end - 1] == u'\r') --units;
        int64_t line_height = cell_h;
        if (int64_t(units) * cell_w > client_w) {
            if (wrap) {
                line_height = wrapped_height(start, units);
            } else if (!too_wide || units > longest_units) {
                too_wide = true;
                longest_start = start;
                longest_units = units;
            }
        }
        height += line_height;
        // The bar is needed once the summed height reaches the client height; with wrapping the
        // loop stops there, but without it the scan continues to find the widest line.
        if (height >= client_h) {
            bars.vertical = true;
            if (wrap) break;
        }
        // A text ending in LF still counts one final empty line at cell height.
        if (end >= length) break;
        start = end + 1;
    }
    // The estimate only picks the candidate: the longest line decides by its real width.
    bars.horizontal = !wrap && too_wide && width(longest_start, longest_units) > client_w;
    return bars;
}

}  // namespace tev::gui_windows
