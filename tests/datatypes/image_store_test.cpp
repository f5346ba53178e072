// The image store's life: the collector keeps a store's bitmap while any
// image reaches it and releases it after; pixels from memory read back as
// given, through the store, `pick` and a PNG round trip.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/string.h"
#include "datatypes/word.h"
#include "runtime/errors.h"
#include "tests/interpreter/reader.h"
#include "datatypes/image.h"
#include "runtime/handles.h"
#include "runtime/memory.h"
#include "runtime/value_stack.h"

namespace tev {
namespace {

// The handle slot the store's record names (its second word).
int32_t store_slot(const Cell* img) {
    int32_t slot;
    std::memcpy(&slot, node_buffer(series_node(img))->head_ptr() + 4, 4);
    return slot;
}

uint32_t first_pixel(const Cell* img) {
    os::PixelLock lock;
    EXPECT_TRUE(os::bitmap_lock(image_bitmap(img), image_width(img), image_height(img), false, &lock));
    uint32_t p = lock.pixels[0];
    os::bitmap_unlock(image_bitmap(img), &lock);
    return p;
}

TEST(ImageStore, TheCollectorKeepsReachedBitmapsAndFreesTheRest) {
    StackScope scope;
    RootCell kept;
    *kept = *image_push_filled(3, 2, 0x80102030u);
    Cell* dropped = image_push_filled(2, 2, 0xFF000000u);
    int32_t kept_slot = store_slot(kept.get()), dropped_slot = store_slot(dropped);
    ASSERT_GE(kept_slot, 0);
    ASSERT_GE(dropped_slot, 0);
    vstack.top = dropped;   // the second image is no longer on the stack
    gc_collect();
    EXPECT_EQ(handle_table_flags(dropped_slot), HANDLE_FREE);
    EXPECT_NE(handle_table_flags(kept_slot), HANDLE_FREE);
    EXPECT_EQ(store_slot(kept.get()), kept_slot);
    EXPECT_EQ(first_pixel(kept.get()), 0x80102030u);
}

TEST(ImageStore, ACopiedCellSharesTheStoreAndKeepsItAlive) {
    StackScope scope;
    Cell* img = image_push_filled(1, 1, 0xFF010203u);
    RootCell copy;
    *copy = *img;
    int32_t slot = store_slot(img);
    vstack.top = img;
    gc_collect();
    gc_collect();
    EXPECT_NE(handle_table_flags(slot), HANDLE_FREE);
    EXPECT_EQ(image_bitmap(copy.get()), handle_table_pointer(slot));
    EXPECT_EQ(first_pixel(copy.get()), 0xFF010203u);
}

TEST(ImageStore, AnImageWithoutPixelsHasNoSlot) {
    StackScope scope;
    Cell* img = image_push_filled(0, 4, 0);
    EXPECT_EQ(store_slot(img), -1);
    EXPECT_EQ(image_bitmap(img), nullptr);
    EXPECT_EQ(image_pixel_count(img), 0u);
    EXPECT_EQ(image_height(img), 4u);
}

// Pixels unlike each other in every channel and alpha, so a swapped
// channel, a flipped or shifted row, or a lost alpha shows.
std::vector<uint32_t> pattern(uint32_t w, uint32_t h, bool alpha) {
    std::vector<uint32_t> px(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t a = alpha ? (x * 61 + y * 17) % 256 : 255;
            px[size_t(y) * w + x] = a << 24 | (x * 37 + 1) % 256 << 16 | (y * 53 + 2) % 256 << 8 | (x + y * 7 + 3) % 256;
        }
    return px;
}

std::vector<uint32_t> pixels_of(const Cell* img) {
    uint32_t w = image_width(img), h = image_height(img);
    std::vector<uint32_t> out;
    os::PixelLock lock;
    if (!os::bitmap_lock(image_bitmap(img), w, h, false, &lock)) return out;
    for (uint32_t y = 0; y < h; ++y) out.insert(out.end(), lock.pixels + size_t(y) * lock.stride, lock.pixels + size_t(y) * lock.stride + w);
    os::bitmap_unlock(image_bitmap(img), &lock);
    return out;
}

TEST(ImageStore, PixelsFromMemoryRoundTripThroughTheStorePickAndPng) {
    struct Row { uint32_t w, h; bool alpha, opaque; } rows[] = {
        {1, 1, true, false}, {1, 9, true, false}, {9, 1, true, false}, {3, 5, true, false},
        {5, 3, false, false}, {13, 11, true, false}, {7, 3, true, true},  // opaque: the fourth byte is no alpha
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h) + (r.opaque ? " opaque" : ""));
        StackScope scope;
        std::vector<uint32_t> source = pattern(r.w, r.h, r.alpha);
        Cell* img = image_push_from_memory(source.data(), r.w, r.h, r.opaque);
        ASSERT_EQ(image_width(img), r.w);
        ASSERT_EQ(image_height(img), r.h);
        std::vector<uint32_t> expected = source;
        if (r.opaque)
            for (uint32_t& p : expected) p |= 0xFF000000u;
        EXPECT_EQ(pixels_of(img), expected);
        // The last pixel as a tuple: R.G.B and the transparency 255 - alpha.
        Cell word = word_from_cstring("img*");
        word_set_value(&word, img);
        uint32_t last = expected.back();
        std::string tuple = std::to_string(last >> 16 & 0xFF) + "." + std::to_string(last >> 8 & 0xFF) + "." +
                            std::to_string(last & 0xFF) + "." + std::to_string(255 - (last >> 24));
        EXPECT_EQ(string_to_utf8(test_eval("mold last img*")), tuple);
        // Encoded and decoded again, every pixel and its alpha comes back.
        Cell* png = stack_push();
        image_encode(img, png, os::IMAGE_PNG);
        Cell* back = stack_push();
        image_decode(png, back);
        ASSERT_TRUE(cell_is(back, T_IMAGE));
        EXPECT_EQ(image_width(back), r.w);
        EXPECT_EQ(image_height(back), r.h);
        EXPECT_EQ(pixels_of(back), expected);
    }
    // No pixels: an image of that size without a store; a side past 16 bits: an error, nothing made.
    StackScope scope;
    EXPECT_EQ(image_bitmap(image_push_from_memory(nullptr, 0, 3, false)), nullptr);
    uint32_t one = 0;
    for (uint32_t side : {65536u, 0xFFFFFFFFu}) {
        Cell* top = vstack.top;
        try {
            image_push_from_memory(&one, side, 1, false);
            ADD_FAILURE() << side;
        } catch (const LanguageThrow&) {
            EXPECT_EQ(last_error_code(), err::script::out_of_range.code) << side;
        }
        vstack.top = top;
    }
}

}  // namespace
}  // namespace tev
