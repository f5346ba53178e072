// The face flags mask: the flag words and their fold.
#include "view/face_flags.h"
#include <array>
#include "datatypes/block.h"
#include "runtime/symbols.h"
#include "view/face_model.h"

namespace tev::view {

const FaceFlagWord FACE_FLAG_WORDS[FACE_FLAG_COUNT] = {
    {"all-over", FACE_ALL_OVER}, {"focusable", FACE_FOCUSABLE}, {"tri-state", FACE_TRI_STATE},
    {"scrollable", FACE_SCROLLABLE}, {"password", FACE_PASSWORD}, {"no-sync", FACE_NO_SYNC},
    {"fullscreen", FACE_FULLSCREEN}, {"popup", FACE_POPUP}, {"modal", FACE_MODAL}, {"resize", FACE_RESIZE},
    {"no-buttons", FACE_NO_BUTTONS}, {"no-max", FACE_NO_MAX}, {"no-min", FACE_NO_MIN},
    {"no-title", FACE_NO_TITLE}, {"no-border", FACE_NO_BORDER},
};

namespace {

// Interned once: every face made or updated folds its flags. The words are
// known from start-up on (the face prototypes name them), so this allocates
// nothing then; a symbol is never freed or renumbered.
const std::array<int32_t, FACE_FLAG_COUNT>& flag_symbols() {
    static const auto symbols = [] {
        std::array<int32_t, FACE_FLAG_COUNT> s{};
        for (int i = 0; i < FACE_FLAG_COUNT; ++i) s[i] = symbol_resolve_alias(symbol_from_cstring(FACE_FLAG_WORDS[i].word));
        return s;
    }();
    return symbols;
}

}  // namespace

uint32_t face_flag_bit(int32_t symbol) {
    const auto& symbols = flag_symbols();
    int32_t canonical = symbol_resolve_alias(symbol);
    for (int i = 0; i < FACE_FLAG_COUNT; ++i)
        if (symbols[i] == canonical) return FACE_FLAG_WORDS[i].bit;
    return 0;
}

uint32_t fold_face_flags(const Cell* flags) {
    if (cell_is(flags, T_WORD)) return face_flag_bit(word_symbol(flags));
    if (!cell_is(flags, T_BLOCK)) return 0;
    uint32_t mask = 0;
    uint32_t n = block_length(flags);
    for (uint32_t i = 0; i < n; ++i) {
        const Cell* v = block_at(flags, i);
        if (cell_is(v, T_WORD)) mask |= face_flag_bit(word_symbol(v));
    }
    return mask;
}

uint32_t get_flags(const Cell* face) {
    flag_symbols();  // before a cell address is held
    const Cell* flags = face_field(face, FACE_FLAGS);
    return flags ? fold_face_flags(flags) : 0;
}

}  // namespace tev::view
