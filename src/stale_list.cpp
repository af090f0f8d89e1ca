/*
 * Keeps an intrusive doubly linked list of nodes in document order, with an ordered index used
 * only to find where an out-of-order node belongs. A node that comes after the current last is
 * simply appended and left unindexed; m_unindexed marks the first of that tail, and index_appended
 * indexes it before any index search. Index entries of nodes that have left the list stay behind
 * and are dropped as searches meet them. Each node's in_list and in_index flags record which of
 * the two structures hold it.
 */
#include "stale_list.hpp"

#include <cstdint>
#include <iterator>

#include "order.hpp"
#include "work_counters.hpp"

namespace depman {
namespace {

bool Before(const Position* a, const Position* b) noexcept { return value_less{}(a, b); }

}  // namespace

void StaleList::insert(Position* pos) {
  ++Work().stale_steps;
  StaleFlags& flags = pos->stale_flags();
  // An empty list, or a node later than the last, takes the cheap path: no index search.
  if (m_last == nullptr || Before(m_last, pos)) {
    // Joins at the end, indexed later if ever (a node that left may still
    // be indexed: it then stays so).
    if (!flags.in_index && m_unindexed == nullptr) m_unindexed = pos;
    link_after(m_last, pos);
    return;
  }
  // predecessor indexes the appended tail first, so the index covers every linked node before pos
  // is placed.
  Position* prev = predecessor(pos);  // indexes the appended nodes first
  if (!flags.in_index) {
    // A node that left the list but is still indexed keeps its old entry instead of getting a
    // second one.
    m_index.insert(m_index.lower_bound(pos), pos);
    flags.in_index = true;
    ++Work().stale_steps;
  }
  link_after(prev, pos);
}

void StaleList::link_after(Position* prev, Position* pos) noexcept {
  StaleLinks& links = pos->stale_links();
  pos->stale_flags().in_list = true;
  Position* next = prev != nullptr ? prev->stale_links().next : m_first;
  links.prev = prev;
  links.next = next;
  (prev != nullptr ? prev->stale_links().next : m_first) = pos;
  (next != nullptr ? next->stale_links().prev : m_last) = pos;
}

void StaleList::erase(Position* pos) noexcept {
  StaleFlags& flags = pos->stale_flags();
  if (!flags.in_list) return;
  StaleLinks& links = pos->stale_links();
  ++Work().stale_steps;
  (links.prev != nullptr ? links.prev->stale_links().next : m_first) = links.next;
  (links.next != nullptr ? links.next->stale_links().prev : m_last) = links.prev;
  // Keeps m_unindexed on the tail's first linked node when that node leaves.
  if (m_unindexed == pos) m_unindexed = links.next;
  links.prev = nullptr;
  links.next = nullptr;
  flags.in_list = false;
}

void StaleList::forget(Position* pos) noexcept {
  erase(pos);
  StaleFlags& flags = pos->stale_flags();
  if (!flags.in_index) return;
  ++Work().stale_steps;
  // Unlike erase, also drops the index entry, so the index no longer holds pos.
  m_index.erase(m_index.lower_bound(pos));
  flags.in_index = false;
}

void StaleList::index_appended() {
  // The unindexed nodes follow one another at the end of the list, in
  // document order: each joins the index at its end.
  for (; m_unindexed != nullptr; m_unindexed = m_unindexed->stale_links().next) {
    StaleFlags& flags = m_unindexed->stale_flags();
    if (flags.in_index) continue;
    m_index.insert(m_index.lower_bound(m_unindexed), m_unindexed);
    flags.in_index = true;
    ++Work().stale_steps;
  }
}

Position* StaleList::first_in_list(DocOrderSet<Position*>::iterator it) {
  while (it != m_index.end()) {
    Position* node = *it;
    if (node->stale_flags().in_list) return node;
    // A node that left the list loses its entry here, so each stale entry costs one step once.
    node->stale_flags().in_index = false;
    ++Work().stale_steps;
    it = m_index.erase(it);
  }
  return nullptr;
}

Position* StaleList::predecessor(const Position* pos) {
  index_appended();
  auto it = m_index.lower_bound(pos);
  while (it != m_index.begin()) {
    const auto before = std::prev(it);
    Position* node = *before;
    if (node->stale_flags().in_list) return node;
    node->stale_flags().in_index = false;
    ++Work().stale_steps;
    it = m_index.erase(before);
  }
  return nullptr;
}

Position* StaleList::first_from(const Position* from) {
  ++Work().stale_steps;
  // A from at or before the first node needs no search, and one after the last finds none.
  if (m_first == nullptr || !Before(m_first, from)) return m_first;
  if (Before(m_last, from)) return nullptr;
  index_appended();
  return first_in_list(m_index.lower_bound(from));
}

Position* StaleList::first_after(const Position* pos) {
  ++Work().stale_steps;
  // A linked node's successor is its next link, with no index lookup.
  if (pos->stale_flags().in_list) return pos->stale_links().next;
  if (m_first == nullptr || Before(pos, m_first)) return m_first;
  if (!Before(pos, m_last)) return nullptr;
  index_appended();
  return first_in_list(m_index.upper_bound(pos));
}

}  // namespace depman
