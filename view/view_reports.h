// What a back end finds a view to hold while it makes or updates it, and
// that the face must then say too: reported as plain facts about a native
// view (its handle value) and written into the face by the view routine
// once the entry has returned, by one rule for every back end.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace tev::view {

// ------------------------------------------------------------------ reported by a back end

// The view shows item `selected` (from 1; -1 for none): a list that was
// given no integer, a tab panel's selection held to its tabs.
void selected_reported(uint32_t window, int32_t selected);
// The view was shown (or hidden) as its face came into (or left) a pane.
void shown_reported(uint32_t window, bool visible);
// The view needs more room than it was given (a calendar shows a whole
// month): its size in logical units.
void size_reported(uint32_t window, double width, double height);
// The view shows another date than its `data` asked for (a calendar holds
// its years to a range, or refused the date): the date it shows.
void date_reported(uint32_t window, int32_t year, int32_t month, int32_t day);

// The view was made anew (what a window cannot change once made): the face's
// `state` takes the new window's handle value.
void remade_reported(uint32_t window, uint32_t fresh);

// ------------------------------------------------------------------ written by the view layer

// The facts reported for `window` written into `face` (rooted), the face
// that view has or is getting.
void write_reported(const Cell* face, uint32_t window);
// Drops every fact still pending: after the routine wrote what it follows,
// or when the entry raised.
void drop_reported();

}  // namespace tev::view
