// Face ids: a table of faces the collector marks, indexed by the low bits of
// an id, the high bits a generation that changes whenever an entry is freed.
#include "view/face_ids.h"
#include <unordered_map>
#include <vector>
#include "runtime/memory.h"
#include "view/backend.h"

namespace tev::view {

namespace {

constexpr uint32_t INDEX_BITS = 20;
constexpr uint32_t INDEX_MASK = (uint32_t(1) << INDEX_BITS) - 1;

struct Entry {
    Cell face{T_NONE, 0, 0, 0};
    uint32_t generation = 1;  // of the id the entry answers now (or next)
    bool used = false;
};

struct Table {
    std::vector<Entry> entries{Entry{}};  // index 0 is never given: id 0 is none
    std::vector<uint32_t> free;
    // Ids by the face's context node. A collection may renumber nodes (the
    // entries' cells are rewritten as they are marked), so the map is made
    // again from the entries after each one, when it is next asked.
    std::unordered_map<NodeRef, uint32_t> by_context;
    uint64_t mapped_at = 0;
    uint32_t held = 0;
    bool marking = false;
};
Table table;

void mark_faces() {
    for (const Entry& e : table.entries)
        if (e.used) gc_mark_cell(&e.face);
}

std::unordered_map<NodeRef, uint32_t>& by_context() {
    if (table.mapped_at != gc_cycle_count()) {
        table.by_context.clear();
        for (uint32_t i = 1; i < table.entries.size(); ++i) {
            const Entry& e = table.entries[i];
            if (e.used) table.by_context[object_context(&e.face)] = e.generation << INDEX_BITS | i;
        }
        table.mapped_at = gc_cycle_count();
    }
    return table.by_context;
}

Entry* entry_of(uint32_t id) {
    uint32_t index = id & INDEX_MASK;
    if (!index || index >= table.entries.size()) return nullptr;
    Entry& e = table.entries[index];
    return e.used && e.generation == id >> INDEX_BITS ? &e : nullptr;
}

}  // namespace

uint32_t face_id_bind(const Cell* face) {
    if (uint32_t id = face_id_of(face)) return id;
    if (!table.marking) {
        table.marking = true;
        gc_add_mark_hook(mark_faces);
    }
    uint32_t index;
    if (!table.free.empty()) {
        index = table.free.back();
        table.free.pop_back();
    } else {
        index = uint32_t(table.entries.size());
        // Past a million faces with views at once ids would collide: refuse by answering none.
        if (index > INDEX_MASK) return 0;
        table.entries.emplace_back();
    }
    Entry& e = table.entries[index];
    e.face = *face;
    e.used = true;
    ++table.held;
    uint32_t id = e.generation << INDEX_BITS | index;
    by_context()[object_context(face)] = id;
    return id;
}

uint32_t face_id_of(const Cell* face) {
    if (!cell_is(face, T_OBJECT)) return 0;
    auto& map = by_context();
    auto it = map.find(object_context(face));
    return it == map.end() ? 0 : it->second;
}

bool face_of_id(uint32_t id, Cell* out) {
    Entry* e = entry_of(id);
    if (!e) return false;
    *out = e->face;
    return true;
}

bool face_id_held(uint32_t id) { return entry_of(id) != nullptr; }

void face_id_release(uint32_t id) {
    Entry* e = entry_of(id);
    if (!e) return;
    by_context().erase(object_context(&e->face));
    e->face = Cell{T_NONE, 0, 0, 0};
    e->used = false;
    // The generation lives in the id's top 12 bits; 0 is skipped so no id is 0.
    e->generation = (e->generation + 1) & (UINT32_MAX >> INDEX_BITS);
    if (!e->generation) e->generation = 1;
    table.free.push_back(id & INDEX_MASK);
    --table.held;
}

uint32_t face_ids_held() { return table.held; }

}  // namespace tev::view
