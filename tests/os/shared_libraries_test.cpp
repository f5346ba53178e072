// The host's optional system libraries (image codecs, HTTP, line editing):
// not linked into the program, opened at first use, and working once opened.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <link.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "os/image.h"
#include "os/posix/shared_library.h"

namespace tev {
namespace {

struct Codec {
    const char* library;  // the start of its file name
    int format;
    int tolerance;        // per channel: JPEG is lossy
};
const Codec codecs[] = {
    {"libpng", os::IMAGE_PNG, 0},
    {"libjpeg", os::IMAGE_JPEG, 24},
    {"libgif", os::IMAGE_GIF, 0},
    {"libtiff", os::IMAGE_TIFF, 0},
};

bool base_name_starts(const char* path, const char* prefix) {
    const char* slash = std::strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    return std::strncmp(base, prefix, std::strlen(prefix)) == 0;
}

// The libraries the program itself names as needed.
std::vector<std::string> needed_by_program() {
    std::vector<std::string> names;
    const char* strings = nullptr;
    for (const ElfW(Dyn)* d = _DYNAMIC; d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
    if (!strings) return names;
    for (const ElfW(Dyn)* d = _DYNAMIC; d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_NEEDED) names.emplace_back(strings + d->d_un.d_val);
    return names;
}

bool loaded(const char* prefix) {
    struct Search {
        const char* prefix;
        bool found;
    } search{prefix, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && base_name_starts(info->dlpi_name, s->prefix)) s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

TEST(SharedLibraries, AreNotLinkedIntoTheProgram) {
    std::vector<std::string> needed = needed_by_program();
    ASSERT_FALSE(needed.empty());  // the C++ runtime at least
    for (const char* library : {"libpng", "libjpeg", "libgif", "libtiff", "libcurl", "libedit"})
        for (const std::string& name : needed) EXPECT_FALSE(base_name_starts(name.c_str(), library)) << name;
}

// A library is found by the first of its names that opens; none opening, or
// a function missing from it, leaves the feature off instead of calling
// through a null pointer.
TEST(SharedLibraries, AMissingLibraryOrFunctionIsReportedNotCalled) {
    os::SharedLibrary none;
    EXPECT_FALSE(none.open({"libtev-no-such-library.so.0", "libtev-no-such-library.so"}));
    os::SharedLibrary math;
    ASSERT_TRUE(math.open({"libtev-no-such-library.so.0", "libm.so.6"}));
    double (*cosine)(double) = nullptr;
    EXPECT_TRUE(math.find(cosine, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    void (*missing)() = reinterpret_cast<void (*)()>(1);
    EXPECT_FALSE(math.find(missing, "tev_no_such_function"));
    EXPECT_EQ(missing, nullptr);
}

// Each format's round trip opens its library, and the pixels come back.
TEST(SharedLibraries, ImageCodecsOpenAtTheFirstImageOfTheirFormat) {
    os::Bitmap* source = nullptr;
    ASSERT_EQ(os::bitmap_create(3, 2, &source), os::ImageStatus::ok);
    os::PixelLock lock;
    ASSERT_TRUE(os::bitmap_lock(source, 3, 2, true, &lock));
    // Greys, so that JPEG's colour subsampling does not blur them together.
    const uint32_t colours[6] = {0xFF101010, 0xFF404040, 0xFF707070, 0xFF909090, 0xFFC0C0C0, 0xFFF0F0F0};
    for (uint32_t k = 0; k < 6; ++k) lock.pixels[(k / 3) * lock.stride + k % 3] = colours[k];
    os::bitmap_unlock(source, &lock);
    for (const Codec& c : codecs) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(os::bitmap_encode(source, 3, 2, c.format, &bytes)) << c.library;
        EXPECT_TRUE(loaded(c.library)) << c.library;
        os::Bitmap* back = nullptr;
        uint32_t w = 0, h = 0;
        ASSERT_EQ(os::bitmap_decode(bytes.data(), bytes.size(), &back, &w, &h), os::ImageStatus::ok) << c.library;
        EXPECT_EQ(w, 3u);
        EXPECT_EQ(h, 2u);
        os::PixelLock got;
        ASSERT_TRUE(os::bitmap_lock(back, w, h, false, &got));
        for (uint32_t k = 0; k < 6; ++k) {
            uint32_t p = got.pixels[(k / 3) * got.stride + k % 3];
            for (int shift = 0; shift < 32; shift += 8) {
                int a = int((p >> shift) & 0xFF), b = int((colours[k] >> shift) & 0xFF);
                EXPECT_LE(std::abs(a - b), c.tolerance) << c.library << " pixel " << k;
            }
        }
        os::bitmap_unlock(back, &got);
        os::bitmap_release(back);
    }
    os::bitmap_release(source);
}

}  // namespace
}  // namespace tev
#endif
