// The block-building helpers other units rely on: growth, staging of sources that move, reading back.
#include <gtest/gtest.h>
#include <vector>
#include "datatypes/block.h"
#include "runtime/value_stack.h"

namespace tev {
namespace {

// A new block of 0 .. n - 1 on the value stack, appended one at a time.
Cell* push_block_of_integers(int n) {
    // Starting from an empty block makes the appends below grow it again and again, which is what
    // the 1000-cell test relies on.
    Cell* blk = block_push_new(0);
    for (int i = 0; i < n; ++i) {
        Cell v;
        set_integer(&v, i);
        block_append(blk, &v);
    }
    return blk;
}

TEST(BlockHelpers, AppendGrowsAndReadsBackInOrder) {
    StackScope scope;
    Cell* blk = push_block_of_integers(1000);
    ASSERT_EQ(block_length(blk), 1000u);
    for (uint32_t i = 0; i < 1000; ++i) EXPECT_EQ(get_integer(block_at(blk, i)), int32_t(i));
    blk->w1 = 990;  // the index: lengths and reads count from it
    EXPECT_EQ(block_length(blk), 10u);
    EXPECT_EQ(get_integer(block_head(blk)), 990);
    // An index of 2000 lies past the tail of 1000 cells, so the length reads 0 and head and tail
    // are the same cell rather than head running past the end.
    blk->w1 = 2000;
    EXPECT_EQ(block_length(blk), 0u);
    EXPECT_EQ(block_head(blk), block_tail(blk));
}

TEST(BlockHelpers, RemovingACellCountsFromTheIndexAndKeepsTheNode) {
    StackScope scope;
    Cell* blk = push_block_of_integers(6);
    // Taken before any removal, so the check at the end shows the removals work inside the same
    // node instead of moving the cells to a new one.
    NodeRef node = series_node(blk);
    blk->w1 = 1;  // the index: 1 2 3 4 5
    block_remove_at(blk, 1);  // takes 2
    block_remove_at(blk, 9);  // past the tail: nothing
    // Back at index 0, the read-back also shows that 0 and 1, which lay before the index, were
    // left alone.
    blk->w1 = 0;
    std::vector<int32_t> seen;
    for (uint32_t i = 0; i < block_length(blk); ++i) seen.push_back(get_integer(block_at(blk, i)));
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 3, 4, 5}));
    // At index 0 with five cells left, position 4 is the last one (value 5), so the length drops
    // to 4.
    block_remove_at(blk, 4);  // the last cell
    EXPECT_EQ(block_length(blk), 4u);
    EXPECT_EQ(series_node(blk), node);
}

TEST(BlockHelpers, AppendingABlocksOwnCellsSurvivesItsGrowth) {
    StackScope scope;
    Cell* blk = block_push_new(1);
    Cell v;
    set_integer(&v, 7);
    block_append(blk, &v);
    // Each pass appends the block's own cells while the append grows the block, so the source can
    // move during the call; starting from 1 cell and doubling six times gives 2^6 = 64.
    for (int i = 0; i < 6; ++i) block_append_cells(blk, block_head(blk), block_length(blk));
    ASSERT_EQ(block_length(blk), 64u);
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(get_integer(block_at(blk, i)), 7);
    // Three cells are copied into a new block typed T_PAREN; the check against vstack.top shows
    // that exactly one cell was pushed for it.
    Cell* copy = block_push_cells(block_head(blk), 3, T_PAREN);
    EXPECT_EQ(cell_type(copy), T_PAREN);
    EXPECT_EQ(block_length(copy), 3u);
    EXPECT_EQ(copy + 1, vstack.top);
}

TEST(BlockHelpers, CopiesLargerThanTheValueStackFit) {
    StackScope scope;
    // The source is ten cells larger than VALUE_STACK_CELLS, so both the copy and the append below
    // get more cells than the value stack holds.
    Cell* big = block_push_new(VALUE_STACK_CELLS + 10);
    Cell v;
    for (uint32_t i = 0; i < VALUE_STACK_CELLS + 10; ++i) {
        set_integer(&v, int32_t(i));
        block_append(big, &v);
    }
    Cell* copy = block_push_cells(block_head(big), block_length(big));
    ASSERT_EQ(block_length(copy), VALUE_STACK_CELLS + 10);
    // Reading the last index, VALUE_STACK_CELLS + 9, shows that no cell at the tail was lost.
    EXPECT_EQ(get_integer(block_at(copy, VALUE_STACK_CELLS + 9)), int32_t(VALUE_STACK_CELLS + 9));
    Cell* grown = block_push_new(1);
    block_append_cells(grown, block_head(big), block_length(big));
    EXPECT_EQ(block_length(grown), VALUE_STACK_CELLS + 10);
}

TEST(BlockHelpers, ParenPushWrapsAPlainValueAndRetypesAList) {
    StackScope scope;
    Cell v;
    set_integer(&v, 3);
    // A value that is not a list is wrapped as the single cell of a new paren.
    Cell* p = paren_push(&v);
    EXPECT_EQ(cell_type(p), T_PAREN);
    ASSERT_EQ(block_length(p), 1u);
    EXPECT_EQ(get_integer(block_at(p, 0)), 3);
    EXPECT_EQ(p + 1, vstack.top);
    Cell* blk = block_push_new(2);
    // A block is not copied: the paren keeps the block's node and only takes a new type.
    Cell* q = paren_push(blk);
    EXPECT_EQ(series_node(q), series_node(blk));
    EXPECT_EQ(cell_type(q), T_PAREN);
}

}  // namespace
}  // namespace tev
