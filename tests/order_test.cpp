// Document order: OrderedList and OrderedListNode over a small node base.
#include "order.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "work_counters.hpp"

namespace depman {
namespace {

// The node base: an id, and a log that records destruction.
class Item {
 public:
  Item() = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  // Logs the id on destruction when a log is attached, letting tests see the order in which nodes
  // are destroyed.
  virtual ~Item() {
    if (destroyed != nullptr) destroyed->push_back(id);
  }

  int id = 0;
  std::vector<int>* destroyed = nullptr;
};

using ItemList = OrderedList<Item>;
using ItemNode = OrderedListNode<Item>;

// Heap-allocated and unlinked. Once inserted, the list destroys it when the list itself goes,
// unless a test deletes it first.
ItemNode* NewItem(int id) {
  auto* node = new ItemNode;
  node->id = id;
  return node;
}

ItemNode* InsertAfter(ItemList& list, ItemNode* anchor, int id = 0) {
  ItemNode* node = NewItem(id);
  node->insert_after(&list, anchor);
  return node;
}

ItemNode* InsertBefore(ItemList& list, ItemNode* anchor, int id = 0) {
  ItemNode* node = NewItem(id);
  node->insert_before(&list, anchor);
  return node;
}

// Appends `n` nodes with ids 0, 1, ..., n - 1.
void Fill(ItemList& list, int n) {
  // Each node goes after the current last, so ids follow insertion order.
  for (int i = 0; i < n; ++i) InsertAfter(list, list.last(), i);
}

std::vector<int> Ids(const ItemList& list) {
  std::vector<int> ids;
  for (ItemNode* p = list.first(); p != nullptr; p = p->next_node()) ids.push_back(p->id);
  return ids;
}

std::vector<double> Ordinals(const ItemList& list) {
  std::vector<double> ords;
  for (ItemNode* p = list.first(); p != nullptr; p = p->next_node()) ords.push_back(p->ord());
  return ords;
}

// Both link directions agree, the ends are the ends, the ordinals strictly increase.
void ExpectWellFormed(const ItemList& list) {
  std::vector<ItemNode*> forward;
  for (ItemNode* p = list.first(); p != nullptr; p = p->next_node()) forward.push_back(p);
  std::vector<ItemNode*> backward;
  for (ItemNode* p = list.last(); p != nullptr; p = p->previous_node()) backward.push_back(p);
  // Comparing the forward walk with the reversed backward walk catches any broken previous or next
  // link.
  ASSERT_EQ(forward, std::vector<ItemNode*>(backward.rbegin(), backward.rend()));
  EXPECT_EQ(list.length(), static_cast<int>(forward.size()));
  EXPECT_EQ(list.first() == nullptr, list.last() == nullptr);
  for (std::size_t i = 1; i < forward.size(); ++i) {
    // Strictly increasing ordinals are what let ord comparisons stand in for list order.
    ASSERT_LT(forward[i - 1]->ord(), forward[i]->ord()) << "at position " << i;
  }
}

TEST(OrderedListTest, EmptyList) {
  ItemList list;
  EXPECT_EQ(list.first(), nullptr);
  EXPECT_EQ(list.last(), nullptr);
  EXPECT_EQ(list.length(), 0);
}

TEST(OrderedListTest, TheFirstNodeGetsZeroWhicheverWayItIsInserted) {
  for (bool after : {true, false}) {
    ItemList list;
    ItemNode* node = after ? InsertAfter(list, nullptr) : InsertBefore(list, nullptr);
    EXPECT_EQ(list.first(), node);
    EXPECT_EQ(list.last(), node);
    // An empty list labels its first node 0.0 whether it is inserted after or before nothing.
    EXPECT_EQ(node->ord(), 0.0);
    ExpectWellFormed(list);
  }
}

TEST(OrderedListTest, InsertionPlacesTheNewNode) {
  enum Anchor { kNone, kA, kB };
  struct Case {
    const char* what;
    bool after;
    Anchor anchor;
    std::vector<int> ids;  // the new node is 9
  };
  // With a null anchor, inserting after places the node second and inserting before places it at
  // the front; from [0, 1] these give [0, 9, 1] and [9, 0, 1].
  const Case cases[] = {
      {"after the first", true, kA, {0, 9, 1}},
      {"after the last", true, kB, {0, 1, 9}},
      {"before the first", false, kA, {9, 0, 1}},
      {"before the last", false, kB, {0, 9, 1}},
      {"after no node: second place", true, kNone, {0, 9, 1}},
      {"before no node: the front", false, kNone, {9, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ItemList list;
    Fill(list, 2);
    ItemNode* anchor = c.anchor == kNone ? nullptr : c.anchor == kA ? list.first() : list.last();
    if (c.after) {
      InsertAfter(list, anchor, 9);
    } else {
      InsertBefore(list, anchor, 9);
    }
    EXPECT_EQ(Ids(list), c.ids);
    ExpectWellFormed(list);
  }
}

TEST(OrderedListTest, RemovalMendsTheEndsAndRelabelsNothing) {
  ItemList list;
  Fill(list, 4);
  InsertAfter(list, list.first(), 9);  // ids 0, 9, 1, 2, 3
  // Ordinals are captured before the removals to show that removing nodes changes no surviving
  // ordinal.
  const std::vector<double> ords = Ordinals(list);

  ItemNode* first = list.first();
  first->remove();
  EXPECT_EQ(first->next_node(), nullptr);
  EXPECT_EQ(list.first()->id, 9);
  EXPECT_EQ(list.first()->previous_node(), nullptr);
  delete first;

  ItemNode* last = list.last();
  last->remove();
  // Removing an already unlinked node is a no-op.
  last->remove();  // a second removal changes nothing
  EXPECT_EQ(list.last()->id, 2);
  EXPECT_EQ(list.last()->next_node(), nullptr);
  delete last;

  // With ids 9, 1, 2 left, the node after the first is 1. Deleting it unlinks it, leaving 9 and 2
  // with their original ordinals ords[1] and ords[3].
  delete list.first()->next_node();  // destroying a node unlinks it
  EXPECT_EQ(Ids(list), (std::vector<int>{9, 2}));
  EXPECT_EQ(Ordinals(list), (std::vector<double>{ords[1], ords[3]}));
  ExpectWellFormed(list);
}

TEST(OrderedListTest, RemovingTheOnlyNodeEmptiesTheList) {
  ItemList list;
  ItemNode* only = InsertAfter(list, nullptr);
  only->remove();
  EXPECT_EQ(list.first(), nullptr);
  EXPECT_EQ(list.last(), nullptr);
  EXPECT_EQ(list.length(), 0);
  delete only;
  // The list is usable again: a new node starts at zero.
  EXPECT_EQ(InsertBefore(list, nullptr)->ord(), 0.0);
}

TEST(OrderedListTest, DestructionGoesFromTheLastNodeToTheFirst) {
  std::vector<int> destroyed;
  {
    ItemList list;
    Fill(list, 3);
    for (ItemNode* p = list.first(); p != nullptr; p = p->next_node()) p->destroyed = &destroyed;
  }
  // The list destroys its nodes from last to first, so ids 0, 1, 2 log as 2, 1, 0.
  EXPECT_EQ(destroyed, (std::vector<int>{2, 1, 0}));
}

TEST(OrderedListTest, ValueLessIsTheStrictDocumentOrder) {
  ItemList list;
  Fill(list, 2);
  ItemNode* b = list.last();
  // Inserting before the last of [0, 1] puts the new node between them, so the order is first < a
  // < b.
  ItemNode* a = InsertBefore(list, b);  // between the two
  const value_less less;
  EXPECT_FALSE(less(a, a));
  EXPECT_FALSE(*a < *a);
  EXPECT_TRUE(less(list.first(), a));
  EXPECT_TRUE(less(a, b));
  EXPECT_FALSE(less(b, a));
  EXPECT_TRUE(*a < *b);
}

// One way of growing a list, repeated: each step inserts one node (and may
// remove one) and returns the node it inserted.
struct Pattern {
  const char* what;
  int start_length;  // nodes appended before the pattern starts
  std::function<ItemNode*(ItemList&, int step)> insert;
  // Upper bound on growth of Work().nodes_relabelled across all steps. It is 0 for patterns that
  // only extend an end, which must never relabel.
  std::uint64_t max_relabelled;  // over all the steps
};

constexpr int kSteps = 100'000;
// O(log n) amortized relabelled nodes per insertion, with room to spare.
constexpr std::uint64_t kCrowdedBound = 64ull * kSteps;

// The node halfway along a list.
ItemNode* Middle(const ItemList& list) {
  ItemNode* p = list.first();
  // Walks length / 2 links, so a 5-node list yields its third node.
  for (int i = list.length() / 2; i > 0; --i) p = p->next_node();
  return p;
}

std::vector<Pattern> Patterns() {
  // The lambdas share this state through shared_ptr captures. Each pattern resets its part at step
  // 0, so it holds between steps of one pattern.
  auto newest = std::make_shared<ItemNode*>(nullptr);
  auto nodes = std::make_shared<std::vector<ItemNode*>>();
  auto random = std::make_shared<std::mt19937>(7);
  return {
      {"appending", 1, [](ItemList& l, int) { return InsertAfter(l, l.last()); }, 0},
      {"prepending", 1, [](ItemList& l, int) { return InsertBefore(l, nullptr); }, 0},
      {"alternating ends", 1,
       [](ItemList& l, int i) {
         return i % 2 == 0 ? InsertBefore(l, nullptr) : InsertAfter(l, l.last());
       },
       0},
      {"all after the first node", 2, [](ItemList& l, int) { return InsertAfter(l, l.first()); },
       kCrowdedBound},
      {"all before the last node", 2, [](ItemList& l, int) { return InsertBefore(l, l.last()); },
       kCrowdedBound},
      {"one gap, from both sides", 2,
       [](ItemList& l, int i) {
         return i % 2 == 0 ? InsertAfter(l, l.first()) : InsertBefore(l, l.last());
       },
       kCrowdedBound},
      {"each after the one before, mid-list", 1000,
       [newest](ItemList& l, int i) {
         // The first step anchors mid-list. Later steps chain after the node just inserted,
         // repeatedly crowding the same region.
         if (i == 0) *newest = Middle(l);
         return *newest = InsertAfter(l, *newest);
       },
       kCrowdedBound},
      {"random positions", 1,
       [nodes, random](ItemList& l, int i) {
         if (i == 0) nodes->push_back(l.first());
         // Any node inserted so far may serve as the anchor, so gaps across the list fill
         // unevenly.
         ItemNode* anchor = (*nodes)[(*random)() % nodes->size()];
         ItemNode* node = (*random)() % 2 == 0 ? InsertAfter(l, anchor) : InsertBefore(l, anchor);
         nodes->push_back(node);
         return node;
       },
       kCrowdedBound},
      // A host replacing a cell: the new node goes in after the old one,
      // which then leaves.
      {"insert after, then remove the old one", 10'000,
       [newest](ItemList& l, int i) {
         if (i == 0) *newest = Middle(l);
         ItemNode* old = *newest;
         *newest = InsertAfter(l, old);
         // Deleting the old node unlinks it after its successor is in place; the next step inserts
         // after the node just made.
         delete old;
         return *newest;
       },
       kCrowdedBound},
  };
}

TEST(OrderedListTest, EveryInsertionPatternKeepsOrdinalsIncreasingAtAmortizedLogCost) {
  for (const Pattern& p : Patterns()) {
    SCOPED_TRACE(p.what);
    ItemList list;
    Fill(list, p.start_length);
    // Work() counters are cumulative, so the cost is measured as a difference.
    const std::uint64_t before = Work().nodes_relabelled;
    for (int i = 0; i < kSteps; ++i) {
      ItemNode* node = p.insert(list, i);
      ItemNode* prev = node->previous_node();
      ItemNode* next = node->next_node();
      // Checked at every step, because a later relabel could hide a transient misordering.
      ASSERT_TRUE(prev == nullptr || prev->ord() < node->ord()) << "step " << i;
      ASSERT_TRUE(next == nullptr || node->ord() < next->ord()) << "step " << i;
    }
    EXPECT_LE(Work().nodes_relabelled - before, p.max_relabelled);
    ExpectWellFormed(list);
  }
}

// A list of a million nodes still has room, and crowding one gap in it
// relabels the nodes around the gap rather than the list.
TEST(OrderedListTest, CrowdingOneGapOfALongListRelabelsOnlyItsNeighbourhood) {
  constexpr int kNodes = 1'000'000;
  constexpr int kInsertions = 1'000;
  ItemList list;
  Fill(list, kNodes);
  ItemNode* a = Middle(list);
  const double first = list.first()->ord();
  const double last = list.last()->ord();
  const std::uint64_t before = Work().nodes_relabelled;
  for (int i = 0; i < kInsertions; ++i) InsertAfter(list, a);
  // Fewer than 64 relabels per insertion means the work stays near the crowded gap instead of
  // spreading over the million nodes. The unchanged end ordinals show the same.
  EXPECT_LT(Work().nodes_relabelled - before, 64u * kInsertions);
  EXPECT_EQ(list.first()->ord(), first);
  EXPECT_EQ(list.last()->ord(), last);
  ExpectWellFormed(list);
}
}  // namespace
}  // namespace depman
