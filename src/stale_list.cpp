#include "stale_list.hpp"

#include "work_counters.hpp"

namespace depman {

void StaleList::insert(Position* pos) {
  ++Work().stale_steps;
  m_nodes.insert(m_nodes.lower_bound(pos), pos);
  pos->set_in_stale_list(true);
}

void StaleList::erase(Position* pos) noexcept {
  if (!contains(pos)) return;
  ++Work().stale_steps;
  m_nodes.erase(m_nodes.lower_bound(pos));
  pos->set_in_stale_list(false);
}

Position* StaleList::first_from(const Position* from) const noexcept {
  ++Work().stale_steps;
  auto it = m_nodes.lower_bound(from);
  return it != m_nodes.end() ? *it : nullptr;
}

Position* StaleList::first_after(const Position* pos) const noexcept {
  ++Work().stale_steps;
  auto it = m_nodes.upper_bound(pos);
  return it != m_nodes.end() ? *it : nullptr;
}

}  // namespace depman
