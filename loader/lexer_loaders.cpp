// The lexer's value loaders: each checks a token's text closely and makes its value;
// with no target cell a loader only checks. Also the escape decoder and the decimal
// checker.
#include <cstring>
#include <string>
#include <vector>
#include "datatypes/binary.h"
#include "datatypes/date.h"
#include "datatypes/money.h"
#include "datatypes/pair.h"
#include "datatypes/percent.h"
#include "datatypes/point2d.h"
#include "datatypes/point3d.h"
#include "datatypes/registry.h"
#include "datatypes/string.h"
#include "datatypes/tuple.h"
#include "datatypes/url.h"
#include "loader/lexer_internal.h"
#include "runtime/context_table.h"
#include "runtime/float_text.h"
#include "runtime/memory.h"
#include "runtime/symbols.h"

namespace tev::lex {

namespace {

// A loader refuses a token by naming the datatype it is not: the scanner
// reports the error where the loader returned, with no unwind below it.
bool invalid(LexerState& ls, TypeId type) {
    // The scanner reads invalid_type after a false return to name the datatype in its error, so it
    // must be set on every refusal; a loader that passes on another's false keeps the datatype
    // that one recorded.
    ls.invalid_type = type;
    return false;
}

// One hexadecimal digit in either case: 'c' gives 12 and 'G' gives -1, which every caller treats
// as a refusal.
int hex_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Only the token's ASCII capitals are folded, so `word` must be written in lower case; a length
// mismatch fails before any byte is compared, e.g. "INF" matches "inf" but "INFX" does not.
bool same_nocase(const uint8_t* s, const uint8_t* e, const char* word) {
    size_t n = std::strlen(word);
    if (size_t(e - s) != n) return false;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = s[i];
        if (c >= 'A' && c <= 'Z') c = uint8_t(c + 32);
        if (c != uint8_t(word[i])) return false;
    }
    return true;
}

// ------------------------------------------------------------------ UTF-8

// One strictly decoded character at p (p < e): the code point, or -1 for a
// malformed, overlong, surrogate or cut sequence. Advances p.
int32_t next_char(const uint8_t*& p, const uint8_t* e) {
    // The lead byte chooses the length: C2..DF take one continuation byte, E0..EF two, F0..F4
    // three; C0, C1, lone continuation bytes and F5 and above are refused at once.
    uint8_t b = *p++;
    if (b < 0x80) return b;
    int len;
    uint32_t cp, min;
    if (b >= 0xC2 && b <= 0xDF) { len = 1; cp = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 2; cp = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 3; cp = b & 0x07; min = 0x10000; }
    else return -1;
    // A sequence cut by the end of the range is refused before its continuation bytes are read, so
    // no read passes e.
    if (e - p < len) return -1;
    for (int i = 0; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += len;
    // The minimum catches overlong forms the lead byte lets through, e.g. E0 80 80 builds 0, below
    // 0x800; D800..DFFF are surrogates. Example: E2 82 AC builds 0x20AC.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    return int32_t(cp);
}

// ASCII bytes are stepped over here without a call; only multibyte sequences go through next_char.
bool valid_utf8(const uint8_t* s, const uint8_t* e) {
    while (s < e) {
        if (*s < 0x80) { ++s; continue; }
        if (next_char(s, e) < 0) return false;
    }
    return true;
}

// ------------------------------------------------------------------ escapes

struct EscapeName { const char* name; uint32_t cp; };
// Names that "^(name)" may spell instead of a hexadecimal code, matched case-insensitively before
// any digits are read.
constexpr EscapeName escape_names[] = {
    {"null", 0}, {"back", 8}, {"tab", 9}, {"line", 10}, {"page", 12}, {"esc", 27}, {"del", 127},
};

// The escape after a "^" at p: the code point, or -1 when malformed. Advances p.
int32_t decode_escape(const uint8_t*& p, const uint8_t* e) {
    // A "^" that ends the text has nothing to escape and is malformed.
    if (p >= e) return -1;
    uint8_t c = *p;
    if (c == '(') {
        const uint8_t* s = p + 1;
        // The search for ")" gives up after a few characters; a group of more than six characters
        // fails here or at the digit count.
        const uint8_t* close = s;
        while (close < e && *close != ')' && close - s <= 6) ++close;
        if (close >= e || *close != ')') return -1;
        // p moves past the ")" before the content is checked; every caller refuses the whole token
        // on -1, so the moved p does not matter then.
        p = close + 1;
        for (const EscapeName& n : escape_names)
            if (same_nocase(s, close, n.name)) return int32_t(n.cp);
        size_t digits = size_t(close - s);
        // Example: "^(20AC)" gives 0x20AC and "^(tab)" gives 9; an empty "^()" is refused.
        if (digits == 0 || digits > 6) return -1;
        uint32_t cp = 0;
        for (const uint8_t* q = s; q < close; ++q) {
            int v = hex_value(*q);
            if (v < 0) return -1;
            cp = cp * 16 + uint32_t(v);
        }
        // Like the char! form: nothing beyond the last code point.
        if (cp > 0x10FFFF) return -1;
        return int32_t(cp);
    }
    // "^/" is a line feed (10), "^-" a tab (9), "^@" 0, "^~" 127; a quote, brace or caret stands
    // for itself.
    switch (c) {
    case '@': ++p; return 0;
    case '/': ++p; return 10;
    case '-': ++p; return 9;
    case '~': ++p; return 127;
    case '"': case '{': case '}': case '^': ++p; return c;
    default: break;
    }
    // Letters are control codes: "^a" and "^A" both give 1; "[", "\", "]" and "_" follow the
    // capitals, so "^[" is 27 and "^_" 31.
    if (c >= 'a' && c <= 'z') { ++p; return c - 'a' + 1; }
    if ((c >= 'A' && c <= 'Z') || c == '[' || c == '\\' || c == ']' || c == '_') { ++p; return c - 64; }
    // A malformed UTF-8 sequence after "^" fails the whole escape through next_char.
    return next_char(p, e);  // any other character stands for itself
}

// ------------------------------------------------------------------ strings

uint32_t unit_of_flags(uint32_t flags) { return (flags & F_WIDE4) ? 4 : (flags & F_WIDE2) ? 2 : 1; }
// Bytes per character for a string holding cp: up to 0xFF one, up to 0xFFFF two, otherwise four.
uint32_t unit_of_char(uint32_t cp) { return cp <= 0xFF ? 1 : cp <= 0xFFFF ? 2 : 4; }


// Decodes [s, e) into a new string of `type` in out; escapes after "^" when
// `escapes`. Raises invalid for `type` on bad UTF-8 or a bad escape.
bool load_text(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t flags, bool escapes,
               TypeId type, Cell* out) {
    // Covers a token too short for the delimiters its caller strips, e.g. a one-byte token passed
    // as s + 1, e - 1.
    if (e < s) return invalid(ls, type);
    // Escapes are decoded only when the scanner saw a "^" in the token (F_CARET); otherwise a
    // caret is plain text.
    escapes = escapes && (flags & F_CARET);
    uint32_t unit = unit_of_flags(flags);
    // Fast path: with no wide flag and no escape the token must be pure ASCII, copied byte for
    // byte into a one-byte-wide string; any byte with the high bit set is refused.
    if (!(flags & (F_WIDE2 | F_WIDE4)) && !escapes) {
        uint8_t any = 0;
        for (const uint8_t* p = s; p < e; ++p) any |= *p;
        if (any & 0x80) return invalid(ls, type);  // a stray continuation byte
        if (!out) return true;
        uint32_t count = uint32_t(e - s);
        string_make_width(out, count, 1, type);
        SeriesBuffer* b = node_buffer(series_node(out));
        std::memcpy(b->head_ptr(), s, count);
        b->tail = b->head + count;
        return true;
    }
    // One decoding pass into a scratch buffer (no loader runs a hook, so no
    // nested call can be using it), then one copy at the widest unit met.
    static std::vector<uint32_t> chars;
    chars.clear();
    // Every decoded character takes at least one input byte, so e - s code points is always enough
    // room.
    chars.reserve(size_t(e - s));
    uint32_t widest = 0;
    for (const uint8_t* p = s; p < e;) {
        int32_t cp;
        // ASCII other than "^" is taken as is; "^" decodes an escape when escapes are on, and
        // otherwise falls to next_char, which returns it unchanged.
        if (*p < 0x80 && *p != '^') cp = *p++;
        else if (escapes && *p == '^') { ++p; cp = decode_escape(p, e); }
        else cp = next_char(p, e);
        if (cp < 0) return invalid(ls, type);
        if (uint32_t(cp) > widest) widest = uint32_t(cp);
        chars.push_back(uint32_t(cp));
    }
    if (!out) return true;
    // The unit is the larger of the flags' unit and the widest character met: "é" (0xE9) fits one
    // byte, "€" (0x20AC) needs two, a code point above 0xFFFF four.
    if (unit_of_char(widest) > unit) unit = unit_of_char(widest);
    uint32_t count = uint32_t(chars.size());
    string_make_width(out, count, unit, type);
    SeriesBuffer* b = node_buffer(series_node(out));
    uint8_t* dst = b->head_ptr();
    // Code points are narrowed to the unit: a byte each, a 16-bit value each in host byte order,
    // or the 32-bit buffer copied whole.
    if (unit == 1) for (uint32_t i = 0; i < count; ++i) dst[i] = uint8_t(chars[i]);
    else if (unit == 2) for (uint32_t i = 0; i < count; ++i) { uint16_t v = uint16_t(chars[i]); std::memcpy(dst + 2 * i, &v, 2); }
    else std::memcpy(dst, chars.data(), size_t(count) * 4);
    // The tail counts bytes: characters times the unit.
    b->tail = b->head + count * unit;
    return true;
}

// Percent-decoding for files and urls: "%" and two hexadecimal digits is a byte,
// and runs of such bytes are read as UTF-8 with the rest. An escape that is
// not one (or not a whole character's) stays literal text, never an error.
bool load_percent_text(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t flags, TypeId type, Cell* out) {
    // With no "%" in the token (F_PERCENT unset) there is nothing to decode, so it loads as plain
    // text with no "^" escapes.
    if (!(flags & F_PERCENT)) return load_text(ls, s, e, flags, false, type, out);
    // The whole encoded text must be valid UTF-8 before any decoding; the new string is sized to
    // the encoded length.
    if (e < s || !valid_utf8(s, e)) return invalid(ls, type);
    if (!out) return true;
    string_make(out, uint32_t(e - s), type);
    url_percent_decode(s, size_t(e - s), out);
    return true;
}

// ------------------------------------------------------------------ words

Cell global_word(int32_t symbol, TypeId kind) {
    // The symbol is interned as a global word, then retyped to the kind asked for.
    Cell w = word_intern_global(symbol, true, true);
    cell_set_type(&w, kind);
    return w;
}

// The symbol of the spelling [s, e), or -1 (invalid for `type`) when it is empty
// or not UTF-8.
int32_t intern(LexerState& ls, const uint8_t* s, const uint8_t* e, TypeId type) {
    // The comma expression records the refusal and yields -1, so callers test for a negative
    // symbol rather than for false.
    if (s >= e || !valid_utf8(s, e)) return invalid(ls, type), -1;
    return symbol_from_utf8(s, uint32_t(e - s));
}

// ------------------------------------------------------------------ numbers

// The decimal checker: a 7-column automaton over the text.
bool is_decimal(const uint8_t* s, const uint8_t* e) {
    // Texts longer than 312 bytes are refused before the automaton runs.
    if (e - s > 312) return false;
    enum { REJECT = 9 };
    // Columns: other, sign, digit, exponent, ".", "'", end.
    static constexpr uint8_t table[9][7] = {
        {REJECT, 0, 1, REJECT, 4, REJECT, REJECT},
        {REJECT, REJECT, 1, 6, 5, 2, 0xFF},
        {REJECT, REJECT, 1, REJECT, REJECT, REJECT, 0xFF},
        {REJECT, REJECT, 3, 6, REJECT, 4, 0xFF},
        {REJECT, REJECT, 3, REJECT, REJECT, REJECT, 0xFF},
        {REJECT, REJECT, 3, REJECT, REJECT, REJECT, 0xFF},
        {REJECT, 7, 8, REJECT, REJECT, REJECT, REJECT},
        {REJECT, REJECT, 8, REJECT, REJECT, REJECT, REJECT},
        {REJECT, REJECT, 8, REJECT, REJECT, REJECT, 0xFF},
    };
    // Trace of "1'000.5e-3": digits give state 1, "'" 2 and back to 1, "." 5, "5" 3, "e" 6, "-" 7,
    // "3" 8, which accepts at the end; "1.e5" fails since state 5 has no exponent move.
    int state = 0;
    for (const uint8_t* p = s; p < e; ++p) {
        uint8_t c = *p;
        int col = (c == '+' || c == '-') ? 1 : (c >= '0' && c <= '9') ? 2 : (c == 'e' || c == 'E') ? 3
                : c == '.' ? 4 : c == '\'' ? 5 : 0;
        state = table[state][col];
        if (state == REJECT) return false;
    }
    // The end column decides: states 0, 6 and 7 refuse, so "", "1e" and "1e+" are not decimals.
    return table[state][6] == 0xFF;
}

// The double of a decimal text, "'" separators dropped.
double decimal_value(const uint8_t* s, const uint8_t* e) {
    const char* cs = reinterpret_cast<const char*>(s);
    const char* ce = reinterpret_cast<const char*>(e);
    // Text with no separator parses in place; otherwise a copy without the "'" marks is parsed,
    // e.g. "1'000.5" as "1000.5".
    if (!std::memchr(s, '\'', size_t(e - s))) return parse_float(cs, ce);
    std::string text;
    text.reserve(size_t(e - s));
    for (const char* p = cs; p < ce; ++p)
        if (*p != '\'') text.push_back(*p);
    return parse_float(text.data(), text.data() + text.size());
}

bool load_integer(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t, Cell* out) {
    const uint8_t* p = s;
    bool negative = false;
    // Only "-" negates; a "+" is skipped the same way.
    if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
    uint64_t value = 0;
    int digits = 0;
    bool separator = false;
    for (; p < e; ++p) {
        if (*p == '\'') {
            if (separator) return invalid(ls, T_INTEGER);
            separator = true;
            continue;
        }
        if (*p < '0' || *p > '9') return invalid(ls, T_INTEGER);
        separator = false;
        // Only the first ten digits are accumulated, enough to tell whether the value fits 32 bits
        // without overflowing; more digits send the text to the float branch below.
        if (++digits <= 10) value = value * 10 + uint64_t(*p - '0');
    }
    if (!digits) return invalid(ls, T_INTEGER);
    if (!out) return true;
    // The negative limit is one larger: "-2147483648" stays an integer, while "2147483648" and
    // "3000000000" become floats, as does any text of more than ten digits.
    uint64_t limit = negative ? 2147483648u : 2147483647u;
    if (digits > 10 || value > limit) {
        set_float(out, decimal_value(s, e));
        return true;
    }
    // Negating in 64 bits keeps 2147483648 representable until the narrowing to int32_t.
    set_integer(out, negative ? int32_t(-int64_t(value)) : int32_t(value));
    return true;
}

// Hexadecimal integers such as FFh: 1 to 8 digits, a single digit only 0-9.
bool load_hex(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t, Cell* out) {
    // The last character of the token is the "h", which the count leaves out.
    size_t n = size_t(e - s) - 1;  // without the "h"
    // Example: "FFh" has n = 2 and gives 255; a single digit must be 0-9, so "Ah" is refused while
    // "0Ah" gives 10.
    if (n < 1 || n > 8 || (n == 1 && !(s[0] >= '0' && s[0] <= '9'))) return invalid(ls, T_INTEGER);
    uint32_t value = 0;
    for (size_t i = 0; i < n; ++i) {
        int v = hex_value(s[i]);
        if (v < 0) return invalid(ls, T_INTEGER);
        value = value * 16 + uint32_t(v);
    }
    if (out) set_integer(out, int32_t(value));
    return true;
}

bool load_float(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t, Cell* out) {
    if (!is_decimal(s, e)) return invalid(ls, T_FLOAT);
    if (out) set_float(out, decimal_value(s, e));
    return true;
}

// 1.#NaN, 1.#INF, -1.#INF, any case.
bool load_special_float(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t, Cell* out) {
    const uint8_t* p = s;
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // After the optional sign exactly six characters must remain, "1.#" and three letters:
    // "-1.#INF" is minus infinity and "1.#nan" NaN.
    if (e - p != 6 || p[0] != '1' || p[1] != '.' || p[2] != '#') return invalid(ls, T_FLOAT);
    double value;
    if (same_nocase(p + 3, e, "nan")) value = __builtin_nan("");
    else if (same_nocase(p + 3, e, "inf")) value = negative ? -__builtin_inf() : __builtin_inf();
    else return invalid(ls, T_FLOAT);
    if (out) set_float(out, value);
    return true;
}

// [-]h:m, [-]h:m:s[.f], or m:s.f when the second number carries the fraction.
bool load_time(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t, Cell* out) {
    const uint8_t* p = s;
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // Up to three numbers separated by ":"; only the last may have a fraction.
    const uint8_t* field[3];
    const uint8_t* field_end[3];
    int fields = 0;
    // Each field is 1 to 9 digits; a "." ends the scan after that field's fraction, so only the
    // last field can have one, and never the first.
    while (fields < 3) {
        const uint8_t* f = p;
        while (p < e && *p >= '0' && *p <= '9') ++p;
        if (p == f || p - f > 9) return invalid(ls, T_TIME);
        if (p < e && *p == '.') {
            ++p;
            const uint8_t* digits = p;
            while (p < e && *p >= '0' && *p <= '9') ++p;
            if (p == digits || fields == 0) return invalid(ls, T_TIME);
            field[fields] = f;
            field_end[fields++] = p;
            break;
        }
        field[fields] = f;
        field_end[fields++] = p;
        if (p == e) break;
        if (*p != ':') return invalid(ls, T_TIME);
        ++p;
    }
    // At least two fields and the whole token read: "1:30" and "1:30:15.5" pass; "1" fails here
    // and "1:30:" on its empty third field.
    if (p != e || fields < 2) return invalid(ls, T_TIME);
    if (!out) return true;
    auto whole = [](const uint8_t* a, const uint8_t* b) {
        double v = 0;
        for (; a < b; ++a) v = v * 10 + (*a - '0');
        return v;
    };
    const char* last = reinterpret_cast<const char*>(field[fields - 1]);
    double seconds;
    bool last_has_fraction = std::memchr(field[fields - 1], '.', size_t(field_end[fields - 1] - field[fields - 1]));
    // Two fields with a fraction are minutes and seconds: "1:30.5" is 90.5 seconds. Otherwise
    // hours and minutes plus optional seconds: "1:30" is 5400, "1:30:15.5" is 5415.5.
    if (fields == 2 && last_has_fraction) {
        seconds = whole(field[0], field_end[0]) * 60 + parse_float(last, reinterpret_cast<const char*>(field_end[1]));
    } else {
        seconds = whole(field[0], field_end[0]) * 3600 + whole(field[1], field_end[1]) * 60;
        if (fields == 3) seconds += parse_float(last, reinterpret_cast<const char*>(field_end[2]));
    }
    // The sign applies to the whole duration: "-1:30" is -5400 seconds.
    set_float(out, negative ? -seconds : seconds, T_TIME);
    return true;
}

// ------------------------------------------------------------------ characters and text

bool load_char(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t, Cell* out) {
    // Two leading and one trailing delimiter characters are skipped unchecked; the scanner's token
    // shape is relied on for them.
    const uint8_t* p = s + 2;  // after #"
    const uint8_t* end = e - 1; // before the closing quote
    if (p >= end) return invalid(ls, T_CHAR);
    int32_t cp;
    if (*p == '^') { ++p; cp = decode_escape(p, end); }
    else cp = next_char(p, end);
    // Exactly one character, plain or escaped, must fill the quotes: "#"ab"" fails on p != end, an
    // empty one earlier.
    if (cp < 0 || p != end) return invalid(ls, T_CHAR);
    if (out) set_char(out, uint32_t(cp));
    return true;
}

bool load_string(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t flags, Cell* out) {
    // The quotes are dropped and "^" escapes decoded.
    return load_text(ls, s + 1, e - 1, flags, true, T_STRING, out);
}

// {...}: the text between the outer braces; a "{" after a line feed marks the string.
bool load_braced_string(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t flags, Cell* out) {
    // Only the outer braces are dropped; everything between them is decoded like a quoted string.
    return load_text(ls, s + 1, e - 1, flags, true, T_STRING, out);
}

// n "%" signs, "{", the text, "}" and n "%" signs.
bool load_raw_string(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t flags, Cell* out) {
    // n counts the leading "%" signs; the text starts after them and the "{".
    size_t n = 0;
    while (s + n < e && s[n] == '%') ++n;
    const uint8_t* text = s + n + 1;
    const uint8_t* p = text;
    // The text ends at the first "}" followed by n "%" signs, and that run must end the token: in
    // "%%{a}%b}%%" the first "}" has only one "%" after it, so the second one closes.
    for (; p < e; ++p) {
        if (*p != '}' || size_t(e - p - 1) < n) continue;
        size_t k = 0;
        while (k < n && p[1 + k] == '%') ++k;
        if (k == n) break;
    }
    if (p >= e || p + 1 + n != e) return invalid(ls, T_STRING);
    // Raw text: escapes are off, so any "^" stays as written.
    return load_text(ls, text, p, flags & ~F_CARET, false, T_STRING, out);
}

bool load_file(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t flags, Cell* out) {
    // A quote as second character selects the quoted form, which needs its closing quote and
    // decodes "^" escapes; any other file drops its first character and is percent-decoded.
    if (e - s >= 2 && s[1] == '"') {
        if (e - s < 3 || e[-1] != '"') return invalid(ls, T_FILE);
        return load_text(ls, s + 2, e - 1, flags, true, T_FILE, out);
    }
    return load_percent_text(ls, s + 1, e, flags, T_FILE, out);
}

bool load_url(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t flags, Cell* out) {
    // A url may not begin with ":" or "'".
    if (s < e && (*s == ':' || *s == '\'')) return invalid(ls, T_URL);
    return load_percent_text(ls, s, e, flags, T_URL, out);
}

bool load_issue(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t, Cell* out) {
    // The first character is dropped; an empty or non-UTF-8 rest refuses the token as an issue.
    int32_t symbol = intern(ls, s + 1, e, T_ISSUE);
    if (symbol < 0) return false;
    if (!out) return true;
    *out = global_word(symbol, T_ISSUE);
    // Issues get WORD_NO_INDEX; refinements keep what global_word gave them.
    word_set_index(out, WORD_NO_INDEX);
    return true;
}

bool load_refinement(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t, Cell* out) {
    int32_t symbol = intern(ls, s + 1, e, T_REFINEMENT);
    if (symbol < 0) return false;
    if (out) *out = global_word(symbol, T_REFINEMENT);
    return true;
}

// ------------------------------------------------------------------ forms checked before their datatypes exist
// These check the token fully; making the value lands with each datatype
// (until then a load raises not-done after the check).

// Skips blanks and ";" comments in binary digits; false at the end.
bool skip_binary_blanks(const uint8_t*& p, const uint8_t* e, bool base64) {
    // Blanks are space, tab, CR and LF, and for base64 also backspace, form feed and "'"; a ";"
    // skips to the line feed.
    while (p < e) {
        uint8_t c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || (base64 && (c == 8 || c == 12 || c == '\''))) ++p;
        else if (c == ';') { while (p < e && *p != '\n') ++p; }
        else return true;
    }
    // False only at e, so a true return means *p may be read.
    return false;
}

// The standard base64 alphabet: A-Z 0-25, a-z 26-51, digits 52-61, "+" 62, "/" 63.
int base64_value(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// [2#|16#|64#]{digits}: the bytes the digits stand for; false when malformed.
// A lone hexadecimal digit at the end is malformed, not dropped.
bool decode_binary_literal(const uint8_t* s, const uint8_t* e, std::string* bytes) {
    // Digits before "#" name the base, and reading stops once it passes 64; with no digits the
    // base is 16.
    int base = 0;
    const uint8_t* p = s;
    for (; p < e && *p >= '0' && *p <= '9'; ++p) {
        base = base * 10 + (*p - '0');
        if (base > 64) return false;
    }
    if (p == s) base = 16;
    // The base must be 2, 16 or 64, followed by at least "#{}" and ending in "}".
    if ((base != 2 && base != 16 && base != 64) || e - p < 3 || p[0] != '#' || p[1] != '{' || e[-1] != '}')
        return false;
    // p and end now bound the digits inside the braces.
    p += 2;
    const uint8_t* end = e - 1;
    if (base == 16) {
        // Blanks may fall between a byte's two digits, but a digit left without its partner
        // refuses the literal: "#{0A 1}" fails on the "1".
        while (skip_binary_blanks(p, end, false)) {
            int hi = hex_value(*p++);
            if (hi < 0 || !skip_binary_blanks(p, end, false)) return false;
            int lo = hex_value(*p++);
            if (lo < 0) return false;
            if (bytes) bytes->push_back(char(hi * 16 + lo));
        }
        return true;
    }
    if (base == 2) {
        while (skip_binary_blanks(p, end, false)) {
            // Eight bits make a byte, most significant first, blanks allowed between them:
            // "2#{0000 0101}" gives 5.
            int byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                if (bit && !skip_binary_blanks(p, end, false)) return false;
                if (*p != '0' && *p != '1') return false;
                byte = byte * 2 + (*p++ - '0');
            }
            if (bytes) bytes->push_back(char(byte));
        }
        return true;
    }
    // Four characters make three bytes; a group stops early at "=" or at the end, and then only
    // padding may close it.
    while (skip_binary_blanks(p, end, true)) {
        uint32_t group = 0;
        int count = 0;
        while (count < 4 && skip_binary_blanks(p, end, true) && *p != '=') {
            int v = base64_value(*p++);
            if (v < 0) return false;
            group = group << 6 | uint32_t(v);
            ++count;
        }
        if (count == 4) {
            if (bytes) { bytes->push_back(char(group >> 16)); bytes->push_back(char(group >> 8)); bytes->push_back(char(group)); }
            continue;
        }
        // "=" padding after two or three characters ends the data.
        if ((count != 2 && count != 3) || p >= end || *p != '=') return false;
        // Shifting aligns the short group as if it had four characters, so its bytes sit in the
        // top 8 or 16 bits.
        group <<= 6 * (4 - count);
        if (bytes) {
            bytes->push_back(char(group >> 16));
            if (count == 3) bytes->push_back(char(group >> 8));
        }
        while (p < end && *p == '=') ++p;
        return !skip_binary_blanks(p, end, true);
    }
    // An empty literal such as "#{}" gives no bytes.
    return true;
}

namespace {

bool load_binary(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t, Cell* out) {
    std::string bytes;
    // Bytes are collected only when a value is made; a scan only checks.
    if (!decode_binary_literal(s, e, out ? &bytes : nullptr)) return invalid(ls, T_BINARY);
    if (!out) return true;
    binary_make_cell(out, uint32_t(bytes.size()));
    binary_append_bytes(out, bytes.data(), uint32_t(bytes.size()));
    return true;
}

// [sign]digits, within 32 bits; advances p.
bool read_int32(const uint8_t*& p, const uint8_t* e, int64_t* value) {
    // The loop stops once the magnitude passes 2147483648, so a long digit run cannot overflow.
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const uint8_t* digits = p;
    int64_t v = 0;
    for (; p < e && *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > 2147483648LL) return false;
    }
    if (p == digits) return false;
    v = negative ? -v : v;
    // The range check follows the sign: "-2147483648" is accepted, "+2147483648" refused.
    if (v > INT32_MAX || v < INT32_MIN) return false;
    *value = v;
    return true;
}

// Two integers joined by "x": both within 32 bits.
bool load_pair(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t, Cell* out) {
    const uint8_t* p = s;
    int64_t x, y;
    // The first integer must be followed by "x" or "X", and the second must end the token:
    // "10x-20" gives 10 and -20.
    if (!read_int32(p, e, &x) || p >= e || (*p != 'x' && *p != 'X')) return invalid(ls, T_PAIR);
    ++p;
    if (!read_int32(p, e, &y) || p != e) return invalid(ls, T_PAIR);
    if (out) pair_make_cell(out, int32_t(x), int32_t(y));
    return true;
}

// 3 to 12 components of 0 to 255 separated by single dots.
bool load_tuple(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t, Cell* out) {
    int components = 0;
    uint8_t bytes[TUPLE_MAX] = {};
    // p runs to e inclusive so that the component ending the token is read; each is digits up to
    // 255 followed by "." or the end.
    for (const uint8_t* p = s; p <= e; ++p) {
        const uint8_t* digits = p;
        int v = 0;
        for (; p < e && *p >= '0' && *p <= '9'; ++p) {
            v = v * 10 + (*p - '0');
            if (v > 255) return invalid(ls, T_TUPLE);
        }
        // A trailing or doubled dot leaves an empty component: "1.2.3." and "1..2.3" are refused;
        // a component beyond TUPLE_MAX is refused before it is stored.
        if (p == digits || (p < e && *p != '.') || components == TUPLE_MAX) return invalid(ls, T_TUPLE);
        bytes[components++] = uint8_t(v);
    }
    // Fewer than three components, such as "1.2", is refused.
    if (components < 3) return invalid(ls, T_TUPLE);
    if (out) tuple_make_cell(out, components, bytes);
    return true;
}

bool load_percent(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t, Cell* out) {
    // The text before "%" must be a decimal and is stored divided by 100: "12.5%" gives 0.125.
    if (e - s < 2 || e[-1] != '%' || !is_decimal(s, e - 1)) return invalid(ls, T_PERCENT);
    if (out) percent_make_cell(out, decimal_value(s, e - 1) / 100.0);
    return true;
}

bool load_tag(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t flags, Cell* out) {
    // The first character and the closing ">" are dropped; the text is loaded without escapes.
    if (e - s < 2 || e[-1] != '>') return invalid(ls, T_TAG);
    return load_text(ls, s + 1, e - 1, flags, false, T_TAG, out);
}

bool load_email(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t flags, Cell* out) {
    // Exactly one "@", anywhere in the token: "a@b" passes, while "ab" and "a@b@c" are refused.
    const void* at = std::memchr(s, '@', size_t(e - s));
    if (!at || std::memchr(static_cast<const uint8_t*>(at) + 1, '@', size_t(e - static_cast<const uint8_t*>(at) - 1)))
        return invalid(ls, T_EMAIL);
    return load_text(ls, s, e, flags, false, T_EMAIL, out);
}

// "(" two or three numbers (decimal or special floats) separated by "," ")",
// with blanks and tabs around them.
bool load_point(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t, Cell* out) {
    if (e - s < 2 || *s != '(' || e[-1] != ')') return invalid(ls, T_POINT2D);
    int numbers = 0;
    double coords[3] = {0, 0, 0};
    // Each pass reads one number between blanks, then needs "," or ")"; blank skipping stops
    // before the last byte so the ")" is never swallowed.
    for (const uint8_t* p = s + 1; p < e;) {
        while (p < e - 1 && (*p == ' ' || *p == '\t')) ++p;
        const uint8_t* n = p;
        while (p < e - 1 && *p != ',' && *p != ' ' && *p != '\t') ++p;
        const uint8_t* n_end = p;
        while (p < e - 1 && (*p == ' ' || *p == '\t')) ++p;
        // A number of six or more characters ending in "inf" or "nan" goes to load_special_float,
        // which refuses it as a float if it is not one of its forms.
        bool special = n_end - n >= 6 && (same_nocase(n_end - 3, n_end, "inf") || same_nocase(n_end - 3, n_end, "nan"));
        if (n == n_end || !(is_decimal(n, n_end) || special)) return invalid(ls, T_POINT2D);
        Cell number;
        if (special && !load_special_float(ls, n, n_end, 0, &number)) return false;
        // Only three coordinates are stored, but counting goes on so that a fourth number refuses
        // the token as a point3d.
        if (numbers < 3) coords[numbers] = special ? get_float(&number) : decimal_value(n, n_end);
        ++numbers;
        if (*p == ')') break;
        if (*p != ',') return invalid(ls, T_POINT2D);
        ++p;
    }
    // "(1, 2.5)" gives a point2d of 1 and 2.5, "(1,2,3)" a point3d; one number or four are
    // refused.
    if (numbers < 2 || numbers > 3) return invalid(ls, numbers > 3 ? T_POINT3D : T_POINT2D);
    if (!out) return true;
    if (numbers == 2) point2d_make_cell(out, coords[0], coords[1]);
    else point3d_make_cell(out, coords[0], coords[1], coords[2]);
    return true;
}

}  // namespace

bool make_point_from_cells(Cell* out, const Cell* cells, uint32_t n) {
    // Only 2 or 3 cells, each an integer or float, converted to double.
    if (n != 2 && n != 3) return false;
    double c[3];
    for (uint32_t i = 0; i < n; ++i) {
        if (cell_is(&cells[i], T_INTEGER)) c[i] = get_integer(&cells[i]);
        else if (cell_is(&cells[i], T_FLOAT)) c[i] = get_float(&cells[i]);
        else return false;
    }
    if (n == 2) point2d_make_cell(out, c[0], c[1]);
    else point3d_make_cell(out, c[0], c[1], c[2]);
    return true;
}

namespace {

// Digits with "'" separators, neither first, doubled nor last; false when malformed.
bool separated_digits(const uint8_t*& p, const uint8_t* e, int* count) {
    // Example: "1'000" counts 4 digits; "'1", "1''0" and "1'" are refused.
    bool separator = false;
    *count = 0;
    for (; p < e && ((*p >= '0' && *p <= '9') || *p == '\''); ++p) {
        if (*p == '\'') {
            if (!*count || separator) return false;
            separator = true;
        } else {
            ++*count;
            separator = false;
        }
    }
    return !separator;
}

// [sign][3-letter code]$digits[.decimals]: at most 17 integral digits and 5
// decimals. Whether the money builder knows the code is its own check.
bool load_money(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t, Cell* out) {
    const uint8_t* p = s;
    // Only "-" makes the amount negative; "+" is skipped.
    const bool negative = p < e && *p == '-';
    if (p < e && (*p == '+' || *p == '-')) ++p;
    const uint8_t* code = p;
    while (p < e && ((*p | 0x20) >= 'a' && (*p | 0x20) <= 'z')) ++p;
    // The code is absent or exactly three letters, and "$" must follow: "$12" and "-EUR$1'234.50"
    // pass, "EU$1" does not.
    if ((p - code != 0 && p - code != 3) || p >= e || *p != '$') return invalid(ls, T_MONEY);
    const uint8_t* currency = *p == '$' && p - code == 3 ? code : nullptr;
    ++p;
    int digits, decimals = 0;
    const uint8_t* integral = p;
    // 1 to 17 integral digits, separators not counted; after a "." up to five decimals, possibly
    // none.
    if (!separated_digits(p, e, &digits) || digits == 0 || digits > 17) return invalid(ls, T_MONEY);
    const uint8_t* integral_end = p;
    const uint8_t* fraction = p;
    if (p < e && *p == '.') {
        fraction = ++p;
        if (!separated_digits(p, e, &decimals) || decimals > 5) return invalid(ls, T_MONEY);
    }
    const uint8_t* fraction_end = p;
    if (p != e) return invalid(ls, T_MONEY);
    // With no target a scratch cell receives the value, so scanning refuses the same codes as
    // loading.
    Cell scratch;  // an unknown currency code is the builder's refusal, checked when scanning too
    if (!money_make_from_digits(out ? out : &scratch, negative, currency, integral, integral_end, fraction, fraction_end))
        return invalid(ls, T_MONEY);
    return true;
}

// ------------------------------------------------------------------ dates

constexpr const char* month_names[12] = {"january", "february", "march", "april", "may", "june", "july",
                                         "august", "september", "october", "november", "december"};
// February has 29 days here; a 29th in a year that is not leap is refused after the month check.
constexpr int month_days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Gregorian rule: 2000 and 2024 are leap, 1900 is not.
bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Up to max digits at p; the count read goes to *count (0: none).
int read_digits(const uint8_t*& p, const uint8_t* e, int max, int* count) {
    int v = 0;
    *count = 0;
    // Reading stops at max digits, so "20240115" read with max 4 gives 2024 and leaves p at
    // "0115".
    while (p < e && is_digit(*p) && *count < max) { v = v * 10 + (*p++ - '0'); ++*count; }
    return v;
}

// "Z", or a sign, hours and optional (":") two-digit minutes.
bool read_zone(const uint8_t*& p, const uint8_t* e, DateParts& d) {
    if (p < e && (*p == 'Z' || *p == 'z')) { ++p; d.has_zone = true; return true; }
    // No zone is not an error: has_zone stays false and parsing goes on.
    if (p >= e || (*p != '+' && *p != '-')) return true;  // no zone
    bool west = *p++ == '-';
    int n;
    int value = read_digits(p, e, 4, &n);
    int hours, minutes = 0;
    // One or two digits are hours with optional ":mm"; three or four are packed hhmm: "+5:30",
    // "+0530" and "+530" all give 5 hours 30 minutes.
    if (n == 1 || n == 2) {
        hours = value;
        if (p < e && *p == ':') {
            ++p;
            minutes = read_digits(p, e, 2, &n);
            if (n != 2) return false;
        }
    } else if (n == 3 || n == 4) {
        hours = value / 100;
        minutes = value % 100;
    } else {
        return false;
    }
    // Hours above 15 or minutes of 60 or more are refused.
    if (hours > 15 || minutes >= 60) return false;
    d.has_zone = true;
    d.zone_hours = west ? -hours : hours;
    // A western zone puts the sign on the hours; with zero hours it moves to the minutes, so
    // "-0:30" is stored as 0 and -30.
    d.zone_minutes = west && hours == 0 ? -minutes : minutes;  // -00:30 keeps its sign
    return true;
}

// hour ":" minutes [":" seconds[.fraction]], then a zone.
bool read_time(const uint8_t*& p, const uint8_t* e, DateParts& d) {
    int n;
    // The hour is one or two digits and must be followed by ":"; the minutes are one or two
    // digits.
    int hour = read_digits(p, e, 2, &n);
    if (!n || p >= e || *p != ':') return false;
    ++p;
    int minute = read_digits(p, e, 2, &n);
    if (n != 2 && n != 1) return false;
    double second = 0;
    if (p < e && *p == ':') {
        const uint8_t* s = ++p;
        while (p < e && (is_digit(*p) || *p == '.')) ++p;
        // Seconds are digits and dots checked by the decimal automaton, so "15.5" passes.
        if (p == s || !is_decimal(s, p)) return false;
        second = parse_float(reinterpret_cast<const char*>(s), reinterpret_cast<const char*>(p));
    }
    // Seconds of 60 or more are refused: "23:59:60" fails.
    if (hour >= 24 || minute >= 60 || !(second < 60.0)) return false;
    d.has_time = true;
    // Example: "10:30:15" gives 37815 seconds.
    d.time = hour * 3600.0 + minute * 60.0 + second;
    return read_zone(p, e, d);
}

// A month as 1-2 digits or a name of 3 to 9 letters that begins a month's name.
int read_month(const uint8_t*& p, const uint8_t* e) {
    int n;
    int month = read_digits(p, e, 2, &n);
    // Digits are returned as read; parse_date checks the range.
    if (n) return month;
    const uint8_t* s = p;
    while (p < e && ((*p | 0x20) >= 'a' && (*p | 0x20) <= 'z')) ++p;
    size_t len = size_t(p - s);
    // A name matches the first month whose name starts with it: "mar" and "MARC" give 3, "jun" 6;
    // "ju" is too short.
    if (len < 3 || len > 9) return 0;
    for (int m = 0; m < 12; ++m) {
        if (std::strlen(month_names[m]) < len) continue;
        size_t i = 0;
        while (i < len && (s[i] | 0x20) == month_names[m][i]) ++i;
        if (i == len) return m + 1;
    }
    return 0;
}

}  // namespace

// Dates: d-month-y, y-m-d, d/m/y, YYYY-Www[-d], YYYY-DDD and YYYYMMDDThhmm forms,
// each with an optional time and zone. False when malformed or out of range.
bool parse_date(const uint8_t* s, const uint8_t* e, DateParts& d) {
    // Reset so that fields the chosen form does not set are zero.
    d = DateParts{};
    const uint8_t* p = s;
    bool negative = p < e && *p == '-';
    if (negative) ++p;
    int first_digits;
    // Up to four digits; what follows them chooses the form.
    int first = read_digits(p, e, 4, &first_digits);
    if (!first_digits) return false;
    if (negative) first = -first;
    // A digit right after means the compact form: "20240115T1030" gives 2024, month 1, day 15 at
    // 10:30; a negative year refuses it.
    if (p < e && is_digit(*p)) {
        // YYYYMMDD T hhmm [seconds] [zone]
        if (negative || first_digits != 4) return false;
        int n;
        int mmdd = read_digits(p, e, 4, &n);
        if (n != 4 || p >= e || (*p != 'T' && *p != 't')) return false;
        ++p;
        int hhmm = read_digits(p, e, 4, &n);
        if (n != 4) return false;
        d.year = first;
        d.month = mmdd / 100;
        d.day = mmdd % 100;
        double second = 0;
        // Optional seconds follow hhmm directly, then the zone.
        const uint8_t* sec = p;
        while (p < e && (is_digit(*p) || *p == '.')) ++p;
        if (p != sec) {
            if (!is_decimal(sec, p)) return false;
            second = parse_float(reinterpret_cast<const char*>(sec), reinterpret_cast<const char*>(p));
        }
        if (hhmm / 100 >= 24 || hhmm % 100 >= 60 || !(second < 60.0)) return false;
        d.has_time = true;
        d.time = (hhmm / 100) * 3600.0 + (hhmm % 100) * 60.0 + second;
        if (!read_zone(p, e, d)) return false;
    } else if (p + 1 < e && *p == '-' && (p[1] == 'W' || p[1] == 'w') && first_digits == 4) {
        // YYYY-Www[-d]
        p += 2;
        int n;
        // "2024-W05-3" gives week 5, weekday 3; month and day are set to 1 so they pass the checks
        // below, and load_date hands week and weekday to their setters.
        d.year = first;
        d.week = read_digits(p, e, 2, &n);
        if (n != 2 || d.week < 1 || d.week > 53) return false;
        if (p < e && *p == '-') {
            ++p;
            d.weekday = read_digits(p, e, 1, &n);
            if (n != 1 || d.weekday < 1 || d.weekday > 7) return false;
        }
        if (p < e && (*p == 'T' || *p == 't')) { ++p; if (!read_time(p, e, d)) return false; }
        d.month = d.day = 1;
    } else if (p + 3 < e + 0 && *p == '-' && is_digit(p[1]) && is_digit(p[2]) && is_digit(p[3]) &&
               (p + 4 == e || !is_digit(p[4])) && first_digits == 4 && !(p + 4 < e && (p[4] == '-' || p[4] == '/'))) {
        // YYYY-DDD
        ++p;
        int n;
        d.year = first;
        d.year_day = read_digits(p, e, 3, &n);
        if (d.year_day < 1 || d.year_day > (is_leap(first) ? 366 : 365)) return false;
        if (p < e && (*p == 'T' || *p == 't')) { ++p; if (!read_time(p, e, d)) return false; }
        d.month = d.day = 1;
    } else if (p < e && (*p == '-' || *p == '/')) {
        // d-m-y and y-m-d, with "-" or "/" used the same both times.
        uint8_t separator = *p++;
        int month = read_month(p, e);
        if (!month || p >= e || *p != separator) return false;
        ++p;
        bool third_negative = p < e && *p == '-';
        if (third_negative) ++p;
        int third_digits;
        int third = read_digits(p, e, 5, &third_digits);
        if (!third_digits) return false;
        if (third_negative) third = -third;
        int year_digits;
        // The first number is the day when the third cannot be one (negative or above 31) or the
        // first is below 100: "15-Jan-24" is day 15, year 24; "2024-01-15" is year 2024, day 15.
        if (third < 0 || third > 31 || first < 100) {
            d.day = first;
            d.year = third;
            year_digits = third_digits;
        } else {
            d.year = first;
            d.day = third;
            year_digits = first_digits;
        }
        // A year of one or two digits gets a century: below 50 in the 2000s, otherwise the 1900s,
        // so "24" is 2024, "99" 1999, while "024" stays year 24.
        if (year_digits < 3 && d.year >= 0 && d.year < 100) d.year += d.year < 50 ? 2000 : 1900;
        d.month = month;
        // A time follows "/" or "T": "15-Jan-2024/10:30".
        if (p < e && (*p == '/' || *p == 'T' || *p == 't')) { ++p; if (!read_time(p, e, d)) return false; }
    } else {
        return false;
    }
    // Every form must consume the whole token.
    if (p != e) return false;
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > month_days[d.month - 1]) return false;
    // "2023-02-29" is refused here, "2024-02-29" passes.
    if (d.month == 2 && d.day == 29 && !is_leap(d.year)) return false;
    return d.year >= -9999 && d.year <= 9999;
}

namespace {

bool load_date(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t, Cell* out) {
    DateParts d;
    if (!parse_date(s, e, d)) return invalid(ls, T_DATE);
    if (!out) return true;
    date_make_cell(out, d.year, d.month, d.day, d.time, d.zone_hours, d.zone_minutes, d.has_time);
    // The cell is made from year, month and day first; the week, weekday and day of year then go
    // to their setters.
    if (d.week) {
        date_set_iso_week(out, d.week);
        if (d.weekday) date_set_weekday(out, d.weekday);
    }
    if (d.year_day) date_set_year_day(out, d.year_day);
    return true;
}

bool load_ref(LexerState& ls, const uint8_t* s, const uint8_t* e, uint32_t flags, Cell* out) {
    return load_text(ls, s + 1, e, flags, false, T_REF, out);
}

}  // namespace

// A word token of a known kind: the spelling without its "'" or ":" marks.
void load_word_text(LexerState& ls, const uint8_t* s, const uint8_t* e, TypeId kind, Cell* out) {
    // Lit-words and get-words lose their first character, set-words their last; the rest must be a
    // non-empty UTF-8 spelling.
    if (kind == T_LIT_WORD || kind == T_GET_WORD) ++s;
    if (kind == T_SET_WORD) --e;
    int32_t symbol = intern(ls, s, e, T_WORD);
    // Not a Loader, so a bad spelling raises here rather than returning false.
    if (symbol < 0) syntax_error(ls, err::syntax::invalid, T_WORD);
    if (out) *out = global_word(symbol, kind);
}

// #(true) #(false) #(none) #(unset), or a datatype name: a prefix of the first
// registered type name that starts with it, at most one character longer than the
// name without its "!".
void load_construction(LexerState& ls, const uint8_t* s, const uint8_t* e, Cell* out) {
    // The name between "#(" and ")".
    const uint8_t* name = s + 2;
    const uint8_t* end = e - 1;
    Cell value;
    // The four keywords are tried first, so they never reach the type-name search.
    if (same_nocase(name, end, "true")) set_logic(&value, true);
    else if (same_nocase(name, end, "false")) set_logic(&value, false);
    else if (same_nocase(name, end, "none")) set_none(&value);
    else if (same_nocase(name, end, "unset")) set_unset(&value);
    else {
        // Ids from 1 upward: the first registered name whose first n characters match the token,
        // case folded, wins; names shorter than the token by more than one character are skipped.
        // An empty name finds nothing and raises malconstruct.
        size_t n = size_t(end - name);
        int found = 0;
        for (int t = 1; n && t <= highest_type_id && !found; ++t) {
            const char* type_name = type_names[t].name;
            if (!type_name || n > type_names[t].length + 1) continue;
            size_t i = 0;
            for (; i < n; ++i) {
                uint8_t c = name[i];
                if (c >= 'A' && c <= 'Z') c = uint8_t(c + 32);
                if (c != uint8_t(type_name[i])) break;
            }
            if (i == n) found = t;
        }
        if (!found) syntax_error(ls, err::syntax::malconstruct);
        set_datatype(&value, TypeId(found));
    }
    // The value is built even when only scanning, so a bad construction raises in scan modes too.
    if (out) *out = value;
}

void value_not_made() { raise_error(err::internal::not_done); }

// Each listed exit state maps to its loader; any other state gives nullptr.
Loader loader_for_exit(int exit) {
    switch (exit) {
    case X_STRING: return load_string;
    case X_BRACE_CLOSE: return load_braced_string;
    case X_RAW_STRING: return load_raw_string;
    case X_ISSUE: return load_issue;
    case X_INTEGER: return load_integer;
    case X_HEX: return load_hex;
    case X_REFINEMENT: return load_refinement;
    case X_CHAR: return load_char;
    case X_FILE: return load_file;
    case X_FLOAT: return load_float;
    case X_SPECIAL_FLOAT: return load_special_float;
    case X_TIME: return load_time;
    case X_URL: return load_url;
    // Checked here, made with their datatypes.
    case X_BINARY: return load_binary;
    case X_PAIR: return load_pair;
    case X_TUPLE: return load_tuple;
    case X_PERCENT: return load_percent;
    case X_TAG: return load_tag;
    case X_EMAIL: return load_email;
    case X_REF: return load_ref;
    case X_POINT: return load_point;
    case X_MONEY: return load_money;
    case X_DATE: return load_date;
    default: return nullptr;
    }
}

}  // namespace tev::lex
