// Document order: a doubly linked list of nodes whose ordinals make "does a
// come before b" a single comparison.
//
// Labels. Every ordinal is an integer in [-2^52, 2^52), held exactly in a
// double. A node joining between two neighbours takes the midpoint of their
// labels; a node joining at an end takes a label a fixed step beyond it, so
// that appending leaves room for later insertions. When the gap has no free
// label left, the list renumbers only the nodes around it: it looks at the
// aligned label ranges of 2, 4, 8, ... labels that hold the gap, and takes the
// smallest one that holds few enough nodes for its size, then spreads those
// nodes evenly over it. A range of 2^i labels may hold (2/T)^i nodes, a
// density that falls by T per level (T = kDensityFactor). Only past (2/T)^53
// nodes, billions, is the whole list spread evenly, as a last resort.
//
// Cost. The range chosen at level i holds at most (2/T)^i nodes and is
// relabelled because its half around the gap held more than (2/T)^(i-1).
// Spreading leaves that half at the density of the whole range, so it must
// gain about (2/T)^(i-1) * (1 - 1/T) nodes before it overflows again: the
// relabelling costs about 2/(T-1) nodes per insertion and level, and there
// are at most 53 levels. Any sequence of insertions thus relabels O(log n)
// nodes per insertion, amortized. Removing a node relabels nothing.
#pragma once

#include <algorithm>
#include <cstdint>

#include "work_counters.hpp"

namespace depman {

template <class T>
class OrderedListNode;

// Owns its nodes; destroys them from the last to the first.
template <class T>
class OrderedList {
 public:
  using Node = OrderedListNode<T>;

  OrderedList() = default;
  OrderedList(const OrderedList&) = delete;
  OrderedList& operator=(const OrderedList&) = delete;
  virtual ~OrderedList() {
    while (m_last != nullptr) delete m_last;  // the node unlinks itself
  }

  Node* first() const noexcept { return m_first; }
  Node* last() const noexcept { return m_last; }

  // The number of nodes; walks the list.
  int length() const noexcept {
    int n = 0;
    for (Node* p = m_first; p != nullptr; p = p->m_next) ++n;
    return n;
  }

 private:
  friend Node;

  using Label = std::int64_t;

  static constexpr int kLabelBits = 53;
  static constexpr Label kLowest = -(Label{1} << (kLabelBits - 1));
  static constexpr Label kBeyond = Label{1} << (kLabelBits - 1);  // one past the highest
  // Room left between a node joining an end and its neighbour.
  static constexpr Label kEndStep = Label{1} << 16;
  // 2/T must stay well above 1 so that the universe can hold billions of
  // nodes ((2/1.3)^53 > 2^32); T well above 1 keeps each level's share of
  // the relabelling small (about 2/(T-1) nodes per insertion).
  static constexpr double kDensityFactor = 1.3;
  // A run of insertions takes 1/kRunShare of the gap at each step.
  static constexpr Label kRunShare = 16;

  static Label label(const Node* p) noexcept { return static_cast<Label>(p->m_ord); }
  static void set_label(Node* p, Label l) noexcept { p->m_ord = static_cast<double>(l); }

  // Labels `node`, freshly linked between its neighbours.
  void label_new(Node* node) noexcept {
    const Node* prev = node->m_prev;
    const Node* next = node->m_next;
    if (prev == nullptr && next == nullptr) {
      set_label(node, 0);
      return;
    }
    const Label lo = prev != nullptr ? label(prev) : kLowest - 1;
    const Label hi = next != nullptr ? label(next) : kBeyond;
    if (hi - lo < 2) {
      relabel_around(node, prev != nullptr ? lo : hi);
      m_last_joined = node;
      return;
    }
    Label l = lo + (hi - lo) / 2;
    if (next == nullptr && lo + kEndStep < l) l = lo + kEndStep;
    if (prev == nullptr && hi - kEndStep > l) l = hi - kEndStep;
    // A run of insertions one after another (or one before another) goes on
    // on the side of the gap away from the node that joined last: a label
    // near that node leaves the run most of the gap.
    if (prev != nullptr && next != nullptr && m_last_joined != nullptr) {
      const Label share = std::max<Label>(1, (hi - lo) / kRunShare);
      if (prev == m_last_joined) l = lo + share;
      if (next == m_last_joined) l = hi - share;
    }
    set_label(node, l);
    m_last_joined = node;
  }

  // Spreads the nodes of the smallest aligned label range around `anchor`
  // (the label next to `node`) that is sparse enough, `node` among them.
  void relabel_around(Node* node, Label anchor) noexcept {
    const auto offset = static_cast<std::uint64_t>(anchor - kLowest);
    Node* from = node;
    Node* to = node;
    std::uint64_t count = 1;
    double room = 1.0;
    for (int level = 1;; ++level) {
      room *= 2.0 / kDensityFactor;
      const std::uint64_t size = std::uint64_t{1} << level;
      const Label lo = kLowest + static_cast<Label>(offset & ~(size - 1));
      const Label hi = lo + static_cast<Label>(size);
      for (; from->m_prev != nullptr && label(from->m_prev) >= lo; from = from->m_prev) ++count;
      for (; to->m_next != nullptr && label(to->m_next) < hi; to = to->m_next) ++count;
      if (static_cast<double>(count) <= room || level == kLabelBits) {
        return spread(from, count, lo, hi);
      }
    }
  }

  // Gives the `count` nodes from `from` on evenly spaced labels in [lo, hi).
  static void spread(Node* from, std::uint64_t count, Label lo, Label hi) noexcept {
    Work().nodes_relabelled += count;
    const Label gap = (hi - lo) / static_cast<Label>(count);
    Label l = lo + gap / 2;
    for (Node* p = from; count > 0; p = p->m_next, --count, l += gap) set_label(p, l);
  }

  Node* m_first = nullptr;
  Node* m_last = nullptr;
  Node* m_last_joined = nullptr;  // the node labelled last, while in the list
};

// A list node: T extended with its links and its ordinal.
template <class T>
class OrderedListNode : public T {
 public:
  using List = OrderedList<T>;

  OrderedListNode() = default;
  OrderedListNode(const OrderedListNode&) = delete;
  OrderedListNode& operator=(const OrderedListNode&) = delete;
  ~OrderedListNode() override { remove(); }

  // Links this node directly after `nd`; with no `nd`, after the first node.
  void insert_after(List* list, OrderedListNode* nd) noexcept {
    m_list = list;
    if (nd == nullptr) nd = list->m_first;
    if (nd == nullptr) {
      link_alone(list);
    } else {
      m_prev = nd;
      m_next = nd->m_next;
      nd->m_next = this;
      if (m_next != nullptr) m_next->m_prev = this;
      if (list->m_last == nd) list->m_last = this;
    }
    list->label_new(this);
  }

  // Links this node directly before `nd`; with no `nd`, at the front.
  void insert_before(List* list, OrderedListNode* nd) noexcept {
    m_list = list;
    if (nd == nullptr) nd = list->m_first;
    if (nd == nullptr) {
      link_alone(list);
    } else {
      m_next = nd;
      m_prev = nd->m_prev;
      nd->m_prev = this;
      if (m_prev != nullptr) m_prev->m_next = this;
      if (list->m_first == nd) list->m_first = this;
    }
    list->label_new(this);
  }

  // Unlinks this node; other ordinals stay as they are.
  void remove() noexcept {
    if (m_prev != nullptr) m_prev->m_next = m_next;
    if (m_next != nullptr) m_next->m_prev = m_prev;
    if (m_list != nullptr) {
      if (m_list->m_first == this) m_list->m_first = m_next;
      if (m_list->m_last == this) m_list->m_last = m_prev;
      if (m_list->m_last_joined == this) m_list->m_last_joined = nullptr;
    }
    m_prev = nullptr;
    m_next = nullptr;
  }

  OrderedListNode* next_node() const noexcept { return m_next; }
  OrderedListNode* previous_node() const noexcept { return m_prev; }
  // Strictly increases along the list; changes only when a node joins.
  double ord() const noexcept { return m_ord; }
  bool operator<(const OrderedListNode& m) const noexcept { return m_ord < m.m_ord; }

 private:
  friend List;

  void link_alone(List* list) noexcept {
    list->m_first = this;
    list->m_last = this;
    m_prev = nullptr;
    m_next = nullptr;
  }

  List* m_list = nullptr;
  OrderedListNode* m_prev = nullptr;
  OrderedListNode* m_next = nullptr;
  double m_ord = 0.0;
};

}  // namespace depman

namespace depman {

// Document order between two nodes of one list: one comparison of ordinals.
struct value_less {
  template <class N>
  bool operator()(const N* a, const N* b) const noexcept {
    return a->ord() < b->ord();
  }
};

}  // namespace depman
