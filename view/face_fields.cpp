// The GUI prototypes' field positions (generated from gui/faces.tev) checked
// against the prototypes start-up made: a back end that reads a face by
// position must never read the wrong facet.
#include "view/face_fields.h"
#include <cstdio>
#include "datatypes/object.h"
#include "interpreter/interpreter.h"
#include "runtime/context_table.h"
#include "runtime/fatal.h"
#include "runtime/symbols.h"

namespace tev::view {

static_assert(FACE_FIELD_COUNT == 25 && FONT_FIELD_COUNT == 11 && PARA_FIELD_COUNT == 8 && SCROLLER_FIELD_COUNT == 8,
              "the prototypes' field counts are part of the back ends' contract");

namespace {

// The field at `position` of `proto` is `name`: its slot is that position.
bool at_position(const Cell* proto, const char* const* names, int count) {
    NodeRef ctx = object_context(proto);
    if (context_word_count(ctx) < uint32_t(count)) return false;
    for (int n = 0; n < count; ++n)
        if (context_find_symbol(ctx, symbol_from_cstring(names[n]), true) != n) return false;
    return true;
}

}  // namespace

bool prototype_fields_hold(const char** wrong) {
    struct Proto {
        const char* word;
        const char* const* names;
        int count;
    };
    const Proto protos[] = {
        {"face!", face_field_names, FACE_FIELD_COUNT},
        {"font!", font_field_names, FONT_FIELD_COUNT},
        {"para!", para_field_names, PARA_FIELD_COUNT},
        {"scroller!", scroller_field_names, SCROLLER_FIELD_COUNT},
    };
    for (const Proto& p : protos) {
        Cell w = word_from_cstring(p.word);
        const Cell* proto = word_value_plain(&w);
        if (!proto || !cell_is(proto, T_OBJECT) || !at_position(proto, p.names, p.count)) {
            *wrong = p.word;
            return false;
        }
    }
    return true;
}

void check_prototype_fields() {
    const char* wrong = nullptr;
    if (prototype_fields_hold(&wrong)) return;
    std::fprintf(stderr, "the fields of %s are not where the back ends read them\n", wrong);
    report_runtime_error(RT_ASSERTION_FAILED, 0);
}

}  // namespace tev::view
