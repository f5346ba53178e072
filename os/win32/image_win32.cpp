// Windows bitmaps: the imaging component's bitmaps behind each pixel store, and its codecs.
//
// A store keeps a `current` source (what is drawn, encoded and copied: a
// converter, or a realised bitmap) and a `straight` realised bitmap in
// straight BGRA (the only one ever locked for pixel access). Conversions are
// lazy: each side is rebuilt from the other when the flags say it is out of
// date. Every call of the component is checked; a failure answers a status,
// never a crash.
#include <windows.h>
#include <objbase.h>
#include <rpc.h>
#include <wincodec.h>
#include <cstring>
#include "os/image.h"
#include "os/win32/image_win32.h"
#include "os/win32/wide.h"

namespace tev::os {

// A store owns one reference to current and one to straight, released in bitmap_release; width and
// height never change after creation; a store is in the cached_stores list exactly while
// render_cache is set.
struct Bitmap {
    uint32_t flags;
    IWICBitmapSource* current;
    IWICBitmap* straight;
    IUnknown* render_cache;   // the renderer's device bitmap, when it made one
    uint32_t width, height;
    uint32_t cache_generation;          // the device render_cache was made for
    Bitmap *cache_prev, *cache_next;    // the stores holding a render_cache
};

namespace {

// Set while straight holds pixels that are usable as they stand.
constexpr uint32_t STRAIGHT_VALID = 0x01;
// Set when straight was written after current was derived; wic_bitmap then rebuilds current.
constexpr uint32_t PIXELS_CHANGED = 0x02;
constexpr uint32_t CURRENT_REALISED = 0x08;
// Set when current is a premultiplied converter.
constexpr uint32_t CURRENT_PREMULTIPLIED = 0x10;
// Makes bgra_bitmap clear STRAIGHT_VALID and realise straight again from current.
constexpr uint32_t STRAIGHT_STALE = 0x20;

// The identifiers, parsed from their published text forms at start.
enum : int { ID_BGRA, ID_PBGRA, ID_BMP, ID_PNG, ID_JPEG, ID_TIFF, ID_GIF, ID_FACTORY_CLASS, ID_FACTORY_IFACE, ID_COUNT };
// One text per enum entry above, in the same order; wic() parses entry i into ids[i].
const char* const ID_TEXT[ID_COUNT] = {
    "6FDDC324-4E03-4BFE-B185-3D77768DC90F", "6FDDC324-4E03-4BFE-B185-3D77768DC910",
    "0AF1D87E-FCFE-4188-BDEB-A7906471CBE3", "1B7CFAF4-713F-473C-BBCD-6137425FAEAF",
    "19E4A5AA-5662-4FC5-A0C0-1758028E1057", "163BCC30-E2E9-4F0B-961D-A3E9FDB788A3",
    "1F8A5601-7D4D-4CBD-9C82-1BC8D4EEB9A5", "CACAF262-9370-4615-A13B-9F5539DA4C0A",
    "EC5EC8A9-C395-4314-9C77-54D7A935FF70",
};
// Filled by wic(); meaningful only once the factory has been made.
GUID ids[ID_COUNT];
IWICImagingFactory* factory = nullptr;
// Set on the first attempt, so a failure is never retried and every later call answers null.
bool factory_tried = false;
// The default is 268435456 pixels, 16384 x 16384; image_set_area_limit changes it.
uint64_t area_limit = uint64_t(1) << 28;

// The factory, made on first use; null when the component is missing.
IWICImagingFactory* wic() {
    if (factory_tried) return factory;
    factory_tried = true;
    for (int i = 0; i < ID_COUNT; ++i)
        if (UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(ID_TEXT[i])), &ids[i]) != RPC_S_OK) return nullptr;
    IWICImagingFactory* made = nullptr;
    if (SUCCEEDED(CoCreateInstance(ids[ID_FACTORY_CLASS], nullptr, CLSCTX_INPROC_SERVER, ids[ID_FACTORY_IFACE],
                                   reinterpret_cast<void**>(&made))))
        factory = made;
    return factory;
}

}  // namespace

// The component's library: without its factory no format decodes or encodes.
const char* image_missing_library() { return factory_tried && !factory ? "windowscodecs.dll" : nullptr; }

namespace {

// Nulls the pointer, so a second release of the same slot does nothing.
template <class T> void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// The stores that hold a device bitmap, so that new devices drop them all.
Bitmap* cached_stores = nullptr;

// Unlinks b from the doubly linked list, moving the head when b was first; a store without a
// render_cache is never in the list and is left alone.
void drop_render_cache(Bitmap* b) {
    if (!b->render_cache) return;
    release(b->render_cache);
    if (b->cache_prev) b->cache_prev->cache_next = b->cache_next;
    else cached_stores = b->cache_next;
    if (b->cache_next) b->cache_next->cache_prev = b->cache_prev;
    b->cache_prev = b->cache_next = nullptr;
}

// Takes ownership of both references; when the allocation fails it releases them and answers null,
// so the caller has nothing left to free.
Bitmap* new_store(IWICBitmapSource* current, IWICBitmap* straight, uint32_t flags, uint32_t w, uint32_t h) {
    auto* b = new (std::nothrow) Bitmap{flags, current, straight, nullptr, w, h, 0, nullptr, nullptr};
    if (!b) {
        if (current) current->Release();
        if (straight) straight->Release();
    }
    return b;
}

ImageStatus check_size(UINT w, UINT h) {
    // Checked in this order: a zero side is bad data, then an overlong side, then an area over the
    // limit. With the default limit, 20000 x 20000 = 400000000 pixels gives no_memory, provided
    // each side is within IMAGE_SIDE_MAX.
    if (w == 0 || h == 0) return ImageStatus::bad_data;
    if (w > IMAGE_SIDE_MAX || h > IMAGE_SIDE_MAX) return ImageStatus::too_large;
    // The product is taken in 64 bits so it cannot wrap.
    if (uint64_t(w) * h > area_limit) return ImageStatus::no_memory;
    return ImageStatus::ok;
}

// Needs the factory already made; answers a BGRA converter, straight or premultiplied, or null
// with nothing held.
IWICFormatConverter* convert(IWICBitmapSource* source, bool premultiplied) {
    IWICFormatConverter* converter = nullptr;
    if (FAILED(wic()->CreateFormatConverter(&converter))) return nullptr;
    if (FAILED(converter->Initialize(source, ids[premultiplied ? ID_PBGRA : ID_BGRA], WICBitmapDitherTypeNone, nullptr,
                                     0.0, WICBitmapPaletteTypeCustom))) {
        converter->Release();
        return nullptr;
    }
    return converter;
}

// `current` in the alpha mode asked for, re-derived when the pixels changed.
IWICBitmapSource* wic_bitmap(Bitmap* b, bool premultiplied) {
    bool have_premultiplied = (b->flags & CURRENT_PREMULTIPLIED) != 0;
    // Reused as it is only when it exists, nothing was written since, and its alpha mode matches.
    if (b->current && !(b->flags & PIXELS_CHANGED) && have_premultiplied == premultiplied) return b->current;
    // straight is preferred because pixel writes go there; without it current is converted from
    // its own format.
    IWICBitmapSource* source = b->straight ? static_cast<IWICBitmapSource*>(b->straight) : b->current;
    if (!source) return nullptr;
    IWICFormatConverter* converter = convert(source, premultiplied);
    if (!converter) return nullptr;
    release(b->current);
    b->current = converter;
    // A device bitmap made from the old current no longer matches it.
    drop_render_cache(b);
    // A store with STRAIGHT_VALID | PIXELS_CHANGED asked for premultiplied ends with
    // STRAIGHT_VALID | CURRENT_PREMULTIPLIED.
    b->flags &= ~(PIXELS_CHANGED | CURRENT_REALISED | CURRENT_PREMULTIPLIED);
    if (premultiplied) b->flags |= CURRENT_PREMULTIPLIED;
    return b->current;
}

// The straight bitmap, realised from `current` when it is missing or stale.
IWICBitmap* bgra_bitmap(Bitmap* b) {
    if (b->flags & STRAIGHT_STALE) b->flags &= ~(STRAIGHT_STALE | STRAIGHT_VALID);
    if ((b->flags & STRAIGHT_VALID) && b->straight) return b->straight;
    if (!b->current) return nullptr;
    // straight is always plain BGRA, whatever alpha mode current has.
    IWICFormatConverter* converter = convert(b->current, false);
    if (!converter) return nullptr;
    IWICBitmap* realised = nullptr;
    // With CacheOnDemand the pixels are realised at first lock or copy, not here.
    HRESULT hr = wic()->CreateBitmapFromSource(converter, WICBitmapCacheOnDemand, &realised);
    converter->Release();
    if (FAILED(hr)) return nullptr;
    release(b->straight);
    b->straight = realised;
    b->flags |= STRAIGHT_VALID;
    return b->straight;
}

// Frame 0 of a decoder in straight BGRA, realised at once so that damaged
// data is found by the decode and not by a later pixel read.
ImageStatus store_from_decoder(IWICBitmapDecoder* decoder, Bitmap** out, uint32_t* width, uint32_t* height) {
    UINT frames = 0;
    IWICBitmapFrameDecode* frame = nullptr;
    // The decoder is released on every path: the caller hands it over.
    if (FAILED(decoder->GetFrameCount(&frames)) || frames < 1 || FAILED(decoder->GetFrame(0, &frame))) {
        decoder->Release();
        return ImageStatus::bad_data;
    }
    UINT w = 0, h = 0;
    ImageStatus status = SUCCEEDED(frame->GetSize(&w, &h)) ? check_size(w, h) : ImageStatus::bad_data;
    *width = w;
    *height = h;
    IWICFormatConverter* converter = status == ImageStatus::ok ? convert(frame, false) : nullptr;
    frame->Release();
    decoder->Release();
    // A failed conversion of an acceptable size is bad data; otherwise the size status stands.
    if (!converter) return status == ImageStatus::ok ? ImageStatus::bad_data : status;
    IWICBitmap* realised = nullptr;
    HRESULT hr = wic()->CreateBitmapFromSource(converter, WICBitmapCacheOnLoad, &realised);
    converter->Release();
    if (FAILED(hr)) return ImageStatus::bad_data;
    *out = new_store(nullptr, realised, STRAIGHT_VALID, w, h);
    return *out ? ImageStatus::ok : ImageStatus::no_memory;
}

}  // namespace

// Only later size checks see the new limit; existing stores are untouched.
void image_set_area_limit(uint64_t pixels) { area_limit = pixels; }

ImageStatus bitmap_create(uint32_t width, uint32_t height, Bitmap** out) {
    *out = nullptr;
    if (!wic()) return ImageStatus::no_system;
    ImageStatus status = check_size(width, height);
    if (status != ImageStatus::ok) return status;
    IWICBitmap* bitmap = nullptr;
    if (FAILED(wic()->CreateBitmap(width, height, ids[ID_BGRA], WICBitmapCacheOnLoad, &bitmap))) return ImageStatus::no_memory;
    *out = new_store(nullptr, bitmap, STRAIGHT_VALID | PIXELS_CHANGED, width, height);
    return *out ? ImageStatus::ok : ImageStatus::no_memory;
}

void bitmap_release(Bitmap* b) {
    if (!b) return;
    // The cache is unlinked first, so the list never points at freed memory.
    drop_render_cache(b);
    release(b->current);
    release(b->straight);
    delete b;
}

// The lock covers the store's own size, whatever the caller's value says.
bool bitmap_lock(Bitmap* b, uint32_t width, uint32_t height, bool write, PixelLock* lock) {
    // A size larger than the store's is refused; a smaller one still locks the whole bitmap.
    if (!b || width > b->width || height > b->height) return false;
    IWICBitmap* straight = bgra_bitmap(b);
    if (!straight) return false;
    WICRect rect = {0, 0, INT(b->width), INT(b->height)};
    IWICBitmapLock* held = nullptr;
    DWORD mode = write ? (WICBitmapLockRead | WICBitmapLockWrite) : WICBitmapLockRead;
    if (FAILED(straight->Lock(&rect, mode, &held))) return false;
    UINT stride = 0, size = 0;
    BYTE* data = nullptr;
    if (FAILED(held->GetStride(&stride)) || FAILED(held->GetDataPointer(&size, &data)) || !data || stride % 4 ||
        uint64_t(stride) * (b->height - 1) + uint64_t(b->width) * 4 > size) {
        held->Release();
        return false;
    }
    lock->pixels = reinterpret_cast<uint32_t*>(data);
    // The stride is handed out in pixels, not bytes.
    lock->stride = stride / 4;
    // The pixels stay valid only until bitmap_unlock releases this lock object.
    lock->token = held;
    if (write) {
        // Marked at lock time, before any write happens; current is rebuilt lazily at its next
        // use.
        b->flags |= PIXELS_CHANGED;
        drop_render_cache(b);
    }
    return true;
}

void bitmap_unlock(Bitmap*, PixelLock* lock) {
    if (lock->token) static_cast<IWICBitmapLock*>(lock->token)->Release();
    *lock = PixelLock{};
}

ImageStatus bitmap_decode(const uint8_t* data, size_t size, Bitmap** out, uint32_t* width, uint32_t* height) {
    *out = nullptr;
    if (!wic()) return ImageStatus::no_system;
    // Empty data and sizes above 0x7FFFFFFF are refused as bad data before any allocation.
    if (size == 0 || size > 0x7FFFFFFF) return ImageStatus::bad_data;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!memory) return ImageStatus::no_memory;
    void* p = GlobalLock(memory);
    if (!p) {
        GlobalFree(memory);
        return ImageStatus::no_memory;
    }
    std::memcpy(p, data, size);
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    // With TRUE the stream frees the memory when released; if it was not made, the memory is freed
    // here.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        GlobalFree(memory);
        return ImageStatus::no_memory;
    }
    IWICBitmapDecoder* decoder = nullptr;
    HRESULT hr = wic()->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder);
    stream->Release();
    if (FAILED(hr)) return ImageStatus::bad_data;
    // Ownership of the decoder passes to store_from_decoder.
    return store_from_decoder(decoder, out, width, height);
}

ImageStatus bitmap_load_file(const std::string& path, Bitmap** out, uint32_t* width, uint32_t* height) {
    *out = nullptr;
    if (!wic()) return ImageStatus::no_system;
    std::wstring wide = widen(path);
    IWICBitmapDecoder* decoder = nullptr;
    // Any failure to open, a missing file included, is reported as bad data.
    if (FAILED(wic()->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                &decoder)))
        return ImageStatus::bad_data;
    return store_from_decoder(decoder, out, width, height);
}

bool bitmap_encode(Bitmap* b, uint32_t width, uint32_t height, int format, std::vector<uint8_t>* out) {
    // format indexes this table directly, so its order follows the IMAGE_ values from IMAGE_BMP up
    // to IMAGE_TIFF.
    static const int containers[] = {ID_BMP, ID_PNG, ID_GIF, ID_JPEG, ID_TIFF};
    // Only the store's exact size is encoded.
    if (!b || !wic() || format < IMAGE_BMP || format > IMAGE_TIFF || width != b->width || height != b->height) return false;
    IWICBitmapSource* source = wic_bitmap(b, false);
    if (!source) return false;
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return false;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    IPropertyBag2* options = nullptr;
    WICRect rect = {0, 0, INT(width), INT(height)};
    // SetPixelFormat takes this as a proposal and writes back the format the frame will take.
    WICPixelFormatGUID pixel_format = ids[ID_BGRA];
    bool ok = SUCCEEDED(wic()->CreateEncoder(ids[containers[format]], nullptr, &encoder)) &&
              SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
              SUCCEEDED(encoder->CreateNewFrame(&frame, &options)) && SUCCEEDED(frame->Initialize(options)) &&
              SUCCEEDED(frame->SetSize(width, height)) && SUCCEEDED(frame->SetPixelFormat(&pixel_format));
    // A format the container cannot hold goes through a converter to the one it offers.
    IWICFormatConverter* converter = nullptr;
    if (ok && !IsEqualGUID(pixel_format, ids[ID_BGRA])) {
        ok = SUCCEEDED(wic()->CreateFormatConverter(&converter)) &&
             SUCCEEDED(converter->Initialize(source, pixel_format, WICBitmapDitherTypeNone, nullptr, 0.0,
                                             WICBitmapPaletteTypeMedianCut));
        if (ok) source = converter;
    }
    ok = ok && SUCCEEDED(frame->WriteSource(source, &rect)) && SUCCEEDED(frame->Commit()) &&
         SUCCEEDED(encoder->Commit());
    // release skips any object that was never made, so each step of the chain may have failed.
    release(converter);
    release(options);
    release(frame);
    release(encoder);
    STATSTG stat = {};
    LARGE_INTEGER start = {};
    // The size must fit the ULONG of one Read, and the seek undoes the position the encoder's
    // writes left at the end.
    ok = ok && SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart < 0x7FFFFFFF &&
         SUCCEEDED(stream->Seek(start, STREAM_SEEK_SET, nullptr));
    if (ok) {
        out->resize(size_t(stat.cbSize.QuadPart));
        ULONG read = 0;
        // An empty result counts as success without reading.
        ok = out->empty() || (SUCCEEDED(stream->Read(out->data(), ULONG(out->size()), &read)) && read == out->size());
    }
    stream->Release();
    return ok;
}

ImageStatus bitmap_copy_rect(Bitmap* source, uint32_t x, uint32_t y, uint32_t w, uint32_t h, Bitmap** out) {
    *out = nullptr;
    if (!wic()) return ImageStatus::no_system;
    // Sums in 64 bits so x + w cannot wrap: x = 4000000000 with w = 500000000 would wrap in 32
    // bits and pass.
    if (!source || x + uint64_t(w) > source->width || y + uint64_t(h) > source->height) return ImageStatus::bad_data;
    IWICBitmapSource* current = wic_bitmap(source, false);
    if (!current) return ImageStatus::bad_data;
    IWICBitmap* copy = nullptr;
    // The copy is taken from the straight-alpha current, so the new store's straight bitmap holds
    // the same pixels.
    if (FAILED(wic()->CreateBitmapFromSourceRect(current, x, y, w, h, &copy))) return ImageStatus::no_memory;
    *out = new_store(nullptr, copy, STRAIGHT_VALID | PIXELS_CHANGED, w, h);
    return *out ? ImageStatus::ok : ImageStatus::no_memory;
}

// ------------------------------------------------------------------ the renderer's hooks

IWICBitmapSource* image_premultiplied_source(Bitmap* b) { return b && wic() ? wic_bitmap(b, true) : nullptr; }

// The caller owns the returned scaler; the premultiplied source under it stays owned by the store.
IWICBitmapSource* image_scaled_source(Bitmap* b, uint32_t width, uint32_t height) {
    IWICBitmapSource* source = image_premultiplied_source(b);
    IWICBitmapScaler* scaler = nullptr;
    if (!source || FAILED(wic()->CreateBitmapScaler(&scaler))) return nullptr;
    if (FAILED(scaler->Initialize(source, width, height, WICBitmapInterpolationModeFant))) {
        scaler->Release();
        return nullptr;
    }
    return scaler;
}

IUnknown* image_device_bitmap(Bitmap* b, uint32_t generation) {
    // A device bitmap made for another generation is treated as absent.
    return b && b->render_cache && b->cache_generation == generation ? b->render_cache : nullptr;
}

void image_set_device_bitmap(Bitmap* b, IUnknown* device_bitmap, uint32_t generation) {
    if (!b) return;
    drop_render_cache(b);
    if (!device_bitmap) return;
    // The store takes its own reference, then goes to the head of the list.
    device_bitmap->AddRef();
    b->render_cache = device_bitmap;
    b->cache_generation = generation;
    b->cache_next = cached_stores;
    if (cached_stores) cached_stores->cache_prev = b;
    cached_stores = b;
}

void image_drop_device_bitmaps() {
    while (cached_stores) drop_render_cache(cached_stores);
}

IWICBitmap* image_target_begin(Bitmap* b) {
    IWICBitmapSource* source = image_premultiplied_source(b);
    IWICBitmap* copy = nullptr;
    // The caller gets its own realised premultiplied copy to draw on; the store is unchanged until
    // write-back.
    if (!source || FAILED(wic()->CreateBitmapFromSource(source, WICBitmapCacheOnLoad, &copy))) return nullptr;
    return copy;
}

// The drawn pixels, converted back to straight alpha, over the straight bitmap.
bool image_target_write_back(Bitmap* b, IWICBitmap* target) {
    IWICFormatConverter* straight = convert(target, false);
    if (!straight) return false;
    PixelLock lock;
    // The write lock sets PIXELS_CHANGED and drops the device bitmap, so current is re-derived
    // from the drawn pixels at its next use.
    bool ok = bitmap_lock(b, b->width, b->height, true, &lock);
    WICRect rect = {0, 0, INT(b->width), INT(b->height)};
    // The buffer size reaches the end of the last row, measured with the lock's stride.
    ok = ok && SUCCEEDED(straight->CopyPixels(&rect, lock.stride * 4, lock.stride * 4 * (b->height - 1) + b->width * 4,
                                              reinterpret_cast<BYTE*>(lock.pixels)));
    if (lock.token) bitmap_unlock(b, &lock);
    straight->Release();
    return ok;
}

}  // namespace tev::os
