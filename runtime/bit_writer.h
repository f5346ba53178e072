// Bits packed least significant first, the order DEFLATE and the boot image's chunk codec share.
#pragma once
#include <cstdint>

namespace tev {

// put(value, count) adds the low `count` bits of value (count <= 32; value has
// no bits above them) after the bits written before. Whole 32-bit words go to
// `out` as they fill, so the caller keeps room behind it for all it writes;
// flush() writes the last bits, padded with zeros to a byte.
struct BitWriter {
    uint8_t* out;
    uint64_t acc = 0;
    uint32_t count = 0;

    void put(uint32_t value, uint32_t n) {
        acc |= uint64_t(value) << count;
        count += n;
        if (count >= 32) {
            uint32_t word = uint32_t(acc);
            out[0] = uint8_t(word);
            out[1] = uint8_t(word >> 8);
            out[2] = uint8_t(word >> 16);
            out[3] = uint8_t(word >> 24);
            out += 4;
            acc >>= 32;
            count -= 32;
        }
    }
    void flush() {
        while (count > 0) {
            *out++ = uint8_t(acc);
            acc >>= 8;
            count = count > 8 ? count - 8 : 0;
        }
        acc = 0;
    }
};

}  // namespace tev
