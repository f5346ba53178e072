// Base faces as plain descriptions for the back end's own painting and
// placing (where no renderer draws them, a layered base's window, a caret),
// read here by the face model's positions.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include "runtime/cell.h"
#include "view/backend.h"

namespace tev::view {

// What a face shows under its `draw` block: its colour, its image
// stretched over it and its text (a renderer draws any face's but a
// window's; without a renderer only a base's is painted).
struct FacePaint {
    std::optional<DrawColor> color;  // `color` when a tuple
    // `image` when an image!: a handle the renderers take, valid until the
    // next allocation (the face keeps the image meanwhile).
    const Cell* image = nullptr;
    bool has_size = false;           // `size` when a pair! or point2D!
    double width = 0, height = 0;
    bool has_text = false;           // `text` is a string!
    bool base = false, window = false;  // its `type` is `base`, `window`
};
FacePaint face_paint_of(const Cell* face);
// The face's text as the platform paints it in its box: text, font (with
// the natives it keeps), para and size.
TextSpec painted_text_of(const Cell* face);

// The draw dialect's `text` and the faces' painting: a string! in the
// drawing's font, or a face's text described for the renderer (its colour
// over its size first; a rich-text face that keeps its layout laid out again
// when stale and handed over as kept). The natives made for the face's font
// are kept in it. False when the renderer could not draw it, or a kept
// layout could not be made. `text` is rooted; raises as a rich-text face's
// runs do (draw-invalid).
bool draw_text_of(Renderer& renderer, DrawPoint at, const Cell* text);
// The draw dialect's `font`: the renderer's font for the strings drawn
// next, with the natives made for it kept in the font (rooted).
void set_drawing_font(Renderer& renderer, const Cell* font);

// A paint that ran out of memory (an image the drawing could not take),
// printed as a bad command is.
void print_paint_out_of_memory();
// `system/view/GPU?`: false asks the platform for its software device.
bool gpu_wanted();

// Where a face is and whether it shows, as its window follows it.
struct FacePlace {
    bool has_offset = false;
    double x = 0, y = 0;
    bool has_size = false;
    double width = 0, height = 0;
    // `visible?` and `enabled?` when a logic!, else nothing.
    std::optional<bool> visible, enabled;
    uint32_t caret_target = 0;       // the window of the face its `options` name as `caret:`, 0 for none
};
FacePlace face_place_of(const Cell* face);
// The same of the face of a view's id; nothing is given for an id whose face has gone.
FacePlace face_place_of_id(uint32_t face_id);
// The face has a `draw` block.
bool face_draws(const Cell* face);

// ---- the same by face id (view/face_ids.h), for a back end, which names a
// face only by the id its window keeps: an id whose face has gone paints nothing

// The face's paint description into *out; false when the id names no face.
// The image handle is valid until the next allocation (the face keeps it).
bool face_paint_of(uint32_t face_id, FacePaint* out);
// The face's text as painted_text_of gives it; empty for an id gone.
TextSpec painted_text_of(uint32_t face_id);
// The face has a `draw` block.
bool face_id_draws(uint32_t face_id);
// What paint_face did: `no_block` leaves the back end to send the face a
// `drawing` event when it wants one.
enum class FacePainted : uint8_t { gone, stopped, drawn, no_block };
// The face painted into a drawing the back end has open on its window, over
// its colour, which the back end lays first (its renderer clears to it): its
// image over its size, but for a window its text in its font, then its
// `draw` block, a bad command printed (no script waits for a paint). An
// image the drawing could not take is printed as no-memory and stops it.
FacePainted paint_face(Renderer& renderer, uint32_t face_id);

// Every face at any depth of the face's `pane` that has a native view, in
// order, parents before their faces: `fn` gets its window, where it is and
// the face itself (held for the call, for what the back end hands on to the
// view layer). `face` is held by the caller; `fn` may allocate.
void each_viewed_face_below(const Cell* face,
                            const std::function<void(uint32_t window, const FacePlace&, const Cell* face)>& fn);
// The same below the face of `face_id` (nothing for an id gone), for a back
// end, which gets each window and where it is.
void each_view_below(uint32_t face_id, const std::function<void(uint32_t window, const FacePlace&)>& fn);

// Holds a face on the value stack while the back end works with it (a
// paint may run a script that unviews it, which drops the window's own
// hold): the back end never touches the stack itself.
class HeldFace {
public:
    explicit HeldFace(const Cell* face);
    // The face of a view's id; none when the id's face has gone (found() false).
    explicit HeldFace(uint32_t face_id);
    bool found() const { return !cell_is(held_, T_NONE); }
    ~HeldFace();
    HeldFace(const HeldFace&) = delete;
    HeldFace& operator=(const HeldFace&) = delete;
    const Cell* get() const { return held_; }

private:
    Cell* mark_;
    Cell* held_;
};

}  // namespace tev::view
