// Reading `system/view` and its fields from C++ by name.
#include "view/view_access.h"
#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "datatypes/object.h"
#include "interpreter/interpreter.h"
#include "runtime/autoload.h"
#include "runtime/context_table.h"
#include "runtime/symbols.h"

namespace tev::view {

Cell* object_field_named(const Cell* object, const char* name) {
    if (!cell_is(object, T_OBJECT)) return nullptr;
    return object_field(object, symbol_from_cstring(name));
}

bool view_object(Cell* out) {
    // The GUI engine is made on its first use, this one included.
    if (autoload_pending) autoload(symbol_from_cstring("view"));
    Cell sys = word_from_cstring("system");
    const Cell* system = word_value_plain(&sys);
    if (!system) return false;
    const Cell* v = object_field_named(system, "view");
    if (!v || !cell_is(v, T_OBJECT)) return false;
    *out = *v;
    return true;
}

bool view_object_field(const char* name, Cell* out) {
    Cell view;
    if (!view_object(&view)) return false;
    const Cell* f = object_field_named(&view, name);
    if (!f) return false;
    *out = *f;
    return true;
}

}  // namespace tev::view
