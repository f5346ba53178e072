// The DEFLATE compressor (one fixed-code block, first match from four-slot hash buckets) and the zlib and gzip framings.
//
// The compressor's choices are part of its output: the same input always gives
// the same bytes, so the bucket hash, the slot choice and the order in which
// slots are tried must not change.
#include "io/deflate.h"
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include "interpreter/checksum.h"
#include "runtime/bit_writer.h"

namespace tev {

// ================================================================== output buffer

ByteBuffer::ByteBuffer(size_t limit) : limit_(limit) {}
// Releases the block with std::free, matching the std::realloc that reserve grows it with.
ByteBuffer::~ByteBuffer() { std::free(data_); }

// Makes room for extra more bytes after size_, never past limit_; size_ is unchanged and only
// capacity_ moves. Each allocation asks for SLACK bytes beyond capacity_. Growth doubles capacity_
// until it reaches half of limit_, then jumps to limit_; the need wins when larger. Example:
// capacity 100, size 90, extra 20, limit 1000 gives need 110, grown 200, target 200. With capacity
// 0, doubling gives 0, so the first allocation is exactly the need.
int ByteBuffer::reserve(size_t extra) {
    // Tests size_ + extra > limit_ without computing the sum, so a huge extra cannot wrap around.
    if (extra > limit_ || size_ > limit_ - extra) return COMPRESS_TOO_LARGE;
    size_t need = size_ + extra;
    if (need <= capacity_) return COMPRESS_OK;
    size_t grown = capacity_ < limit_ / 2 ? capacity_ * 2 : limit_;
    size_t target = need > grown ? need : grown;
    auto* bigger = static_cast<uint8_t*>(std::realloc(data_, target + SLACK));
    // Retries with the bare need only when doubling asked for more; a failed std::realloc leaves
    // the old block in place, so data_ is still valid here.
    if (!bigger && target > need) {
        target = need;  // the doubling was too greedy: try the bare need
        bigger = static_cast<uint8_t*>(std::realloc(data_, target + SLACK));
    }
    // On failure data_, capacity_ and size_ are untouched, so earlier bytes survive.
    if (!bigger) return COMPRESS_NO_MEMORY;
    data_ = bigger;
    capacity_ = target;
    return COMPRESS_OK;
}

// Appends after size_; a zero length skips memcpy, so bytes may be null then.
int ByteBuffer::append(const void* bytes, size_t length) {
    int status = reserve(length);
    if (status != COMPRESS_OK) return status;
    if (length) std::memcpy(data_ + size_, bytes, length);
    size_ += length;
    return COMPRESS_OK;
}

// ================================================================== compressor

namespace {

// DEFLATE's limits: distances reach back at most 32768 bytes, and a match is 3 to 258 bytes long.
constexpr uint32_t WINDOW = 32768, MIN_MATCH = 3, MAX_MATCH = 258;
// The match table holds BUCKETS × SLOTS = 4096 input positions; both counts are powers of two, so
// a mask picks the bucket and the slot.
constexpr uint32_t BUCKETS = 1024, SLOTS = 4;

// Packs the three bytes into a 24-bit value, mixes it with xor-shifts and multiplications, and
// keeps the low 10 bits as a bucket number. Different triples can share a bucket, so a hit is
// always confirmed byte by byte.
uint32_t bucket_of(uint32_t b0, uint32_t b1, uint32_t b2) {
    uint32_t v = b0 << 16 | b1 << 8 | b2;
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v & (BUCKETS - 1);
}

// Picks which of a bucket's four slots the next position overwrites, from the low two bits of (w
// >> 14) - w. Example: bytes 0, 0, 1 give w = 1; 0 - 1 wraps to all ones, so slot 3.
uint32_t slot_of(uint32_t c0, uint32_t c1, uint32_t c2) {
    uint32_t w = c0 << 16 | c1 << 8 | c2;
    return ((w >> 14) - w) & (SLOTS - 1);
}

// DEFLATE's length bases: entry i is the shortest length that symbol 257 + i codes, with the rest
// reached through extra bits.
constexpr uint16_t length_bases[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// DEFLATE's distance bases: entry i is the shortest distance that distance code i stands for.
constexpr uint16_t distance_bases[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};

// The fixed code, bit-reversed for the least-significant-first stream, and the
// length and distance symbols with their extra bits: tables the compiler
// makes, which no start-up pays for.
struct FixedCode {
    // The fixed literal/length code of each of the 288 symbols, already bit-reversed so it is
    // written as is.
    uint16_t code[288];
    // Each symbol's code length: 7, 8 or 9 bits.
    uint8_t bits[288];
    // The fixed distance codes, 5 bits each, bit-reversed.
    uint16_t dist_code[30];
    uint16_t length_symbol[MAX_MATCH + 1];  // symbol - 257
    uint8_t dist_symbol_small[512];         // distances 1..512 (index distance - 1)
    // (32768 - 1) >> 8 is 127, hence 128 entries; entries 0 and 1 stay unset because distances up
    // to 512 use the small table. Past 512 each symbol covers whole runs of 256 distances: 513 to
    // 768 all map to index 2, symbol 18.
    uint8_t dist_symbol_large[128];         // by (distance - 1) >> 8, from 513 on
    // Mirrors the low len bits, since Huffman codes go most significant bit first while the stream
    // fills from the least significant. Example: reverse(0b110, 3) is 0b011.
    static constexpr uint32_t reverse(uint32_t code, int len) {
        uint32_t r = 0;
        for (int i = 0; i < len; ++i) r |= ((code >> i) & 1) << (len - 1 - i);
        return r;
    }
    constexpr FixedCode() : code(), bits(), dist_code(), length_symbol(), dist_symbol_small(), dist_symbol_large() {
        for (int s = 0; s < 288; ++s) {
            // DEFLATE's fixed code: symbols 0–143 take 8 bits from 0x30, 144–255 take 9 bits from
            // 0x190, 256–279 take 7 bits from 0, and 280–287 take 8 bits from 0xC0. Example: 'A',
            // symbol 65, is 0x71 in 8 bits.
            int len = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
            uint32_t c = s < 144 ? 0x30 + s : s < 256 ? 0x190 + (s - 144) : s < 280 ? s - 256 : 0xC0 + (s - 280);
            code[s] = uint16_t(reverse(c, len));
            bits[s] = uint8_t(len);
        }
        // A fixed distance code is just the symbol number in 5 bits.
        for (int d = 0; d < 30; ++d) dist_code[d] = uint16_t(reverse(uint32_t(d), 5));
        // Maps every length from a symbol's base up to just below the next base to that symbol;
        // symbol 28 covers 258 alone. Example: lengths 11 and 12 both get symbol 8, code 265.
        for (uint32_t sym = 0; sym < 29; ++sym) {
            uint32_t first = base_length(sym), last = sym == 28 ? MAX_MATCH : base_length(sym + 1) - 1;
            for (uint32_t l = first; l <= last; ++l) length_symbol[l] = uint16_t(sym);
        }
        // Fills the two distance tables so each distance from 1 to 32768 finds its symbol; the
        // last symbol runs to 32768.
        for (uint32_t sym = 0; sym < 30; ++sym) {
            uint32_t last = sym == 29 ? 32768 : base_dist(sym + 1) - 1;
            for (uint32_t d = base_dist(sym); d <= last; ++d) {
                if (d <= 512) dist_symbol_small[d - 1] = uint8_t(sym);
                else dist_symbol_large[(d - 1) >> 8] = uint8_t(sym);
            }
        }
    }
    static constexpr uint32_t base_length(uint32_t sym) { return length_bases[sym]; }
    static constexpr uint32_t base_dist(uint32_t sym) { return distance_bases[sym]; }
    // Symbols 0–7 and 28 carry no extra bits; the rest carry (sym - 4) / 4, so 8–11 carry 1 bit
    // and 24–27 carry 5.
    static constexpr uint32_t length_extra(uint32_t sym) { return sym < 8 || sym == 28 ? 0 : (sym - 4) / 4; }
    // Distance symbols 0–3 carry no extra bits; the rest carry (sym - 2) / 2, so 4 and 5 carry 1
    // bit and 28 and 29 carry 13.
    static constexpr uint32_t dist_extra(uint32_t sym) { return sym < 4 ? 0 : (sym - 2) / 2; }
};
// Built while compiling, since the constructor is constexpr.
constexpr FixedCode fixed_code;

// A token costs at most 31 bits: the room kept before each one covers it and
// the pending word.
constexpr size_t TOKEN_ROOM = 16;

}  // namespace

// Appends one final fixed-code block after out's current bytes, so a framing header already there
// stays in front. At each position it hashes the next three bytes, tries the bucket's four slots
// in order and takes the first that checks out, extended as far as it goes. It never searches on
// for a longer match. On failure, out may hold the bytes written so far.
int deflate_compress(const uint8_t* in, size_t n, ByteBuffer& out) {
    // Start with room for a fair ratio; the buffer grows when the data resists.
    int status = out.reserve(n / 2 + 64);
    // If the generous first reservation is refused, room for a single token is enough to start;
    // keep_room grows the rest.
    if (status != COMPRESS_OK) status = out.reserve(TOKEN_ROOM);
    if (status != COMPRESS_OK) return status;
    // 16 KiB on the stack, zeroed. An empty slot reads as position 0, which the match test still
    // checks byte by byte, so it can only give a real match.
    uint32_t table[BUCKETS * SLOTS] = {};
    const FixedCode& fc = fixed_code;
    // The writer fills the buffer directly past out.size(); out's size catches up only in
    // keep_room and at the end.
    BitWriter bw{out.data() + out.size()};  // with 8 bytes of room kept before each token
    // Reads past the end as 0 so the last one or two positions can still be hashed; only the
    // hashes use it.
    auto byte_at = [&](size_t i) -> uint32_t { return i < n ? in[i] : 0; };
    // Room for the next token; the buffer may move.
    auto keep_room = [&]() -> int {
        // The bytes the writer has put out so far, measured from the buffer's start, since the
        // buffer may have moved.
        size_t written = size_t(bw.out - out.data());
        if (out.capacity() - written >= TOKEN_ROOM) return COMPRESS_OK;
        // Records the written bytes as the size first, so reserve counts and keeps them.
        out.set_size(written);
        int grown = out.reserve(TOKEN_ROOM);
        // Repoints the writer, since reserve may have moved the block.
        bw.out = out.data() + written;
        return grown;
    };
    // BFINAL = 1, then BTYPE = 01 for the fixed code, each written least significant bit first.
    bw.put(1, 1);  // the final block
    bw.put(1, 2);  // with the fixed code
    size_t p = 0;
    while (p < n) {
        if ((status = keep_room()) != COMPRESS_OK) return status;
        uint32_t bucket = bucket_of(byte_at(p), byte_at(p + 1), byte_at(p + 2));
        uint32_t* slots = table + bucket * SLOTS;
        size_t start = p;
        bool matched = false;
        // The first three positions are always literals. At least three bytes must remain, so the
        // three-byte check stays inside the input.
        if (p >= MIN_MATCH && n - p >= MIN_MATCH) {
            for (uint32_t s = 0; s < SLOTS && !matched; ++s) {
                size_t c = slots[s];
                // A slot is skipped if it is not before p, lies 32768 or more back, or starts with
                // other bytes. The bucket is shared by other triples and by stale positions.
                if (c >= p || p - c >= WINDOW || in[c] != in[p] || in[c + 1] != in[p + 1] || in[c + 2] != in[p + 2])
                    continue;
                // The longest match allowed: the bytes left, capped at 258.
                size_t most = n - p < MAX_MATCH ? n - p : MAX_MATCH;
                size_t len = MIN_MATCH;
                // Compares eight bytes at a time while eight more fit under most; since c < p,
                // both reads end within the input. memcpy avoids unaligned loads, and a source
                // overlapping the current position is allowed because a match may overlap itself.
                while (len + 8 <= most) {
                    uint64_t a, b;
                    std::memcpy(&a, in + c + len, 8);
                    std::memcpy(&b, in + p + len, 8);
                    if (a != b) break;
                    len += 8;
                }
                while (len < most && in[c + len] == in[p + len]) ++len;
                // Example: length 12 takes symbol 8, code 265, with one extra bit holding 12 - 11
                // = 1.
                uint32_t lsym = fc.length_symbol[len];
                bw.put(fc.code[257 + lsym], fc.bits[257 + lsym]);
                bw.put(uint32_t(len - FixedCode::base_length(lsym)), FixedCode::length_extra(lsym));
                uint32_t d = uint32_t(p - c);
                // Example: distance 4 reads small[3], symbol 3, with no extra bits. Distance 600
                // reads large[2], symbol 18, with 8 extra bits holding 600 - 513 = 87.
                uint32_t dsym = d <= 512 ? fc.dist_symbol_small[d - 1] : fc.dist_symbol_large[(d - 1) >> 8];
                bw.put(fc.dist_code[dsym], 5);
                bw.put(d - FixedCode::base_dist(dsym), FixedCode::dist_extra(dsym));
                // Skips the whole match; positions inside it are never put into the table.
                p += len;
                matched = true;
            }
        }
        if (!matched) {
            // A literal byte is its own symbol.
            bw.put(fc.code[in[p]], fc.bits[in[p]]);
            ++p;
        }
        // Stores the token's start in the bucket found from the bytes at start, but in the slot
        // chosen from the bytes at the new p; changing either choice changes the output.
        slots[slot_of(byte_at(p), byte_at(p + 1), byte_at(p + 2))] = uint32_t(start);
    }
    // The end-of-block code also needs room.
    if ((status = keep_room()) != COMPRESS_OK) return status;
    // Symbol 256 ends the block; flush then pads the last byte, and the size is set to cover it.
    bw.put(fc.code[256], fc.bits[256]);
    bw.flush();
    out.set_size(size_t(bw.out - out.data()));
    return COMPRESS_OK;
}

// ================================================================== framings

namespace {

// Big-endian serves zlib's Adler-32 trailer; little-endian serves gzip's CRC-32 and length.
void put_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}
void put_le32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
uint32_t get_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t get_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Inflates exactly the given bytes: a stream that ends early or leaves bytes over is refused.
int inflate_exact(const uint8_t* in, size_t length, ByteBuffer& out) {
    // consumed receives how many input bytes the inflater used.
    size_t consumed = 0;
    int status = deflate_inflate(in, length, out, &consumed);
    // Bytes left after the end of the final block make the input bad, just as a short stream does.
    if (status == COMPRESS_OK && consumed != length) status = COMPRESS_BAD_FORMAT;
    return status;
}

// gzip's flag bits; the three reserved high bits must be zero.
enum : uint8_t { GZ_FHCRC = 0x02, GZ_FEXTRA = 0x04, GZ_FNAME = 0x08, GZ_FCOMMENT = 0x10, GZ_RESERVED = 0xE0 };

int gzip_decompress(const uint8_t* in, size_t n, ByteBuffer& out) {
    // 18 bytes is the 10-byte header plus the 8-byte trailer. 1F 8B is gzip's magic, and 8,
    // deflate, is its only method.
    if (n < 18 || in[0] != 0x1F || in[1] != 0x8B || in[2] != 8 || (in[3] & GZ_RESERVED)) return COMPRESS_BAD_FORMAT;
    uint8_t flags = in[3];
    // pos 10 skips the fixed header. Every field bound is checked against body_end, so optional
    // fields can never eat into the trailer.
    size_t body_end = n - 8, pos = 10;  // the header's fields stop before the trailer
    if (flags & GZ_FEXTRA) {
        if (body_end - pos < 2) return COMPRESS_BAD_FORMAT;
        // The extra field's length takes two bytes, least significant first.
        size_t extra = size_t(in[pos]) | size_t(in[pos + 1]) << 8;
        pos += 2;
        if (body_end - pos < extra) return COMPRESS_BAD_FORMAT;
        pos += extra;
    }
    // The name and then the comment each end in a zero byte, searched for only up to the trailer,
    // and pos moves just past it. With no bytes left, memchr finds nothing and the input is
    // refused.
    for (uint8_t field : {GZ_FNAME, GZ_FCOMMENT}) {
        if (!(flags & field)) continue;
        const void* zero = std::memchr(in + pos, 0, body_end - pos);
        if (!zero) return COMPRESS_BAD_FORMAT;
        pos = size_t(static_cast<const uint8_t*>(zero) - in) + 1;
    }
    if (flags & GZ_FHCRC) {
        if (body_end - pos < 2) return COMPRESS_BAD_FORMAT;
        uint32_t stored = uint32_t(in[pos]) | uint32_t(in[pos + 1]) << 8;
        // The header CRC is the low 16 bits of the CRC-32 over every header byte before it.
        if (stored != (checksum_crc32(in, pos) & 0xFFFF)) return COMPRESS_BAD_FORMAT;
        pos += 2;
    }
    // Output is appended after out's existing bytes; only the new part is checked.
    size_t start = out.size();
    int status = inflate_exact(in + pos, body_end - pos, out);
    if (status != COMPRESS_OK) return status;
    size_t produced = out.size() - start;
    // The trailer holds the CRC-32 of the output and its length modulo 2^32.
    if (checksum_crc32(out.data() + start, produced) != get_le32(in + body_end) ||
        uint32_t(produced) != get_le32(in + body_end + 4))
        return COMPRESS_BAD_FORMAT;
    return COMPRESS_OK;
}

int zlib_decompress(const uint8_t* in, size_t n, ByteBuffer& out) {
    // 6 bytes is the 2-byte header plus the 4-byte Adler-32 trailer.
    if (n < 6) return COMPRESS_BAD_FORMAT;
    uint32_t cmf = in[0], flg = in[1];
    // The header pair must be a multiple of 31, use method 8 with a window code of at most 7, and
    // carry no preset-dictionary flag. Example: 0x78 0x01 gives 30721 = 31 × 991.
    if ((cmf * 256 + flg) % 31 != 0 || (cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (flg & 0x20)) return COMPRESS_BAD_FORMAT;
    size_t start = out.size();
    // The deflate data lies between the header and the trailer and must fill that space exactly.
    int status = inflate_exact(in + 2, n - 6, out);
    if (status != COMPRESS_OK) return status;
    // The trailer holds the Adler-32 of the new output, stored big-endian.
    if (checksum_adler32(out.data() + start, out.size() - start) != get_be32(in + n - 4)) return COMPRESS_BAD_FORMAT;
    return COMPRESS_OK;
}

}  // namespace

int compress_bytes(CompressMethod method, const uint8_t* in, size_t length, ByteBuffer& out) {
    // Method 8 with window code 7, and a check byte that makes 0x7801 divisible by 31, as
    // zlib_decompress requires.
    static const uint8_t zlib_header[2] = {0x78, 0x01};
    // The gzip magic and method 8 with no flags and a zero time, so no optional field follows.
    static const uint8_t gzip_header[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 4, 4};
    int status = COMPRESS_OK;
    if (method == CompressMethod::zlib) status = out.append(zlib_header, 2);
    if (method == CompressMethod::gzip) status = out.append(gzip_header, 10);
    if (status == COMPRESS_OK) status = deflate_compress(in, length, out);
    // A failed step stops here, possibly with the header already in out; raw deflate takes no
    // trailer.
    if (status != COMPRESS_OK || method == CompressMethod::deflate) return status;
    uint8_t trailer[8];
    if (method == CompressMethod::zlib) {
        put_be32(trailer, checksum_adler32(in, length));
        return out.append(trailer, 4);
    }
    // The gzip trailer holds the CRC-32 and then the length, both little-endian.
    put_le32(trailer, checksum_crc32(in, length));
    put_le32(trailer + 4, uint32_t(length));  // the length modulo 2^32
    return out.append(trailer, 8);
}

// Raw deflate goes through inflate_exact too, so every method refuses trailing bytes.
int decompress_bytes(CompressMethod method, const uint8_t* in, size_t length, ByteBuffer& out) {
    switch (method) {
        case CompressMethod::zlib: return zlib_decompress(in, length, out);
        case CompressMethod::gzip: return gzip_decompress(in, length, out);
        default: return inflate_exact(in, length, out);
    }
}

}  // namespace tev
