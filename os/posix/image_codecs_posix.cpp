// The host's image codecs: the system libraries for PNG, JPEG, GIF and TIFF,
// and the single-header image library for BMP, all over memory.
//
// The libraries report errors by long jumps or error codes; every path
// releases what it took and answers a status. Sides and areas are checked
// against the store's limits before the pixels are allocated, so a small
// input cannot ask for gigabytes.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <unordered_map>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include "os/posix/image_codecs.h"
#include "os/posix/shared_library.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_THREAD_LOCALS
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace tev::os {

namespace {

// The pixel word from its four components.
inline uint32_t bgra(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | r << 16 | g << 8 | b; }
// These unpack the word that bgra packs: alpha in the top byte, then red and green, with blue in
// the low byte. On a little-endian host the word's bytes in memory run B, G, R, A, which is the
// byte order the PNG and JPEG paths write straight into the pixel rows.
inline uint8_t red(uint32_t p) { return uint8_t(p >> 16); }
inline uint8_t green(uint32_t p) { return uint8_t(p >> 8); }
inline uint8_t blue(uint32_t p) { return uint8_t(p); }
inline uint8_t alpha(uint32_t p) { return uint8_t(p >> 24); }

// Called only from the long-jump cleanup branches, with whatever the volatile bitmap pointer held
// when the jump happened.
void release_on_failure(Bitmap* b) { bitmap_release(b); }

// ------------------------------------------------------------------ the libraries

// Each library is opened at the first image of its format (see
// SharedLibrary); without it, that format does not decode (no_system, as on
// a system without an imaging service) nor encode.
#define PNG_FUNCTIONS(X) \
    X(png_create_read_struct) X(png_create_write_struct) X(png_create_info_struct) X(png_destroy_read_struct) \
    X(png_destroy_write_struct) X(png_set_longjmp_fn) X(png_longjmp) X(png_error) X(png_get_io_ptr) \
    X(png_set_read_fn) X(png_set_write_fn) X(png_read_info) X(png_get_image_width) X(png_get_image_height) \
    X(png_set_expand) X(png_set_strip_16) X(png_set_gray_to_rgb) X(png_set_bgr) X(png_set_filler) \
    X(png_set_interlace_handling) X(png_read_update_info) X(png_get_rowbytes) X(png_read_image) X(png_set_IHDR) \
    X(png_write_info) X(png_write_image) X(png_write_end)
// The JPEG calls below all go through jpeg_lib under these names, so a new call through the table
// needs its name added to this list.
#define JPEG_FUNCTIONS(X) \
    X(jpeg_std_error) X(jpeg_CreateDecompress) X(jpeg_CreateCompress) X(jpeg_destroy_decompress) \
    X(jpeg_destroy_compress) X(jpeg_mem_src) X(jpeg_mem_dest) X(jpeg_read_header) X(jpeg_start_decompress) \
    X(jpeg_read_scanlines) X(jpeg_finish_decompress) X(jpeg_set_defaults) X(jpeg_start_compress) \
    X(jpeg_write_scanlines) X(jpeg_finish_compress)
// giflib's decoder (DGif) and encoder (EGif) entry points, together with the palette helpers the
// encoder uses.
#define GIF_FUNCTIONS(X) \
    X(DGifOpen) X(DGifCloseFile) X(DGifGetRecordType) X(DGifGetImageDesc) X(DGifGetExtension) \
    X(DGifGetExtensionNext) X(DGifGetLine) X(GifQuantizeBuffer) X(GifMakeMapObject) X(GifFreeMapObject) X(EGifOpen) \
    X(EGifSetGifVersion) X(EGifPutScreenDesc) X(EGifPutExtension) X(EGifPutImageDesc) X(EGifPutLine) \
    X(EGifCloseFile)
// The handler setters are used once, to silence the library; the rest cover both the plain
// scanline path and the RGBA reader path.
#define TIFF_FUNCTIONS(X) \
    X(TIFFSetErrorHandler) X(TIFFSetWarningHandler) X(TIFFClientOpen) X(TIFFGetField) X(TIFFGetFieldDefaulted) \
    X(TIFFIsTiled) X(TIFFScanlineSize) X(TIFFReadScanline) X(TIFFReadRGBAImageOriented) X(TIFFClose) X(TIFFSetField) \
    X(TIFFDefaultStripSize) X(TIFFWriteScanline)

// File-scope tables, filled only by the library_open calls inside the matching *_ready functions
// below.
TEV_LIBRARY_TABLE(PngLibrary, PNG_FUNCTIONS) png_lib;
TEV_LIBRARY_TABLE(JpegLibrary, JPEG_FUNCTIONS) jpeg_lib;
TEV_LIBRARY_TABLE(GifLibrary, GIF_FUNCTIONS) gif_lib;
TEV_LIBRARY_TABLE(TiffLibrary, TIFF_FUNCTIONS) tiff_lib;

// Once per process each, whatever the outcome; a library that does not open
// is named (by the first of its names) for the error its format raises.
bool named_ready(bool ready, const char* name) {
    // This sets image_missing on every call whose library is unavailable, but does not clear it
    // when the library is ready.
    if (!ready) image_missing = name;
    return ready;
}
bool png_ready() {
    // The static local runs library_open once per process, and C++ makes that initialisation
    // thread-safe. A failed open is cached as well and is not retried on later images.
    static const bool ready = library_open(png_lib, {"libpng16.so.16", "libpng16.so"});
    // The name reported is the first in the list, not whichever name was tried last.
    return named_ready(ready, "libpng16.so.16");
}
bool jpeg_ready() {
    static const bool ready = library_open(jpeg_lib, {"libjpeg.so.62", "libjpeg.so"});
    return named_ready(ready, "libjpeg.so.62");
}
bool gif_ready() {
    static const bool ready = library_open(gif_lib, {"libgif.so.7", "libgif.so"});
    return named_ready(ready, "libgif.so.7");
}
bool tiff_ready() {
    // Two sonames are tried here before the unversioned name, in the order given.
    static const bool ready = library_open(tiff_lib, {"libtiff.so.6", "libtiff.so.5", "libtiff.so"});
    return named_ready(ready, "libtiff.so.6");
}

// ------------------------------------------------------------------ PNG

struct MemoryReader {
    // The read callbacks keep pos <= size, which lets them compute size - pos without wrapping.
    const uint8_t* data;
    size_t size, pos;
};

void png_read_memory(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<MemoryReader*>(png_lib.png_get_io_ptr(png));
    // The check compares against the bytes left instead of testing pos + n, so it cannot overflow.
    // For example, with size 100, pos 96 and n 8, 8 > 4 raises the error. png_error ends in
    // png_fail, which long jumps back to decode_png and does not return here.
    if (n > r->size - r->pos) png_lib.png_error(png, "truncated");
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
}

// Appends to the vector, so encoded PNG bytes land after anything the caller already had in out.
void png_write_memory(png_structp png, png_bytep in, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_lib.png_get_io_ptr(png));
    out->insert(out->end(), in, in + n);
}

// Output goes straight into memory, so there is nothing to flush.
void png_flush_memory(png_structp) {}
// libpng requires its error handler not to return, so this one jumps to the buffer armed by
// png_set_longjmp_fn. png_quiet drops warnings.
void png_fail(png_structp png, png_const_charp) { png_lib.png_longjmp(png, 1); }
void png_quiet(png_structp, png_const_charp) {}

}  // namespace

ImageStatus decode_png(const uint8_t* data, size_t size, Bitmap** out) {
    // png_ready has already named the missing library in image_missing.
    if (!png_ready()) return ImageStatus::no_system;
    // Errors go to png_fail (a long jump) and warnings to png_quiet (dropped).
    png_structp png = png_lib.png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
    if (!png) return ImageStatus::no_memory;
    png_infop info = png_lib.png_create_info_struct(png);
    if (!info) {
        png_lib.png_destroy_read_struct(&png, nullptr, nullptr);
        return ImageStatus::no_memory;
    }
    MemoryReader reader{data, size, 0};
    // These three are written after setjmp and read in its branch. Without volatile, their values
    // after the longjmp would be indeterminate.
    Bitmap* volatile bitmap = nullptr;
    png_bytep* volatile rows = nullptr;
    // Any libpng error jumps out with bad_data unless a step below stored a more specific status
    // first.
    volatile ImageStatus status = ImageStatus::bad_data;
    // setjmp returns nonzero when png_fail or an explicit png_longjmp fires, and every failure
    // then shares the cleanup below.
    if (setjmp(*png_lib.png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
        // rows may still be null here, and free(nullptr) does nothing.
        png_lib.png_destroy_read_struct(&png, &info, nullptr);
        std::free(rows);
        release_on_failure(bitmap);
        return status;
    }
    png_lib.png_set_read_fn(png, &reader, png_read_memory);
    // Reads the signature and header chunks through png_read_memory, so a truncated header long
    // jumps from inside this call.
    png_lib.png_read_info(png, info);
    uint32_t w = png_lib.png_get_image_width(png, info), h = png_lib.png_get_image_height(png, info);
    Bitmap* made = nullptr;
    // host_bitmap_new does the side and area checks before any pixel allocation, so a header
    // claiming a huge image is refused cheaply.
    ImageStatus made_status = host_bitmap_new(w, h, &made);
    if (made_status != ImageStatus::ok) {
        status = made_status;
        // The refusal status is carried through the jump, so even this failure uses the single
        // cleanup path.
        png_lib.png_longjmp(png, 1);
    }
    // Published to the volatile pointer only after success. From here on, the jump branch releases
    // the bitmap.
    bitmap = made;
    // These transforms reduce every colour type to 8-bit B, G, R, A. Palette, low-bit grey and
    // tRNS are expanded, 16-bit samples are cut to 8, grey becomes RGB, the order is swapped to
    // BGR, and an opaque 0xFF alpha is added after the colour where the file has none.
    png_lib.png_set_expand(png);
    png_lib.png_set_strip_16(png);
    png_lib.png_set_gray_to_rgb(png);
    png_lib.png_set_bgr(png);
    png_lib.png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Lets png_read_image run all the Adam7 passes itself, so interlaced files fill the same rows.
    png_lib.png_set_interlace_handling(png);
    // Without this update, rowbytes would still describe the untransformed rows.
    png_lib.png_read_update_info(png, info);
    // Every row must come out as exactly one pixel word per column. For example, width 10 must
    // give 40 bytes. Anything else would overrun or misalign the bitmap rows, so it is treated as
    // bad data.
    if (png_lib.png_get_rowbytes(png, info) != size_t(w) * 4) png_lib.png_longjmp(png, 1);
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
    if (!rows) {
        status = ImageStatus::no_memory;
        png_lib.png_longjmp(png, 1);
    }
    // Each row pointer aims into the bitmap itself at y*w words. The size_t cast keeps y*w from
    // wrapping in 32 bits, and libpng decodes in place with no copy.
    for (uint32_t y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(made->pixels + size_t(y) * w);
    png_lib.png_read_image(png, rows);
    // This is the success path, with the same releases as the jump branch except that the bitmap
    // goes to the caller.
    png_lib.png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    *out = made;
    return ImageStatus::ok;
}

bool encode_png(const Bitmap* b, std::vector<uint8_t>* out) {
    if (!png_ready()) return false;
    png_structp png = png_lib.png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
    if (!png) return false;
    png_infop info = png_lib.png_create_info_struct(png);
    png_bytep* volatile rows = nullptr;
    // If info is null, the short circuit skips setjmp and goes straight to cleanup.
    // png_destroy_write_struct is given a pointer to the null info, so nothing is left behind.
    if (!info || setjmp(*png_lib.png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
        png_lib.png_destroy_write_struct(&png, &info);
        std::free(rows);
        return false;
    }
    png_lib.png_set_write_fn(png, out, png_write_memory, png_flush_memory);
    // Always written as 8-bit non-interlaced RGBA, whatever alpha the pixels hold.
    png_lib.png_set_IHDR(png, info, b->width, b->height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_lib.png_write_info(png, info);
    // Set after the header is written. It tells libpng the supplied rows are BGRA, so it swaps
    // them to the RGBA that the header declares.
    png_lib.png_set_bgr(png);
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * b->height));
    // Out of memory for the row table ends in the jump branch, and the result is false.
    if (!rows) png_lib.png_longjmp(png, 1);
    // The rows are read in place from the caller's bitmap and are not copied.
    for (uint32_t y = 0; y < b->height; ++y) rows[y] = reinterpret_cast<png_bytep>(b->pixels + size_t(y) * b->width);
    png_lib.png_write_image(png, rows);
    png_lib.png_write_end(png, nullptr);
    png_lib.png_destroy_write_struct(&png, &info);
    std::free(rows);
    return true;
}

// ------------------------------------------------------------------ JPEG

namespace {

// jpeg_fail casts the err pointer back to this struct, which works only while manager stays the
// first member.
struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg expects error_exit not to return, so it jumps to the jump buffer of whichever call
// installed the struct.
void jpeg_fail(j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
void jpeg_quiet_message(j_common_ptr, int) {}
void jpeg_quiet_output(j_common_ptr) {}

// jpeg_std_error fills the default handlers, and the three overrides make errors jump and messages
// go silent.
void jpeg_errors(JpegError* e) {
    jpeg_lib.jpeg_std_error(&e->manager);
    e->manager.error_exit = jpeg_fail;
    e->manager.emit_message = jpeg_quiet_message;
    e->manager.output_message = jpeg_quiet_output;
}

// Four-channel JPEG files are stored inverted (as the common writers do).
void cmyk_row_to_bgra(const uint8_t* cmyk, uint32_t* row, uint32_t w) {
    // The stored values are inverted, so 255 means no ink and each channel is simply scaled by k.
    // For example, c=200 and k=128 give 200*128/255 = 100. Alpha is always opaque.
    for (uint32_t x = 0; x < w; ++x, cmyk += 4) {
        uint32_t k = cmyk[3];
        row[x] = bgra(cmyk[0] * k / 255, cmyk[1] * k / 255, cmyk[2] * k / 255, 255);
    }
}

}  // namespace

ImageStatus decode_jpeg(const uint8_t* data, size_t size, Bitmap** out) {
    if (!jpeg_ready()) return ImageStatus::no_system;
    jpeg_decompress_struct info;
    JpegError error;
    // libjpeg requires err to be set before jpeg_CreateDecompress, since the creation itself can
    // raise errors.
    info.err = &error.manager;
    jpeg_errors(&error);
    Bitmap* volatile bitmap = nullptr;
    uint8_t* volatile cmyk = nullptr;
    volatile ImageStatus status = ImageStatus::bad_data;
    // This is armed before the decompressor exists, so an error inside jpeg_CreateDecompress also
    // lands here.
    if (setjmp(error.jump)) {
        jpeg_lib.jpeg_destroy_decompress(&info);
        std::free(cmyk);
        release_on_failure(bitmap);
        return status;
    }
    // The version and struct size let the library refuse a mismatched build, and that refusal
    // arrives as a jump.
    jpeg_lib.jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
    jpeg_lib.jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    // Passing TRUE demands an image, so a tables-only stream is an error and jumps out.
    jpeg_lib.jpeg_read_header(&info, TRUE);
    Bitmap* made = nullptr;
    ImageStatus made_status = host_bitmap_new(info.image_width, info.image_height, &made);
    if (made_status != ImageStatus::ok) {
        status = made_status;
        // Carries host_bitmap_new's refusal through the one cleanup path, as the PNG decoder does.
        longjmp(error.jump, 1);
    }
    bitmap = made;
    // CMYK and YCCK streams are decoded to raw CMYK and converted per row. Everything else uses
    // libjpeg-turbo's extended JCS_EXT_BGRA, which writes four bytes per pixel straight into the
    // bitmap row.
    bool four = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = four ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_lib.jpeg_start_decompress(&info);
    // Scanlines are written into the bitmap rows, so the output size must match the size it was
    // allocated for.
    if (info.output_width != made->width || info.output_height != made->height) longjmp(error.jump, 1);
    if (four) {
        // One reusable row of four bytes per pixel holds the CMYK samples before conversion.
        cmyk = static_cast<uint8_t*>(std::malloc(size_t(made->width) * 4));
        if (!cmyk) longjmp(error.jump, 1);
    }
    // output_scanline advances with each read, so it indexes the destination row.
    while (info.output_scanline < info.output_height) {
        uint32_t* row = made->pixels + size_t(info.output_scanline) * made->width;
        JSAMPROW target = four ? cmyk : reinterpret_cast<JSAMPROW>(row);
        // A memory source has all its data, so anything other than one line read is treated as bad
        // data.
        if (jpeg_lib.jpeg_read_scanlines(&info, &target, 1) != 1) longjmp(error.jump, 1);
        if (four) cmyk_row_to_bgra(cmyk, row, made->width);
    }
    jpeg_lib.jpeg_finish_decompress(&info);
    jpeg_lib.jpeg_destroy_decompress(&info);
    std::free(cmyk);
    *out = made;
    return ImageStatus::ok;
}

bool encode_jpeg(const Bitmap* b, std::vector<uint8_t>* out) {
    if (!jpeg_ready()) return false;
    jpeg_compress_struct info;
    JpegError error;
    info.err = &error.manager;
    jpeg_errors(&error);
    // jpeg_mem_dest allocates and grows this buffer with malloc and reports its final size. It is
    // owned here, so both the success and the jump paths free it.
    struct Destination {
        unsigned char* bytes = nullptr;
        unsigned long size = 0;
    } destination;
    if (setjmp(error.jump)) {
        jpeg_lib.jpeg_destroy_compress(&info);
        std::free(destination.bytes);
        return false;
    }
    jpeg_lib.jpeg_CreateCompress(&info, JPEG_LIB_VERSION, sizeof info);
    jpeg_lib.jpeg_mem_dest(&info, &destination.bytes, &destination.size);
    info.image_width = b->width;
    info.image_height = b->height;
    // The fourth byte of each BGRA pixel is taken in but does not appear in the JPEG, which has no
    // alpha.
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRA;
    // Must come after in_color_space, since libjpeg picks its defaults from the input colour
    // space.
    jpeg_lib.jpeg_set_defaults(&info);
    // TRUE writes complete tables, so the result stands alone.
    jpeg_lib.jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(b->pixels + size_t(info.next_scanline) * b->width);
        jpeg_lib.jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_lib.jpeg_finish_compress(&info);
    // assign replaces out's contents, unlike the PNG and GIF encoders, which append.
    out->assign(destination.bytes, destination.bytes + destination.size);
    jpeg_lib.jpeg_destroy_compress(&info);
    std::free(destination.bytes);
    return true;
}

// ------------------------------------------------------------------ GIF

namespace {

int gif_read_memory(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    // A short read returns what is left and a negative request reads nothing. For example, with
    // pos 95, size 100 and n 10, the call returns 5.
    size_t take = std::min(size_t(n < 0 ? 0 : n), r->size - r->pos);
    std::memcpy(out, r->data + r->pos, take);
    r->pos += take;
    return int(take);
}

int gif_write_memory(GifFileType* gif, const GifByteType* in, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    // Appends to the caller's vector and always reports the full count as written.
    out->insert(out->end(), in, in + n);
    return n;
}

// Ties the decoder handle to scope, so every return from decode_gif closes it. The close error
// code is discarded.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int error;
        if (gif) gif_lib.DGifCloseFile(gif, &error);
    }
};

// Skips an extension's blocks; a graphic control block gives the transparent index.
bool gif_read_extension(GifFileType* gif, int* transparent) {
    int code;
    GifByteType* block = nullptr;
    // block[0] is the sub-block length. In a graphic control block, block[1] holds the flags (bit
    // 0 marks transparency) and block[4] holds the transparent index, so a length of at least 4 is
    // required before reading them.
    if (gif_lib.DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    // A later graphic control block overrides an earlier one, and one without the flag resets the
    // index to -1.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) *transparent = (block[1] & 1) ? block[4] : -1;
    // The remaining sub-blocks must be consumed until the library returns a null block, or the
    // next record type would be read from the middle of this extension.
    while (block) {
        if (gif_lib.DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

// The first frame's lines, placed at the frame's offset in the canvas;
// interlaced frames arrive in their four passes.
bool gif_read_frame(GifFileType* gif, Bitmap* canvas, int transparent) {
    const GifImageDesc& d = gif->Image;
    // A frame's local colour map takes precedence over the screen's global map.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || d.Width <= 0 || d.Height <= 0) return false;
    std::vector<GifPixelType> line(size_t(d.Width));
    // These are the GIF interlace passes. For example, for height 5 the passes read rows 0; 4; 2;
    // then 1 and 3, so each row is read exactly once.
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = d.Interlace ? start[pass] : 0; y < d.Height; y += d.Interlace ? step[pass] : 1) {
            // DGifGetLine must be called for every frame row in file order. That is why the read
            // comes before the clipping test, even for rows that fall off the canvas.
            if (gif_lib.DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return false;
            // Frame offset plus row is computed in 64 bits, and the frame may extend beyond the
            // canvas, which clips it.
            int64_t cy = int64_t(d.Top) + y;
            if (cy < 0 || cy >= canvas->height) continue;
            uint32_t* row = canvas->pixels + size_t(cy) * canvas->width;
            for (int x = 0; x < d.Width; ++x) {
                int64_t cx = int64_t(d.Left) + x;
                if (cx < 0 || cx >= canvas->width) continue;
                int index = line[size_t(x)];
                // Transparent pixels keep the canvas's zeroed, fully transparent value.
                if (index == transparent) continue;
                // An index past the colour map becomes opaque black.
                if (index >= map->ColorCount) {
                    row[cx] = bgra(0, 0, 0, 255);
                    continue;
                }
                const GifColorType& c = map->Colors[index];
                row[cx] = bgra(c.Red, c.Green, c.Blue, 255);
            }
        }
    }
    return true;
}

// An image of few colours keeps them exactly; the quantizer would round them.
bool exact_palette(const std::vector<GifByteType>& r, const std::vector<GifByteType>& g,
                   const std::vector<GifByteType>& b, int* room, GifColorType* palette, std::vector<GifByteType>& indexes) {
    // Maps each packed RGB key to its palette index, which is assigned in order of first
    // appearance.
    std::unordered_map<uint32_t, GifByteType> seen;
    for (size_t i = 0; i < r.size(); ++i) {
        uint32_t key = uint32_t(r[i]) << 16 | uint32_t(g[i]) << 8 | b[i];
        auto found = seen.find(key);
        if (found == seen.end()) {
            // *room is the capacity on entry. One colour too many returns false with *room
            // unchanged, and the caller then quantises.
            if (int(seen.size()) == *room) return false;
            GifByteType index = GifByteType(seen.size());
            palette[index] = {r[i], g[i], b[i]};
            found = seen.emplace(key, index).first;
        }
        indexes[i] = found->second;
    }
    *room = int(seen.size());
    return true;
}

}  // namespace

ImageStatus decode_gif(const uint8_t* data, size_t size, Bitmap** out) {
    if (!gif_ready()) return ImageStatus::no_system;
    MemoryReader reader{data, size, 0};
    int error = 0;
    // The reader's cursor is shared with gif_read_memory through the file's UserData.
    GifCloser file{gif_lib.DGifOpen(&reader, gif_read_memory, &error)};
    // The open error code is not mapped and becomes plain bad data.
    if (!file.gif) return ImageStatus::bad_data;
    GifFileType* gif = file.gif;
    int transparent = -1;
    // Extensions before the first image are consumed and may set its transparency. Only the first
    // image is decoded, and a terminator or any other record before it is bad data.
    for (;;) {
        GifRecordType type;
        if (gif_lib.DGifGetRecordType(gif, &type) == GIF_ERROR) return ImageStatus::bad_data;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!gif_read_extension(gif, &transparent)) return ImageStatus::bad_data;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return ImageStatus::bad_data;
        if (gif_lib.DGifGetImageDesc(gif) == GIF_ERROR) return ImageStatus::bad_data;
        // The logical screen is the picture; a file that gives none shows its frame.
        uint32_t w = gif->SWidth > 0 ? uint32_t(gif->SWidth) : uint32_t(std::max(gif->Image.Width, 0));
        // A negative frame size clamps to 0 through max, and host_bitmap_new then decides whether
        // that side is acceptable.
        uint32_t h = gif->SHeight > 0 ? uint32_t(gif->SHeight) : uint32_t(std::max(gif->Image.Height, 0));
        Bitmap* canvas = nullptr;
        ImageStatus status = host_bitmap_new(w, h, &canvas);
        if (status != ImageStatus::ok) return status;
        // Zeroing makes every pixel the frame does not cover, or marks transparent, fully
        // transparent black.
        std::memset(canvas->pixels, 0, size_t(w) * h * 4);
        // The canvas has not been handed out yet, so it is released here.
        if (!gif_read_frame(gif, canvas, transparent)) {
            bitmap_release(canvas);
            return ImageStatus::bad_data;
        }
        *out = canvas;
        return ImageStatus::ok;
    }
}

bool encode_gif(const Bitmap* b, std::vector<uint8_t>* out) {
    if (!gif_ready()) return false;
    // size_t keeps width*height from wrapping in 32 bits.
    size_t n = size_t(b->width) * b->height;
    bool any_transparent = false;
    // Separate colour planes, as GifQuantizeBuffer takes them.
    std::vector<GifByteType> r(n), g(n), bl(n), indexes(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t p = b->pixels[i];
        r[i] = red(p);
        g[i] = green(p);
        bl[i] = blue(p);
        // The alpha threshold is 128: alpha 127 becomes transparent and alpha 128 stays opaque.
        if (alpha(p) < 128) any_transparent = true;
    }
    // Pixels at least half transparent take the last index of the palette.
    int colours = any_transparent ? 255 : 256;
    // Zeroed so that palette entries beyond the colours in use are black.
    GifColorType palette[256] = {};
    // The quantiser runs only when more than colours distinct values exist. It overwrites the
    // indexes and palette that exact_palette partly wrote, and lowers colours to the count it
    // used.
    if (!exact_palette(r, g, bl, &colours, palette, indexes) &&
        gif_lib.GifQuantizeBuffer(b->width, b->height, &colours, r.data(), g.data(), bl.data(), indexes.data(), palette) == GIF_ERROR)
        return false;
    // The smallest palette that holds the colours (and the transparent index, last).
    int entries = 2;
    while (entries < colours + (any_transparent ? 1 : 0)) entries *= 2;
    // The transparent slot is the last entry. For example, 5 colours plus transparency need 6
    // slots, the loop gives 8 entries, and the index is 7. Without transparency this value goes
    // unused.
    GifByteType transparent_index = GifByteType(entries - 1);
    if (any_transparent)
        for (size_t i = 0; i < n; ++i)
            if (alpha(b->pixels[i]) < 128) indexes[i] = transparent_index;
    // entries is at most 256, so the palette array covers it.
    ColorMapObject* map = gif_lib.GifMakeMapObject(entries, palette);
    if (!map) return false;
    int error = 0;
    // Encoded bytes are appended to out through gif_write_memory.
    GifFileType* gif = gif_lib.EGifOpen(out, gif_write_memory, &error);
    bool ok = gif != nullptr;
    if (ok) {
        // GIF89 is needed for the graphic control extension written below.
        gif_lib.EGifSetGifVersion(gif, true);
        // The global map carries the palette, background index 0, and a colour resolution taken
        // from the map's bit depth.
        ok = gif_lib.EGifPutScreenDesc(gif, int(b->width), int(b->height), map->BitsPerPixel, 0, map) != GIF_ERROR;
        if (ok && any_transparent) {
            // The same layout gif_read_extension parses: flag bit 0 set, zero delay, then the
            // transparent index.
            GifByteType control[4] = {1, 0, 0, transparent_index};
            ok = gif_lib.EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_ERROR;
        }
        // A single full-size, non-interlaced frame at the origin, with no local map, so it uses
        // the global one.
        ok = ok && gif_lib.EGifPutImageDesc(gif, 0, 0, int(b->width), int(b->height), false, nullptr) != GIF_ERROR;
        for (uint32_t y = 0; ok && y < b->height; ++y)
            ok = gif_lib.EGifPutLine(gif, indexes.data() + size_t(y) * b->width, int(b->width)) != GIF_ERROR;
        // Closing is attempted even after an earlier failure, since it also frees the handle.
        if (gif_lib.EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
    }
    // Freed in every path after the map was made, whether or not writing succeeded.
    gif_lib.GifFreeMapObject(map);
    return ok;
}

// ------------------------------------------------------------------ TIFF

namespace {

// One struct serves both directions. data is non-null when reading and out is non-null when
// writing. pos is 64-bit because seeks may move it past the end.
struct TiffMemory {
    const uint8_t* data;          // reading
    std::vector<uint8_t>* out;    // writing
    size_t size;
    uint64_t pos;
};

tmsize_t tiff_read(thandle_t h, void* buffer, tmsize_t n) {
    auto* m = static_cast<TiffMemory*>(h);
    // Testing pos >= size first matters, since a seek can leave pos beyond the end and size - pos
    // would then wrap.
    if (!m->data || n < 0 || m->pos >= m->size) return 0;
    // The read is clamped to what remains. For example, with size 100, pos 90 and n 16, it copies
    // 10 bytes.
    size_t take = std::min<uint64_t>(uint64_t(n), m->size - m->pos);
    std::memcpy(buffer, m->data + m->pos, take);
    m->pos += take;
    return tmsize_t(take);
}

tmsize_t tiff_write(thandle_t h, void* buffer, tmsize_t n) {
    auto* m = static_cast<TiffMemory*>(h);
    if (!m->out || n < 0) return -1;
    // Writing past the end grows the vector and zero-fills any gap. For example, with size 8, pos
    // 16 and n 4, the vector grows to 20 and bytes 8 to 15 are zero.
    if (m->pos + uint64_t(n) > m->out->size()) m->out->resize(size_t(m->pos + uint64_t(n)));
    std::memcpy(m->out->data() + m->pos, buffer, size_t(n));
    m->pos += uint64_t(n);
    return n;
}

// Seeks are not bounded. The read and write callbacks handle positions past the end.
toff_t tiff_seek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<TiffMemory*>(h);
    uint64_t size = m->out ? m->out->size() : m->size;
    uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? size : 0;
    m->pos = base + offset;
    return m->pos;
}

// The memory belongs to the caller, so there is nothing to close. TIFFClose still flushes writes
// through tiff_write first.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) {
    auto* m = static_cast<TiffMemory*>(h);
    return m->out ? m->out->size() : m->size;
}
// Returning 0 refuses mapping, so the library reads through tiff_read.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

TIFF* tiff_open(TiffMemory* m, const char* mode) {
    // Runs once per process. The null handlers stop libtiff printing errors and warnings, and the
    // change is process-wide.
    static bool quiet = (tiff_lib.TIFFSetErrorHandler(nullptr), tiff_lib.TIFFSetWarningHandler(nullptr), true);
    (void)quiet;
    // The name appears only in the library's own messages. In the mode string, m turns off memory
    // mapping.
    return tiff_lib.TIFFClientOpen("memory", mode, m, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size, tiff_map, tiff_unmap);
}

// The library's RGBA reader premultiplies; the store keeps straight colours.
uint32_t unpremultiply(uint32_t abgr) {
    // The TIFFGet macros unpack the reader's packed word, whose layout differs from this file's
    // bgra word.
    uint32_t a = TIFFGetA(abgr), r = TIFFGetR(abgr), g = TIFFGetG(abgr), b = TIFFGetB(abgr);
    if (a != 0 && a != 255) {
        // Each channel is divided by alpha, with rounding, and clamped. For example, r=64 and
        // a=128 give (16320+64)/128 = 128. Alpha 0 and 255 are left unchanged.
        r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
        g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
        b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
    }
    return bgra(r, g, b, a);
}

// 8-bit RGB or RGBA with straight alpha in strips, top row first: read as it
// is, without the library's premultiplying RGBA reader.
bool tiff_plain_rgb(TIFF* tiff) {
    uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, orientation = ORIENTATION_TOPLEFT;
    uint16_t extra_count = 0;
    uint16_t* extra = nullptr;
    // Defaulted reads supply the format's defaults when a tag is absent, so these values stay
    // meaningful.
    tiff_lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    tiff_lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    tiff_lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    tiff_lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    // This tag yields a count and a pointer to the library's own array.
    tiff_lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    // Photometric has no default and must be present, or the image goes to the RGBA reader.
    if (!tiff_lib.TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
    if (bits != 8 || photometric != PHOTOMETRIC_RGB || planar != PLANARCONFIG_CONTIG || tiff_lib.TIFFIsTiled(tiff) ||
        orientation != ORIENTATION_TOPLEFT)
        return false;
    // Plain RGB may have no extra samples. Four samples are accepted only with a single
    // unassociated alpha, since associated alpha needs the unpremultiplying path.
    if (samples == 3) return extra_count == 0;
    return samples == 4 && extra_count == 1 && extra && extra[0] == EXTRASAMPLE_UNASSALPHA;
}

bool tiff_read_plain(TIFF* tiff, Bitmap* b) {
    uint16_t samples = 0;
    tiff_lib.TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    tmsize_t line_size = tiff_lib.TIFFScanlineSize(tiff);
    // A line must hold at least width*samples bytes. For example, width 100 with 4 samples needs
    // at least 400.
    if (line_size < tmsize_t(b->width) * samples) return false;
    std::vector<uint8_t> line(static_cast<size_t>(line_size));
    for (uint32_t y = 0; y < b->height; ++y) {
        // Strip images are read one scanline at a time, in order, with sample plane 0 because the
        // data is contiguous.
        if (tiff_lib.TIFFReadScanline(tiff, line.data(), y, 0) != 1) return false;
        uint32_t* row = b->pixels + size_t(y) * b->width;
        for (uint32_t x = 0; x < b->width; ++x) {
            const uint8_t* p = line.data() + size_t(x) * samples;
            // Samples are stored R, G, B, then alpha if present.
            row[x] = bgra(p[0], p[1], p[2], samples == 4 ? p[3] : 255);
        }
    }
    return true;
}

}  // namespace

ImageStatus decode_tiff(const uint8_t* data, size_t size, Bitmap** out) {
    if (!tiff_ready()) return ImageStatus::no_system;
    TiffMemory m{data, nullptr, size, 0};
    // r reads and m disables mapping.
    TIFF* tiff = tiff_open(&m, "rm");
    if (!tiff) return ImageStatus::bad_data;
    uint32_t w = 0, h = 0;
    // A missing tag leaves 0, which host_bitmap_new then judges.
    tiff_lib.TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    tiff_lib.TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    Bitmap* bitmap = nullptr;
    ImageStatus status = host_bitmap_new(w, h, &bitmap);
    // Images that pass the plain test are copied as they are. Everything else goes through
    // libtiff's RGBA reader.
    if (status == ImageStatus::ok && tiff_plain_rgb(tiff)) {
        if (tiff_read_plain(tiff, bitmap)) {
            *out = bitmap;
        } else {
            bitmap_release(bitmap);
            status = ImageStatus::bad_data;
        }
    } else if (status == ImageStatus::ok) {
        // The final 0 lets the reader continue past errors. It fills the bitmap as packed words in
        // its own layout, which the loop converts in place.
        if (tiff_lib.TIFFReadRGBAImageOriented(tiff, w, h, bitmap->pixels, ORIENTATION_TOPLEFT, 0)) {
            for (size_t i = 0, n = size_t(w) * h; i < n; ++i) bitmap->pixels[i] = unpremultiply(bitmap->pixels[i]);
            *out = bitmap;
        } else {
            bitmap_release(bitmap);
            status = ImageStatus::bad_data;
        }
    }
    // Closed on every path after a successful open. *out is set only when the status is ok.
    tiff_lib.TIFFClose(tiff);
    return status;
}

bool encode_tiff(const Bitmap* b, std::vector<uint8_t>* out) {
    if (!tiff_ready()) return false;
    // Writing starts at offset 0 of out.
    TiffMemory m{nullptr, out, 0, 0};
    TIFF* tiff = tiff_open(&m, "w");
    if (!tiff) return false;
    // Marking alpha as unassociated lets decode_tiff read these files back through its plain path.
    uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    tiff_lib.TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, b->width);
    tiff_lib.TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, b->height);
    tiff_lib.TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    tiff_lib.TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    tiff_lib.TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    tiff_lib.TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    tiff_lib.TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Asking for 0 lets the library choose its default rows per strip.
    tiff_lib.TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, tiff_lib.TIFFDefaultStripSize(tiff, 0));
    std::vector<uint8_t> line(size_t(b->width) * 4);
    bool ok = true;
    for (uint32_t y = 0; ok && y < b->height; ++y) {
        const uint32_t* row = b->pixels + size_t(y) * b->width;
        for (uint32_t x = 0; x < b->width; ++x) {
            // Samples go in R, G, B, A order, which is what the header declares.
            line[x * 4] = red(row[x]);
            line[x * 4 + 1] = green(row[x]);
            line[x * 4 + 2] = blue(row[x]);
            line[x * 4 + 3] = alpha(row[x]);
        }
        // Writing stops at the first scanline that fails.
        ok = tiff_lib.TIFFWriteScanline(tiff, line.data(), y, 0) == 1;
    }
    // TIFFClose writes the directory and remaining data through tiff_write.
    tiff_lib.TIFFClose(tiff);
    return ok;
}

// ------------------------------------------------------------------ BMP

ImageStatus decode_bmp(const uint8_t* data, size_t size, Bitmap** out) {
    // stb takes an int length, so larger inputs are rejected before the cast.
    if (size > size_t(INT32_MAX)) return ImageStatus::bad_data;
    int w = 0, h = 0, channels = 0;
    // This reads only the header. With STBI_ONLY_BMP, only BMP is recognised.
    if (!stbi_info_from_memory(data, int(size), &w, &h, &channels) || w <= 0 || h <= 0) return ImageStatus::bad_data;
    Bitmap* bitmap = nullptr;
    // The size checks run before stb allocates anything for pixels.
    ImageStatus status = host_bitmap_new(uint32_t(w), uint32_t(h), &bitmap);
    if (status != ImageStatus::ok) return status;
    // Asking for 4 components makes stb return R, G, B, A bytes whatever the file holds. It also
    // rewrites w and h, which are compared just below.
    stbi_uc* rgba = stbi_load_from_memory(data, int(size), &w, &h, &channels, 4);
    if (!rgba || uint32_t(w) != bitmap->width || uint32_t(h) != bitmap->height) {
        stbi_image_free(rgba);
        bitmap_release(bitmap);
        return ImageStatus::bad_data;
    }
    // The RGBA bytes are repacked into pixel words.
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i)
        bitmap->pixels[i] = bgra(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]);
    stbi_image_free(rgba);
    *out = bitmap;
    return ImageStatus::ok;
}

namespace {
// stb may call this more than once, and each call appends to out.
void bmp_write_memory(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}
}  // namespace

// stb is compiled into this file, so BMP needs no system library and has no ready check.
bool encode_bmp(const Bitmap* b, std::vector<uint8_t>* out) {
    size_t n = size_t(b->width) * b->height;
    // stb expects R, G, B, A bytes, so the words are unpacked first.
    std::vector<uint8_t> rgba(n * 4);
    for (size_t i = 0; i < n; ++i) {
        uint32_t p = b->pixels[i];
        rgba[i * 4] = red(p);
        rgba[i * 4 + 1] = green(p);
        rgba[i * 4 + 2] = blue(p);
        rgba[i * 4 + 3] = alpha(p);
    }
    // 4 components are passed, and stb returns nonzero on success.
    return stbi_write_bmp_to_func(bmp_write_memory, out, int(b->width), int(b->height), 4, rgba.data()) != 0;
}

}  // namespace tev::os
