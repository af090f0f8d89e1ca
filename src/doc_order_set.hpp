// A set of plain values kept in document order: each element names a node,
// `NodeOf(element)`, and elements are ordered by their nodes' ordinals.
//
// Contract. Ordinals are read at every comparison and never cached: the node
// list may rewrite them at any insertion, but only in ways that keep the
// nodes' relative order, so the set stays sorted. Each element's node must
// stay in its document while the element is in the set. The caller places
// elements: `insert` takes the position that keeps the order (as found by
// `lower_bound` or `upper_bound`). Elements that name nodes at one position
// keep the order they were placed in. Any insertion or erasure invalidates
// every iterator but the one it returns.
//
// Costs. Searching, inserting and erasing cost O(log n); stepping an
// iterator costs O(1); clearing costs O(n). An insertion or an erasure
// shifts at most half a leaf (kLeafCapacity elements), and a full leaf's
// split copies half a leaf, so any sequence of operations moves O(1)
// elements per operation, amortized. Shifts and copies are counted in
// Work().elements_moved.
//
// Layout. Zero or one element lives inside the set object, which is as small
// as the element plus a count. More live in leaves of up to kLeafCapacity
// elements, linked in order; each leaf keeps its elements in a window of its
// array, so that an insertion or erasure shifts the shorter side. While the
// set has one leaf, that leaf grows by doubling; a full leaf of the largest
// size splits. From two leaves on, an index (a balanced tree of the leaves,
// ordered by their first elements) finds the leaf for a node. A set that
// shrinks back to one element gives its heap blocks back. The leaves, their
// chain and their index are in doc_order_leaf.hpp, the iterator in
// doc_order_iterator.hpp; this file holds the set's interface and algorithms.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "doc_order_iterator.hpp"
#include "doc_order_leaf.hpp"
#include "work_counters.hpp"

namespace depman {

template <class T>
class DocOrderSet {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "elements are moved with memcpy");

  using Leaf = doc_order_detail::Leaf<T>;
  using Index = doc_order_detail::Index<T>;

 public:
  // The type of the nodes that elements name.
  using Node = doc_order_detail::NodeType<T>;
  using iterator = doc_order_detail::Iter<T>;
  using const_iterator = doc_order_detail::Iter<const T>;

  static constexpr std::uint32_t kLeafCapacity = 64;

  DocOrderSet() noexcept {}  // the union is filled as elements arrive
  DocOrderSet(const DocOrderSet&) = delete;
  DocOrderSet& operator=(const DocOrderSet&) = delete;
  ~DocOrderSet() { clear(); }

  bool empty() const noexcept { return m_size == 0; }
  std::size_t size() const noexcept { return m_size; }
  // The first and the last element of a set that is not empty.
  const T& front() const noexcept { return m_size == 1 ? m_one : m_head->front(); }
  const T& back() const noexcept { return m_size == 1 ? m_one : tail()->back(); }

  iterator begin() noexcept {
    if (m_size <= 1) return {&m_one, &m_one + m_size, nullptr};
    return {m_head->begin(), m_head->end(), m_head};
  }
  iterator end() noexcept {
    if (m_size <= 1) return {&m_one + m_size, &m_one + m_size, nullptr};
    Leaf* tail = this->tail();
    return {tail->end(), tail->end(), tail};
  }
  const_iterator begin() const noexcept { return mutable_self().begin(); }
  const_iterator end() const noexcept { return mutable_self().end(); }

  // The first element whose node is not before `node`.
  iterator lower_bound(const Node* node) noexcept {
    return first_not([node](const T& e) { return doc_order_detail::Ord(e) < node->ord(); },
                     [node](Index& index) { return index.leaves.lower_bound(node); });
  }
  // The first element whose node is after `node`.
  iterator upper_bound(const Node* node) noexcept {
    return first_not([node](const T& e) { return !(node->ord() < doc_order_detail::Ord(e)); },
                     [node](Index& index) { return index.leaves.upper_bound(node); });
  }
  // The last element whose node is before `node`, or end.
  iterator last_before(const Node* node) noexcept {
    iterator it = lower_bound(node);
    return it == begin() ? end() : --it;
  }
  const_iterator lower_bound(const Node* node) const noexcept {
    return mutable_self().lower_bound(node);
  }
  const_iterator upper_bound(const Node* node) const noexcept {
    return mutable_self().upper_bound(node);
  }
  const_iterator last_before(const Node* node) const noexcept {
    return mutable_self().last_before(node);
  }

  // Inserts `value` before `pos`, which must be where it belongs in document
  // order; returns where it now is.
  iterator insert(const_iterator pos, const T& value) {
    if (m_size == 0) {
      ::new (static_cast<void*>(&m_one)) T(value);
      m_size = 1;
      return begin();
    }
    if (m_size == 1) return spill(pos.m_at == &m_one, value);
    Leaf* leaf = pos.m_leaf;
    const auto at = static_cast<std::uint32_t>(pos.m_at - leaf->begin());
    iterator placed = place(leaf, at, value);
    ++m_size;
    return placed;
  }

  // Removes the element at `pos`; returns the position of the one after it.
  iterator erase(const_iterator pos) noexcept {
    if (m_size == 1) {
      m_size = 0;
      return end();
    }
    if (m_size == 2) return gather(pos);
    --m_size;
    Leaf* leaf = pos.m_leaf;
    const auto at = static_cast<std::uint32_t>(pos.m_at - leaf->begin());
    const std::uint32_t n = leaf->size();
    if (n == 1) {
      Leaf* next = leaf->next;
      doc_order_detail::DropLeaf(m_head, leaf);
      return next != nullptr ? iterator{next->begin(), next->end(), next} : end();
    }
    T* first = leaf->begin();
    if (at < n - 1 - at) {  // fewer elements before than after: they move up
      Move(first + 1, first, at);
      ++leaf->first;
    } else {
      Move(first + at, first + at + 1, n - 1 - at);
      --leaf->last;
    }
    return Settled(leaf, leaf->begin() + at);
  }

  // Removes every element and gives the heap blocks back.
  void clear() noexcept {
    if (m_size >= 2) doc_order_detail::FreeLeaves(m_head);
    m_size = 0;
  }

 private:
  static constexpr std::uint32_t kFirstLeafCapacity = 4;

  static void Move(T* to, const T* from, std::size_t count) noexcept {
    std::memmove(static_cast<void*>(to), static_cast<const void*>(from), count * sizeof(T));
    Work().elements_moved += count;
  }

  // The first element for which `before` fails (it holds for the elements
  // of a prefix of the set); `first_leaf_not` is the same search over the
  // index, by the leaves' first elements.
  template <class Before, class IndexSearch>
  iterator first_not(Before before, IndexSearch first_leaf_not) noexcept {
    if (m_size <= 1) return m_size == 1 && before(m_one) ? end() : begin();
    // Searches mostly land at either end of the set (nodes joining after the
    // last one, leaving from the front): those are answered without the index.
    if (!before(m_head->front())) return begin();
    Leaf* const last = tail();
    if (before(last->back())) return end();
    Leaf* leaf = m_head;
    if (Index* index = leaf->index) {
      leaf = index->finger;
      // The answer lies in the finger's leaf when the leaf's first element
      // is before and its last is not.
      if (leaf == nullptr || !before(leaf->front()) || before(leaf->back())) {
        leaf = *std::prev(first_leaf_not(*index));  // not the first: the head's first is before
        index->finger = leaf;
      }
    }
    return Settled(leaf, std::partition_point(leaf->begin(), leaf->end(), before));
  }

  // `at` in `leaf`, or the start of the next leaf when `at` is past the end
  // of a leaf that is not the last.
  static iterator Settled(Leaf* leaf, T* at) noexcept {
    if (at == leaf->end() && leaf->next != nullptr) {
      leaf = leaf->next;
      at = leaf->begin();
    }
    return {at, leaf->end(), leaf};
  }

  DocOrderSet& mutable_self() const noexcept { return const_cast<DocOrderSet&>(*this); }
  Leaf* tail() const noexcept { return m_head->index != nullptr ? m_head->index->last : m_head; }

  // The second element arrives: both move to a first, small leaf.
  iterator spill(bool value_first, const T& value) {
    const T one = m_one;
    Leaf* leaf = doc_order_detail::NewLeaf<T>(kFirstLeafCapacity);
    leaf->first = 1;
    leaf->last = 3;
    T* items = leaf->items();
    ::new (static_cast<void*>(items + (value_first ? 1 : 2))) T(value);
    ::new (static_cast<void*>(items + (value_first ? 2 : 1))) T(one);
    Work().elements_moved += 1;
    m_head = leaf;
    m_size = 2;
    return {items + (value_first ? 1 : 2), leaf->end(), leaf};
  }

  // Puts `value` at offset `at` of `leaf`, making room as needed.
  iterator place(Leaf* leaf, std::uint32_t at, const T& value) {
    if (leaf->full()) {
      if (leaf->capacity < kLeafCapacity) {
        leaf = grow(leaf);
      } else {
        return split(leaf, at, value);
      }
    }
    const std::uint32_t n = leaf->size();
    T* first = leaf->begin();
    T* slot;
    const bool room_before = leaf->first > 0;
    const bool room_after = leaf->last < leaf->capacity;
    if (room_before && (at < n - at || !room_after)) {  // the elements before move down
      Move(first - 1, first, at);
      --leaf->first;
      slot = first - 1 + at;
    } else {
      Move(first + at + 1, first + at, n - at);
      ++leaf->last;
      slot = first + at;
    }
    ::new (static_cast<void*>(slot)) T(value);
    return {slot, leaf->end(), leaf};
  }

  // The set's only leaf, full, moved to a block twice its size with room on
  // both sides.
  Leaf* grow(Leaf* leaf) {
    const std::uint32_t n = leaf->size();
    Leaf* bigger = doc_order_detail::NewLeaf<T>(std::min(leaf->capacity * 2, kLeafCapacity));
    bigger->first = (bigger->capacity - n) / 2;
    bigger->last = bigger->first + n;
    std::memcpy(static_cast<void*>(bigger->begin()), leaf->begin(), n * sizeof(T));
    Work().elements_moved += n;
    doc_order_detail::FreeLeaf(leaf);
    m_head = bigger;
    return bigger;
  }

  // Places `value` at offset `at` of a full leaf of the largest size. At
  // either end the value goes to the neighbouring leaf if it has room, or
  // else starts a leaf of its own (so that runs of insertions at one end
  // shift nothing); in between, the leaf's upper half moves to a new leaf.
  iterator split(Leaf* leaf, std::uint32_t at, const T& value) {
    const std::uint32_t n = leaf->size();
    if (at == 0 && leaf->prev != nullptr && !leaf->prev->full()) {
      return place(leaf->prev, leaf->prev->size(), value);
    }
    if (at == n && leaf->next != nullptr && !leaf->next->full()) {
      return place(leaf->next, 0, value);
    }
    Leaf* fresh = doc_order_detail::NewLeaf<T>(kLeafCapacity);
    if (at == 0 || at == n) {
      fresh->first = at == 0 ? kLeafCapacity - 1 : 0;
      fresh->last = fresh->first + 1;
      ::new (static_cast<void*>(fresh->begin())) T(value);
      if (at == 0) {
        doc_order_detail::LinkLeaf(m_head, fresh, leaf->prev, leaf);
      } else {
        doc_order_detail::LinkLeaf(m_head, fresh, leaf, leaf->next);
      }
      return {fresh->begin(), fresh->end(), fresh};
    }
    const std::uint32_t half = n / 2;
    fresh->first = (kLeafCapacity - (n - half)) / 2;
    fresh->last = fresh->first + (n - half);
    std::memcpy(static_cast<void*>(fresh->begin()), leaf->begin() + half, (n - half) * sizeof(T));
    Work().elements_moved += n - half;
    doc_order_detail::LinkLeaf(m_head, fresh, leaf, leaf->next);
    leaf->last = leaf->first + half;
    return at <= half ? place(leaf, at, value) : place(fresh, at - half, value);
  }

  // Erases `pos` from a set of two: the other element moves back inside.
  iterator gather(const_iterator pos) noexcept {
    const bool erased_first = pos == const_iterator(begin());
    const T kept = erased_first ? *std::next(begin()) : *begin();
    doc_order_detail::FreeLeaves(m_head);
    ::new (static_cast<void*>(&m_one)) T(kept);
    Work().elements_moved += 1;
    m_size = 1;
    return erased_first ? begin() : end();
  }

  union {
    T m_one;       // while the set holds at most one element
    Leaf* m_head;  // from two elements on: the first leaf
  };
  std::uint32_t m_size = 0;
};

}  // namespace depman
