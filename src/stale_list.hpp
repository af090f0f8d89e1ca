// The nodes whose chains may need work (new, invalidated, cleared or
// failed), in document order. An in-order evaluation changes nothing for any
// other node, so it visits only these.
#pragma once

#include "doc_order_set.hpp"
#include "names.hpp"  // NodeOf for nodes
#include "node.hpp"

namespace depman {

// An intrusive doubly linked list through the nodes' StaleLinks, with an
// ordered index for the searches the list cannot answer by itself.
//
// The usual traffic costs O(1) and never touches the index: an invalidation
// walk appends the nodes it reached in document order, and an in-order
// evaluation takes them off the front. Appended nodes join the index only
// when a search needs it (each once). Any other joining, and finding the
// first node at or after a place, search the index in O(log n). A node that
// leaves stays in the index until a search meets it or the node is
// destroyed, so leaving costs O(1) too.
//
// Work().stale_steps counts one step per operation and one per node that
// joins or leaves the index.
class StaleList {
 public:
  StaleList() = default;
  StaleList(const StaleList&) = delete;
  StaleList& operator=(const StaleList&) = delete;

  bool contains(const Position* pos) const noexcept { return pos->stale_flags().in_list; }
  // Adds `pos`, which must not be in the list.
  void insert(Position* pos);
  // Removes `pos` if it is in the list.
  void erase(Position* pos) noexcept;
  // Lets go of `pos`, which is being destroyed.
  void forget(Position* pos) noexcept;

  // The first node in the list that is not before `from`, or none.
  Position* first_from(const Position* from);
  // The first node in the list after `pos`, or none. `pos` need not be in
  // the list (a walk may stand on a node that has left it).
  Position* first_after(const Position* pos);

 private:
  // Puts the appended nodes that are not indexed yet into the index.
  void index_appended();
  // The first node in the list at or after `it` in the index; drops the
  // nodes that left from the index on the way.
  Position* first_in_list(DocOrderSet<Position*>::iterator it);
  // The last node in the list before `pos`, or none.
  Position* predecessor(const Position* pos);
  void link_after(Position* prev, Position* pos) noexcept;

  Position* m_first = nullptr;
  Position* m_last = nullptr;
  // The first of the nodes at the end of the list that are not indexed yet,
  // or none.
  Position* m_unindexed = nullptr;
  // Every node in the list but the unindexed ones, and nodes that left.
  DocOrderSet<Position*> m_index;
};

}  // namespace depman
