// A facet's bit in a face's change mask (`state/2`), which the back ends
// get as plain data with an update (ViewChanges): the facets of a face are
// its first FACE_FIELD_COUNT fields, and each one's bit is its position. The
// GUI's Tev code has the same bits from the same list (`facet-bits`).
#pragma once
#include <cstdint>
#include "face_fields_generated.h"

namespace tev::view {

constexpr uint32_t facet_bit(FaceField field) { return 1u << field; }
static_assert(FACE_FIELD_COUNT <= 32, "a face's change mask holds one bit per facet in 32 bits");

}  // namespace tev::view
