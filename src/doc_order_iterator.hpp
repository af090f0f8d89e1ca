// The bidirectional iterator of a DocOrderSet: a position in the current
// leaf's window, or at the set's own element while the set holds at most one.
// Stepping costs O(1): past a leaf's last element it moves to the next leaf's
// first. Only the set makes iterators that point at elements.
#pragma once

#include <cstddef>
#include <iterator>
#include <type_traits>

#include "doc_order_leaf.hpp"

namespace depman {

template <class T>
class DocOrderSet;

namespace doc_order_detail {

template <class U>
class Iter {
  using Leaf = doc_order_detail::Leaf<std::remove_const_t<U>>;

 public:
  using iterator_category = std::bidirectional_iterator_tag;
  using value_type = std::remove_const_t<U>;
  using difference_type = std::ptrdiff_t;
  using pointer = U*;
  using reference = U&;

  Iter() = default;
  // A mutable iterator converts to a const one.
  template <class V>
  requires(std::is_same_v<const V, U> && !std::is_same_v<V, U>) Iter(const Iter<V>& other)
  noexcept  // NOLINT: implicit like the standard containers'
      : m_at(other.m_at), m_stop(other.m_stop), m_leaf(other.m_leaf) {}

  U& operator*() const noexcept { return *m_at; }
  U* operator->() const noexcept { return m_at; }
  Iter& operator++() noexcept {
    if (++m_at == m_stop && m_leaf != nullptr && m_leaf->next != nullptr) {
      m_leaf = m_leaf->next;
      m_at = m_leaf->begin();
      m_stop = m_leaf->end();
    }
    return *this;
  }
  Iter operator++(int) noexcept {
    Iter was = *this;
    ++*this;
    return was;
  }
  Iter& operator--() noexcept {
    if (m_leaf != nullptr && m_at == m_leaf->begin()) {
      m_leaf = m_leaf->prev;
      m_stop = m_leaf->end();
      m_at = m_stop;
    }
    --m_at;
    return *this;
  }
  Iter operator--(int) noexcept {
    Iter was = *this;
    --*this;
    return was;
  }
  bool operator==(const Iter& other) const noexcept { return m_at == other.m_at; }

 private:
  friend class DocOrderSet<std::remove_const_t<U>>;
  template <class>
  friend class Iter;
  Iter(U* at, U* stop, Leaf* leaf) noexcept : m_at(at), m_stop(stop), m_leaf(leaf) {}

  U* m_at = nullptr;
  U* m_stop = nullptr;     // the end of the current leaf, or of the set's own element
  Leaf* m_leaf = nullptr;  // none while the element is inside the set
};

}  // namespace doc_order_detail
}  // namespace depman
