// The face flags mask (`get-flags`): a face's `flags` facet folded into one
// 32-bit mask, which a back end keeps with the face's native view (the
// Windows one in its window's Slot::flags) and reads its window styles from.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace tev::view {

enum FaceFlag : uint32_t {
    FACE_ALL_OVER = 0x1, FACE_FOCUSABLE = 0x2, FACE_TRI_STATE = 0x20000, FACE_SCROLLABLE = 0x40000,
    FACE_PASSWORD = 0x80000, FACE_NO_SYNC = 0x100000, FACE_FULLSCREEN = 0x200000, FACE_POPUP = 0x1000000,
    FACE_MODAL = 0x2000000, FACE_RESIZE = 0x4000000, FACE_NO_BUTTONS = 0x8000000, FACE_NO_MAX = 0x10000000,
    FACE_NO_MIN = 0x20000000, FACE_NO_TITLE = 0x40000000, FACE_NO_BORDER = 0x80000000
};

struct FaceFlagWord {
    const char* word;
    uint32_t bit;
};
constexpr int FACE_FLAG_COUNT = 15;
// The words `flags` may hold, each with its bit.
extern const FaceFlagWord FACE_FLAG_WORDS[FACE_FLAG_COUNT];

// The bit of one word (any case), 0 for a word that names no flag.
uint32_t face_flag_bit(int32_t symbol);
// A `flags` value: one word or a block of words; anything else gives 0.
uint32_t fold_face_flags(const Cell* flags);
// The mask of a face object (its `flags` facet).
uint32_t get_flags(const Cell* face);

}  // namespace tev::view
