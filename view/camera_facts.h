// A camera face as plain data for its view, and what the view reports back
// (the devices found, the stream's ratio, a frame), written into the face
// here by the face model's positions, so the back end reads no face.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "runtime/cell.h"
#include "view/backend.h"

namespace tev::view {

// The camera's `selected` as a CameraSelection (view/backend.h).
CameraSelection camera_selection_of(const Cell* face);

// Reports. `face` is the camera's face as the back end keeps it (held by the
// back end for the call); each is held on the value stack while it allocates.
//
// The devices found: `data` becomes a new block of their names, in order.
void camera_devices_found(const Cell* face, const std::vector<std::u32string>& names);
// The running stream's width / height goes into `ratio` when that is a float!.
void camera_ratio_found(const Cell* face, double ratio);
// A frame arrived: it becomes the face's `image` when that is none. A frame
// the image store cannot hold is dropped (no error leaves a window's
// message); false when nothing was written.
bool camera_frame_arrived(const Cell* face, const CapturedImage& frame);
// The two reports above of the face of a view's id (nothing for an id whose face has gone).
void camera_devices_found(uint32_t face_id, const std::vector<std::u32string>& names);
void camera_ratio_found(uint32_t face_id, double ratio);
bool camera_frame_arrived(uint32_t face_id, const CapturedImage& frame);

}  // namespace tev::view
