/*
 * Keeps the links in a vector by sequence number and the awaiting set as a vector of numbers; each
 * link records its slot in that vector. unflag moves the last number into the freed slot in
 * constant time. first_flagged sorts the set in decreasing order only when needed and rebuilds the
 * slots, so the lowest number is at the back.
 */
#include "chain_links.hpp"

#include <algorithm>
#include <functional>

namespace depman {

ChainLinks::ChainLinks(ActionChain* head) {
  m_links.push_back({head, 0});
  // The set gets the links' capacity so that flag never has to reallocate.
  m_flagged.reserve(m_links.capacity());
}

void ChainLinks::reserve_one_more() {
  // Geometric growth: reserving one more at a time would copy every time.
  if (m_links.size() == m_links.capacity()) m_links.reserve(2 * m_links.size());
  if (m_flagged.capacity() < m_links.capacity()) m_flagged.reserve(m_links.capacity());
}

void ChainLinks::append(ActionChain* link) noexcept { m_links.push_back({link, 0}); }

void ChainLinks::truncate(std::size_t seq) noexcept {
  if (seq < m_links.size()) m_links.resize(seq);
}

void ChainLinks::flag(std::size_t seq) noexcept {
  const auto number = static_cast<std::uint32_t>(seq);
  // A number above the current back breaks the decreasing order: with {5, 3}, flagging 7 gives {5,
  // 3, 7}, which is unsorted.
  if (!m_flagged.empty() && number > m_flagged.back()) m_sorted = false;
  m_links[seq].slot = static_cast<std::uint32_t>(m_flagged.size());
  m_flagged.push_back(number);  // within the reserved room
}

void ChainLinks::unflag(std::size_t seq) noexcept {
  // The last number takes the place of the one that leaves.
  const std::uint32_t slot = m_links[seq].slot;
  const std::uint32_t moved = m_flagged.back();
  m_flagged[slot] = moved;
  m_links[moved].slot = slot;
  m_flagged.pop_back();
  // Dropping the back keeps the order, but putting the back number into a middle slot may not.
  if (slot != m_flagged.size()) m_sorted = false;
}

ActionChain* ChainLinks::first_flagged() noexcept {
  if (m_flagged.empty()) return nullptr;
  if (!m_sorted) {
    std::sort(m_flagged.begin(), m_flagged.end(), std::greater<>());
    for (std::size_t i = 0; i < m_flagged.size(); ++i) {
      m_links[m_flagged[i]].slot = static_cast<std::uint32_t>(i);
    }
    m_sorted = true;
  }
  return m_links[m_flagged.back()].link;
}

}  // namespace depman
