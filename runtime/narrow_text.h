// One-byte text as map keys see it: the characters of a string! in one-byte
// units, compared for the equality operators without the datatype's compare.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include "runtime/cell.h"
#include "runtime/key_hash.h"
#include "runtime/memory.h"

namespace tev {

// The characters of a string! in one-byte units from its index on: most map
// keys are short text of this kind, compared here without the datatype's
// compare entry. Valid until the next allocation.
struct NarrowText {
    const uint8_t* chars;
    uint32_t length;
};
inline bool narrow_text(const Cell* c, NarrowText* out) {
    if (cell_type(c) != T_STRING) return false;
    const SeriesBuffer* b = node_buffer(series_node(c));
    if (b->unit() != 1) return false;
    uint32_t total = b->tail - b->head;
    uint32_t index = std::min(series_index(c), total);
    *out = NarrowText{b->data + b->head + index, total - index};
    return true;
}

inline uint32_t load_u32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline uint16_t load_u16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }

// Whether n bytes at a and b are the same, read four or two at a time: short
// keys are the common case. The last load ends at byte n, overlapping the one
// before it, so nothing past the text is read.
inline bool same_bytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
    if (n >= 4) {
        for (uint32_t i = 0; i + 4 < n; i += 4)
            if (load_u32(a + i) != load_u32(b + i)) return false;
        return load_u32(a + n - 4) == load_u32(b + n - 4);
    }
    if (n >= 2) return load_u16(a) == load_u16(b) && load_u16(a + n - 2) == load_u16(b + n - 2);
    return n == 0 || a[0] == b[0];
}

// The answer keys_match gives two narrow strings under the equality
// operators: strict compares code points, equal compares them upper-cased.
// Two one-byte code points with one upper case differ in bit 0x20 alone (the
// two cases of a letter) unless one is the sharp s, whose upper case is S; so
// any other difference settles it without the case table, as it does for most
// keys met on a probe path.
inline bool narrow_texts_equal(const NarrowText& a, const NarrowText& b, bool strict) {
    if (a.length != b.length) return false;
    if (same_bytes(a.chars, b.chars, a.length)) return true;
    if (strict) return false;
    for (uint32_t i = 0; i < a.length; ++i) {
        uint8_t x = a.chars[i], y = b.chars[i];
        if (x == y) continue;
        if (((x ^ y) != 0x20 && x != 0xDF && y != 0xDF) || !latin1_same_folded(x, y)) return false;
    }
    return true;
}

}  // namespace tev
