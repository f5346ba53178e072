// image!: the pixel store (record, bitmap slot, locks) and the datatype's actions, text forms and path words.
//
// The collector moves series buffers, so the platform bitmap cannot live in
// the store's record: the handle table holds it, and the record keeps only
// its slot. An image cell marks its record (as any series) and the slot
// (mark_image below); a slot no image reaches is released at the end of the
// collection. Pixel memory belongs to the platform bitmap and never moves;
// a lock is held only while no language code runs.
#include "datatypes/image.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "datatypes/binary.h"
#include "datatypes/pair.h"
#include "datatypes/registry.h"
#include "datatypes/scalar.h"
#include "datatypes/series.h"
#include "datatypes/string.h"
#include "datatypes/tuple.h"
#include "runtime/errors.h"
#include "runtime/handles.h"
#include "runtime/memory.h"
#include "runtime/ownership.h"
#include "runtime/value_stack.h"

namespace tev {

// ================================================================== store

namespace {

// Sits at the head of the series buffer. The collector can move that buffer, so the record holds
// only the bitmap's handle-table slot.
struct StoreRecord {
    // For example, width 300 and height 200 pack to 300 | 200 << 16 = 13107500. A width above
    // 65535 would spill into the height bits.
    uint32_t size;     // width | height << 16
    int32_t handle;    // slot of the bitmap, -1 when the image has no pixels
};

// The handle-table kind for bitmaps. Zero means register_type<T_IMAGE> has not yet registered it.
uint32_t image_kind = 0;

// Valid only for nodes that image_make_cell allocated, since it reads the buffer head as a
// StoreRecord.
StoreRecord* record_of(NodeRef node) { return reinterpret_cast<StoreRecord*>(node_buffer(node)->head_ptr()); }

void release_bitmap(void* pointer) { os::bitmap_release(static_cast<os::Bitmap*>(pointer)); }

// Marks the series node the default way, then the bitmap's slot so that the slot is not released
// at the end of collection. A cell with no node, or a slot of -1, has nothing more to mark.
void mark_image(const Cell* c) {
    gc_mark_cell_default(c);
    NodeRef node = series_node(c);
    if (!node) return;
    int32_t handle = record_of(node)->handle;
    if (handle >= 0) handle_table_mark(handle, nullptr);
}

uint32_t size_word(uint32_t width, uint32_t height) { return width | height << 16; }

// Names the library a codec could not open, when that is why it failed.
void raise_missing_library() {
    // Returns without raising when no library is named, so the caller raises its own error next.
    const char* library = os::image_missing_library();
    if (!library) return;
    Cell* name = string_push(uint32_t(std::strlen(library)));
    string_append_utf8(name, library, std::strlen(library));
    raise_error(err::internal::not_here, name);
}

// A platform answer other than ok, as the language error it stands for.
[[noreturn]] void raise_status(os::ImageStatus status, const Cell* arg) {
    // Every branch raises. For no_system, the missing-library error comes first when a library is
    // named, and feature_na otherwise.
    switch (status) {
    case os::ImageStatus::too_large: raise_error(err::script::out_of_range, arg);
    case os::ImageStatus::no_memory: raise_error(err::internal::no_memory);
    case os::ImageStatus::no_system: raise_missing_library(); raise_error(err::internal::feature_na);
    default: raise_error(err::access::bad_media);
    }
}

// The locked pixels of an image; the lock goes with the scope. A failed lock raises bad-media.
class Pixels {
public:
    // A missing bitmap or a refused lock raises before construction completes, so the destructor
    // never unlocks a lock that was not taken.
    Pixels(const Cell* img, bool write) : bitmap_(image_bitmap(img)), width_(image_width(img)) {
        if (!bitmap_ || !os::bitmap_lock(bitmap_, width_, image_height(img), write, &lock_))
            raise_error(err::access::bad_media);
    }
    // Unlocks on every scope exit, including when a raised error unwinds through the scope.
    ~Pixels() { os::bitmap_unlock(bitmap_, &lock_); }
    // Copying is forbidden so that each lock is released exactly once.
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;
    // Maps a linear position to row and column through the lock's stride, because a stored row may
    // be longer than the width. For example, with width 10 and stride 16, position 23 is row 2,
    // column 3, which is word 35.
    uint32_t& at(uint32_t pos) { return lock_.pixels[size_t(pos / width_) * lock_.stride + pos % width_]; }
    uint32_t* row(uint32_t y) { return lock_.pixels + size_t(y) * lock_.stride; }

private:
    os::Bitmap* bitmap_;
    uint32_t width_;
    os::PixelLock lock_;
};

}  // namespace

// If allocating the record throws, the bitmap is released before rethrowing, so the caller never
// has to free it. Once allocation succeeds, the handle-table slot holds the bitmap. A null bitmap
// gives slot -1.
void image_make_cell(Cell* out, os::Bitmap* bitmap, uint32_t width, uint32_t height) {
    NodeRef node;
    try {
        node = alloc_series_bytes(sizeof(StoreRecord));
    } catch (...) {
        os::bitmap_release(bitmap);
        throw;
    }
    SeriesBuffer* b = node_buffer(node);
    auto* r = reinterpret_cast<StoreRecord*>(b->head_ptr());
    r->size = size_word(width, height);
    r->handle = bitmap ? handle_table_alloc(bitmap, image_kind) : -1;
    // The tail is set just past the single record, so the buffer holds exactly one StoreRecord.
    b->tail = b->head + sizeof(StoreRecord);
    cell_store(out, T_IMAGE, 0, node, size_word(width, height));
}

Cell* image_push(os::Bitmap* bitmap, uint32_t width, uint32_t height) {
    Cell* c = stack_push();
    image_make_cell(c, bitmap, width, height);
    return c;
}

// Returns null for a cell with no node or for a record whose slot is -1.
os::Bitmap* image_bitmap(const Cell* img) {
    NodeRef node = series_node(img);
    if (!node) return nullptr;
    int32_t handle = record_of(node)->handle;
    return handle >= 0 ? static_cast<os::Bitmap*>(handle_table_pointer(handle)) : nullptr;
}

namespace {

// A store of width × height (0 gives an image without pixels) whose pixels
// are still to be written.
Cell* push_unwritten(uint32_t width, uint32_t height) {
    // A zero side gives a store with no bitmap that keeps its stated size; for example, 5x0 stays
    // 5x0 with no pixels.
    if (width == 0 || height == 0) return image_push(nullptr, width, height);
    os::Bitmap* bitmap = nullptr;
    os::ImageStatus status = os::bitmap_create(width, height, &bitmap);
    if (status != os::ImageStatus::ok) {
        Cell size;
        pair_make_cell(&size, int32_t(width), int32_t(height));
        // bad_data from creation is reported as no_memory, with the requested size as a pair for
        // the error's argument.
        raise_status(status == os::ImageStatus::bad_data ? os::ImageStatus::no_memory : status, &size);
    }
    return image_push(bitmap, width, height);
}

// The same, `fill` writing every pixel in row-major order under a write lock.
template <class Fill>
Cell* push_created(uint32_t width, uint32_t height, Fill fill) {
    // The store comes back with its size set but no pixel written; everything that follows fills
    // it.
    Cell* img = push_unwritten(width, height);
    if (width == 0 || height == 0) return img;
    Pixels px(img, true);
    uint32_t n = width * height;
    // fill receives the linear position; px.at maps it through the stride.
    for (uint32_t i = 0; i < n; ++i) px.at(i) = fill(i);
    return img;
}

}  // namespace

Cell* image_push_filled(uint32_t width, uint32_t height, uint32_t pixel) {
    // Every pixel receives the same word.
    return push_created(width, height, [pixel](uint32_t) { return pixel; });
}

Cell* image_push_from_memory(const uint32_t* pixels, uint32_t width, uint32_t height, bool opaque) {
    // Sides are checked before any allocation, so an oversized request raises out_of_range with
    // the size pair and creates nothing.
    if (width > os::IMAGE_SIDE_MAX || height > os::IMAGE_SIDE_MAX) {
        Cell size;
        pair_make_cell(&size, int32_t(width), int32_t(height));
        raise_error(err::script::out_of_range, &size);
    }
    // The top byte is opacity, so OR-ing 0xFF000000 makes every pixel opaque; without opaque, the
    // source's own top byte is kept.
    uint32_t alpha = opaque ? 0xFF000000u : 0;
    // Row by row: the store's rows may be longer than the image's.
    Cell* img = push_unwritten(width, height);
    if (width && height) {
        Pixels px(img, true);
        for (uint32_t y = 0; y < height; ++y) {
            // Source rows are packed at exactly width words, while destination rows follow the
            // lock's stride.
            const uint32_t* src = pixels + size_t(y) * width;
            uint32_t* dst = px.row(y);
            for (uint32_t x = 0; x < width; ++x) dst[x] = src[x] | alpha;
        }
    }
    return img;
}

// When this is null, image_to cannot convert an object and falls through to the type check.
bool (*image_face_hook)(const Cell* object, Cell* out) = nullptr;

// ================================================================== pixels as values

namespace {

// The top byte is opacity. For example, r=1, g=2, b=3, a=255 gives 0xFF010203.
inline uint32_t pixel_word(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | r << 16 | g << 8 | b; }

void pixel_to_tuple(uint32_t p, Cell* out) {
    // The tuple's fourth component is transparency, 255 minus the stored opacity. For example,
    // pixel 0x80FF0000 becomes 255.0.0.127.
    tuple_from_colour(out, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, 255 - (p >> 24));
}

// A tuple as a pixel: its fourth component is the transparency (none: opaque).
uint32_t tuple_to_pixel(const Cell* t) {
    uint8_t c[TUPLE_MAX];
    tuple_bytes(t, c);
    // A three-component tuple, or a fourth component of 0, gives an opaque pixel.
    uint32_t a = tuple_count(t) >= 4 ? 255u - c[3] : 255u;
    return pixel_word(c[0], c[1], c[2], a);
}

// The head is clamped to the pixel count, so an index past the tail reads as the tail.
uint32_t head_of(const Cell* img) { return std::min(series_index(img), image_pixel_count(img)); }

// The position an index names (pick, poke and at count from 1, skip from 0);
// `out_of_range` tells pick and poke that nothing is there.
struct PixelIndex {
    uint32_t position;
    bool out_of_range;
};

// Pick and poke use base 1 with range checks, at uses base 1 without them, and skip uses base 0.
// Tracing a 4x3 image with head 0 and pick 2x2: y becomes 1, the offset is 1*4+2 = 6, and the
// position is 0+6-1 = 5, which is row 1, column 1.
PixelIndex pixel_index(const Cell* img, const Cell* index, int base, bool ranged) {
    int64_t w = image_width(img), h = image_height(img), n = w * h;
    int64_t head = head_of(img);
    int64_t offset;
    bool out = false;
    if (cell_is(index, T_PAIR)) {
        int64_t x = pair_x(index), y = pair_y(index);
        // A pair is out of range when either coordinate falls outside 1..w or 1..h (base 1) or
        // outside 0..w-1 or 0..h-1 (base 0).
        if (ranged) out = base == 1 ? !(x >= 1 && x <= w && y >= 1 && y <= h) : !(x >= 0 && x < w && y >= 0 && y < h);
        if (base == 1 && y > 0) --y;
        offset = y * w + x;
    } else if (cell_is(index, T_INTEGER)) {
        offset = get_integer(index);
    } else {
        raise_error(err::script::invalid_arg, index);
    }
    // An offset of zero or less counts back from the head with no 1-base adjustment: pick -1 reads
    // the pixel at head-1, and pick 0 gives offset 0, which is flagged as out of range.
    if (base == 1 && offset <= 0) base = 0;
    int64_t pos = head + offset - base;
    // A position outside the pixels is clamped to 0 or to the tail and flagged through a zero
    // offset, so at and skip stop at the ends.
    if (pos < 0 || pos >= n) {
        pos = pos < 0 ? 0 : n;
        offset = 0;
    }
    if (offset == 0) out = true;
    return {uint32_t(pos), out};
}

void pick_pixel(const Cell* img, const Cell* index, Cell* out) {
    PixelIndex at = pixel_index(img, index, 1, true);
    // An index that names nothing gives none rather than an error.
    if (at.out_of_range) set_none(out);
    else image_pixel_at(img, at.position, out);
}

// Writes the pixel and tells the owner; value is the tuple (on the stack).
void poke_pixel(Cell* img, const Cell* index, const Cell* value) {
    PixelIndex at = pixel_index(img, index, 1, true);
    // Poke raises instead, naming the index.
    if (at.out_of_range) raise_error(err::script::out_of_range, index);
    if (!cell_is(value, T_TUPLE)) raise_error(err::script::invalid_arg, value);
    {
        // The write lock is scoped so it is released before the owner is told, which keeps to the
        // rule that no lock is held while language code runs.
        Pixels px(img, true);
        px.at(at.position) = tuple_to_pixel(value);
    }
    ownership_notice(img, ChangeWord::poke, value, int32_t(at.position), 1);
}

}  // namespace

void image_pixel_at(const Cell* img, uint32_t position, Cell* out) {
    // Past the tail, or with no bitmap, the result is none.
    if (position >= image_pixel_count(img) || !image_bitmap(img)) {
        set_none(out);
        return;
    }
    uint32_t p;
    {
        // The lock is released before the tuple is built.
        Pixels px(img, false);
        p = px.at(position);
    }
    pixel_to_tuple(p, out);
}

// ================================================================== make and to

namespace {

// Pushes a copy of the rectangle (x, y, w, h) of img; an empty rectangle gives an empty image.
Cell* push_rect_copy(const Cell* img, int64_t x, int64_t y, int64_t w, int64_t h) {
    // The caller keeps the rectangle inside the image; the coordinates are passed on as unsigned
    // values. A non-positive side, or a source without a bitmap, gives a 0x0 image.
    if (w <= 0 || h <= 0) return image_push(nullptr, 0, 0);
    os::Bitmap* source = image_bitmap(img);
    if (!source) return image_push(nullptr, 0, 0);
    os::Bitmap* copy = nullptr;
    os::ImageStatus status = os::bitmap_copy_rect(source, uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h), &copy);
    // A failed copy raises through raise_status with the source image as the argument.
    if (status != os::ImageStatus::ok) raise_status(status, img);
    return image_push(copy, uint32_t(w), uint32_t(h));
}

// Copies the full bitmap from position 0 whatever the head is. An image without pixels, such as a
// 5x0 one, copies to 0x0.
Cell* push_whole_copy(const Cell* img) {
    if (image_pixel_count(img) == 0) return image_push(nullptr, 0, 0);
    return push_rect_copy(img, 0, 0, image_width(img), image_height(img));
}

// Width × height from RGB bytes (missing ones white) and alpha bytes
// (transparency; missing ones opaque), or one colour for every pixel.
Cell* push_from_spec(const Cell* size, const Cell* rgb, const Cell* alpha, const Cell* colour) {
    // Negative sides are clamped to 0; a side above the maximum raises with the size pair.
    int32_t w = std::max(pair_x(size), 0), h = std::max(pair_y(size), 0);
    if (uint32_t(w) > os::IMAGE_SIDE_MAX || uint32_t(h) > os::IMAGE_SIDE_MAX) raise_error(err::script::out_of_range, size);
    if (colour) return image_push_filled(uint32_t(w), uint32_t(h), tuple_to_pixel(colour));
    // The bytes are staged: the store's allocation may move the binaries' buffers.
    std::vector<uint8_t> rgb_bytes, alpha_bytes;
    // RGB bytes are cut to whole triples, so 7 bytes give 2 pixels.
    if (rgb) rgb_bytes.assign(binary_head_address(rgb), binary_head_address(rgb) + binary_length(rgb) / 3 * 3);
    if (alpha) alpha_bytes.assign(binary_head_address(alpha), binary_head_address(alpha) + binary_length(alpha));
    size_t rgb_pixels = rgb_bytes.size() / 3;
    // For example, 2x2 with 6 RGB bytes and one alpha byte of 0x80: pixel 0 takes bytes 0-2 with
    // opacity 127, pixel 1 takes bytes 3-5 and is opaque, and pixels 2 and 3 are opaque white.
    return push_created(uint32_t(w), uint32_t(h), [&](uint32_t i) {
        uint32_t a = i < alpha_bytes.size() ? 255u - alpha_bytes[i] : 255u;
        if (i >= rgb_pixels) return pixel_word(255, 255, 255, a);
        const uint8_t* c = rgb_bytes.data() + size_t(i) * 3;
        return pixel_word(c[0], c[1], c[2], a);
    });
}

void image_to(ActionFrame& f) {
    const Cell* spec = f.args + 1;
    // The hook writes into a pushed cell. If it declines, the object falls through to the type
    // check below and raises bad_to_arg.
    if (cell_is(spec, T_OBJECT) && image_face_hook) {
        Cell* captured = stack_push();
        if (image_face_hook(spec, captured)) {
            f.args[0] = *captured;
            return;
        }
    }
    if (!cell_is(spec, T_IMAGE)) raise_error_type(err::script::bad_to_arg, T_IMAGE, spec);
    // The copy covers the whole image, not just the part from the head.
    f.args[0] = *push_whole_copy(spec);
}

// Four cases: a pair gives opaque white pixels of that size; a block with a head pair gives [size
// rgb alpha] or [size colour]; an empty block copies the prototype; any other type goes through
// image_to.
void image_make(ActionFrame& f) {
    StackScope scope;
    Cell* proto = f.args;
    Cell* spec = f.args + 1;
    if (cell_is(spec, T_PAIR)) {
        f.args[0] = *push_from_spec(spec, nullptr, nullptr, nullptr);
        return;
    }
    if (!cell_is(spec, T_BLOCK)) {
        image_to(f);
        return;
    }
    uint32_t length = series_rest_length(spec);
    const Cell* values = node_buffer(series_node(spec))->cells() + series_index(spec);
    if (length == 0) {
        // An empty block requires an image prototype to copy.
        if (!cell_is(proto, T_IMAGE)) raise_error(err::script::invalid_arg, spec);
        f.args[0] = *push_whole_copy(proto);
        return;
    }
    Cell* size = stack_push_copy(values);
    if (!cell_is(size, T_PAIR)) raise_error(err::script::invalid_arg, size);
    Cell* rgb = nullptr;
    Cell* alpha = nullptr;
    Cell* colour = nullptr;
    if (length > 1) {
        // The element is read from a fresh buffer address rather than through values, which was
        // read before the earlier push.
        Cell* second = stack_push_copy(node_buffer(series_node(spec))->cells() + series_index(spec) + 1);
        if (cell_is(second, T_BINARY)) rgb = second;
        else if (cell_is(second, T_TUPLE)) colour = second;
        else raise_error(err::script::invalid_arg, second);
    }
    if (length > 2) {
        Cell* third = stack_push_copy(node_buffer(series_node(spec))->cells() + series_index(spec) + 2);
        // The third element must be a binary even after a tuple colour, though push_from_spec then
        // ignores it because colour takes priority.
        if (!cell_is(third, T_BINARY)) raise_error(err::script::invalid_arg, third);
        alpha = third;
    }
    f.args[0] = *push_from_spec(size, rgb, alpha, colour);
}

}  // namespace

// ================================================================== form and mold

namespace {

// Upper-case digits, so molded hex uses A-F.
constexpr char HEX[] = "0123456789ABCDEF";

int32_t append_blanks(Cell* out, int32_t groups, int32_t limit) {
    // Each indent group is four spaces.
    for (int32_t i = 0; i < groups; ++i) limit = append_cstr_limit(out, "    ", limit);
    return limit;
}

int32_t new_line(Cell* out, int32_t groups, int32_t limit) {
    limit = append_cstr_limit(out, "\n", limit);
    // A negative group count writes the line break with no blanks.
    return append_blanks(out, std::max(groups, 0), limit);
}

// The pixels as hex digits (RGB, or transparency), a line break after every
// tenth unless flat. Returns false when the part limit stopped it.
bool append_pixels(Cell* out, const std::vector<uint32_t>& pixels, bool colour, bool flat, int32_t indent,
                   const Cell* arg, int32_t* limit) {
    // Each pixel is written as RRGGBB, or as two digits of transparency, with a break after every
    // tenth unless flat; 25 pixels break after the 10th and 20th.
    for (size_t i = 0; i < pixels.size(); ++i) {
        uint32_t p = pixels[i];
        char text[6];
        size_t len;
        if (colour) {
            uint8_t c[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
            for (int k = 0; k < 3; ++k) {
                text[k * 2] = HEX[c[k] >> 4];
                text[k * 2 + 1] = HEX[c[k] & 15];
            }
            len = 6;
        } else {
            // Transparency is 255 minus the stored opacity byte.
            uint8_t t = uint8_t(255 - (p >> 24));
            text[0] = HEX[t >> 4];
            text[1] = HEX[t & 15];
            len = 2;
        }
        *limit = append_ascii_limit(out, text, len, *limit);
        if (!flat && (i + 1) % 10 == 0) *limit = new_line(out, indent, *limit);
        // Stopping early happens only when a part argument is given.
        if (arg && *limit <= 0) return false;
    }
    return true;
}

int32_t mold_image(const Cell* value, Cell* out, bool only, bool flat, const Cell* arg, int32_t limit, int32_t indent) {
    // Everything is read before the first append allocates: the collector
    // may move or renumber what value refers to.
    uint32_t w = image_width(value), h = image_height(value);
    // False for a zero side or a missing bitmap; such images mold with an empty #{}.
    bool has_pixels = image_bitmap(value) && w * h > 0;
    // Colour and transparency both start at the head, so that loading the
    // molded text gives back the same pixels from the head on.
    std::vector<uint32_t> pixels;
    if (has_pixels) {
        Pixels px(value, false);
        // Only pixels from the head onward are written, while the size printed is the whole
        // image's.
        for (uint32_t i = head_of(value), n = w * h; i < n; ++i) pixels.push_back(px.at(i));
    }
    if (!only) limit = append_cstr_limit(out, "make image! [", limit);
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    // For example, an opaque red and green 2x1 image molds as "make image! [2x1 #{FF000000FF00}]",
    // staying on one line because 8 bytes is not over 30.
    limit = append_ascii_limit(out, size.data(), size.size(), limit);
    if (!has_pixels) {
        limit = append_cstr_limit(out, " #{}", limit);
        return only ? limit : append_cstr_limit(out, "]", limit);
    }
    limit = append_cstr_limit(out, " #{", limit);
    uint64_t bytes = uint64_t(pixels.size()) * 4;
    // From 8 pixels upward (more than 30 bytes), the hex starts on its own line. The closing line
    // break is skipped when a tenth-pixel break has just ended the last line.
    if (!flat && bytes > 30) limit = new_line(out, indent, limit);
    // When the part limit is hit, the text is returned unclosed.
    if (!append_pixels(out, pixels, true, flat, indent, arg, &limit)) return limit;
    if (!flat && bytes > 30 && pixels.size() % 10 != 0) limit = new_line(out, indent - 1, limit);
    limit = append_cstr_limit(out, "}", limit);
    // The transparency block appears only when some pixel is not fully opaque, and it starts on a
    // new line even when flat.
    bool transparent = std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) != 255; });
    if (transparent) {
        limit = append_cstr_limit(out, " #{", limit);
        limit = new_line(out, indent, limit);
        if (!append_pixels(out, pixels, false, flat, indent, arg, &limit)) return limit;
        limit = new_line(out, indent - 1, limit);
        limit = append_cstr_limit(out, "}", limit);
    }
    return only ? limit : append_cstr_limit(out, "]", limit);
}

int32_t image_mold(const Cell* value, Cell* out, bool only, bool, bool flat, const Cell* arg, int32_t limit,
                   int32_t indent) {
    // Mold adds one indent level; the all flag is ignored.
    return mold_image(value, out, only, flat, arg, limit, indent + 1);
}

int32_t image_form(const Cell* value, Cell* out, const Cell* arg, int32_t limit) {
    // Form writes the same construction text as mold, neither flat nor indented.
    return mold_image(value, out, false, false, arg, limit, 0);
}

}  // namespace

// ================================================================== channels as binaries

namespace {

// The channel a path word names: "alpha", "rgb" or "argb".
enum Channel { CH_ALPHA = 0, CH_RGB = 1, CH_ARGB = 2 };

// Reads every pixel from position 0, whatever the head is. Alpha bytes are transparency, rgb gives
// three bytes per pixel, and argb gives the word's bytes low first: 0xFF102030 becomes 30 20 10
// FF, with opacity last. No bitmap gives an empty binary.
void pixels_to_binary(const Cell* img, int kind, Cell* out) {
    uint32_t n = image_pixel_count(img);
    std::vector<uint8_t> bytes;
    if (n > 0 && image_bitmap(img)) {
        bytes.reserve(size_t(n) * (kind == CH_ALPHA ? 1 : kind == CH_RGB ? 3 : 4));
        Pixels px(img, false);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t p = px.at(i);
            if (kind == CH_ALPHA) {
                bytes.push_back(uint8_t(255 - (p >> 24)));
            } else if (kind == CH_RGB) {
                bytes.push_back(uint8_t(p >> 16));
                bytes.push_back(uint8_t(p >> 8));
                bytes.push_back(uint8_t(p));
            } else {
                for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(p >> (8 * k)));
            }
        }
    }
    *out = *binary_push_memory(bytes.data(), uint32_t(bytes.size()));
}

// One value for every pixel: an integer's bytes (low first) read like a tuple's components.
void fill_channel(Pixels& px, uint32_t n, int kind, uint32_t c) {
    // Takes the low byte first: for a tuple that is its first component. For alpha, the low byte
    // is the transparency, so c = 0x40 gives opacity 191. For argb, the top byte is the
    // transparency.
    uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, t = c >> 24;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t& p = px.at(i);
        if (kind == CH_ARGB) p = pixel_word(r, g, b, 255 - t);
        else if (kind == CH_RGB) p = (p & 0xFF000000u) | pixel_word(r, g, b, 0);
        else p = (p & 0x00FFFFFFu) | ((255 - c) & 0xFF) << 24;
    }
}

// Writes from pixel 0, whatever the head is, and leaves pixels beyond the data untouched. An image
// without pixels returns before the value's type is checked.
void pixels_from_binary(Cell* img, const Cell* value, int kind) {
    uint32_t n = image_pixel_count(img);
    if (n == 0 || !image_bitmap(img)) return;
    TypeId t = cell_type(value);
    if (t == T_BINARY) {
        // The bytes are copied before the lock is taken.
        std::vector<uint8_t> bytes(binary_head_address(value), binary_head_address(value) + binary_length(value));
        size_t L = bytes.size();
        Pixels px(img, true);
        if (kind == CH_ARGB) {
            // argb bytes are copied in memory order, the same layout that pixels_to_binary
            // produces.
            for (size_t i = 0, m = std::min<size_t>(L / 4, n); i < m; ++i) std::memcpy(&px.at(uint32_t(i)), &bytes[i * 4], 4);
            // For example, 10 bytes into 3 or more pixels: pixels 0 and 1 are filled, and pixel 2
            // takes 2 low bytes while keeping its upper two.
            if (L < size_t(n) * 4 && L % 4) {
                // A last partial pixel takes the bytes it has, low first.
                uint32_t& p = px.at(uint32_t(L / 4));
                std::memcpy(&p, &bytes[L / 4 * 4], L % 4);
            }
        } else if (kind == CH_RGB) {
            // rgb uses whole triples only and keeps each pixel's opacity.
            for (size_t i = 0, m = std::min<size_t>(L / 3, n); i < m; ++i) {
                uint32_t& p = px.at(uint32_t(i));
                p = (p & 0xFF000000u) | pixel_word(bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2], 0);
            }
        } else {
            // alpha bytes are transparency and leave the colour untouched.
            for (size_t i = 0, m = std::min<size_t>(L, n); i < m; ++i) {
                uint32_t& p = px.at(uint32_t(i));
                p = (p & 0x00FFFFFFu) | uint32_t(255 - bytes[i]) << 24;
            }
        }
    } else if (t == T_TUPLE || t == T_INTEGER) {
        uint32_t c;
        if (t == T_INTEGER) {
            c = uint32_t(get_integer(value));
        } else {
            uint8_t bytes[TUPLE_MAX];
            tuple_bytes(value, bytes);
            // Packed low first, the same way as an integer, so that 1.2.3 and 66051 fill alike.
            c = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(tuple_count(value) >= 4 ? bytes[3] : 0) << 24;
        }
        Pixels px(img, true);
        fill_channel(px, n, kind, c);
    } else {
        raise_error(err::script::invalid_arg, value);
    }
    // The notice is sent after the lock is released; it reports the head with a count of 0.
    ownership_notice(img, ChangeWord::poke, value, int32_t(series_index(img)), 0);
}

int channel_of(const Cell* word) {
    if (series_is_word(word, "argb")) return CH_ARGB;
    if (series_is_word(word, "rgb")) return CH_RGB;
    if (series_is_word(word, "alpha")) return CH_ALPHA;
    // -1 makes image_eval_path raise invalid_path.
    return -1;
}

// Integers and pairs pick or poke a pixel. "size" is a read-only pair. Channel words read or write
// a binary. A set returns the value that was set.
void image_eval_path(PathStep& step) {
    Cell* img = step.parent;
    const Cell* element = step.element;
    if (cell_is(element, T_INTEGER) || cell_is(element, T_PAIR)) {
        if (step.set) {
            poke_pixel(img, element, step.set);
            *step.result = *step.set;
        } else {
            pick_pixel(img, element, step.result);
        }
        return;
    }
    Cell none;
    set_none(&none);
    // When the step carries no path, the error names none as the path.
    const Cell* path = step.path ? step.path : &none;
    if (!type_is_word(cell_type(element))) raise_error(err::script::invalid_path, path, element);
    if (series_is_word(element, "size")) {
        if (step.set) raise_error(err::script::invalid_path, path, element);
        pair_make_cell(step.result, int32_t(image_width(img)), int32_t(image_height(img)));
        return;
    }
    int kind = channel_of(element);
    if (kind < 0) raise_error(err::script::invalid_path, path, element);
    if (step.set) {
        pixels_from_binary(img, step.set, kind);
        *step.result = *step.set;
    } else {
        pixels_to_binary(img, kind, step.result);
    }
}

}  // namespace

// ================================================================== compare

namespace {

int image_compare(const Cell* a, const Cell* b, int op) {
    // The same store and index are equal for every equality op, including same.
    if (!cell_is(b, T_IMAGE)) return CMP_NOT_COMPARABLE;
    bool same = series_node(a) == series_node(b) && series_index(a) == series_index(b);
    if (same && (op == CMP_SAME || op == CMP_EQUAL || op == CMP_NOT_EQUAL || op == CMP_STRICT_EQUAL)) return 0;
    if (op == CMP_SAME) return -1;
    // Ordering ops other than the sort and find kinds are not comparable.
    if (op != CMP_EQUAL && op != CMP_NOT_EQUAL && op != CMP_STRICT_EQUAL && op != CMP_SORT && op != CMP_CASE_SORT &&
        op != CMP_FIND)
        return CMP_NOT_COMPARABLE;
    // Counts cover whole images, not the part from the head, so a 2x3 image and a 3x2 image go on
    // to compare their pixels.
    uint32_t na = image_pixel_count(a), nb = image_pixel_count(b);
    if (na != nb) return na < nb ? -1 : 1;
    if (na == 0) return 0;
    bool ha = image_bitmap(a) != nullptr, hb = image_bitmap(b) != nullptr;
    // Of two images with pixels but only one bitmap, the one with the bitmap is greater.
    if (!ha || !hb) return ha == hb ? 0 : ha ? 1 : -1;
    // Pixel by pixel from the first, byte by byte in memory order: the shapes do not count.
    Pixels pa(a, false), pb(b, false);
    for (uint32_t i = 0; i < na; ++i) {
        uint32_t x = pa.at(i), y = pb.at(i);
        if (x == y) continue;
        int d = std::memcmp(&x, &y, 4);
        return d < 0 ? -1 : 1;
    }
    return 0;
}

}  // namespace

// ================================================================== series actions

namespace {

// at 20 on a 12-pixel image clamps to 12, the tail; at 2x2 on a 4-wide image with head 0 gives 5.
void image_at(ActionFrame& f) { series_set_index(f.args, pixel_index(f.args, f.args + 1, 1, false).position); }
// On a 4-wide image, skip 0x1 moves one row, an offset of 4.
void image_skip(ActionFrame& f) { series_set_index(f.args, pixel_index(f.args, f.args + 1, 0, false).position); }
void image_next(ActionFrame& f) {
    // The index never passes the pixel count.
    if (series_index(f.args) + 1 <= image_pixel_count(f.args)) series_set_index(f.args, series_index(f.args) + 1);
}
void image_tail(ActionFrame& f) { series_set_index(f.args, image_pixel_count(f.args)); }
void image_tail_q(ActionFrame& f) { set_logic(f.args, series_index(f.args) >= image_pixel_count(f.args)); }
// Length counts every pixel, not just those from the head.
void image_length_q(ActionFrame& f) { set_integer(f.args, int32_t(image_pixel_count(f.args))); }

// The result overwrites the image argument after the pixel is read.
void image_pick(ActionFrame& f) { pick_pixel(f.args, f.args + 1, f.args); }

void image_poke(ActionFrame& f) {
    poke_pixel(f.args, f.args + 1, f.args + 2);
    // Poke returns the value it wrote.
    f.args[0] = f.args[2];
}

// The rectangle a /part pair or position names, from the head's column and row.
void image_copy(ActionFrame& f) {
    Cell* img = f.args;
    int64_t w = image_width(img), h = image_height(img), n = w * h;
    if (w == 0 || h == 0) {
        f.args[0] = *image_push(nullptr, 0, 0);
        return;
    }
    int64_t head = series_index(img);
    // For example, a 4x3 image with head 5 has x0 = 1 and y0 = 1, and copying with no part gives
    // the 3x2 rectangle to the right and below.
    int64_t x0 = head % w, y0 = head / w;
    if (!f.has(ref::copy_part)) {
        f.args[0] = head == 0 ? *push_whole_copy(img) : *push_rect_copy(img, x0, y0, w - x0, h - y0);
        return;
    }
    const Cell* part = f.ref_arg(ref::copy_part);
    if (cell_is(part, T_INTEGER)) raise_error(err::internal::not_done);
    if (cell_is(part, T_PAIR)) {
        int64_t pw = pair_x(part), ph = pair_y(part);
        // A positive pair is clipped at both edges; part 10x10 from head 5 on a 4x3 image gives
        // 3x2.
        if (pw > 0 && ph > 0 && head < n) {
            f.args[0] = *push_rect_copy(img, x0, y0, std::min(pw, w - x0), std::min(ph, h - y0));
        } else if (pw < 0 && ph < 0 && head > 0) {
            // The rectangle that ends at the head.
            int64_t cw = -pw, ch = -ph;
            // Tracing a 4x3 image, head 5, part -1x-1: cw stays 1 and x0 becomes 0, y0 becomes 2
            // and then 1, giving rectangle (0,1,1,1), which is pixel 4, the one before the head.
            if (x0 == 0) x0 = w;
            if (cw > x0) { cw = x0; x0 = 0; } else { x0 -= cw; }
            if (y0 < h) y0 += 1;
            if (ch > y0) { ch = y0; y0 = 0; } else { y0 -= ch; }
            f.args[0] = *push_rect_copy(img, x0, y0, cw, ch);
        } else {
            f.args[0] = *image_push(nullptr, 0, 0);
        }
        return;
    }
    // Another position in the same store selects the rectangle from the lower index's column and
    // row to the higher's. On 4x3, indexes 1 and 10 give (1,0,1,2); when the end's column is not
    // right of the start's, the result is empty.
    if (cell_is(part, T_IMAGE) && series_node(part) == series_node(img)) {
        int64_t a = series_index(img), b = series_index(part);
        int64_t start = std::min(a, b), end = std::max(a, b);
        int64_t sx = start % w, sy = start / w;
        f.args[0] = *push_rect_copy(img, sx, sy, end % w - sx, end / w - sy);
        return;
    }
    raise_bad_refine("part", part);
}

// Writes a source image's rows from the head's column and row, clipped at
// both images' edges; the head ends past the last pixel written.
void change_with_image(Cell* img, const Cell* source) {
    uint32_t w = image_width(img), h = image_height(img), n = w * h;
    uint32_t head = series_index(img);
    // A head at or past the tail writes nothing and sends no notice.
    if (head >= n) return;
    bool owned = ownership_notice(img, ChangeWord::change, source, int32_t(head), 1);
    uint32_t x0 = head % w, y0 = head / w;
    uint32_t sw = image_width(source), sh = image_height(source);
    // The source is read from its top-left corner, and cols and rows are clipped to the room right
    // of and below the head.
    uint32_t cols = std::min(sw, w - x0), rows = std::min(sh, h - y0);
    if (cols > 0 && rows > 0 && image_bitmap(source)) {
        std::vector<uint32_t> staged(size_t(cols) * rows);
        {
            // Rows are staged and the read lock released before the write lock is taken, so the
            // two locks are never held together, even when the source and target are the same
            // store.
            Pixels from(source, false);
            for (uint32_t y = 0; y < rows; ++y) std::memcpy(&staged[size_t(y) * cols], from.row(y), size_t(cols) * 4);
        }
        Pixels to(img, true);
        for (uint32_t y = 0; y < rows; ++y) std::memcpy(to.row(y0 + y) + x0, &staged[size_t(y) * cols], size_t(cols) * 4);
    }
    // An empty source writes no row: the head stays where it was.
    uint32_t last_row = rows > 0 ? y0 + rows - 1 : y0;
    // The new head uses the source width, not the clipped width. On 4x3 with head 5 and a 2x5
    // source: rows 2, last row 2, new head 2*4+3 = 11; a 5-wide source gives 12, the tail. The
    // head also moves when the source has no bitmap and nothing was written.
    uint32_t new_head = rows > 0 ? last_row * w + std::min(x0 + sw, w) : head;
    series_set_index(img, new_head);
    // The closing notice is sent only if the opening notice asked for it, and it counts the pixels
    // that were written.
    if (owned) ownership_notice(img, ChangeWord::changed, nullptr, int32_t(head), int32_t(cols * rows));
}

void image_change(ActionFrame& f) {
    Cell* img = f.args;
    const Cell* value = f.args + 1;
    if (f.has(ref::append_part)) raise_error(err::internal::not_done);
    if (f.has(ref::append_dup)) {
        const Cell* dup = f.ref_arg(ref::append_dup);
        if (!cell_is(dup, T_INTEGER) || get_integer(dup) > 1) raise_error(err::internal::not_done);
    }
    if (cell_is(value, T_TUPLE)) {
        uint32_t head = series_index(img);
        // poke_pixel sends its own poke notice in between the change and changed notices.
        bool owned = ownership_notice(img, ChangeWord::change, value, int32_t(head), 1);
        Cell one;
        set_integer(&one, 1);
        // With base 1, index 1 names the head itself, so a tuple change at the tail raises
        // out_of_range.
        poke_pixel(img, &one, value);
        image_next(f);
        if (owned) ownership_notice(img, ChangeWord::changed, nullptr, int32_t(head), 1);
        return;
    }
    if (cell_is(value, T_IMAGE)) {
        change_with_image(img, value);
        return;
    }
    raise_error_type(err::script::invalid_type, cell_type(value));
}

}  // namespace

// ================================================================== codecs

bool image_binary_has_signature(const uint8_t* bytes, uint32_t length) {
    auto starts = [&](const char* sig, uint32_t n) { return length >= n && std::memcmp(bytes, sig, n) == 0; };
    // Only the leading bytes are checked, against seven fixed prefixes; data shorter than a prefix
    // never matches that prefix.
    return starts("\x89PNG", 4) || starts("\xFF\xD8\xFF", 3) || starts("BM", 2) || starts("GIF87a", 6) ||
           starts("GIF89a", 6) || starts("II*\0", 4) || starts("MM\0*", 4);
}

void image_encode(const Cell* img_in, Cell* out, int format) {
    StackScope scope;
    // The image is held on the stack for the length of the scope.
    Cell* img = stack_push_copy(img_in);
    // A 0x0 image raises, while a single zero side or a missing bitmap gives a new binary without
    // encoding.
    if (image_width(img) == 0 && image_height(img) == 0) raise_error(err::access::bad_media);
    uint32_t w = image_width(img), h = image_height(img);
    if (w == 0 || h == 0 || !image_bitmap(img)) {
        Cell* empty = stack_push();
        binary_make_cell(empty, 1);
        *out = *empty;
        return;
    }
    std::vector<uint8_t> bytes;
    // A failed encode names a missing library when there is one, and otherwise raises bad_media.
    if (!os::bitmap_encode(image_bitmap(img), w, h, format, &bytes)) {
        raise_missing_library();
        raise_error(err::access::bad_media);
    }
    *out = *binary_push_memory(bytes.data(), uint32_t(bytes.size()));
}

void image_decode(const Cell* data, Cell* out) {
    StackScope scope;
    uint32_t length = binary_length(data);
    // Data without a known prefix gives none rather than an error.
    if (!image_binary_has_signature(binary_head_address(data), length)) {
        set_none(out);
        return;
    }
    // Staged: the platform decoder must not read a buffer the collector may move.
    std::vector<uint8_t> bytes(binary_head_address(data), binary_head_address(data) + length);
    os::Bitmap* bitmap = nullptr;
    uint32_t w = 0, h = 0;
    // On failure, the size pair reports whatever the decoder left in w and h, which start at 0.
    os::ImageStatus status = os::bitmap_decode(bytes.data(), bytes.size(), &bitmap, &w, &h);
    if (status != os::ImageStatus::ok) {
        Cell size;
        pair_make_cell(&size, int32_t(w), int32_t(h));
        raise_status(status, &size);
    }
    *out = *image_push(bitmap, w, h);
}

void image_load_file(const Cell* file, const std::string& os_path, Cell* out) {
    StackScope scope;
    // The file is held on the stack so the cannot_open error can name it.
    Cell* held = stack_push_copy(file);
    os::Bitmap* bitmap = nullptr;
    uint32_t w = 0, h = 0;
    os::ImageStatus status = os::bitmap_load_file(os_path, &bitmap, &w, &h);
    // bad_data here means the file could not be opened, not a memory failure as in creation.
    if (status == os::ImageStatus::bad_data) raise_error(err::access::cannot_open, held);
    if (status != os::ImageStatus::ok) {
        Cell size;
        pair_make_cell(&size, int32_t(w), int32_t(h));
        raise_status(status, &size);
    }
    *out = *image_push(bitmap, w, h);
}

// ================================================================== registration

template <> void register_type<T_IMAGE>() {
    // The kind is registered only once, even when this runs again.
    if (!image_kind) image_kind = handle_registry_add("image", release_bitmap);
    gc_register_mark(T_IMAGE, mark_image);
    register_datatype(T_IMAGE, {
        .make = image_make, .random = nullptr, .reflect = nullptr, .to = image_to, .form = image_form,
        .mold = image_mold, .eval_path = image_eval_path, .compare = image_compare, .at = image_at,
        .change = image_change, .clear = nullptr, .copy = image_copy, .length_q = image_length_q,
        .move = nullptr, .next = image_next, .pick = image_pick, .poke = image_poke, .remove = nullptr,
        .reverse = nullptr, .skip = image_skip, .tail = image_tail, .tail_q = image_tail_q, .take = nullptr
    });
}

}  // namespace tev
