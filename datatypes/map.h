// map!: key/value tables over a block of entries (two cells each) and a hash table of kind map.
//
// The cell: word 2 the node of the entry block, word 3 the node of the hash
// table. A deleted entry keeps its place and its key; its value cell has type
// 0 and every operation skips it. Keys are stored normalised: text and binary
// keys as private copies, words as set-words.
#pragma once
#include <cstdint>
#include "runtime/cell.h"
#include "runtime/hash_table.h"

namespace tev {

// The node of the map's hash table, and its home for the collector.
inline NodeRef map_table(const Cell* map) { return map->w3; }
inline void map_set_table(Cell* map, NodeRef table) { map->w3 = table; }
inline NodeRef* map_table_slot(Cell* map) { return &map->w3; }

// A path's step into a map: the value under `key` (nullptr when there is
// none: the path gives none), valid until the next allocation; and the store
// of `value` under `key` (map, key and value rooted; the map cell may change).
void map_path_put(Cell* map, const Cell* key, const Cell* value);
// The key position of a live or deleted entry, or -1 (a key of a type no map
// holds finds nothing).
int32_t map_find_key(const Cell* map, const Cell* key, int op);
// Inline, as the reads below: the evaluator's map paths come here, and text,
// the common key, goes straight to the table.
inline int32_t map_key_position(const Cell* map, const Cell* key, int op) {
    if (cell_type(key) == T_STRING) return hash_table_get_map(map_table(map), key, op);
    return map_find_key(map, key, op);
}
// The value of the entry whose key is at pos (-1: none), nullptr when there is
// none or it was removed.
inline const Cell* map_entry_value(const Cell* map, int32_t pos) {
    if (pos < 0) return nullptr;
    const Cell* v = node_buffer(series_node(map))->cells() + pos + 1;
    return v->header != 0 ? v : nullptr;
}
inline const Cell* map_path_value(const Cell* map, const Cell* key) {
    return map_entry_value(map, map_key_position(map, key, CMP_EQUAL));
}
// map_path_value when the read allocates nothing (a table whose hashes follow
// node ids may be re-indexed first): true with *value set, else false.
inline bool map_path_value_quiet(const Cell* map, const Cell* key, const Cell** value) {
    if (hash_table_desc(map_table(map))->gc_stamp) return false;
    *value = map_path_value(map, key);
    return true;
}
// map_path_put when the key is the one the map's last read found (a read and a
// set of one key in one expression): false, having done nothing, when it is not
// known to be. Allocates nothing, so nothing need be rooted.
// The value of the entry whose key is at pos, live again if it was removed.
inline void map_store_value(const Cell* map, uint32_t pos, const Cell* value) {
    Cell* v = node_buffer(series_node(map))->cells() + pos + 1;
    if (v->header == 0) hash_table_desc(map_table(map))->live_count++;
    *v = *value;
}
[[gnu::always_inline]] inline bool map_path_put_recalled(const Cell* map, const Cell* key, const Cell* value) {
    int32_t pos = hash_table_recall_map_key(map_table(map), key, CMP_EQUAL);
    if (pos < 0) return false;
    map_store_value(map, uint32_t(pos), value);
    return true;
}

// Live entries.
uint32_t map_size(const Cell* map);
// True for the datatypes a map accepts as keys.
bool map_key_type_valid(TypeId t);
// Normalises a key in place for storage (copies text; words become set-words);
// raises invalid-path for a type that cannot be a key. key must be rooted.
Cell* map_normalize_key(Cell* key);
// Makes `out` (rooted) a new map over a copy of the pairs of `block` (none:
// an empty map with room for `size` entries). Raises invalid-arg for an odd block.
void map_make_cell(Cell* out, const Cell* block, uint32_t size);
// Adds or replaces the pairs of a block (the extend native); case_sensitive
// keeps keys that differ only in case apart.
void map_extend(Cell* map, const Cell* block, bool case_sensitive);
// Sets the loop words (a word or a block of words) from the entries at and
// after *position (a cell index in the entry block), skipping deleted ones;
// words left over get none. Returns false when no word was set.
bool map_foreach_next(const Cell* map, const Cell* words, uint32_t* position,
                      void (*assign)(const Cell* word, const Cell* value));

}  // namespace tev
