// `to image!` of a face (see face_capture.h).
#include "view/face_capture.h"
#include <algorithm>
#include <cmath>
#include "datatypes/block.h"
#include "datatypes/image.h"
#include "datatypes/pair.h"
#include "datatypes/point_common.h"
#include "datatypes/tuple.h"
#include "os/image.h"
#include "runtime/context_table.h"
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

bool base_like(const Cell* face) { return face_type_is(face, "base") || face_type_is(face, "rich-text"); }

// A base or rich-text face drawn afresh into an image of its size filled
// with `background`, as the face paints itself: a rich-text face its text
// (laid out with its style runs), then either its `draw` block. Pushed.
Cell* push_drawn_afresh(const Cell* face, uint32_t width, uint32_t height, uint32_t background) {
    Cell* image = image_push_filled(width, height, background);
    if (!image_pixel_count(image)) return image;
    StackScope scope;
    DrawTarget target;
    target.image = image;
    if (face_type_is(face, "rich-text")) {
        Cell* text = block_push_new(3);
        Cell word = word_from_cstring("text");
        block_append(text, &word);
        pair_make_in(text, 0, 0);
        block_append(text, face);
        RendererLease lease = backend().renderer_for(target);
        draw_commands(*lease.renderer, text, DrawOptions{});
    }
    const Cell* draw = face_field(face, FACE_DRAW);
    if (draw && cell_is(draw, T_BLOCK)) {
        Cell* cmds = stack_push_copy(draw);
        RendererLease lease = backend().renderer_for(target);
        draw_commands(*lease.renderer, cmds, DrawOptions{});
    }
    return image;
}

// `over` (an image!) blended onto the pixels at (x, y) in logical units,
// each of its pixels covering `scale` pixels there; what falls outside is cut.
void blend_onto(CapturedImage* px, const Cell* over, double x, double y, double scale) {
    os::Bitmap* bitmap = image_bitmap(over);
    uint32_t w = image_width(over), h = image_height(over);
    os::PixelLock lock;
    if (!bitmap || !w || !h || !os::bitmap_lock(bitmap, w, h, false, &lock)) return;
    int64_t left = std::lround(x * scale), top = std::lround(y * scale);
    int64_t right = std::lround((x + w) * scale), bottom = std::lround((y + h) * scale);
    for (int64_t dy = std::max<int64_t>(top, 0); dy < std::min<int64_t>(bottom, px->height); ++dy) {
        uint32_t sy = std::min(h - 1, uint32_t(double(dy - top) / scale));
        const uint32_t* row = lock.pixels + size_t(sy) * lock.stride;
        for (int64_t dx = std::max<int64_t>(left, 0); dx < std::min<int64_t>(right, px->width); ++dx) {
            uint32_t src = row[std::min(w - 1, uint32_t(double(dx - left) / scale))];
            uint32_t& dst = px->pixels[size_t(dy) * px->width + size_t(dx)];
            uint32_t a = src >> 24;
            uint32_t mixed = 0;
            for (int shift : {0, 8, 16})
                mixed |= (((src >> shift & 0xFF) * a + (dst >> shift & 0xFF) * (255 - a) + 127) / 255) << shift;
            uint32_t da = px->opaque ? 255 : dst >> 24;
            dst = mixed | (a + (da * (255 - a) + 127) / 255) << 24;
        }
    }
    os::bitmap_unlock(bitmap, &lock);
}

// The base and rich-text faces of `face`'s pane tree, shown ones only, drawn
// afresh over the pixels at their offsets (logical, `ox` x `oy` the pane's
// origin). One without a colour shows what lies under it around its drawing.
void compose_bases(const Cell* face, double ox, double oy, CapturedImage* px) {
    for (uint32_t i = 0;; ++i) {
        StackScope scope;
        const Cell* pane = face_field(face, FACE_PANE);
        if (!pane || !cell_is(pane, T_BLOCK) || i >= block_length(pane)) return;
        Cell* child = stack_push_copy(block_at(pane, i));
        if (!cell_is(child, T_OBJECT) || !has_face_facets(child)) continue;
        const Cell* visible = face_field(child, FACE_VISIBLE_Q);
        if (visible && cell_is(visible, T_LOGIC) && !get_logic(visible)) continue;
        double x = 0, y = 0, w = 0, h = 0;
        facet_xy(face_field(child, FACE_OFFSET), &x, &y);
        facet_xy(face_field(child, FACE_SIZE), &w, &h);
        if (base_like(child)) {
            const Cell* colour = face_field(child, FACE_COLOR);
            uint32_t background = colour && cell_is(colour, T_TUPLE) ? color_word(child) : 0;
            blend_onto(px, push_drawn_afresh(child, side(w), side(h), background), ox + x, oy + y, px->scale);
        }
        compose_bases(child, ox + x, oy + y, px);
    }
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
    if (base_like(face)) {
        *out = *push_drawn_afresh(face, r.width, r.height, r.color);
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
    if (pixels.draw_bases && r.kind != CaptureRequest::Kind::screen && r.kind != CaptureRequest::Kind::camera)
        compose_bases(face, 0, 0, &pixels);
    *out = *image_push_from_memory(pixels.pixels.data(), pixels.width, pixels.height, pixels.opaque);
    return true;
}

}  // namespace tev::view
