// The JSON and CSV codecs' fast paths (json-decode*, json-encode*, csv-split*,
// csv-join*), through which load-json, to-json, load-csv and to-csv reach the
// loader's one-pass readers and writers.
#pragma once
#include <span>
#include "interpreter/routine_entries.h"

namespace tev {

// Bound to their global words.
std::span<const RoutineDef> codec_routines();

}  // namespace tev
