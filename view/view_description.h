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

}  // namespace tev::view
