/*
 * Storage for the autoload flag and hook declared in the header.
 */
#include "runtime/autoload.h"

namespace tev {

// Both start unset, so autoload answers false until start-up fills them.
bool autoload_pending = false;
bool (*autoload_hook)(int32_t symbol) = nullptr;

}  // namespace tev
