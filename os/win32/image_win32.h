// What the Windows renderer needs of the image store beyond os/image.h: the
// pixels as a premultiplied source, one device bitmap cached per store, and a
// premultiplied copy to draw into that is written back as straight pixels.
//
// Only the renderer calls these, on the GUI thread. The device bitmap belongs
// to the store from image_set_device_bitmap on; a write lock, a new drawing
// written back and image_drop_device_bitmaps release it.
#pragma once
#include <windows.h>
#include <wincodec.h>
#include <cstdint>
#include "os/image.h"

namespace tev::os {

// The pixels in premultiplied BGRA (owned by the store: do not release).
// Null when the system refuses.
IWICBitmapSource* image_premultiplied_source(Bitmap* bitmap);

// The premultiplied pixels scaled to width x height (the caller's reference), or null.
IWICBitmapSource* image_scaled_source(Bitmap* bitmap, uint32_t width, uint32_t height);

// The device bitmap made for the device of `generation`, or null (none made,
// or made for another device).
IUnknown* image_device_bitmap(Bitmap* bitmap, uint32_t generation);
// Keeps `device_bitmap` (one reference taken) for that device.
void image_set_device_bitmap(Bitmap* bitmap, IUnknown* device_bitmap, uint32_t generation);
// Releases the device bitmap of every store (the devices are made again).
void image_drop_device_bitmaps();

// A new premultiplied copy of the pixels to draw into (the caller's
// reference), or null; image_target_write_back puts it back as straight
// pixels and drops what was derived from the old ones.
IWICBitmap* image_target_begin(Bitmap* bitmap);
bool image_target_write_back(Bitmap* bitmap, IWICBitmap* target);

}  // namespace tev::os
