// The leaves of a DocOrderSet and the index over them: a leaf is one heap
// block holding a header and an array of elements, the leaves are linked in
// document order, and from two leaves on an index (a balanced tree of the
// leaves, ordered by their first elements) finds the leaf for a node.
//
// A leaf is never empty while it is linked, so its first element stands for
// it in the index. Ordinals are read at every comparison, as in the set.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <set>
#include <type_traits>
#include <utility>

namespace depman::doc_order_detail {

// The type of the nodes that elements of type T name.
template <class T>
using NodeType =
    std::remove_cv_t<std::remove_pointer_t<decltype(NodeOf(std::declval<const T&>()))>>;

template <class T>
double Ord(const T& e) noexcept {
  return NodeOf(e)->ord();
}

template <class T>
struct Leaf;

// The index of the leaves, from two leaves on: ordered by each leaf's first
// element (a leaf is never empty), compared with nodes directly.
template <class T>
struct ByFirstElement {
  using is_transparent = void;
  using Node = NodeType<T>;
  bool operator()(const Leaf<T>* a, const Leaf<T>* b) const noexcept {
    return Ord(a->front()) < Ord(b->front());
  }
  bool operator()(const Leaf<T>* a, const Node* node) const noexcept {
    return Ord(a->front()) < node->ord();
  }
  bool operator()(const Node* node, const Leaf<T>* a) const noexcept {
    return node->ord() < Ord(a->front());
  }
};
template <class T>
struct Index {
  std::multiset<Leaf<T>*, ByFirstElement<T>> leaves;
  // The leaf where the last search through the index ended, tried first
  // by the next: searches tend to follow one another through the
  // document (an in-order evaluation resolving each name just above).
  Leaf<T>* finger = nullptr;
  Leaf<T>* last = nullptr;  // the last leaf, found without a walk of the tree
};

// A block of elements; the array follows the header in its heap block.
template <class T>
struct Leaf {
  explicit Leaf(std::uint32_t capacity) noexcept : capacity(capacity) {}

  T* items() noexcept { return reinterpret_cast<T*>(this + 1); }
  const T* items() const noexcept { return reinterpret_cast<const T*>(this + 1); }
  T* begin() noexcept { return items() + first; }
  T* end() noexcept { return items() + last; }
  const T& front() const noexcept { return items()[first]; }
  const T& back() const noexcept { return items()[last - 1]; }
  std::uint32_t size() const noexcept { return last - first; }
  bool full() const noexcept { return size() == capacity; }

  Leaf* prev = nullptr;
  Leaf* next = nullptr;
  Index<T>* index = nullptr;  // none while the set has one leaf
  typename decltype(Index<T>::leaves)::iterator in_index{};
  std::uint32_t capacity;
  std::uint32_t first = 0;  // the elements are items()[first, last)
  std::uint32_t last = 0;
};

template <class T>
Leaf<T>* NewLeaf(std::uint32_t capacity) {
  static_assert(alignof(T) <= alignof(Leaf<T>) && sizeof(Leaf<T>) % alignof(T) == 0);
  void* block = ::operator new(sizeof(Leaf<T>) + capacity * sizeof(T));
  return ::new (block) Leaf<T>(capacity);
}
template <class T>
void FreeLeaf(Leaf<T>* leaf) noexcept {
  leaf->~Leaf();
  ::operator delete(static_cast<void*>(leaf));
}

// Links the non-empty leaf `fresh` between the adjacent leaves `prev` and
// `next` (either may be none), in the chain that starts at `head` and in the
// index. If that fails, `fresh` is freed and the chain is as it was.
template <class T>
void LinkLeaf(Leaf<T>*& head, Leaf<T>* fresh, Leaf<T>* prev, Leaf<T>* next) {
  Leaf<T>* neighbour = prev != nullptr ? prev : next;
  std::unique_ptr<Index<T>> started;  // the second leaf starts the index
  Index<T>* index = neighbour->index;
  try {
    if (index == nullptr) {
      started = std::make_unique<Index<T>>();
      index = started.get();
      neighbour->in_index = index->leaves.insert(neighbour);
    }
    fresh->in_index =
        index->leaves.insert(next != nullptr ? next->in_index : index->leaves.end(), fresh);
  } catch (...) {
    FreeLeaf(fresh);
    throw;
  }
  if (started != nullptr) {
    index->last = neighbour;
    neighbour->index = started.release();
  }
  if (next == nullptr) index->last = fresh;
  fresh->index = index;
  fresh->prev = prev;
  fresh->next = next;
  (prev != nullptr ? prev->next : head) = fresh;
  if (next != nullptr) next->prev = fresh;
}

// Unlinks and frees an emptied leaf; the chain that starts at `head` keeps
// another.
template <class T>
void DropLeaf(Leaf<T>*& head, Leaf<T>* leaf) noexcept {
  (leaf->prev != nullptr ? leaf->prev->next : head) = leaf->next;
  if (leaf->next != nullptr) leaf->next->prev = leaf->prev;
  Index<T>* index = leaf->index;
  index->leaves.erase(leaf->in_index);
  if (index->finger == leaf) index->finger = nullptr;
  if (index->last == leaf) index->last = leaf->prev;
  if (index->leaves.size() == 1) {  // one leaf left: it needs no index
    head->index = nullptr;
    delete index;
  }
  FreeLeaf(leaf);
}

// Frees every leaf of the chain that starts at `head`, and the index.
template <class T>
void FreeLeaves(Leaf<T>* head) noexcept {
  delete head->index;
  for (Leaf<T>* leaf = head; leaf != nullptr;) {
    Leaf<T>* next = leaf->next;
    FreeLeaf(leaf);
    leaf = next;
  }
}

}  // namespace depman::doc_order_detail
