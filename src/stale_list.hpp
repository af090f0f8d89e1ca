// The nodes whose chains may need work (new, invalidated, cleared or
// failed), in document order. An in-order evaluation changes nothing for any
// other node, so it visits only these.
#pragma once

#include "doc_order_set.hpp"
#include "names.hpp"  // NodeOf for nodes
#include "node.hpp"

namespace depman {

// The nodes in an ordered set, with a flag in each node for membership.
// Joining, leaving and finding the first node from a place cost O(log n)
// whatever the order of the edits; asking whether a node is in costs O(1).
// Each search counts one step in Work().stale_steps.
class StaleList {
 public:
  StaleList() = default;
  StaleList(const StaleList&) = delete;
  StaleList& operator=(const StaleList&) = delete;

  bool contains(const Position* pos) const noexcept { return pos->in_stale_list(); }
  // Adds `pos`, which must not be in the list.
  void insert(Position* pos);
  // Removes `pos` if it is in the list.
  void erase(Position* pos) noexcept;

  // The first node in the list that is not before `from`, or none.
  Position* first_from(const Position* from) const noexcept;
  // The first node in the list after `pos`, or none. `pos` need not be in
  // the list (a walk may stand on a node that has left it).
  Position* first_after(const Position* pos) const noexcept;

 private:
  DocOrderSet<Position*> m_nodes;
};

}  // namespace depman
