// string! values as UTF-16 and back (see utf16_strings.h).
#include "gui-windows/utf16_strings.h"
#include "datatypes/string.h"
#include "gui-windows/edit_text.h"

namespace tev::gui_windows {

// Reserving n units is enough when every character is below 0x10000; a CR before each LF or a
// surrogate pair grows the string past it.
std::u16string utf16_of(const Cell* text, bool crlf) {
    std::u16string out;
    uint32_t n = string_rest_length(text);
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t cp = string_char_at(text, i);
        if (cp == '\n' && crlf) out.push_back(u'\r');
        // A code point above 0xFFFF becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

void utf16_to_string(const std::u16string& text, Cell* out) {
    // The string is made with room for as many code points as there are UTF-16 units, which is
    // never fewer than the code points decoded.
    string_make(out, uint32_t(text.size()));
    for (char32_t c : utf16_code_points(text, LoneSurrogate::keep, false)) string_append_codepoint(out, uint32_t(c));
}

}  // namespace tev::gui_windows
