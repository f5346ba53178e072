// The symbol table: interning spellings, their case-folded aliases, and each symbol's string on demand.
#include "runtime/symbols.h"
#include <cstring>
#include "runtime/case_tables.h"
#include "runtime/check.h"
#include "runtime/compare_ops.h"
#include "runtime/hash_table.h"
#include "runtime/memory.h"
#include "runtime/unicode.h"
#include "runtime/value_stack.h"

namespace tev {

// Read directly by the inline symbol_resolve_alias in the header. It stays 0 until
// symbol_table_make_block runs.
NodeRef detail::symbol_table_node = 0;

namespace {

// Initial capacity used both for the symbol block and for its hash index.
constexpr uint32_t SYMBOL_TABLE_SIZE = 4000;

// A reference, not a copy, so this file and the header's inline alias lookup always use the same
// node, even after the collector renumbers it.
NodeRef& table_block = detail::symbol_table_node;
NodeRef table_index = 0;  // kind-2 hash index over table_block

// Both refs are passed by address so the collector can update them when nodes move.
void mark_symbol_table() {
    gc_mark_hash_table(&table_index);
    gc_mark_node_ref(&table_block);
}

// Id n is cell n-1: id 1 is cell 0. Ids outside 1..symbol_count() fail the assertion.
inline Cell* entry(int32_t id) {
    TEV_ASSERT(id >= 1 && uint32_t(id) <= symbol_count());
    return node_buffer(table_block)->cells() + (id - 1);
}

}  // namespace

void symbol_table_make_block() {
    // Returning early keeps the mark hook and node slot from being registered twice.
    if (table_block) return;
    table_block = alloc_series_cells(SYMBOL_TABLE_SIZE);
    gc_add_mark_hook(mark_symbol_table);
    gc_add_node_slot(&table_block);   // word cells are checked against it while marking
}

// The index covers table_block, so symbol_table_make_block must run first.
void symbol_table_make_index() {
    if (table_index) return;
    table_index = hash_table_create(SYMBOL_TABLE_SIZE, table_block, 0, HASH_KIND_WORDS, 1);
}

NodeRef symbol_table_block() { return table_block; }
NodeRef symbol_table_index() { return table_index; }

uint32_t symbol_count() {
    SeriesBuffer* b = node_buffer(table_block);
    // The table's byte span divided by the cell size: a span of 3 * sizeof(Cell) gives 3 symbols.
    return (b->tail - b->head) / sizeof(Cell);
}

int32_t symbol_from_utf8(const uint8_t* bytes, uint32_t length) {
    return symbol_table_intern(table_index, bytes, length, 0);
}

int32_t symbol_from_cstring(const char* text) {
    return symbol_from_utf8(reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)));
}

int32_t symbol_from_cstring_nocase(const char* text) {
    return symbol_table_intern(table_index, reinterpret_cast<const uint8_t*>(text),
                               uint32_t(std::strlen(text)), 1);
}

// An out-of-range id gives false instead of reading past the table.
bool symbol_spelled(int32_t id, const char* text) {
    if (id < 1 || uint32_t(id) > symbol_count()) return false;
    uint32_t length;
    const uint8_t* s = symbol_spelling(id, &length);
    auto lower = [](uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; };
    for (uint32_t i = 0; i < length; ++i)
        if (!text[i] || lower(s[i]) != lower(uint8_t(text[i]))) return false;
    // Text must also end here: "print" matches id "Print", but "printx" does not.
    return text[length] == 0;
}

int32_t symbol_alias_raw(int32_t id) { return symbol_entry_alias(entry(id)); }

const uint8_t* symbol_spelling(int32_t id, uint32_t* length) {
    SeriesBuffer* b = node_buffer(symbol_entry_spelling(entry(id)));
    if (length) *length = b->tail - b->head;
    return b->head_ptr();
}

std::string symbol_text(int32_t id) {
    uint32_t length;
    const uint8_t* s = symbol_spelling(id, &length);
    return std::string(reinterpret_cast<const char*>(s), length);
}

Cell* symbol_entry(int32_t id) { return entry(id); }

int compare_spellings(NodeRef a, NodeRef b, int op) {
    SeriesBuffer* ba = node_buffer(a);
    SeriesBuffer* bb = node_buffer(b);
    const uint8_t *pa = ba->head_ptr(), *ea = ba->tail_ptr();
    const uint8_t *pb = bb->head_ptr(), *eb = bb->tail_ptr();
    // Strict-equal and case-sensitive sort compare raw code points; every other op compares both
    // sides after unicode_upper.
    bool exact = op == CMP_STRICT_EQUAL || op == CMP_CASE_SORT;
    while (pa < ea && pb < eb) {
        int32_t ca, cb;
        pa = utf8_next_char(pa, ea, &ca);
        pb = utf8_next_char(pb, eb, &cb);
        if (ca == cb) continue;
        // Negative values from the decoder are never case-folded.
        if (!exact && ca >= 0 && cb >= 0) {
            ca = int32_t(unicode_upper(uint32_t(ca)));
            cb = int32_t(unicode_upper(uint32_t(cb)));
            if (ca == cb) continue;
        }
        return ca < cb ? -1 : 1;
    }
    // When one spelling is a prefix of the other, the shorter sorts first: "ab" against "abc"
    // gives -1.
    if (pa < ea) return 1;
    return pb < eb ? -1 : 0;
}

int symbol_compare(int32_t a, int32_t b, int op) {
    return compare_spellings(symbol_entry_spelling(entry(a)), symbol_entry_spelling(entry(b)), op);
}

}  // namespace tev
