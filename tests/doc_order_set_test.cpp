// The document-ordered set against a sorted vector: insertion and erasure in
// every pattern, iteration both ways, the bounds, relabelled ordinals, and
// the number of elements moved.
#include "doc_order_set.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "work_counters.hpp"

namespace depman {
namespace {

// A stand-in for a document node: only its ordinal matters.
struct FakeNode {
  double position;
  double ord() const noexcept { return position; }
};

struct Item {
  FakeNode* node;
  int tag;  // unique per element, to tell apart elements of one node
  bool operator==(const Item&) const = default;
};

FakeNode* NodeOf(const Item& item) noexcept { return item.node; }
FakeNode* NodeOf(FakeNode* node) noexcept { return node; }

using Set = DocOrderSet<Item>;

// A document of fake nodes that, like the node list, labels a new node
// between its neighbours and relabels every node, keeping their order, when
// a gap runs out or when asked.
class FakeDocument {
 public:
  FakeNode* add_at(std::size_t index) {
    FakeNode* node = &m_storage.emplace_back();
    const double below = index > 0 ? m_order[index - 1]->position : 0;
    const double above = index < m_order.size() ? m_order[index]->position : 0;
    if (m_order.empty()) {
      node->position = 0;
    } else if (index == 0) {
      node->position = above - 1;
    } else if (index == m_order.size()) {
      node->position = below + 1;
    } else {
      node->position = (below + above) / 2;
    }
    m_order.insert(m_order.begin() + static_cast<std::ptrdiff_t>(index), node);
    if (index > 0 && index + 1 < m_order.size() &&
        !(below < node->position && node->position < above)) {
      relabel(1);
    }
    return node;
  }
  // Rewrites every ordinal, keeping the order.
  void relabel(double step) {
    for (std::size_t i = 0; i < m_order.size(); ++i)
      m_order[i]->position = step * static_cast<double>(i) - 1000;
  }
  std::size_t size() const { return m_order.size(); }
  FakeNode* at(std::size_t index) const { return m_order[index]; }

 private:
  std::deque<FakeNode> m_storage;
  std::vector<FakeNode*> m_order;
};

bool Earlier(const Item& a, const Item& b) { return a.node->ord() < b.node->ord(); }

std::vector<Item> Forwards(const Set& set) { return {set.begin(), set.end()}; }

std::vector<Item> Backwards(const Set& set) {
  std::vector<Item> items;
  for (auto it = set.end(); it != set.begin();) items.push_back(*--it);
  return items;
}

// Where a new element goes, and which element leaves.
enum class Place { kFront, kBack, kRandom, kOneNode, kMiddle };

// Every reading of the set agrees with the sorted vector `model`.
void ExpectSame(const Set& set, const std::vector<Item>& model, const FakeDocument& doc) {
  ASSERT_EQ(set.size(), model.size());
  ASSERT_EQ(Forwards(set), model);
  ASSERT_EQ(Backwards(set), std::vector<Item>(model.rbegin(), model.rend()));
  for (std::size_t k = 0; k < doc.size(); k += 1 + doc.size() / 16) {
    const FakeNode* probe = doc.at(k);
    const auto before = [](const Item& e, const FakeNode* n) { return e.node->ord() < n->ord(); };
    const auto after = [](const FakeNode* n, const Item& e) { return n->ord() < e.node->ord(); };
    const auto lower = std::lower_bound(model.begin(), model.end(), probe, before) - model.begin();
    const auto upper = std::upper_bound(model.begin(), model.end(), probe, after) - model.begin();
    ASSERT_EQ(std::distance(set.begin(), set.lower_bound(probe)), lower);
    ASSERT_EQ(std::distance(set.begin(), set.upper_bound(probe)), upper);
    const auto last_before = set.last_before(probe);
    ASSERT_EQ(last_before == set.end() ? -1 : std::distance(set.begin(), last_before),
              lower == 0 ? -1 : lower - 1);
  }
}

TEST(DocOrderSet, AgreesWithASortedVectorInEveryPattern) {
  struct Case {
    const char* what;
    Place insert_at;
    Place erase_at;
  };
  const Case cases[] = {
      {"front, erased from the front", Place::kFront, Place::kFront},
      {"front, erased from the back", Place::kFront, Place::kBack},
      {"back, erased from the front", Place::kBack, Place::kFront},
      {"back, erased from the back", Place::kBack, Place::kBack},
      {"random, erased at random", Place::kRandom, Place::kRandom},
      {"random, erased in the middle", Place::kRandom, Place::kMiddle},
      {"middle, erased at random", Place::kMiddle, Place::kRandom},
      {"all on one node, erased at random", Place::kOneNode, Place::kRandom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 random(5);
    FakeDocument doc;
    Set set;
    std::vector<Item> model;
    FakeNode* shared = doc.add_at(0);
    int tag = 0;
    const auto pick = [&](Place place, std::size_t count) -> std::size_t {
      switch (place) {
        case Place::kFront:
          return 0;
        case Place::kBack:
          return count;
        case Place::kMiddle:
          return count / 2;
        default:
          return random() % (count + 1);
      }
    };
    // Grows to 600 elements and shrinks to none, three times, with the
    // opposite operation mixed in now and then.
    for (int round = 0; round < 3; ++round) {
      for (int phase = 0; phase < 2; ++phase) {
        const bool growing = phase == 0;
        while (growing ? model.size() < 600 : !model.empty()) {
          const bool insert = model.empty() || (growing == (random() % 5 != 0));
          if (insert) {
            Item item{shared, tag++};
            if (c.insert_at != Place::kOneNode) {
              // A new node placed among the elements' nodes as the pattern says.
              const std::size_t at = pick(c.insert_at, model.size());
              std::size_t doc_index = 0;
              if (at == model.size()) {
                doc_index = doc.size();
              } else {
                while (doc.at(doc_index) != model[at].node) ++doc_index;
              }
              item.node = doc.add_at(doc_index);
            }
            const auto where = set.lower_bound(item.node);
            set.insert(where, item);
            model.insert(std::lower_bound(model.begin(), model.end(), item, Earlier), item);
          } else {
            const std::size_t at = std::min(pick(c.erase_at, model.size()), model.size() - 1);
            auto it = set.lower_bound(model[at].node);
            while (it->tag != model[at].tag) ++it;
            const auto after = set.erase(it);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            ASSERT_EQ(std::distance(set.begin(), after), static_cast<std::ptrdiff_t>(at));
          }
          if (random() % 50 == 0) doc.relabel(0.5 + random() % 4);
          if (model.size() < 4 || random() % 40 == 0) ExpectSame(set, model, doc);
        }
        ExpectSame(set, model, doc);
      }
    }
  }
}

TEST(DocOrderSet, ElementsChangeInPlaceThroughIterators) {
  FakeDocument doc;
  Set set;
  for (int i = 0; i < 300; ++i) set.insert(set.end(), {doc.add_at(doc.size()), i});
  for (auto it = set.upper_bound(doc.at(99)); it != set.end(); ++it) it->tag += 1000;
  int expected = 0;
  for (const Item& item : set) {
    EXPECT_EQ(item.tag, expected < 100 ? expected : expected + 1000);
    ++expected;
  }
}

// Zero or one element lives in the set itself, and a set of two that loses
// one brings the other back inside.
TEST(DocOrderSet, HoldsOneElementInsideItself) {
  static_assert(sizeof(DocOrderSet<FakeNode*>) == 2 * sizeof(void*));
  static_assert(sizeof(Set) == sizeof(Item) + sizeof(void*));
  FakeDocument doc;
  FakeNode* a = doc.add_at(0);
  FakeNode* b = doc.add_at(1);
  Set set;
  EXPECT_EQ(set.begin(), set.end());
  EXPECT_EQ(set.lower_bound(a), set.end());
  EXPECT_EQ(set.last_before(a), set.end());

  set.insert(set.end(), {b, 1});
  EXPECT_EQ(set.lower_bound(a), set.begin());
  EXPECT_EQ(set.upper_bound(b), set.end());
  EXPECT_EQ(set.last_before(a), set.end());
  EXPECT_EQ(set.last_before(doc.add_at(2))->tag, 1);

  Work().elements_moved = 0;
  auto first = set.insert(set.lower_bound(a), {a, 0});
  EXPECT_EQ(first->tag, 0);
  auto rest = set.erase(first);
  EXPECT_EQ(rest->tag, 1);
  EXPECT_EQ(Work().elements_moved, 2u);  // out to a leaf and back inside
  EXPECT_EQ(Forwards(set), (std::vector<Item>{{b, 1}}));
  const auto after_last = set.erase(set.begin());
  EXPECT_EQ(after_last, set.end());
  EXPECT_TRUE(set.empty());
}

// Each insertion or erasure shifts a bounded number of elements, wherever
// it happens; a plain sorted array would move Θ(n) per operation here.
TEST(DocOrderSet, MovesABoundedNumberOfElementsPerOperation) {
  constexpr int kCount = 100000;
  constexpr std::uint64_t kBound = 64ull * kCount;
  struct Case {
    const char* what;
    bool insert_in_front;
    int erase_from;  // 0: the front, 1: the back, 2: at random
  };
  const Case cases[] = {
      {"front, then erased from the front", true, 0},
      {"back, then erased from the front", false, 0},
      {"front, then erased from the back", true, 1},
      {"back, then erased at random", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::deque<FakeNode> nodes;
    Set set;
    Work().elements_moved = 0;
    for (int i = 0; i < kCount; ++i) {
      FakeNode* node =
          &nodes.emplace_back(FakeNode{static_cast<double>(c.insert_in_front ? -i : i)});
      set.insert(c.insert_in_front ? set.begin() : set.end(), {node, i});
    }
    std::mt19937 random(9);
    while (!set.empty()) {
      if (c.erase_from == 0) {
        set.erase(set.begin());
      } else if (c.erase_from == 1) {
        set.erase(std::prev(set.end()));
      } else {
        const FakeNode& node = nodes[random() % nodes.size()];
        auto it = set.lower_bound(&node);
        set.erase(it == set.end() ? std::prev(it) : it);
      }
    }
    EXPECT_LE(Work().elements_moved, kBound);
  }
}

TEST(DocOrderSet, RandomInsertionsMoveABoundedNumberOfElements) {
  constexpr int kCount = 100000;
  std::deque<FakeNode> nodes;
  std::mt19937 random(13);
  Set set;
  Work().elements_moved = 0;
  for (int i = 0; i < kCount; ++i) {
    FakeNode* node =
        &nodes.emplace_back(FakeNode{std::uniform_real_distribution<double>(0, 1)(random)});
    set.insert(set.upper_bound(node), {node, i});
  }
  EXPECT_LE(Work().elements_moved, 64ull * kCount);
  EXPECT_TRUE(std::is_sorted(set.begin(), set.end(), Earlier));
  set.clear();
  EXPECT_TRUE(set.empty());
}

}  // namespace
}  // namespace depman
