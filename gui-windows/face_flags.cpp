// The face flags mask: the flag words and their fold.
#include "gui-windows/face_flags.h"
#include "datatypes/block.h"
#include "runtime/symbols.h"
#include "view/face_model.h"

namespace tev::gui_windows {

using view::face_field;

// The table is scanned linearly, and each lookup converts every word back to a symbol.
const FaceFlagWord FACE_FLAG_WORDS[15] = {
    {"all-over", FACE_ALL_OVER}, {"focusable", FACE_FOCUSABLE}, {"tri-state", FACE_TRI_STATE},
    {"scrollable", FACE_SCROLLABLE}, {"password", FACE_PASSWORD}, {"no-sync", FACE_NO_SYNC},
    {"fullscreen", FACE_FULLSCREEN}, {"popup", FACE_POPUP}, {"modal", FACE_MODAL}, {"resize", FACE_RESIZE},
    {"no-buttons", FACE_NO_BUTTONS}, {"no-max", FACE_NO_MAX}, {"no-min", FACE_NO_MIN},
    {"no-title", FACE_NO_TITLE}, {"no-border", FACE_NO_BORDER},
};

uint32_t face_flag_bit(int32_t symbol) {
    // Both sides are resolved through aliases, so an alias of a flag word maps to the same bit.
    int32_t canonical = symbol_resolve_alias(symbol);
    for (const FaceFlagWord& f : FACE_FLAG_WORDS)
        if (symbol_resolve_alias(symbol_from_cstring(f.word)) == canonical) return f.bit;
    // An unknown word contributes no bit.
    return 0;
}

uint32_t fold_face_flags(const Cell* flags) {
    // A single word is accepted as well as a block; any other type gives an empty mask.
    if (cell_is(flags, T_WORD)) return face_flag_bit(word_symbol(flags));
    if (!cell_is(flags, T_BLOCK)) return 0;
    uint32_t mask = 0;
    uint32_t n = block_length(flags);
    for (uint32_t i = 0; i < n; ++i) {
        const Cell* v = block_at(flags, i);
        // Block entries that are not words are skipped rather than rejected.
        if (cell_is(v, T_WORD)) mask |= face_flag_bit(word_symbol(v));
    }
    return mask;
}

uint32_t get_flags(const Cell* face) {
    const Cell* flags = face_field(face, view::FACE_FLAGS);
    // A face without a flags field has no flags set.
    return flags ? fold_face_flags(flags) : 0;
}

}  // namespace tev::gui_windows
