// Internal consistency checks: the shape every cell type's payload must have.
#include "runtime/check.h"
#include <cstdio>
#include "runtime/cell.h"
#include "runtime/fatal.h"
#include "runtime/memory.h"
#include "runtime/symbols.h"

#if TEV_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace tev {

// Declared noreturn in check.h: it writes the message, and under the address sanitizer a stack
// trace, then ends the process through runtime error RT_ASSERTION_FAILED, reported at the caller's
// address.
void check_failed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "*** internal check failed: %s (%s:%d)\n", what, file, line);
#if TEV_ASAN
    __sanitizer_print_stack_trace();
#endif
    // Flushed first so that the line reaches standard error before the process ends.
    std::fflush(stderr);
    report_runtime_error(RT_ASSERTION_FAILED, TEV_CALLER_ADDRESS());
}

// The layouts mirror the collector's marking (runtime/memory.cpp): the words it
// follows as nodes are exactly the ones checked here.
namespace {

// A node word that must name a live buffer which knows it as its node.
bool live_node(uint32_t node) { return node && node_is_live(node) && node_buffer(node)->node == node; }
// Zero is accepted where a word may name no node yet, such as a text with no conversion cache.
bool live_or_none(uint32_t node) { return node == 0 || live_node(node); }

// The first fault found, or nullptr: the buffer must be live, then its unit must fit the type
// family, with cells for lists, 1, 2 or 4 bytes for text, and bytes for binary! and bitset!.
const char* series_fault(const Cell* c, TypeId t) {
    if (!live_node(series_node(c))) return "a series cell without a live buffer";
    // The unit is read only once the node is known to be live.
    uint32_t unit = node_buffer(series_node(c))->unit();
    if (type_is_list(t) && unit != sizeof(Cell)) return "a list whose buffer does not hold cells";
    if (type_is_string(t)) {
        if (unit != 1 && unit != 2 && unit != 4) return "a text whose buffer unit is not 1, 2 or 4";
        if (!live_or_none(text_cache_node(c))) return "a text whose cache word is not a node";
    }
    if ((t == T_BINARY || t == T_BITSET) && unit != 1) return "a byte series whose buffer unit is not 1";
    return nullptr;
}

}  // namespace

// Checks run in order: type range, series and bitset!, then words, then the switch. Any type the
// switch does not name passes.
const char* cell_fault(const Cell* c) {
    TypeId t = cell_type(c);
    if (t == T_NONE_ID || t > T_MAX_ID) return "a cell whose type is no datatype";
    // bitset! is sent here even though its series test is not checked first, so it gets the
    // byte-series unit check.
    if (type_is_series(t) || t == T_BITSET) return series_fault(c, t);
    if (type_is_word(t)) {
        uint32_t symbol = uint32_t(word_symbol(c));
        // Symbol ids run from 1 to symbol_count(), so 0 is rejected.
        if (symbol == 0 || symbol > symbol_count()) return "a word without a symbol";
        if (!live_or_none(word_context(c))) return "a word bound to no context";
        return nullptr;
    }
    switch (t) {
    case T_DATATYPE:
        return c->w1 >= T_DATATYPE && c->w1 <= T_MAX_ID ? nullptr : "a datatype! naming no datatype";
    case T_LOGIC:
        return c->w1 <= 1 ? nullptr : "a logic! that is neither true nor false";
    case T_OBJECT: case T_ERROR:
        return live_node(object_context(c)) && live_or_none(object_handlers(c)) ? nullptr : "an object without a live context";
    case T_PORT:
        // Unlike object! and error!, a port may still have context 0.
        return live_or_none(object_context(c)) && live_or_none(object_handlers(c)) ? nullptr : "a port without a live context";
    case T_MAP:
        return live_node(c->w2) && live_or_none(c->w3) ? nullptr : "a map without a live buffer";
    case T_EVENT:
        // A made event's word 2 is its field block; a live one's is a record id.
        if (!(c->header & 0x1000) || c->w2 == 0) return nullptr;
        return live_node(c->w2) && node_buffer(c->w2)->unit() == sizeof(Cell) ? nullptr
                                                                            : "a made event whose field block is no node";
    case T_FUNCTION: case T_ROUTINE:
        // Each of the three payload words is either 0 or a live node.
        return live_or_none(c->w1) && live_or_none(c->w2) && live_or_none(c->w3) ? nullptr
                                                                                  : "a function whose parts are no nodes";
    default:
        return nullptr;
    }
}

void cell_check(const Cell* c, const char* file, int line) {
    const char* fault = cell_fault(c);
    if (!fault) return;
    // snprintf cuts the message at 199 characters, so a long fault text is truncated but never
    // overruns the buffer.
    char what[200];
    // The type name is printed only for ids from 1 to T_MAX_ID; any other id prints as "?".
    std::snprintf(what, sizeof what, "%s (type %s, words %08x %08x %08x %08x)", fault,
                  cell_type(c) && cell_type(c) <= T_MAX_ID ? datatype_name(cell_type(c)) : "?", c->header, c->w1,
                  c->w2, c->w3);
    check_failed(what, file, line);
}

}  // namespace tev
