// The boot image's LZ77 chunk code: decoder (bounded by its input and by the
// sizes it can honestly produce) and the build side's encoder.
#include "runtime/chunk_codec.h"
#include <algorithm>
#include <bit>
#include <cstring>
#include "runtime/bit_writer.h"

namespace tev {

static uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ------------------------------------------------------------------ decoding

namespace {

// Bits from the least significant of each byte on; reading past `end` fails.
// It takes up to eight bytes at a time; `consumed_end` gives back the whole
// bytes it took ahead of the bits read.
struct BitReader {
    const uint8_t* pos;
    const uint8_t* end;
    uint64_t acc = 0;
    uint32_t count = 0;
    bool failed = false;

    uint32_t get(uint32_t n) {
        if (count < n) refill();
        if (count < n) {
            failed = true;
            return 0;
        }
        return take(n);
    }

    // n bits already in the accumulator.
    uint32_t take(uint32_t n) {
        uint32_t v = uint32_t(acc & ((uint64_t(1) << n) - 1));
        acc >>= n;
        count -= n;
        return v;
    }

    // At least 56 bits in the accumulator, when eight bytes are left to take
    // them from: enough for any token, whose bits are then taken unchecked.
    bool fill_for_token() {
        if (count >= TOKEN_BITS) return true;
        if (end - pos < 8) return false;
        refill();
        return true;
    }

    void refill() {
        if (end - pos >= 8) {
            uint64_t word;
            std::memcpy(&word, pos, 8);
            static_assert(std::endian::native == std::endian::little, "the stream is little-endian");
            acc |= word << count;
            uint32_t bytes = (63 - count) >> 3;
            pos += bytes;
            count += bytes * 8;
            return;
        }
        while (count <= 56 && pos < end) {
            acc |= uint64_t(*pos++) << count;
            count += 8;
        }
    }

    // The byte after the last one a bit was read from: the rest of that byte is padding.
    const uint8_t* consumed_end() const { return pos - count / 8; }

    // The most bits a token takes: its flag, a length (five flags and nine
    // bits) and a distance (four bits and seventeen).
    static constexpr uint32_t TOKEN_BITS = 1 + 14 + 21;
};

// Copies n bytes from d + 1 back to out[i..]. Far enough back, it copies
// sixteen bytes at a time and may write up to fifteen past the match, which
// the tokens after it overwrite: each block reads only bytes already final.
// Near the chunk's end, or when the run overlaps itself closely, it copies
// exactly, byte by byte where a byte may repeat one just written.
inline void copy_match(uint8_t* out, uint32_t i, uint32_t d, uint32_t n, uint32_t length) {
    uint8_t* to = out + i;
    const uint8_t* from = to - d - 1;
    if (d + 1 >= 16 && length - i >= ((n + 15) & ~15u)) {
        for (uint32_t k = 0; k < n; k += 16) std::memcpy(to + k, from + k, 16);
    } else if (d + 1 >= n) {
        std::memcpy(to, from, n);
    } else {
        for (uint32_t k = 0; k < n; ++k) to[k] = from[k];
    }
}

// Checked: each read tests for the end of the stream (near it); otherwise the
// token's bits are in the accumulator already.
template <bool Checked> inline uint32_t bits(BitReader& r, uint32_t n) { return Checked ? r.get(n) : r.take(n); }

// The extra value l of a match; the copy is l + 3 bytes.
template <bool Checked> inline uint32_t read_length(BitReader& r) {
    if (bits<Checked>(r, 1)) return bits<Checked>(r, 2);
    if (bits<Checked>(r, 1)) return 4 + bits<Checked>(r, 2);
    if (bits<Checked>(r, 1)) return 8 + bits<Checked>(r, 2);
    if (bits<Checked>(r, 1)) return 12 + bits<Checked>(r, 3);
    if (bits<Checked>(r, 1)) return 20 + bits<Checked>(r, 5);
    return 52 + bits<Checked>(r, 9);
}

// d: the copy starts d + 1 bytes back.
template <bool Checked> inline uint32_t read_distance(BitReader& r) {
    uint32_t w = bits<Checked>(r, 4) + 2;
    if (w == 2) return bits<Checked>(r, 3);
    return (1u << w) + bits<Checked>(r, w);
}

// One literal or match at out[*at]; false when the stream ends inside it or
// the match reaches outside the chunk.
template <bool Checked> inline bool decode_token(BitReader& r, uint8_t* out, uint32_t* at, uint32_t length) {
    uint32_t i = *at;
    if (bits<Checked>(r, 1) == 0) {
        uint32_t byte = bits<Checked>(r, 8);
        if (Checked && r.failed) return false;
        out[i] = uint8_t(byte);
        *at = i + 1;
        return true;
    }
    uint32_t l = read_length<Checked>(r);
    uint32_t d = read_distance<Checked>(r);
    if (Checked && r.failed) return false;
    uint32_t n = l + 3;
    if (d + 1 > i || n > length - i) return false;
    copy_match(out, i, d, n, length);
    *at = i + n;
    return true;
}

// The reader runs as a local copy while whole tokens last: the bytes written
// to `out` could otherwise alias its fields and force them through memory.
bool decode_chunk(BitReader& r, uint8_t* out, uint32_t length) {
    uint32_t i = 0;
    BitReader fast = r;
    while (i < length && fast.fill_for_token())
        if (!decode_token<false>(fast, out, &i, length)) return false;
    r = fast;
    while (i < length)
        if (!decode_token<true>(r, out, &i, length)) return false;
    return true;
}

}  // namespace

bool chunks_unpacked_size(const uint8_t* block, size_t length, size_t* size, size_t max_out) {
    if (length < 8) return false;
    uint64_t packed = read_u32(block);
    uint64_t unpacked = read_u32(block + 4);
    if (packed > length - 8) return false;
    // A match of 566 bytes costs at least 22 bits and every chunk a 4-byte
    // length: a size beyond what the packed bytes can give is a lie, and taking
    // it at its word would let a few bytes reserve gigabytes.
    if (unpacked > max_out || unpacked > packed * 206) return false;
    *size = size_t(unpacked);
    return true;
}

bool decode_chunks_into(const uint8_t* block, size_t length, uint8_t* out, size_t size) {
    size_t unpacked = 0;
    if (!chunks_unpacked_size(block, length, &unpacked, size) || unpacked != size) return false;
    const uint8_t* data = block + 8;
    const uint8_t* end = data + read_u32(block);
    const uint8_t* pos = data;
    size_t produced = 0;
    while (end - pos >= 4) {
        uint32_t l = read_u32(pos);
        pos += 4;
        if (l < 1 || l > CHUNK_MAX_BYTES || l > unpacked - produced) return false;
        BitReader r{pos, end};
        if (!decode_chunk(r, out + produced, l)) return false;
        produced += l;
        pos = r.consumed_end();
    }
    return pos == end && produced == unpacked;
}

bool decode_chunks(const uint8_t* block, size_t length, std::vector<uint8_t>* out, size_t max_out) {
    out->clear();
    size_t unpacked = 0;
    if (!chunks_unpacked_size(block, length, &unpacked, max_out)) return false;
    out->resize(unpacked);
    if (!decode_chunks_into(block, length, out->data(), unpacked)) {
        out->clear();
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ encoding

namespace {

constexpr uint32_t WINDOW = 0x40000;
constexpr uint32_t MAX_MATCH = 566;
constexpr uint32_t HASH_BITS = 16;
constexpr uint32_t MAX_CANDIDATES = 128;

void put_length(BitWriter& w, uint32_t l) {
    if (l < 4) { w.put(1, 1); w.put(l, 2); }
    else if (l < 8) { w.put(2, 2); w.put(l - 4, 2); }
    else if (l < 12) { w.put(4, 3); w.put(l - 8, 2); }
    else if (l < 20) { w.put(8, 4); w.put(l - 12, 3); }
    else if (l < 52) { w.put(16, 5); w.put(l - 20, 5); }
    else { w.put(0, 5); w.put(l - 52, 9); }
}

void put_distance(BitWriter& w, uint32_t d) {
    if (d < 8) { w.put(0, 4); w.put(d, 3); return; }
    uint32_t bits = 31 - uint32_t(__builtin_clz(d));  // 3..17
    w.put(bits - 2, 4);
    w.put(d - (1u << bits), bits);
}

uint32_t hash3(const uint8_t* p) {
    return ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) * 2654435761u) >> (32 - HASH_BITS);
}

void encode_chunk(const uint8_t* in, uint32_t n, BitWriter& w, std::vector<int32_t>& head,
                  std::vector<int32_t>& chain) {
    std::fill(head.begin(), head.end(), -1);
    uint32_t i = 0;
    auto insert = [&](uint32_t p) {
        if (p + 3 > n) return;
        uint32_t h = hash3(in + p);
        chain[p & (WINDOW - 1)] = head[h];
        head[h] = int32_t(p);
    };
    while (i < n) {
        uint32_t best_len = 0, best_dist = 0;
        if (i + 3 <= n) {
            uint32_t limit = n - i < MAX_MATCH ? n - i : MAX_MATCH;
            int32_t cand = head[hash3(in + i)];
            for (uint32_t tries = 0; cand >= 0 && tries < MAX_CANDIDATES; ++tries) {
                uint32_t dist = i - uint32_t(cand);
                if (dist > WINDOW) break;
                const uint8_t* a = in + cand;
                const uint8_t* b = in + i;
                if (a[best_len] == b[best_len]) {
                    uint32_t len = 0;
                    while (len < limit && a[len] == b[len]) ++len;
                    if (len > best_len) {
                        best_len = len;
                        best_dist = dist;
                        if (len == limit) break;
                    }
                }
                int32_t next = chain[uint32_t(cand) & (WINDOW - 1)];
                if (next >= cand) break;  // the slot was reused by a newer position
                cand = next;
            }
        }
        if (best_len == 3 && best_dist > 0x10000) best_len = 0;  // costs more than three literals
        if (best_len >= 3) {
            w.put(1, 1);
            put_length(w, best_len - 3);
            put_distance(w, best_dist - 1);
            for (uint32_t k = 0; k < best_len; ++k) insert(i + k);
            i += best_len;
        } else {
            w.put(0, 1);
            w.put(in[i], 8);
            insert(i);
            ++i;
        }
    }
    w.flush();
}

}  // namespace

bool encode_chunks(const uint8_t* in, size_t n, std::vector<uint8_t>* out) {
    out->clear();
    if (n < 128 || n > 0xFFFFFFFFu) return false;
    out->resize(8);
    std::vector<int32_t> head(size_t(1) << HASH_BITS), chain(WINDOW);
    for (size_t start = 0; start < n; start += CHUNK_MAX_BYTES) {
        uint32_t len = uint32_t(n - start < CHUNK_MAX_BYTES ? n - start : CHUNK_MAX_BYTES);
        for (int k = 0; k < 4; ++k) out->push_back(uint8_t(len >> (8 * k)));
        // Room for the chunk's bits: a literal takes 9, and a match no more
        // than the literals of its bytes would.
        size_t at = out->size();
        out->resize(at + len + len / 8 + 8);
        BitWriter w{out->data() + at};
        encode_chunk(in + start, len, w, head, chain);
        out->resize(size_t(w.out - out->data()));
        if (out->size() - 8 > n - 8) { out->clear(); return false; }
    }
    uint32_t packed = uint32_t(out->size() - 8), unpacked = uint32_t(n);
    for (int k = 0; k < 4; ++k) {
        (*out)[size_t(k)] = uint8_t(packed >> (8 * k));
        (*out)[size_t(4 + k)] = uint8_t(unpacked >> (8 * k));
    }
    return true;
}

}  // namespace tev
