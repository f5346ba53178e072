// `to image!` of a face (see face_capture.h).
#include "view/face_capture.h"
#include <cmath>
#include "datatypes/image.h"
#include "datatypes/pair.h"
#include "datatypes/point_common.h"
#include "datatypes/tuple.h"
#include "runtime/value_stack.h"
#include "view/backend.h"
#include "view/draw/draw_dialect.h"
#include "view/face_model.h"

namespace tev::view {

namespace {

// The facets `face?` asks for: an object made otherwise is no face.
bool has_face_facets(const Cell* object) {
    for (FaceField f : {FACE_TYPE, FACE_OFFSET, FACE_SIZE, FACE_PARENT, FACE_PANE, FACE_STATE, FACE_PARA, FACE_FONT,
                        FACE_ACTORS})
        if (!face_field(object, f)) return false;
    return true;
}

// A pair! or point2D! facet as two numbers; false for anything else.
bool facet_xy(const Cell* v, double* x, double* y) {
    if (v && cell_is(v, T_PAIR)) {
        *x = pair_x(v);
        *y = pair_y(v);
        return true;
    }
    if (v && cell_is(v, T_POINT2D)) {
        *x = point_coord(v, 0);
        *y = point_coord(v, 1);
        return true;
    }
    return false;
}

// A side of an image: a logical length rounded, nothing below 0 or past what an image! holds.
uint32_t side(double v) {
    if (!(v > 0)) return 0;
    return v >= double(os::IMAGE_SIDE_MAX) ? os::IMAGE_SIDE_MAX : uint32_t(std::lround(v));
}

// The face's `color` as a pixel word; opaque white without a tuple.
uint32_t color_word(const Cell* face) {
    const Cell* c = face_field(face, FACE_COLOR);
    if (!c || !cell_is(c, T_TUPLE)) return 0xFFFFFFFFu;
    uint8_t b[TUPLE_MAX];
    tuple_bytes(c, b);
    uint32_t alpha = tuple_count(c) >= 4 ? 255u - b[3] : 255u;
    return alpha << 24 | uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
}

CaptureRequest::Kind kind_of(const Cell* face) {
    using Kind = CaptureRequest::Kind;
    if (face_type_is(face, "camera")) return Kind::camera;
    if (face_type_is(face, "screen")) return Kind::screen;
    if (face_type_is(face, "window")) return Kind::window;
    return Kind::control;
}

// A base face drawn afresh: its `draw` block into an image of its size
// filled with its colour, as the face paints itself over its background.
void draw_afresh(const Cell* face, const CaptureRequest& r, Cell* out) {
    StackScope scope;
    Cell* image = image_push_filled(r.width, r.height, r.color);
    const Cell* draw = face_field(face, FACE_DRAW);
    if (draw && cell_is(draw, T_BLOCK) && image_pixel_count(image)) {
        Cell* cmds = stack_push_copy(draw);
        DrawTarget target;
        target.image = image;
        RendererLease lease = backend().renderer_for(target);
        draw_commands(*lease.renderer, cmds, DrawOptions{});
    }
    *out = *image;
}

}  // namespace

bool face_to_image(const Cell* face, Cell* out) {
    if (!has_face_facets(face)) return false;
    StackScope scope;
    set_none(out);
    CaptureRequest r;
    r.kind = kind_of(face);
    double w = 0, h = 0;
    facet_xy(face_field(face, FACE_SIZE), &w, &h);
    r.width = side(w);
    r.height = side(h);
    r.color = color_word(face);
    if (face_type_is(face, "base")) {
        draw_afresh(face, r, out);
        return true;
    }
    if (!face_window_handle(face, &r.handle) || !backend().capture) return true;
    if (r.kind == CaptureRequest::Kind::screen) {
        // A screen's offset is in pixels already; its size is logical, at the scale in its `data`.
        double x = 0, y = 0, scale = 1;
        facet_xy(face_field(face, FACE_OFFSET), &x, &y);
        const Cell* data = face_field(face, FACE_DATA);
        if (data && cell_is(data, T_FLOAT) && get_float(data) > 0) scale = get_float(data);
        r.x = int32_t(x);
        r.y = int32_t(y);
        r.width = side(w * scale);
        r.height = side(h * scale);
    }
    CapturedImage pixels;
    if (!backend().capture(r, &pixels)) return true;
    if (pixels.pixels.size() < size_t(pixels.width) * pixels.height) return true;
    *out = *image_push_from_memory(pixels.pixels.data(), pixels.width, pixels.height, pixels.opaque);
    return true;
}

}  // namespace tev::view
