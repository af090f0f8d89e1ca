// Invalidation: after the definitions of some names changed at a node, finds
// every chain link that may now see another value, marks it for the change
// test, marks its node as needing work and notifies each node once, in
// document order.
//
// A walk follows each name from the node where it changed through the links
// that read it, up to the next node that defines it; a node reached passes
// the change on through the names it defines. Each (name, reader) pair is
// examined at most once per walk.
#pragma once

#include <cstdint>
#include <vector>

#include "depman/host.hpp"
#include "inline_vector.hpp"

namespace depman {

class ActionChain;
class EvaluationFrontier;
class NameEntry;
class NameTable;
class Position;
struct Stats;

class InvalidationWalk {
 public:
  // Walks the registry `names`, marking reached nodes in `frontier` and
  // counting marks and notices in `stats`; all three must outlive the walk.
  InvalidationWalk(const NameTable& names, EvaluationFrontier& frontier, Stats& stats);
  InvalidationWalk(const InvalidationWalk&) = delete;
  InvalidationWalk& operator=(const InvalidationWalk&) = delete;

  // Invalidates the readers of `names` (Strings; other elements are
  // skipped) after `r`.
  void from_names(const List& names, Position* r);
  // The same for names whose entries are at hand, without looking them up.
  void from_entries(const InlineVector<NameEntry*, 1>& names, Position* r);

 private:
  // One name whose definition, as seen after `pos`, may have changed.
  struct WorkItem {
    NameEntry* name;
    Position* pos;
  };
  // A node reached by a walk, with its ordinal read while the node was at
  // hand, so that ordering the reached nodes touches none of them.
  struct Reached {
    double ord;
    Position* node;
  };
  // The scratch space of one walk. Kept between walks, so that a walk
  // allocates nothing once the document has seen its largest one.
  struct Scratch {
    std::vector<WorkItem> work;
    std::vector<ActionChain*> links;
    std::vector<Reached> nodes;
    // The nodes that the current item reached first, whose names are still
    // to be pushed.
    std::vector<Position*> reached;
  };

  Scratch start_walk();
  // Walks from the work items in `scratch`, marks what it reached and
  // notifies, then gives the scratch space back.
  void walk_and_invalidate(Scratch scratch);
  void push_names(const List& defs, Position* pos, std::vector<WorkItem>& work) const;
  void push_definitions(Position* node, const NameEntry* walked, std::vector<WorkItem>& work) const;
  // Every registered dependent link of every node strictly after `r`; nodes
  // not yet reached by `walk` are added to `nodes`.
  void collect_dependents_after(Position* r, uint64_t walk, std::vector<ActionChain*>& links,
                                std::vector<Reached>& nodes) const;

  const NameTable& m_names;
  EvaluationFrontier& m_frontier;
  Stats& m_stats;
  uint64_t m_walks = 0;  // walks so far, to mark reached nodes
  Scratch m_scratch;
};

}  // namespace depman
