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
#include "doc_order_set.hpp"
#include "inline_vector.hpp"
#include "names.hpp"

namespace depman {

class ActionChain;
class EvaluationFrontier;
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

  // While notices are held, walks mark what they reach as before, but the
  // nodes reached are kept for release_notices() instead of being notified:
  // each node is then notified once, in document order, however many walks
  // reached it.
  void hold_notices(bool on) noexcept {
    m_holding = on;
    m_held_walk = 0;
  }
  // Ends the held stretch (see walk_number): the next walk examines again
  // the pairs that earlier walks examined. For edits that walk nothing (made
  // with invalidation off): they may lengthen what a later walk must cover.
  void end_stretch() noexcept { m_held_walk = 0; }
  // Sends the held notices; the first failure stops them and is thrown (the
  // rest are dropped).
  void release_notices();
  // Drops the held notice of a node that is being destroyed.
  void forget(Position* pos) noexcept;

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
  // The number that marks what the next walk reaches.
  uint64_t walk_number() noexcept;
  // Keeps the nodes reached for release_notices().
  void hold(const std::vector<Reached>& nodes);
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
  bool m_holding = false;
  uint64_t m_held_walk = 0;  // the number the walks of a held stretch share, or 0
  DocOrderSet<Position*> m_held;
};

}  // namespace depman
