// The common facet changes of faces done in C++: most assignments to a face
// (every one a layout makes, and those to faces not yet shown) need no more
// than ownership moves and a bit in the change mask, and interpreting the
// face's handlers for them cost fifty times the assignment itself. Each
// shortcut below first decides, changing nothing, whether the face's own
// handler would do more than it can (debug output, reactions, pane, font, para
// and text links, images, a live view to update); only then does it act, in
// the handler's order, so what a script sees is the same either way. A
// scroller's handler, which only tells the platform of changes while its face
// has a view, is done here whole.
#include "view/face_changes.h"
#include <initializer_list>
#include "datatypes/block.h"
#include "datatypes/callable.h"
#include "datatypes/object.h"
#include "datatypes/string.h"
#include "interpreter/interpreter.h"
#include "loader/lexer.h"
#include "runtime/context_table.h"
#include "runtime/memory.h"
#include "runtime/ownership.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "view/face_model.h"
#include "view/view_access.h"

namespace tev::view {

namespace {

// face!'s two handlers and scroller!'s on-change*: objects made from them
// hold copies that share each one's context, by which they are known. Rooted,
// so that the nodes are never reused.
enum Handler { FACE_CHANGE, FACE_DEEP_CHANGE, SCROLLER_CHANGE, HANDLER_COUNT };
Cell face_handlers[HANDLER_COUNT];
bool registered = false;

// A field read by its word, its slot remembered: the word still at that slot
// means the field is still there, so most reads are one comparison.
struct FieldRef {
    int32_t symbol = 0;
    uint32_t slot = 0;

    const Cell* in(NodeRef ctx) {
        if (slot < context_word_count(ctx) && word_symbol(context_word_at(ctx, slot)) == symbol)
            return context_values(ctx) + slot;
        int32_t found = context_find_symbol(ctx, symbol, true);
        if (found < 0) return nullptr;
        slot = uint32_t(found);
        return context_values(ctx) + slot;
    }
    const Cell* of(const Cell* object) { return cell_is(object, T_OBJECT) ? in(object_context(object)) : nullptr; }
};

struct Symbols {
    FieldRef system, view, debug, auto_sync, reactivity, relations, platform, update_view, update_scroller, scalar;
    int32_t field = 0, text = 0, rich_text = 0, window = 0, screen = 0;  // face types, as their aliases resolve
} sym;

bool is_face_handler(const Cell* fn, int which) {
    return registered && cell_is(fn, T_FUNCTION) && cell_is(&face_handlers[which], T_FUNCTION) &&
           function_context(fn) == function_context(&face_handlers[which]);
}

const Cell* system_field(FieldRef& object, FieldRef& field) {
    const Cell* system = sym.system.in(global_context());
    return system ? field.of(object.of(system)) : nullptr;
}

// `system/view/debug?`, which makes the handlers print every change.
bool debugging() {
    const Cell* d = system_field(sym.view, sym.debug);
    return !d || is_truthy(d);
}

// Whether a reaction may depend on the face: the handler runs the reactive
// check only while a relation is recorded.
bool reactions_recorded() {
    const Cell* r = system_field(sym.reactivity, sym.relations);
    return !r || !cell_is(r, T_BLOCK) || block_length(r) != 0;
}

// Values the handler does nothing with but store (no ownership, no image).
bool inert(const Cell* v) {
    switch (cell_type(v)) {
    case T_NONE: case T_LOGIC: case T_INTEGER: case T_FLOAT: case T_PERCENT: case T_PAIR: case T_POINT2D:
    case T_POINT3D: case T_TUPLE: case T_WORD: case T_LIT_WORD: case T_CHAR: case T_TIME: case T_DATE:
    case T_ISSUE: case T_MONEY:
        return true;
    default:
        return false;
    }
}

// Values whose ownership moves with the facet and nothing more.
bool ownable(const Cell* v) { return cell_is(v, T_BLOCK) || cell_is(v, T_STRING) || cell_is(v, T_OBJECT); }

bool is_point_like(const Cell* v) { return cell_is(v, T_PAIR) || cell_is(v, T_POINT2D); }

// `old = new` for a size or offset, when the answer is plain: 1 equal,
// 0 unequal, -1 when only the language's `=` can tell.
int same_extent(const Cell* a, const Cell* b) {
    if (cell_is(a, T_NONE) || cell_is(b, T_NONE)) return cell_type(a) == cell_type(b) ? 1 : is_point_like(a) || is_point_like(b) ? 0 : -1;
    if (cell_type(a) != cell_type(b) || !is_point_like(a)) return -1;
    return compare_cells(a, b, CMP_EQUAL) == 0 ? 1 : 0;
}

// The face's type is one of the words (their symbols, interned at registration).
bool type_among(const Cell* face, std::initializer_list<int32_t> types) {
    const Cell* t = face_field(face, FACE_TYPE);
    if (!t || !type_is_word(cell_type(t))) return false;
    int32_t s = symbol_resolve_alias(word_symbol(t));
    for (int32_t x : types)
        if (s == x) return true;
    return false;
}

// A routine of `system/view/platform` when it holds one that can be called.
const Cell* platform_routine(FieldRef& name) {
    const Cell* platform = system_field(sym.view, sym.platform);
    const Cell* fn = platform ? name.of(platform) : nullptr;
    return fn && (cell_is(fn, T_ROUTINE) || cell_is(fn, T_FUNCTION)) ? fn : nullptr;
}

// Calls it (checked by the caller) with one or two arguments, as the
// handler's code would, its errors going on from the change.
void call_platform(FieldRef& name, const Cell* arg1, const Cell* arg2) {
    StackScope scope;
    Cell* args = stack_push_copy(arg1);
    if (arg2) stack_push_copy(arg2);
    Cell* word = stack_push();
    *word = word_from_symbol(name.symbol);
    Cell* fn = stack_push_copy(platform_routine(name));
    call_with_args(fn, args, arg2 ? 2 : 1, word);
    if (pending_exit) exit_as_exception();
}

// A text set on a field or text face makes its data the text's loaded value
// when the text scans as one of the accepted types. Without options the
// accepted ones are scalar!'s, and a text that scans as none of them (a
// word, a string, nothing) leaves the data none: true for such a text. Any
// other case (options that may name sync types or a default, or a text that
// loads) is the handler's. Scanning allocates but changes nothing.
bool text_leaves_no_data(const Cell* face, const Cell* text) {
    const Cell* options = face_field(face, FACE_OPTIONS);
    if (!options || !cell_is(options, T_NONE)) return false;
    if (!cell_is(text, T_STRING) || string_length(text) == 0) return true;
    const Cell* scalar = sym.scalar.in(global_context());
    if (!scalar || !cell_is(scalar, T_TYPESET)) return false;
    uint64_t accepted = typeset_cell_mask(scalar);
    StackScope scope;
    Cell* type = stack_push();
    TranscodeArgs args;
    args.src = text;
    args.scan = true;
    transcode_call(type, args);
    if (cell_is(type, T_NONE)) return true;
    return cell_is(type, T_DATATYPE) && !(accepted & (1ull << get_datatype(type)));
}

// What `show` does for a shown face with automatic synchronisation on is
// only its own update when the face has no children to show, no window to
// show and no queued changes to replay.
bool shown_alone(const Cell* face, const Cell* state) {
    const Cell* pane = face_field(face, FACE_PANE);
    if (!pane || is_truthy(pane) || type_among(face, {sym.window, sym.screen})) return false;
    if (block_length(state) < 3) return true;
    const Cell* queue = block_at(state, 2);
    return !cell_is(queue, T_BLOCK) || block_length(queue) == 0;
}

bool face_changed(const Cell* face, const Cell* word, const Cell* old_value,
                  const Cell* new_value) {
    if (debugging()) return false;
    int facet = face_field_of_word(face, word);
    if (facet < 0) return false;
    if (facet == FACE_STATE || facet == FACE_EXTRA) return true;
    if (facet == FACE_SIZE || facet == FACE_OFFSET) {
        int same = same_extent(old_value, new_value);
        if (same < 0) return false;
        if (same) return true;
    }
    // Facets whose handler links, loads or picks something stay the handler's.
    bool clears_data = false;
    switch (facet) {
    case FACE_PANE: case FACE_FONT: case FACE_PARA: case FACE_SELECTED:
        return false;
    case FACE_TEXT: case FACE_DATA:
        if (type_among(face, {sym.field, sym.text})) {
            if (facet == FACE_DATA || !text_leaves_no_data(face, new_value)) return false;
            clears_data = true;
        }
        break;
    default:
        break;
    }
    bool old_owned = ownable(old_value), new_owned = ownable(new_value);
    if (!(old_owned || inert(old_value)) || !(new_owned || inert(new_value))) return false;
    if (reactions_recorded()) return false;
    const Cell* state = face_field(face, FACE_STATE);
    if (!state) return false;
    bool sync_now = false;
    if (is_truthy(state)) {
        if (!cell_is(state, T_BLOCK) || block_length(state) < 2 || ownership_node_owned(series_node(state)) ||
            !cell_is(block_at(state, 1), T_INTEGER))
            return false;
        if (is_truthy(block_at(state, 0))) {
            const Cell* sync = system_field(sym.view, sym.auto_sync);
            if (!sync) return false;
            sync_now = is_truthy(sync);
            if (sync_now && (!shown_alone(face, state) || !platform_routine(sym.update_view))) return false;
        }
    }
    // A rich-text face without a view is laid out afresh by the platform.
    bool lay_out = !is_truthy(state) && type_among(face, {sym.rich_text});
    if (lay_out && !platform_routine(sym.update_view)) return false;

    // Decided: the handler would move ownership and mark the facet, no more.
    bool same_pane = cell_is(old_value, T_BLOCK) && cell_is(new_value, T_BLOCK) &&
                     series_node(old_value) == series_node(new_value);
    if (!same_pane) {
        if (old_owned) ownership_unbind(old_value);
        bool kept_by_face = facet == FACE_EDGE || facet == FACE_ACTORS;
        if (new_owned && !kept_by_face) {
            ownership_unbind(new_value);
            ownership_bind(new_value, face, word);
        }
    }
    if (clears_data) set_none(face_field(face, FACE_DATA));  // stored quietly, as the handler does
    if (lay_out) {
        call_platform(sym.update_view, face, nullptr);
        return true;
    }
    state = face_field(face, FACE_STATE);  // the binding may have moved the face's values
    if (is_truthy(state)) {
        Cell* mask = block_at(state, 1);
        set_integer(mask, int32_t(uint32_t(get_integer(mask)) | facet_bit(FaceField(facet))));
        if (sync_now && get_integer(mask) != 0) {
            if (!update_view_directly(platform_routine(sym.update_view), face)) call_platform(sym.update_view, face, nullptr);
            else if (pending_exit) exit_as_exception();
        }
    }
    return true;
}

// scroller!'s on-change*: the platform hears of a change only while the face
// the scroller belongs to has a native view.
bool scroller_changed(const Cell* scroller, const Cell* word) {
    const Cell* parent = scroller_field(scroller, SCROLLER_PARENT);
    if (!parent) return false;
    if (!cell_is(parent, T_OBJECT)) return true;
    const Cell* state = face_field(parent, FACE_STATE);
    if (!state) return false;  // the handler's code raises the error
    if (!cell_is(state, T_BLOCK) || block_length(state) == 0 || !cell_is(block_at(state, 0), T_HANDLE)) return true;
    int32_t slot = context_find_symbol(object_context(scroller), word_symbol(word), true);
    if (slot < 0 || !platform_routine(sym.update_scroller)) return false;
    Cell field;
    set_integer(&field, slot);
    call_platform(sym.update_scroller, scroller, &field);
    return true;
}

bool change_shortcut(const Cell* obj, const Cell* handler, const Cell* word, const Cell* old_value,
                     const Cell* new_value) {
    if (is_face_handler(handler, FACE_CHANGE)) return face_changed(obj, word, old_value, new_value);
    if (is_face_handler(handler, SCROLLER_CHANGE)) return scroller_changed(obj, word);
    return false;
}

// A face's on-deep-change* does nothing for a face that has no view yet.
bool face_deep_changed(const Cell* owner, const Cell* handler, const Cell*) {
    if (!is_face_handler(handler, FACE_DEEP_CHANGE) || debugging()) return false;
    const Cell* state = face_field(owner, FACE_STATE);
    return state && !cell_is(state, T_BLOCK);
}

}  // namespace

void register_face_handlers() {
    if (!registered) {
        gc_add_root_cells(face_handlers, HANDLER_COUNT);
        sym.system.symbol = symbol_from_cstring("system");
        sym.view.symbol = symbol_from_cstring("view");
        sym.debug.symbol = symbol_from_cstring("debug?");
        sym.auto_sync.symbol = symbol_from_cstring("auto-sync?");
        sym.reactivity.symbol = symbol_from_cstring("reactivity");
        sym.relations.symbol = symbol_from_cstring("relations");
        sym.platform.symbol = symbol_from_cstring("platform");
        sym.update_view.symbol = symbol_from_cstring("update-view");
        sym.update_scroller.symbol = symbol_from_cstring("update-scroller");
        sym.scalar.symbol = symbol_from_cstring("scalar!");
        sym.field = symbol_resolve_alias(symbol_from_cstring("field"));
        sym.text = symbol_resolve_alias(symbol_from_cstring("text"));
        sym.rich_text = symbol_resolve_alias(symbol_from_cstring("rich-text"));
        sym.window = symbol_resolve_alias(symbol_from_cstring("window"));
        sym.screen = symbol_resolve_alias(symbol_from_cstring("screen"));
    }
    for (Cell& h : face_handlers) set_none(&h);
    Cell w = word_from_cstring("face!");
    const Cell* proto = word_value_plain(&w);
    if (proto && cell_is(proto, T_OBJECT)) {
        if (const Cell* f = face_field(proto, FACE_ON_CHANGE_STAR)) face_handlers[FACE_CHANGE] = *f;
        if (const Cell* f = face_field(proto, FACE_ON_DEEP_CHANGE_STAR)) face_handlers[FACE_DEEP_CHANGE] = *f;
    }
    w = word_from_cstring("scroller!");
    proto = word_value_plain(&w);
    if (proto && cell_is(proto, T_OBJECT))
        if (const Cell* f = scroller_field(proto, SCROLLER_ON_CHANGE_STAR)) face_handlers[SCROLLER_CHANGE] = *f;
    registered = true;
    object_change_shortcut = change_shortcut;
    object_deep_change_shortcut = face_deep_changed;
}

}  // namespace tev::view
