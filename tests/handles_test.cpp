// HandleIndex: the map from host handle to node.
#include "handles.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <unordered_map>
#include <vector>

namespace depman {
namespace {

// Distinct node addresses; the index stores them and never looks inside.
class Nodes {
 public:
  explicit Nodes(std::size_t n) : m_storage(n) {}
  Position* operator[](std::size_t i) { return reinterpret_cast<Position*>(&m_storage[i]); }

 private:
  std::vector<std::max_align_t> m_storage;
};

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(HandleIndexTest, SetReplacesAndUnsetForgetsOnlyTheNodeItNames) {
  Nodes nodes(2);
  for (int32_t h : {1, 0, -1, kMin, kMax}) {
    SCOPED_TRACE(h);
    HandleIndex index;
    EXPECT_EQ(index.find(h), nullptr);
    index.set(h, nodes[0]);
    EXPECT_EQ(index.find(h), nodes[0]);
    index.set(h, nodes[1]);  // the handle now names the second node only
    EXPECT_EQ(index.find(h), nodes[1]);
    index.unset(h, nodes[0]);
    EXPECT_EQ(index.find(h), nodes[1]);
    index.unset(h, nodes[1]);
    EXPECT_EQ(index.find(h), nullptr);
    index.unset(h, nodes[1]);  // forgetting twice changes nothing
    EXPECT_EQ(index.find(h), nullptr);
  }
}

// Random sets and unsets against a standard map, over handle sets that
// probe differently: consecutive, a narrow range full of repeats, strides
// of a power of two, and the whole int32 range.
TEST(HandleIndexTest, AgreesWithAMapUnderRandomSetsAndUnsets) {
  struct Case {
    const char* what;
    int32_t (*handle)(std::mt19937&);
  };
  const Case cases[] = {
      {"consecutive", [](std::mt19937& r) { return static_cast<int32_t>(r() % 3000); }},
      {"narrow", [](std::mt19937& r) { return static_cast<int32_t>(r() % 40) - 20; }},
      {"strided", [](std::mt19937& r) { return static_cast<int32_t>((r() % 2000) << 16); }},
      {"anywhere", [](std::mt19937& r) { return static_cast<int32_t>(r()); }},
  };
  Nodes nodes(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 random(11);
    HandleIndex index;
    std::unordered_map<int32_t, Position*> model;
    std::vector<int32_t> used;
    for (int step = 0; step < 40'000; ++step) {
      // Sets lead while the table grows, unsets while it shrinks.
      const bool growing = (step / 10'000) % 2 == 0;
      const bool set = used.empty() || random() % 8 < (growing ? 6u : 2u);
      const int32_t h = set ? c.handle(random) : used[random() % used.size()];
      Position* p = nodes[random() % 4];
      if (set) {
        index.set(h, p);
        model[h] = p;
        used.push_back(h);
      } else {
        index.unset(h, p);
        auto it = model.find(h);
        if (it != model.end() && it->second == p) model.erase(it);
      }
      const int32_t probe = used[random() % used.size()];
      auto it = model.find(probe);
      ASSERT_EQ(index.find(probe), it == model.end() ? nullptr : it->second) << "step " << step;
    }
    for (int32_t h : used) {
      auto it = model.find(h);
      ASSERT_EQ(index.find(h), it == model.end() ? nullptr : it->second);
    }
  }
}

// A document of 100 nodes whose cells are replaced over and over: every
// handle is new, the oldest one leaves.
TEST(HandleIndexTest, MemoryFollowsTheLiveHandlesNotTheIssuedOnes) {
  constexpr int32_t kLive = 100;
  constexpr int32_t kCycles = 1'000'000;
  Nodes nodes(kLive);
  HandleIndex index;
  for (int32_t h = 1; h <= kLive; ++h) index.set(h, nodes[static_cast<std::size_t>(h % kLive)]);
  for (int32_t h = kLive + 1; h <= kLive + kCycles; ++h) {
    Position* p = nodes[static_cast<std::size_t>(h % kLive)];
    index.unset(h - kLive, p);
    index.set(h, p);
  }
  EXPECT_LT(index.capacity(), 1024u);
  for (int32_t h = kCycles + 1; h <= kCycles + kLive; ++h) {
    ASSERT_EQ(index.find(h), nodes[static_cast<std::size_t>(h % kLive)]);
  }
  EXPECT_EQ(index.find(kCycles), nullptr);

  // A large document that loses most of its nodes gives the room back.
  constexpr int32_t kLarge = 100'000;
  for (int32_t h = 1; h <= kLarge; ++h) index.set(-h, nodes[0]);
  EXPECT_GE(index.capacity(), static_cast<std::size_t>(kLarge));
  for (int32_t h = 1; h <= kLarge; ++h) index.unset(-h, nodes[0]);
  EXPECT_LT(index.capacity(), 1024u);
}

}  // namespace
}  // namespace depman
