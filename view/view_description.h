// Faces as plain descriptions for the back ends' views (view/backend.h:
// ViewSpec, ViewChanges, FacetChange), read here by the face model's
// positions.
#pragma once
#include <cstdint>
#include "runtime/cell.h"
#include "view/backend.h"

namespace tev::view {

// Every facet a ViewSpec describes, of a face (rooted) with a view or about
// to get one under `parent`.
ViewSpec view_spec_of(const Cell* face, uint32_t parent = 0);
// The facets of `changed` (the face's change mask) and what names the view.
ViewChanges view_changes_of(const Cell* face, uint32_t changed);
// The same of the face of a view's id (a back end that makes the view again,
// or reads its facets back); false when the id's face has gone.
bool view_spec_of_id(uint32_t face_id, uint32_t parent, ViewSpec* out);
bool view_changes_of_id(uint32_t face_id, uint32_t changed, ViewChanges* out);
// on-change-facet's arguments (owner word target action new index part,
// rooted) as the change the owner's view follows itself; false when it
// follows none (the owner is then brought up to date as a whole).
bool facet_change_of(const Cell* args, FacetChange* out);
// The value after the word `key` in an `options` block, or nullptr.
const Cell* option_of(const Cell* options, const char* key);
// A scroller starts at its top with a page of its `selected` ratio, 10%
// when that is no number: its face says so before its view is made.
void scroller_made(const Cell* face);
// The timer period of a `rate` in milliseconds, 0 for a rate that stops the
// timer: an integer n > 0 is n ticks a second, a positive time! its period
// (held to the longest a timer takes); 0, negative rates, a zero time and
// any other value (none) stop it.
uint32_t rate_interval_ms(const Cell* rate);
// A `selected` read as a scroller ratio (integer!, float!, percent!, held to
// 0-1, NaN 0); false for anything else.
bool scroller_ratio(const Cell* selected, double* out);
// The error a `window` face's menu bar cannot be made for (a block that
// holds itself, nests too deep or has more entries than menu ids), raised
// before its view is made or brought up to date; nothing for another face.
void check_menu_bar(const Cell* face);
// The values a list shows: string!, file!, url!, tag!, email!, ref!.
bool string_like(const Cell* v);
// The error an `options` block's `cursor` cannot be made for (an image! of
// no pixels), raised before the view is made or brought up to date.
void check_cursor(const Cell* face);
// An image!'s pixels as plain data; false (and *out empty) for none.
bool image_pixels_of(const Cell* image, ImageSpec* out);

// What a face's `image` holds, as a button's image list sees it: one
// image, or a block whose values are images, sizes or anything else.
struct ImageValue {
    enum Kind { image, size, other } kind = other;
    int32_t width = 0, height = 0;  // of an image, or the size a pair! gives
};

// The image list a button gets: `entries` images of width x height (0
// entries: none), entry i drawn from value `source[i]` of the block (0 for a
// single image), scaled to the list's size.
struct ButtonImages {
    uint32_t entries = 0;
    int32_t width = 0, height = 0;
    uint32_t source[6] = {0, 0, 0, 0, 0, 0};
};

// One image gives one entry of its size; a block gives one entry when it
// holds one image (sized by a pair! as its second value when it has two
// values), else six, one per button state from its first six values, the
// states whose value is not an image taking the first image. A block whose
// first value is not an image, and an image of no pixels, give none.
ButtonImages button_images(const ImageValue* values, uint32_t count, bool is_block);

}  // namespace tev::view
