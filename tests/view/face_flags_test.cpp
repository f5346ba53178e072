// The face flags mask (`get-flags`): words and blocks of words folded into bits.
#include <gtest/gtest.h>
#include "datatypes/block.h"
#include "view/face_flags.h"
#include "runtime/context_table.h"
#include "runtime/value_stack.h"

namespace tev::view {
namespace {

TEST(FaceFlags, WordsBlocksAndOtherValues) {
    Cell* mark = vstack.top;
    Cell w = word_from_cstring("resize");
    EXPECT_EQ(fold_face_flags(&w), uint32_t(FACE_RESIZE));
    Cell* b = block_push_new(4);
    for (const char* s : {"all-over", "no-border", "unknown-word", "tri-state"}) {
        Cell x = word_from_cstring(s);
        block_append(b, &x);
    }
    Cell n;
    set_integer(&n, 5);
    block_append(b, &n);  // not a word: adds nothing
    EXPECT_EQ(fold_face_flags(b), uint32_t(FACE_ALL_OVER | FACE_NO_BORDER | FACE_TRI_STATE));
    EXPECT_EQ(fold_face_flags(&n), 0u);
    Cell upper = word_from_cstring("NO-MIN");  // compared after alias resolution
    EXPECT_EQ(fold_face_flags(&upper), uint32_t(FACE_NO_MIN));
    // Every listed word has its own bit.
    uint32_t all = 0;
    for (const FaceFlagWord& f : FACE_FLAG_WORDS) {
        EXPECT_EQ(all & f.bit, 0u) << f.word;
        all |= f.bit;
        Cell x = word_from_cstring(f.word);
        EXPECT_EQ(fold_face_flags(&x), f.bit) << f.word;
    }
    vstack.top = mark;
}

}  // namespace
}  // namespace tev::view
