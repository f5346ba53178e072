// The routine! entry table: codes handed out to the routines made at start-up,
// the call through them, and the binding of the layers' routine tables.
#include "interpreter/routine_entries.h"
#include <cstring>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/callable.h"
#include "datatypes/word.h"
#include "interpreter/interpreter.h"
#include "loader/lexer.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/value_stack.h"

namespace tev {

namespace {

// Index into this table is the code a routine! stores; entries are only appended, so a code handed
// out stays valid for the process.
std::vector<RoutineFn> routine_entries;

}  // namespace

int32_t routine_entry_code(RoutineFn fn) {
    // Linear search, so registering the same function twice yields the same code rather than a
    // second entry.
    for (size_t k = 0; k < routine_entries.size(); ++k)
        if (routine_entries[k] == fn) return int32_t(k);
    routine_entries.push_back(fn);
    return int32_t(routine_entries.size() - 1);
}

void routine_invoke(const Cell* routine, NativeCall& call) {
    const Cell* more = callable_more_cells(routine);
    // The entry code is read from the third extra cell and the second number from the fifth; a
    // code beyond the table raises not_done instead of indexing past its end.
    uint32_t code = uint32_t(get_integer(more + 2));
    if (code >= routine_entries.size()) raise_error(err::internal::not_done);
    routine_entries[code](call, get_integer(more + 4));
}

Cell* routine_make(const char* spec_text, RoutineFn fn, int32_t second) {
    // The spec text is transcoded into a pushed cell, so it stays on the stack while routine_push
    // builds the routine from it.
    Cell* spec = stack_push();
    transcode_utf8(spec, reinterpret_cast<const uint8_t*>(spec_text), std::strlen(spec_text));
    return routine_push(spec, nullptr, routine_entry_code(fn), second, false);
}

void routines_bind(std::span<const RoutineDef> routines) {
    // The scope drops every spec, routine and word cell pushed by the loop once all are bound.
    StackScope scope;
    for (const RoutineDef& r : routines) {
        Cell* fn = routine_make(r.spec, r.fn);
        Cell* w = stack_push();
        *w = word_from_cstring(r.name);
        word_assign(w, fn);
    }
}

void set_path_from_text(const char* path_text, const Cell* value) {
    StackScope scope;
    Cell* code = stack_push();
    transcode_utf8(code, reinterpret_cast<const uint8_t*>(path_text), std::strlen(path_text));
    // The transcoded text is a block, and its first value is the path itself, e.g.
    // system/state/GC/active? as one path value.
    Cell* path = stack_push_copy(block_head(code));
    Cell* v = stack_push_copy(value);
    path_set(path, v);
}

void routines_set_paths(std::span<const RoutineDef> routines) {
    StackScope scope;
    for (const RoutineDef& r : routines) set_path_from_text(r.name, routine_make(r.spec, r.fn));
}

void routine_call_word(Cell* out) {
    const CallFrame* f = frame_top();
    // Only a frame that has a symbol can name the routine; otherwise the word comes from
    // current_call_word.
    if (f && f->symbol) word_from_symbol_in(out, f->symbol, 0);
    else current_call_word(out);
}

void routine_expect_arg(TypeId named, const char* arg) {
    Cell name, type, argw;
    routine_call_word(&name);
    set_datatype(&type, named);
    argw = word_from_cstring(arg);
    raise_error(err::script::expect_arg, &name, &type, &argw);
}

}  // namespace tev
