// A camera face as plain data and what its view reports (see camera_facts.h).
#include "view/camera_facts.h"
#include "datatypes/block.h"
#include "datatypes/image.h"
#include "datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/value_stack.h"
#include "view/face_ids.h"
#include "view/face_model.h"

namespace tev::view {

// A face without a `selected` field gives the default selection. A value that is neither none nor
// an integer also leaves the kind at its default.
CameraSelection camera_selection_of(const Cell* face) {
    CameraSelection out;
    const Cell* sel = face_field(face, FACE_SELECTED);
    if (!sel) return out;
    if (cell_is(sel, T_NONE)) out.kind = CameraSelection::Kind::none;
    if (cell_is(sel, T_INTEGER)) {
        out.kind = CameraSelection::Kind::device;
        // The 1-based `selected` becomes a 0-based device index, so `selected` 3 gives index 2.
        // The subtraction is done in int64_t, so 0 gives -1.
        out.index = int64_t(get_integer(sel)) - 1;
    }
    return out;
}

void camera_devices_found(const Cell* face, const std::vector<std::u32string>& names) {
    StackScope scope;
    // The copy keeps the face rooted while the block and strings below allocate. Its fields are
    // read only afterwards.
    Cell* held = stack_push_copy(face);
    Cell* block = stack_push();
    block_make(block, uint32_t(names.size()));
    // One stack slot is remade for each name and appended in turn, so the block keeps the vector's
    // order.
    Cell* name = stack_push();
    for (const std::u32string& n : names) {
        string_make(name, uint32_t(n.size()));
        for (char32_t c : n) string_append_codepoint(name, uint32_t(c));
        block_append(block, name);
    }
    // The `data` field is found through the held copy after every allocation. A face without that
    // field is left as it was.
    if (Cell* data = face_field(held, FACE_DATA)) *data = *block;
}

void camera_ratio_found(const Cell* face, double ratio) {
    Cell* field = face_extra_named(face, "ratio");
    // The ratio is written only into an existing `ratio` that is already a float!. Otherwise the
    // report is dropped.
    if (field && cell_is(field, T_FLOAT)) set_float(field, ratio);
}

void camera_devices_found(uint32_t face_id, const std::vector<std::u32string>& names) {
    StackScope scope;
    Cell* face = stack_push();
    // An id whose face has gone leaves the slot unused, and nothing is written.
    if (face_of_id(face_id, face)) camera_devices_found(face, names);
}

void camera_ratio_found(uint32_t face_id, double ratio) {
    StackScope scope;
    Cell* face = stack_push();
    if (face_of_id(face_id, face)) camera_ratio_found(face, ratio);
}

bool camera_frame_arrived(const Cell* face, const CapturedImage& frame) {
    const Cell* current = face_field(face, FACE_IMAGE);
    // A frame is taken only while `image` is none, so a frame not yet taken is never overwritten.
    // Zero width or height is dropped before anything allocates.
    if (!current || !cell_is(current, T_NONE) || !frame.width || !frame.height) return false;
    StackScope scope;
    Cell* held = stack_push_copy(face);
    const Cell* image = nullptr;
    try {
        // A language error from the image store drops this frame and returns false. The stack
        // scope unwinds what was pushed.
        image = image_push_from_memory(frame.pixels.data(), frame.width, frame.height, frame.opaque);
    } catch (const LanguageThrow&) {
        return false;
    }
    // The field is looked up again after the image's allocation, through the held copy.
    Cell* field = face_field(held, FACE_IMAGE);
    if (field) *field = *image;
    return field != nullptr;
}

bool camera_frame_arrived(uint32_t face_id, const CapturedImage& frame) {
    StackScope scope;
    Cell* face = stack_push();
    // The frame is handled only when the id still names a face.
    return face_of_id(face_id, face) && camera_frame_arrived(face, frame);
}

}  // namespace tev::view
