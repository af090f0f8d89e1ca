/*
 * Checks BlockPool through allocate and deallocate for each size and alignment below: blocks come
 * back aligned and hold what is written into them without overlapping, and given-back blocks are
 * handed out again. Each test gives back every block it took.
 */
#include "block_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace depman {
namespace {

// One pool configuration: the block size passed to the constructor and to allocate, and the
// alignment that every block address must be a multiple of.
struct PoolShape {
  std::size_t size;
  std::size_t alignment;
};

class BlockPoolTest : public ::testing::TestWithParam<PoolShape> {};

// Many blocks, over several chunks: each is aligned, none overlaps another,
// and what is written into one stays there.
TEST_P(BlockPoolTest, BlocksAreAlignedAndDisjoint) {
  const PoolShape shape = GetParam();
  BlockPool pool(shape.size, shape.alignment);
  std::vector<unsigned char*> blocks;
  // Block i is filled with i & 0xff, so block 300 holds 44 throughout; if a block overlapped a
  // later one, it would show the later byte.
  for (int i = 0; i < 5000; ++i) {
    auto* block = static_cast<unsigned char*>(pool.allocate(shape.size));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % shape.alignment, 0u);
    std::memset(block, i & 0xff, shape.size);
    blocks.push_back(block);
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const unsigned char expected = static_cast<unsigned char>(i & 0xff);
    ASSERT_TRUE(std::all_of(blocks[i], blocks[i] + shape.size,
                            [&](unsigned char c) { return c == expected; }))
        << "block " << i;
  }
  for (unsigned char* block : blocks) pool.deallocate(block);
}

// Blocks given back are handed out again before the pool grows.
TEST_P(BlockPoolTest, GivenBackBlocksAreReused) {
  const PoolShape shape = GetParam();
  BlockPool pool(shape.size, shape.alignment);
  std::vector<void*> first;
  for (int i = 0; i < 100; ++i) first.push_back(pool.allocate(shape.size));
  for (void* block : first) pool.deallocate(block);
  std::set<void*> again;
  for (int i = 0; i < 100; ++i) again.insert(pool.allocate(shape.size));
  // Comparing as sets ignores the order of reuse but needs exactly the same 100 addresses, so no
  // fresh block may appear while freed ones remain.
  EXPECT_EQ(again, std::set<void*>(first.begin(), first.end()));
  for (void* block : again) pool.deallocate(block);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BlockPoolTest,
                         ::testing::Values(PoolShape{1, 1}, PoolShape{12, 4}, PoolShape{96, 8},
                                           PoolShape{136, 8}, PoolShape{40, 16}),
                         [](const ::testing::TestParamInfo<PoolShape>& info) {
                           // Names each instance after its shape, such as size12_aligned4.
                           return "size" + std::to_string(info.param.size) + "_aligned" +
                                  std::to_string(info.param.alignment);
                         });

}  // namespace
}  // namespace depman
